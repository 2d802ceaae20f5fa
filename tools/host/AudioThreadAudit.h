// Counts what a hosted plug-in does on the audio thread that it should not:
// heap allocations and mutex locks. The host executable defines the global
// allocation functions (operator new/delete, malloc and friends) and
// pthread_mutex_lock; a plug-in module loaded into the process resolves them to
// these definitions. (In a build under AddressSanitizer or ThreadSanitizer the
// sanitizer keeps the allocator, and the counters listen to it instead; see
// AudioThreadAudit.cpp.) Calls are counted only on a thread inside an
// AudioThreadAudit::Scope, so the host's own work elsewhere is not counted.
//
// Each counted call is also filed under its caller (the return address of the
// allocation or lock function), and calls made from the host executable's own
// code (JUCE's hosting layer) are told apart from the rest (the plug-in module
// and the shared libraries it calls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioThreadAuditCounts
{
    uint64_t allocations = 0;     // malloc, calloc, realloc, aligned forms, operator new
    uint64_t hostAllocations = 0; // of those, called from the host executable's code
    uint64_t allocatedBytes = 0;  // bytes asked for by all of them
    uint64_t frees = 0;           // free and operator delete of a non-null pointer
    uint64_t mutexLocks = 0;      // pthread_mutex_lock calls
    uint64_t hostMutexLocks = 0;  // of those, called from the host executable's code
    uint64_t contendedLocks = 0;  // of all locks, the ones that had to wait for another thread

    uint64_t PluginAllocations() const { return allocations - hostAllocations; }
    uint64_t PluginMutexLocks() const { return mutexLocks - hostMutexLocks; }
};

// One caller and how often it called, resolved for people as
// "module+0xOFFSET" (and the nearest exported symbol when there is one).
struct AudioThreadAuditSite
{
    std::string where;
    uint64_t calls = 0;
    bool inHost = false;
};

namespace AudioThreadAudit
{
// Marks the calling thread as audited for the lifetime of the object.
class Scope
{
public:
    Scope() noexcept;
    ~Scope() noexcept;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Totals over every audited thread since the last Reset.
AudioThreadAuditCounts Read() noexcept;
void Reset() noexcept;

// The distinct callers since the last Reset (the first 16 of each kind; calls
// from further callers are only counted). Resolving takes the loader's lock:
// call these outside the audited code.
constexpr int kMaxSites = 16;
std::vector<AudioThreadAuditSite> AllocationSites();
std::vector<AudioThreadAuditSite> LockSites();

// True when the counters see the process's allocations and locks (the
// plug-in's calls only reach them then): pthread_mutex_lock as the dynamic
// linker finds it is this file's, and so is malloc, or, under a sanitizer, the
// allocation hooks are installed.
bool IsInterposed() noexcept;
}
