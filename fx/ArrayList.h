// A ring buffer of fixed-size items. A growable list doubles its storage when
// full; a fixed one discards its oldest item. Used by the audio thread for the
// deferred actions of InterpFx; storage comes from the allocation hooks.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayList
{
    uint32_t writeIndex = 0;  // slot of the next push
    uint32_t readIndex = 0;   // slot of the oldest item
    uint32_t count = 0;       // items held
    uint64_t itemSize = 0;    // bytes per item
    uint32_t capacity = 0;    // slots
    bool growable = false;
    unsigned char* storage = nullptr;  // capacity * itemSize bytes, owned
};

enum
{
    kArrayListDefaultItemSize = 8,
    kArrayListDefaultCapacity = 4
};

// False when the storage could not be obtained (the list then holds nothing
// and a push drops its item).
bool ArrayListInit(ArrayList* list, uint64_t itemSize = kArrayListDefaultItemSize,
                   uint32_t capacity = kArrayListDefaultCapacity, bool growable = true);
void ArrayListFree(ArrayList* list);
// Copies itemSize bytes from item into the list.
void ArrayListPush(ArrayList* list, const void* item);
// Removes the oldest item into out (itemSize bytes); false when empty.
bool ArrayListPop(ArrayList* list, void* out);
uint32_t ArrayListCount(const ArrayList* list);
uint32_t ArrayListCapacity(const ArrayList* list);
void ArrayListClear(ArrayList* list);
