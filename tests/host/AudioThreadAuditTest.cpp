// The allocation and lock counters themselves: what is counted, and that
// nothing outside an audited scope or on another thread is.
#include "AudioThreadAudit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <chrono>
#include <new>
#include <string>
#include <thread>

namespace
{
// Stores through a volatile pointer keep the compiler from removing an
// allocation together with its release.
void* volatile gSink = nullptr;

uint64_t AllocationsDuring(void (*work)())
{
    AudioThreadAudit::Reset();
    {
        const AudioThreadAudit::Scope audited;
        work();
    }
    return AudioThreadAudit::Read().allocations;
}

struct AllocatingPath
{
    const char* name;
    void (*work)();
};

const AllocatingPath kAllocatingPaths[] = {
    { "malloc", [] { gSink = std::malloc(100); std::free(gSink); } },
    { "calloc", [] { gSink = std::calloc(10, 10); std::free(gSink); } },
    { "realloc", [] { gSink = std::realloc(nullptr, 64); std::free(gSink); } },
    { "posix_memalign", [] { void* p = nullptr; if (posix_memalign(&p, 64, 256) == 0) gSink = p; std::free(gSink); } },
    { "aligned_alloc", [] { gSink = aligned_alloc(64, 256); std::free(gSink); } },
    { "operator new", [] { gSink = ::operator new(48); ::operator delete(gSink); } },
    { "operator new[]", [] { gSink = ::operator new[](48); ::operator delete[](gSink); } },
    { "nothrow new", [] { gSink = ::operator new(48, std::nothrow); ::operator delete(gSink); } },
    { "aligned new", [] { gSink = ::operator new(48, std::align_val_t(128)); ::operator delete(gSink, std::align_val_t(128)); } },
    { "std::string", [] { std::string text(200, 'x'); gSink = text.data(); } },
};
}

TEST(AudioThreadAudit, TheProcessUsesTheCountingAllocator)
{
    EXPECT_TRUE(AudioThreadAudit::IsInterposed());
}

TEST(AudioThreadAudit, CountsEveryKindOfAllocationInAScope)
{
    for (const AllocatingPath& path : kAllocatingPaths)
        EXPECT_EQ(AllocationsDuring(path.work), 1u) << path.name;
}

TEST(AudioThreadAudit, CountsFreesBytesAndTheCaller)
{
    AudioThreadAudit::Reset();
    {
        const AudioThreadAudit::Scope audited;
        gSink = std::malloc(1000);
        std::free(gSink);
        std::free(nullptr);
    }
    const AudioThreadAuditCounts counts = AudioThreadAudit::Read();
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_EQ(counts.allocatedBytes, 1000u);
    EXPECT_EQ(counts.frees, 1u);
    // This test program is the host executable: its own calls are the host's.
    EXPECT_EQ(counts.hostAllocations, 1u);
    const auto sites = AudioThreadAudit::AllocationSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].calls, 1u);
    EXPECT_TRUE(sites[0].inHost);
}

// The caller is the code that asked for the memory, not the allocator (which,
// under a sanitizer, lies inside the host executable too): a string built by
// libstdc++'s own constructor is filed under libstdc++.
TEST(AudioThreadAudit, FilesEachAllocationUnderItsCaller)
{
    AudioThreadAudit::Reset();
    {
        const AudioThreadAudit::Scope audited;
        gSink = std::malloc(100);
        std::free(gSink);
        const std::string text(200, 'x');
        gSink = const_cast<char*>(text.data());
    }
    EXPECT_EQ(AudioThreadAudit::Read().hostAllocations, 1u);
    const auto sites = AudioThreadAudit::AllocationSites();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_TRUE(sites[0].inHost) << sites[0].where;
    EXPECT_FALSE(sites[1].inHost) << sites[1].where;
    EXPECT_NE(sites[1].where.find("libstdc++"), std::string::npos) << sites[1].where;
}

TEST(AudioThreadAudit, CountsNothingOutsideAScope)
{
    AudioThreadAudit::Reset();
    gSink = std::malloc(100);
    std::free(gSink);
    {
        const AudioThreadAudit::Scope audited;
    }
    gSink = ::operator new(100);
    ::operator delete(gSink);
    EXPECT_EQ(AudioThreadAudit::Read().allocations, 0u);
    EXPECT_EQ(AudioThreadAudit::Read().frees, 0u);
}

TEST(AudioThreadAudit, CountsOnlyTheAuditedThread)
{
    AudioThreadAudit::Reset();
    const AudioThreadAudit::Scope audited;
    std::thread other([] {
        for (int i = 0; i < 100; ++i)
        {
            gSink = std::malloc(16);
            std::free(gSink);
        }
    });
    other.join();
    // Starting the thread may allocate on this thread; the other's 100 must not count.
    EXPECT_LT(AudioThreadAudit::Read().allocations, 100u);
}

TEST(AudioThreadAudit, NestedScopesCountOnce)
{
    AudioThreadAudit::Reset();
    {
        const AudioThreadAudit::Scope outer;
        {
            const AudioThreadAudit::Scope inner;
            gSink = std::malloc(8);
            std::free(gSink);
        }
        gSink = std::malloc(8);
        std::free(gSink);
    }
    gSink = std::malloc(8);
    std::free(gSink);
    EXPECT_EQ(AudioThreadAudit::Read().allocations, 2u);
}

TEST(AudioThreadAudit, CountsMutexLocksAndContention)
{
    std::mutex mutex;
    AudioThreadAudit::Reset();
    {
        const AudioThreadAudit::Scope audited;
        mutex.lock();
        mutex.unlock();
    }
    EXPECT_EQ(AudioThreadAudit::Read().mutexLocks, 1u);
    EXPECT_EQ(AudioThreadAudit::Read().contendedLocks, 0u);

    // A lock that another thread holds: the main thread lets go only once
    // the waiter's attempt shows as contended (or after five seconds).
    std::mutex held;
    held.lock();
    std::thread waiter([&] {
        const AudioThreadAudit::Scope audited;
        held.lock();
        held.unlock();
    });
    for (int waited = 0; waited < 5000 && AudioThreadAudit::Read().contendedLocks == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    held.unlock();
    waiter.join();
    EXPECT_GE(AudioThreadAudit::Read().contendedLocks, 1u);
    const auto sites = AudioThreadAudit::LockSites();
    ASSERT_FALSE(sites.empty());
    EXPECT_TRUE(sites.front().inHost);
}
