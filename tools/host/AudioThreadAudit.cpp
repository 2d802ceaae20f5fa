// The host's counting of heap allocations and mutex locks.
//
// In a plain build the host defines the global allocation functions and
// pthread_mutex_lock. They forward to glibc's own entry points (__libc_malloc
// and friends, the versioned __pthread_mutex_lock), so they change nothing but
// the counting; glibc supports replacing malloc this way, and its internal
// calls (strdup and the like) reach these definitions too.
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer owns malloc and
// operator new: defining them here would bypass its allocator. The counters
// then listen through the sanitizer's allocation hooks, and the caller of each
// allocation is the second frame of the stack the sanitizer recorded for it
// (the first is its own allocation function). pthread_mutex_lock is still
// defined here, and hands each call on to the sanitizer's interceptor, which
// ThreadSanitizer needs to see every lock; so are, under ThreadSanitizer, the
// aligned allocation functions, which its hooks do not hear.
//
// Everything on the counting path runs inside malloc: no allocation, no locks,
// no formatting.
#include "AudioThreadAudit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>

// Which sanitizer owns the allocator: g++ says so with __SANITIZE_*__, clang
// through __has_feature.
#if defined(__has_feature)
#define VLM_HAS_FEATURE(feature) __has_feature(feature)
#else
#define VLM_HAS_FEATURE(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || VLM_HAS_FEATURE(address_sanitizer)
#define VLM_AUDIT_ASAN 1
#define VLM_AUDIT_SANITIZER 1
#elif defined(__SANITIZE_THREAD__) || VLM_HAS_FEATURE(thread_sanitizer)
#define VLM_AUDIT_ASAN 0
#define VLM_AUDIT_SANITIZER 1
#else
#define VLM_AUDIT_ASAN 0
#define VLM_AUDIT_SANITIZER 0
#endif

#if VLM_AUDIT_SANITIZER
#include <sanitizer/allocator_interface.h>
#if VLM_AUDIT_ASAN
#include <sanitizer/asan_interface.h>
#endif

extern "C" {
// The sanitizer's own functions behind the names this file defines (the plain
// names are weak aliases of these).
int __interceptor_pthread_mutex_lock(pthread_mutex_t* mutex);
#if !VLM_AUDIT_ASAN
void* __interceptor_memalign(size_t alignment, size_t size);
void* __interceptor_aligned_alloc(size_t alignment, size_t size);
void* __interceptor_valloc(size_t size);
int __interceptor_posix_memalign(void** out, size_t alignment, size_t size);
// ThreadSanitizer's debugger interface, which its public header leaves out.
int __tsan_get_alloc_stack(uintptr_t addr, uintptr_t* trace, uintptr_t frames, int* threadId, uint64_t* osThreadId);
#endif
}
#else
extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void __libc_free(void* p) noexcept;
// glibc 2.34 moved the mutex functions into libc; the old versioned name
// stays exported as the real implementation behind pthread_mutex_lock.
int HostRealMutexLock(pthread_mutex_t* mutex) noexcept;
__asm__(".symver HostRealMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
}
#endif

// Bounds of the executable's code, from the linker's default script.
extern "C" const char __executable_start;
extern "C" const char etext;

namespace
{
// Nesting depth of Scope objects on this thread; static TLS of the
// executable, reached without any allocation.
__attribute__((tls_model("initial-exec"))) thread_local int tAuditDepth = 0;

// Distinct callers and their call counts, filled without locks: a slot is
// claimed by a compare-and-swap of its address.
struct SiteTable
{
    std::atomic<const void*> callers[AudioThreadAudit::kMaxSites];
    std::atomic<uint64_t> calls[AudioThreadAudit::kMaxSites];

    void Note(const void* caller) noexcept
    {
        for (int i = 0; i < AudioThreadAudit::kMaxSites; ++i)
        {
            const void* slot = callers[i].load(std::memory_order_relaxed);
            if (slot == nullptr && callers[i].compare_exchange_strong(slot, caller, std::memory_order_relaxed))
                slot = caller;
            if (slot == caller)
            {
                calls[i].fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
    }

    void Reset() noexcept
    {
        for (int i = 0; i < AudioThreadAudit::kMaxSites; ++i)
        {
            callers[i].store(nullptr, std::memory_order_relaxed);
            calls[i].store(0, std::memory_order_relaxed);
        }
    }
};

std::atomic<uint64_t> gAllocations { 0 };
std::atomic<uint64_t> gHostAllocations { 0 };
std::atomic<uint64_t> gAllocatedBytes { 0 };
std::atomic<uint64_t> gFrees { 0 };
std::atomic<uint64_t> gMutexLocks { 0 };
std::atomic<uint64_t> gHostMutexLocks { 0 };
std::atomic<uint64_t> gContendedLocks { 0 };
SiteTable gAllocationSites;
SiteTable gLockSites;

inline bool IsAudited() noexcept
{
    return tAuditDepth > 0;
}

inline bool IsHostCode(const void* address) noexcept
{
    const char* at = static_cast<const char*>(address);
    return at >= &__executable_start && at < &etext;
}

// `caller` is the return address of the allocation function: the code that
// asked for the memory (null when it is not known: counted, but not as the
// host's and under no site).
inline void NoteAllocation(size_t size, const void* caller) noexcept
{
    if (!IsAudited())
        return;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gAllocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (IsHostCode(caller))
        gHostAllocations.fetch_add(1, std::memory_order_relaxed);
    if (caller != nullptr)
        gAllocationSites.Note(caller);
}

inline void NoteFree(const volatile void* p) noexcept
{
    if (p != nullptr && IsAudited())
        gFrees.fetch_add(1, std::memory_order_relaxed);
}

#if VLM_AUDIT_SANITIZER
// The code that asked for the block at `p`, from the stack the sanitizer
// recorded for it: frame 0 is the sanitizer's allocation function, frame 1 its
// caller. Null when the sanitizer kept no stack.
const void* SanitizerRecordedCaller(const volatile void* p) noexcept
{
    int threadId = 0;
#if VLM_AUDIT_ASAN
    void* frames[2] = {};
    if (__asan_get_alloc_stack(const_cast<void*>(p), frames, 2, &threadId) < 2)
        return nullptr;
    return frames[1]; // already the call instruction's address
#else
    uintptr_t frames[2] = {};
    uint64_t osThreadId = 0;
    if (__tsan_get_alloc_stack(reinterpret_cast<uintptr_t>(p), frames, 2, &threadId, &osThreadId) < 2)
        return nullptr;
    return reinterpret_cast<const void*>(frames[1] - 1); // a return address: step back into the call
#endif
}

void OnSanitizerAllocation(const volatile void* p, size_t size)
{
    if (IsAudited())
        NoteAllocation(size, SanitizerRecordedCaller(p));
}

void OnSanitizerFree(const volatile void* p)
{
    NoteFree(p);
}

// Installed before main, before the host starts any thread (as the sanitizer
// asks). The hooks see every allocation the process makes through it.
const bool gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(&OnSanitizerAllocation, &OnSanitizerFree) != 0;

inline int RealMutexLock(pthread_mutex_t* mutex) noexcept
{
    return __interceptor_pthread_mutex_lock(mutex);
}
#else
inline int RealMutexLock(pthread_mutex_t* mutex) noexcept
{
    return HostRealMutexLock(mutex);
}

inline void* AlignedAllocate(size_t alignment, size_t size, const void* caller) noexcept
{
    NoteAllocation(size, caller);
    return __libc_memalign(alignment, size);
}

// operator new must call the new-handler and throw std::bad_alloc when memory
// runs out: that is the standard contract the plug-in and JUCE were built against.
void* NewOrThrow(size_t size, size_t alignment, const void* caller)
{
    if (size == 0)
        size = 1;
    for (;;)
    {
        NoteAllocation(size, caller);
        void* p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
        if (p != nullptr)
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* NewOrNull(size_t size, size_t alignment, const void* caller) noexcept
{
    if (size == 0)
        size = 1;
    NoteAllocation(size, caller);
    return alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
}

inline void Delete(void* p) noexcept
{
    NoteFree(p);
    __libc_free(p);
}
#endif

std::string DescribeAddress(const void* address)
{
    Dl_info info {};
    char text[512];
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    {
        std::snprintf(text, sizeof(text), "%p", address);
        return text;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* module = slash != nullptr ? slash + 1 : info.dli_fname;
    if (*module == '\0')
        module = "host";
    const auto offset = (unsigned long) (static_cast<const char*>(address) - static_cast<const char*>(info.dli_fbase));
    if (info.dli_sname != nullptr)
        std::snprintf(text, sizeof(text), "%s+0x%lx (after %s)", module, offset, info.dli_sname);
    else
        std::snprintf(text, sizeof(text), "%s+0x%lx", module, offset);
    return text;
}

std::vector<AudioThreadAuditSite> ResolveSites(const SiteTable& table)
{
    std::vector<AudioThreadAuditSite> sites;
    for (int i = 0; i < AudioThreadAudit::kMaxSites; ++i)
    {
        const void* caller = table.callers[i].load(std::memory_order_relaxed);
        if (caller == nullptr)
            break;
        sites.push_back({ DescribeAddress(caller), table.calls[i].load(std::memory_order_relaxed), IsHostCode(caller) });
    }
    return sites;
}
}

namespace AudioThreadAudit
{
Scope::Scope() noexcept
{
    ++tAuditDepth;
}

Scope::~Scope() noexcept
{
    --tAuditDepth;
}

AudioThreadAuditCounts Read() noexcept
{
    AudioThreadAuditCounts counts;
    counts.allocations = gAllocations.load(std::memory_order_relaxed);
    counts.hostAllocations = gHostAllocations.load(std::memory_order_relaxed);
    counts.allocatedBytes = gAllocatedBytes.load(std::memory_order_relaxed);
    counts.frees = gFrees.load(std::memory_order_relaxed);
    counts.mutexLocks = gMutexLocks.load(std::memory_order_relaxed);
    counts.hostMutexLocks = gHostMutexLocks.load(std::memory_order_relaxed);
    counts.contendedLocks = gContendedLocks.load(std::memory_order_relaxed);
    return counts;
}

void Reset() noexcept
{
    gAllocations.store(0, std::memory_order_relaxed);
    gHostAllocations.store(0, std::memory_order_relaxed);
    gAllocatedBytes.store(0, std::memory_order_relaxed);
    gFrees.store(0, std::memory_order_relaxed);
    gMutexLocks.store(0, std::memory_order_relaxed);
    gHostMutexLocks.store(0, std::memory_order_relaxed);
    gContendedLocks.store(0, std::memory_order_relaxed);
    gAllocationSites.Reset();
    gLockSites.Reset();
}

std::vector<AudioThreadAuditSite> AllocationSites()
{
    return ResolveSites(gAllocationSites);
}

std::vector<AudioThreadAuditSite> LockSites()
{
    return ResolveSites(gLockSites);
}

bool IsInterposed() noexcept
{
    using LockFunction = int (*)(pthread_mutex_t*);
    LockFunction ourLock = &pthread_mutex_lock;
    const bool locksCounted = dlsym(RTLD_DEFAULT, "pthread_mutex_lock") == reinterpret_cast<void*>(ourLock);
#if VLM_AUDIT_SANITIZER
    return gHooksInstalled && locksCounted;
#else
    using MallocFunction = void* (*)(size_t);
    MallocFunction ours = &malloc;
    return locksCounted && dlsym(RTLD_DEFAULT, "malloc") == reinterpret_cast<void*>(ours);
#endif
}
}

#if VLM_AUDIT_SANITIZER && !VLM_AUDIT_ASAN
// ---- Aligned allocations under ThreadSanitizer -------------------------------
// Its hooks hear malloc, calloc, realloc and operator new, not the aligned C
// forms: those are counted here, on their way to its own functions.

extern "C" void* memalign(size_t alignment, size_t size) noexcept
{
    NoteAllocation(size, __builtin_return_address(0));
    return __interceptor_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    NoteAllocation(size, __builtin_return_address(0));
    return __interceptor_aligned_alloc(alignment, size);
}

extern "C" void* valloc(size_t size) noexcept
{
    NoteAllocation(size, __builtin_return_address(0));
    return __interceptor_valloc(size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    NoteAllocation(size, __builtin_return_address(0));
    return __interceptor_posix_memalign(out, alignment, size);
}
#endif

#if !VLM_AUDIT_SANITIZER
// ---- C allocation functions ----------------------------------------------

extern "C" void* malloc(size_t size) noexcept
{
    NoteAllocation(size, __builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) noexcept
{
    NoteAllocation(count * size, __builtin_return_address(0));
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size) noexcept
{
    NoteAllocation(size, __builtin_return_address(0));
    return __libc_realloc(p, size);
}

extern "C" void free(void* p) noexcept
{
    Delete(p);
}

extern "C" void* memalign(size_t alignment, size_t size) noexcept
{
    return AlignedAllocate(alignment, size, __builtin_return_address(0));
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return AlignedAllocate(alignment, size, __builtin_return_address(0));
}

extern "C" void* valloc(size_t size) noexcept
{
    return AlignedAllocate(4096, size, __builtin_return_address(0));
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    const bool powerOfTwo = alignment != 0 && (alignment & (alignment - 1)) == 0;
    if (!powerOfTwo || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* p = AlignedAllocate(alignment, size, __builtin_return_address(0));
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

// ---- C++ allocation functions --------------------------------------------

void* operator new(size_t size)
{
    return NewOrThrow(size, 0, __builtin_return_address(0));
}

void* operator new[](size_t size)
{
    return NewOrThrow(size, 0, __builtin_return_address(0));
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, 0, __builtin_return_address(0));
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, 0, __builtin_return_address(0));
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewOrThrow(size, static_cast<size_t>(alignment), __builtin_return_address(0));
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewOrThrow(size, static_cast<size_t>(alignment), __builtin_return_address(0));
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, static_cast<size_t>(alignment), __builtin_return_address(0));
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, static_cast<size_t>(alignment), __builtin_return_address(0));
}

void operator delete(void* p) noexcept { Delete(p); }
void operator delete[](void* p) noexcept { Delete(p); }
void operator delete(void* p, size_t) noexcept { Delete(p); }
void operator delete[](void* p, size_t) noexcept { Delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { Delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Delete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Delete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Delete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Delete(p); }

#endif

// ---- Locks ------------------------------------------------------------------

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    if (IsAudited())
    {
        const void* caller = __builtin_return_address(0);
        gMutexLocks.fetch_add(1, std::memory_order_relaxed);
        if (IsHostCode(caller))
            gHostMutexLocks.fetch_add(1, std::memory_order_relaxed);
        gLockSites.Note(caller);
        // A try first tells an uncontended lock from one that waits; its
        // result is the lock's own for every kind of mutex but a busy one.
        const int result = pthread_mutex_trylock(mutex);
        if (result != EBUSY)
            return result;
        gContendedLocks.fetch_add(1, std::memory_order_relaxed);
    }
    return RealMutexLock(mutex);
}
