#include "FirFilter.h"

#include "FxAlloc.h"
#include "FxVector.h"
#include "HvLog.h"

FirFilter* FirFilterCreate(int order, const float* coefficients)
{
    if (order < 0)
    {
        HV_LOG(kHvLogError, "FirFilter", "FirFilterCreate: order %d, 0 used", order);
        order = 0;
    }
    FirFilter* f = FxCallocArray<FirFilter>(1);
    if (f == nullptr)
        return nullptr;
    f->order = f->newOrder = f->capacity = order;
    const uint64_t n = static_cast<uint64_t>(order) + 1;
    f->history = VecAlloc(n);
    f->coefficients = VecAlloc(n);
    f->increments = VecAlloc(n);
    f->spare = VecAlloc(n);
    if (!f->history || !f->coefficients || !f->increments || !f->spare)
    {
        HV_LOG(kHvLogError, "FirFilter", "FirFilterCreate: out of memory (order %d)", order);
        FirFilterFree(f);
        return nullptr;
    }
    if (coefficients != nullptr)
        FirFilterSetCoeff(f, coefficients);
    return f;
}

void FirFilterSetCoeff(FirFilter* f, const float* coefficients)
{
    if (f == nullptr || f->coefficients == nullptr || coefficients == nullptr)
    {
        // Without a filter there is no order to show: -1 stands for none.
        HV_LOG(kHvLogError, "FirFilter", "FirFilterSetCoeff: f %p b %p order %d", static_cast<void*>(f),
               static_cast<const void*>(coefficients), f != nullptr ? f->order : -1);
        return;
    }
    VecCopy(f->coefficients, coefficients, static_cast<uint64_t>(f->order) + 1);
}

void FirFilterReset(FirFilter* f)
{
    if (f == nullptr || f->history == nullptr)
        return;
    VecClear(f->history, static_cast<uint64_t>(f->order) + 1);
    f->position = 0;
}

void FirFilterDestroy(FirFilter* f)
{
    if (f == nullptr)
        return;
    VecFree(f->history);
    VecFree(f->coefficients);
    VecFree(f->increments);
    VecFree(f->spare);
    f->history = f->coefficients = f->increments = f->spare = nullptr;
}

void FirFilterFree(FirFilter* f)
{
    if (f == nullptr)
        return;
    FirFilterDestroy(f);
    FxFree(f);
}
