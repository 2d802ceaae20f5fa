/*
 * Exercises the two allocation families, one plain and one passing three caller values along, with
 * and without the replacement hooks. The hooks live in one global record, so a test that installs
 * them empties it again before it ends; otherwise later allocations would still go to that test's
 * functions.
 */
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
    // Lambdas without captures convert to the plain function pointers the hooks need, and they can
    // reach only static data like these.
    static int fallbackCalls = 0;
    static int freeCalls = 0;
    static unsigned char block[32];
    gFxAllocHooks.alloc = [](size_t) -> void* { return nullptr; };
    gFxAllocHooks.allocFallback = [](size_t) -> void* { ++fallbackCalls; return block; };
    gFxAllocHooks.free = [](void*) { ++freeCalls; };
    // A dirty byte in the hook's block shows that the zeroing is done by FxCalloc and not expected
    // from the hook.
    block[3] = 7;
    void* p = FxCalloc(sizeof block);
    // This must come before the hooks are emptied, or a static array would be handed to the
    // standard heap.
    FxFree(p);
    gFxAllocHooks = {};
    EXPECT_EQ(p, block);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(fallbackCalls, 1);
    EXPECT_EQ(freeCalls, 1);
}

TEST(FxAlloc, SecondFamilyPassesTheCallerValuesToItsHooksOnly)
{
    static void* seen[3];
    static void* freedWith[3];
    static unsigned char block[16];
    int a = 0, b = 0, c = 0;
    gFxAllocHooks.allocEx = [](size_t, void* x, void* y, void* z) -> void* {
        seen[0] = x;
        seen[1] = y;
        seen[2] = z;
        return block;
    };
    gFxAllocHooks.freeEx = [](void*, void* x, void* y, void* z) {
        freedWith[0] = x;
        freedWith[1] = y;
        freedWith[2] = z;
    };
    block[5] = 9;
    void* p = FxCallocEx(sizeof block, &a, &b, &c);
    // The values are passed in reverse order, so the checks can tell that the free hook receives
    // those of this call and not ones remembered from the allocation.
    FxFreeEx(p, &c, &b, &a);
    gFxAllocHooks = {};
    EXPECT_EQ(p, block);
    EXPECT_EQ(block[5], 0);
    EXPECT_EQ(seen[0], &a);
    EXPECT_EQ(seen[2], &c);
    EXPECT_EQ(freedWith[0], &c);
    EXPECT_EQ(freedWith[2], &a);

    // Without hooks the standard heap serves both families.
    void* q = FxCallocEx(32, &a, nullptr, nullptr);
    ASSERT_NE(q, nullptr);
    FxFreeEx(q, &a, nullptr, nullptr);
}

TEST(FxAlloc, SecondFamilyFallbackIsTriedWhenTheFirstAttemptFails)
{
    static int fallbackCalls = 0;
    static unsigned char block[8];
    gFxAllocHooks.allocEx = [](size_t, void*, void*, void*) -> void* { return nullptr; };
    // Unlike the first hook of this family, the fallback receives only the size.
    gFxAllocHooks.allocExFallback = [](size_t) -> void* { ++fallbackCalls; return block; };
    void* p = FxMallocEx(sizeof block, nullptr, nullptr, nullptr);
    gFxAllocHooks = {};
    EXPECT_EQ(p, block);
    EXPECT_EQ(fallbackCalls, 1);
}

TEST(FxAlloc, ArrayWhoseByteSizeWouldWrapIsRefused)
{
    // With a 64-bit size_t this is 2^61 + 1 elements, whose 2^64 + 8 bytes wrap to 8. An unchecked
    // multiplication would return a tiny block for a huge array.
    const size_t tooMany = static_cast<size_t>(-1) / sizeof(double) + 2;  // bytes wrap to a small number
    EXPECT_EQ(FxCallocArray<double>(tooMany), nullptr);
    double* ok = FxCallocArray<double>(4);
    ASSERT_NE(ok, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ok[i], 0.0);
    FxFree(ok);
}

TEST(FxAlloc, ZeroFillClearsTheBlockAndAcceptsNothing)
{
    unsigned char bytes[6] = { 1, 2, 3, 4, 5, 6 };
    // Only four of the six bytes are cleared, so the untouched 5 behind them shows that the length
    // is respected.
    FxZero(bytes, 4);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[4], 5);
    FxZero(nullptr, 10);
    FxZero(bytes, 0);
}
