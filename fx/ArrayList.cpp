/*
 * Keeps items in a circular block of slots and copies them in and out with memcpy. A push writes
 * at writeIndex and a pop reads at readIndex; both wrap to 0 at capacity. The two indices are
 * equal in a full ring and in an empty one, so count alone tells these states apart. When a
 * growable ring is full, its items are laid out in order in a block twice as large.
 */
#include "ArrayList.h"

#include "FxAlloc.h"
#include "HvLog.h"

#include <cstring>

namespace
{
const char kTag[] = "ArrayList";

unsigned char* Slot(const ArrayList* list, uint32_t index)
{
    return list->storage + static_cast<size_t>(index) * list->itemSize;
}

// Doubles the storage, oldest item to slot 0. False (list unchanged) when the
// larger storage cannot be had.
bool Grow(ArrayList* list)
{
    const uint32_t oldCapacity = list->capacity;
    // A list without storage, as after ArrayListFree, starts again with the default of 4 slots.
    const uint32_t newCapacity = oldCapacity > 0 ? 2 * oldCapacity : static_cast<uint32_t>(kArrayListDefaultCapacity);
    if (newCapacity <= oldCapacity)
        return false;  // the slot count would overflow
    HV_LOG(kHvLogDebug, kTag, "growing array from %d to %d items", static_cast<int>(oldCapacity),
           static_cast<int>(newCapacity));
    auto* grown = static_cast<unsigned char*>(FxCalloc(static_cast<size_t>(newCapacity) * list->itemSize));
    if (grown == nullptr)
        return false;
    if (list->count > 0)
    {
        // Growth happens only on a full ring, so the items run from readIndex to the end and go on
        // from slot 0. With 4 slots and readIndex 3, slot 3 moves to slot 0, slots 0 to 2 move to
        // 1 to 3, and the next push goes to slot 4.
        const size_t headItems = oldCapacity - list->readIndex;
        const size_t headBytes = headItems * list->itemSize;
        memcpy(grown, Slot(list, list->readIndex), headBytes);
        memcpy(grown + headBytes, list->storage, static_cast<size_t>(list->readIndex) * list->itemSize);
    }
    FxFree(list->storage);
    list->storage = grown;
    list->writeIndex = oldCapacity;
    list->readIndex = 0;
    list->capacity = newCapacity;
    return true;
}
}

bool ArrayListInit(ArrayList* list, uint64_t itemSize, uint32_t capacity, bool growable)
{
    list->writeIndex = 0;
    list->readIndex = 0;
    list->count = 0;
    list->itemSize = itemSize;
    list->growable = growable;
    list->storage = static_cast<unsigned char*>(FxCalloc(static_cast<size_t>(capacity) * itemSize));
    list->capacity = list->storage != nullptr ? capacity : 0;
    // A request for zero bytes counts as success even when no storage comes back.
    if (list->storage == nullptr && capacity > 0 && itemSize > 0)
    {
        HV_LOG(kHvLogError, kTag, "no memory for %d items", static_cast<int>(capacity));
        return false;
    }
    return true;
}

void ArrayListFree(ArrayList* list)
{
    // itemSize and growable are kept, so a growable list can be pushed to again.
    FxFree(list->storage);
    list->storage = nullptr;
    list->capacity = 0;
    list->count = 0;
    list->readIndex = 0;
    list->writeIndex = 0;
}

void ArrayListPush(ArrayList* list, const void* item)
{
    if (list->count == list->capacity)
    {
        if (list->growable)
        {
            if (!Grow(list))
            {
                HV_LOG(kHvLogError, kTag, "cannot grow array beyond %d items, item dropped",
                       static_cast<int>(list->capacity));
                return;
            }
        }
        else if (list->capacity > 0)
        {
            HV_LOG(kHvLogDebug, kTag, "array full (%d items), discarding oldest", static_cast<int>(list->capacity));
            // In a full ring the oldest slot is also the next write slot, so this step frees
            // exactly the slot the copy below fills.
            list->readIndex = list->readIndex + 1 == list->capacity ? 0 : list->readIndex + 1;
            list->count = list->count - 1;
        }
        else
        {
            HV_LOG(kHvLogError, kTag, "array has no storage, item dropped");
            return;
        }
    }
    memcpy(Slot(list, list->writeIndex), item, static_cast<size_t>(list->itemSize));
    list->writeIndex = list->writeIndex + 1 == list->capacity ? 0 : list->writeIndex + 1;
    list->count = list->count + 1;
}

bool ArrayListPop(ArrayList* list, void* out)
{
    if (list->count == 0)
        return false;
    // A null out discards the oldest item without copying it.
    if (out != nullptr)
        memcpy(out, Slot(list, list->readIndex), static_cast<size_t>(list->itemSize));
    list->readIndex = list->readIndex + 1 == list->capacity ? 0 : list->readIndex + 1;
    list->count = list->count - 1;
    return true;
}

uint32_t ArrayListCount(const ArrayList* list)
{
    return list->count;
}

uint32_t ArrayListCapacity(const ArrayList* list)
{
    return list->capacity;
}

void ArrayListClear(ArrayList* list)
{
    // The storage and its capacity stay for the next pushes.
    list->count = 0;
    list->readIndex = 0;
    list->writeIndex = 0;
}
