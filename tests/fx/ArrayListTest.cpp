/*
 * Checks the ring buffer behind ArrayList by pushing and popping 64-bit values and looking at
 * order, indices, capacity and log lines. Growth, discarding and dropping all start from a full or
 * storage-less list, and Drain then reads the survivors oldest first. The failure cases swap the
 * global allocation hook, which stays in force for later code until it is reset, so they put it
 * back before checking.
 */
#include "ArrayList.h"
#include "FxAlloc.h"
#include "HvLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
void Push(ArrayList* list, uint64_t v)
{
    // The list copies itemSize bytes from this address, so these helpers suit only lists of 8-byte
    // items.
    ArrayListPush(list, &v);
}

std::vector<uint64_t> Drain(ArrayList* list)
{
    // Popping empties the list, so check counts and indices before calling this.
    std::vector<uint64_t> items;
    uint64_t v = 0;
    while (ArrayListPop(list, &v))
        items.push_back(v);
    return items;
}

// A list whose read index is not at slot 0, so that its items wrap around the storage end.
void MakeWrapped(ArrayList* list)
{
    ArrayListInit(list);
    Push(list, 100);
    Push(list, 101);
    Push(list, 102);
    uint64_t v = 0;
    ArrayListPop(list, &v);
    ArrayListPop(list, &v);
    Push(list, 1);
    Push(list, 2);
    // Six pushes less two pops leave all four slots taken, with the write index back at slot 2.
    Push(list, 3);  // holds 102, 1, 2, 3 with the read index at slot 2
}
}

TEST(ArrayList, InitHoldsFourEightByteSlots)
{
    ArrayList list;
    ASSERT_TRUE(ArrayListInit(&list));
    EXPECT_EQ(list.itemSize, 8u);
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_TRUE(list.growable);
    EXPECT_NE(list.storage, nullptr);
    EXPECT_EQ(ArrayListCount(&list), 0u);
    uint64_t v = 0;
    EXPECT_FALSE(ArrayListPop(&list, &v));
    ArrayListFree(&list);
    EXPECT_EQ(list.storage, nullptr);
}

TEST(ArrayList, GrowingKeepsTheAgeOrderAcrossTheWrap)
{
    ArrayList list;
    MakeWrapped(&list);
    LogCapture capture(kHvLogDebug);
    // The full list must grow: 102, 1, 2, 3 move to slots 0 to 3 and 4 lands in slot 4, hence
    // indices 0 and 5.
    Push(&list, 4);
    EXPECT_EQ(ArrayListCapacity(&list), 8u);
    EXPECT_EQ(list.readIndex, 0u);
    EXPECT_EQ(list.writeIndex, 5u);
    EXPECT_EQ(capture.Count("growing array from 4 to 8 items"), 1);
    Push(&list, 5);
    EXPECT_EQ(Drain(&list), (std::vector<uint64_t> { 102, 1, 2, 3, 4, 5 }));
    ArrayListFree(&list);
}

TEST(ArrayList, FixedListDiscardsTheOldest)
{
    ArrayList list;
    ArrayListInit(&list, 8, 4, false);
    LogCapture capture(kHvLogDebug);
    for (uint64_t v = 1; v <= 6; ++v)
        Push(&list, v);
    EXPECT_EQ(ArrayListCapacity(&list), 4u);
    // Pushing 5 discards 1 and pushing 6 discards 2.
    EXPECT_EQ(capture.Count("array full (4 items), discarding oldest"), 2);
    EXPECT_EQ(Drain(&list), (std::vector<uint64_t> { 3, 4, 5, 6 }));
    ArrayListFree(&list);
}

TEST(ArrayList, FailedGrowthDropsTheNewItemAndKeepsTheOthers)
{
    ArrayList list;
    MakeWrapped(&list);
    LogCapture capture(kHvLogError);
    gFxAllocHooks.alloc = [](size_t) -> void* { return nullptr; };
    Push(&list, 4);
    gFxAllocHooks = {};
    EXPECT_EQ(ArrayListCount(&list), 4u);
    EXPECT_EQ(ArrayListCapacity(&list), 4u);
    EXPECT_EQ(capture.Count("item dropped"), 1);
    EXPECT_EQ(Drain(&list), (std::vector<uint64_t> { 102, 1, 2, 3 }));
    ArrayListFree(&list);
}

TEST(ArrayList, ListWithoutStorageDropsItemsOrGetsStorageLater)
{
    gFxAllocHooks.alloc = [](size_t) -> void* { return nullptr; };
    ArrayList fixed;
    ArrayList growable;
    const bool fixedOk = ArrayListInit(&fixed, 8, 4, false);
    const bool growableOk = ArrayListInit(&growable, 8, 4, true);
    gFxAllocHooks = {};
    EXPECT_FALSE(fixedOk);
    EXPECT_FALSE(growableOk);

    LogCapture capture(kHvLogError);
    Push(&fixed, 1);
    EXPECT_EQ(ArrayListCount(&fixed), 0u);
    EXPECT_EQ(capture.Count("item dropped"), 1);

    // The hook is back to normal here, so a growable list can obtain the storage its init failed
    // to get.
    Push(&growable, 7);
    EXPECT_EQ(Drain(&growable), (std::vector<uint64_t> { 7 }));
    ArrayListFree(&fixed);
    ArrayListFree(&growable);
}
