#include "FxAlloc.h"

#include <gtest/gtest.h>

TEST(FxAlloc, CallocReturnsZeroedMemoryAndFreeAcceptsNull)
{
    auto* p = static_cast<unsigned char*>(FxCalloc(64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    FxFree(p);
    FxFree(nullptr);
    FxFreeEx(nullptr, nullptr, nullptr, nullptr);
}

TEST(FxAlloc, HooksAreCalledAndFallbackIsTriedWhenTheFirstAttemptFails)
{
    static int fallbackCalls = 0;
    static int freeCalls = 0;
    static unsigned char block[32];
    gFxAllocHooks.alloc = [](size_t) -> void* { return nullptr; };
    gFxAllocHooks.allocFallback = [](size_t) -> void* { ++fallbackCalls; return block; };
    gFxAllocHooks.free = [](void*) { ++freeCalls; };
    block[3] = 7;
    void* p = FxCalloc(sizeof block);
    FxFree(p);
    gFxAllocHooks = {};
    EXPECT_EQ(p, block);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(fallbackCalls, 1);
    EXPECT_EQ(freeCalls, 1);
}
