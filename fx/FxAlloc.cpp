/*
 * Sends allocations and releases through the hook table, with malloc and free in place of null
 * entries. A release uses the hooks set at that moment, so the table has to be filled before the
 * first allocation and stay the same while blocks are alive.
 */
#include "FxAlloc.h"

#include <cstdlib>
#include <cstring>

FxAllocHooks gFxAllocHooks = {};

void* FxMalloc(size_t size)
{
    void* p = gFxAllocHooks.alloc ? gFxAllocHooks.alloc(size) : malloc(size);
    // Also tried after a failed malloc; the block is later released through FxFree like any other.
    if (p == nullptr && gFxAllocHooks.allocFallback)
        p = gFxAllocHooks.allocFallback(size);
    return p;
}

void* FxCalloc(size_t size)
{
    void* p = FxMalloc(size);
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}

void FxFree(void* p)
{
    if (p == nullptr)
        return;
    if (gFxAllocHooks.free)
        gFxAllocHooks.free(p);
    else
        free(p);
}

void* FxMallocEx(size_t size, void* a, void* b, void* c)
{
    void* p = gFxAllocHooks.allocEx ? gFxAllocHooks.allocEx(size, a, b, c) : malloc(size);
    if (p == nullptr && gFxAllocHooks.allocExFallback)
        p = gFxAllocHooks.allocExFallback(size);
    return p;
}

void* FxCallocEx(size_t size, void* a, void* b, void* c)
{
    void* p = FxMallocEx(size, a, b, c);
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}

void FxFreeEx(void* p, void* a, void* b, void* c)
{
    if (p == nullptr)
        return;
    if (gFxAllocHooks.freeEx)
        gFxAllocHooks.freeEx(p, a, b, c);
    else
        free(p);
}

void FxZero(void* p, size_t size)
{
    if (p != nullptr && size > 0)
        memset(p, 0, size);
}
