// Allocation hooks: the only way the DSP modules and effect objects obtain and
// release memory. Each call goes through an optional process-wide hook and
// falls back to the standard heap.
#pragma once

#include <cstddef>

struct FxAllocHooks
{
    void* (*alloc)(size_t size);
    void* (*allocFallback)(size_t size);
    void (*free)(void* p);
    void* (*allocEx)(size_t size, void* a, void* b, void* c);
    void* (*allocExFallback)(size_t size);
    void (*freeEx)(void* p, void* a, void* b, void* c);
};

// The process-wide table; all null at start.
extern FxAllocHooks gFxAllocHooks;

void* FxCalloc(size_t size);
void* FxMalloc(size_t size);
void FxFree(void* p);

void* FxCallocEx(size_t size, void* a, void* b, void* c);
void* FxMallocEx(size_t size, void* a, void* b, void* c);
void FxFreeEx(void* p, void* a, void* b, void* c);

void FxZero(void* p, size_t size);

// Typed helper: n zero-filled elements of T (null on failure, also when the
// size in bytes would not fit in size_t, which would otherwise wrap round to
// a block too small for n elements).
template <typename T>
T* FxCallocArray(size_t n)
{
    if (n > static_cast<size_t>(-1) / sizeof(T))
        return nullptr;
    return static_cast<T*>(FxCalloc(n * sizeof(T)));
}
