// Counts the allocations made through the allocation hooks and can make the
// n-th one fail, so tests can check that a module frees all it took and that a
// failed creation cleans up after itself.
#pragma once

#include "FxAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>

class AllocProbe
{
public:
    // failAt: the 1-based allocation that fails; 0 = none fails.
    explicit AllocProbe(long failAt = 0)
    {
        State& s = state();
        s.live = 0;
        s.count = 0;
        s.failAt = failAt;
        gFxAllocHooks = {};
        gFxAllocHooks.alloc = &Alloc;
        gFxAllocHooks.free = &Free;
    }
    ~AllocProbe() { gFxAllocHooks = {}; }
    AllocProbe(const AllocProbe&) = delete;
    AllocProbe& operator=(const AllocProbe&) = delete;

    long live() const { return state().live; }    // allocated and not yet freed
    long count() const { return state().count; }  // allocations attempted

private:
    struct State
    {
        long live;
        long count;
        long failAt;
    };
    static State& state()
    {
        static State s {};
        return s;
    }
    static void* Alloc(size_t size)
    {
        State& s = state();
        if (++s.count == s.failAt)
            return nullptr;
        void* p = std::malloc(size);
        if (p != nullptr)
            ++s.live;
        return p;
    }
    static void Free(void* p)
    {
        --state().live;
        std::free(p);
    }
};

// Makes every allocation of a creation fail in turn: each attempt must give
// null (or false) and leave nothing allocated. create() returns the object or
// null; destroy(obj) frees it. Returns the number of allocations a successful
// creation takes.
template <typename Create, typename Destroy>
long ExpectCleanFailures(Create create, Destroy destroy)
{
    long needed = 0;
    {
        AllocProbe probe;
        auto* obj = create();
        EXPECT_NE(obj, nullptr);
        needed = probe.count();
        destroy(obj);
        EXPECT_EQ(probe.live(), 0) << "a full create/destroy cycle leaks";
    }
    for (long k = 1; k <= needed; ++k)
    {
        AllocProbe probe(k);
        auto* obj = create();
        EXPECT_EQ(obj, nullptr) << "allocation " << k << " failed but creation reported success";
        if (obj != nullptr)
            destroy(obj);
        EXPECT_EQ(probe.live(), 0) << "allocation " << k << " failed and the creation leaked";
    }
    return needed;
}
