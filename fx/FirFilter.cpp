/*
 * Filters one channel with a direct-form FIR whose past inputs sit in a ring of order samples,
 * position marking the oldest. Each output is computed from the ring before the new input replaces
 * that oldest sample. FirFilterProcessInterp steps the coefficients while rampRemaining lasts,
 * then lets FirFilterCommitOrder switch to newOrder and runs the remaining samples with fixed
 * coefficients.
 */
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
    // The arrays are never enlarged later, so the order given here is also the highest
    // FirFilterCommitOrder will accept.
    f->order = f->newOrder = f->capacity = order;
    // One more than the order, for c[0]. Widening before the addition keeps the largest int from
    // overflowing.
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
    // Reads order + 1 values by the order in force now, not newOrder, so the caller's array must
    // hold that many.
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

namespace
{

// Sum over k = 1..N of c[k] x[n - k]: the history from position (x[n - N],
// times c[N]) upward, wrapping, in two straight loops.
float HistorySum(const FirFilter* f)
{
    // With order 3 and position 1 this adds c[3] h[1] + c[2] h[2] in the first loop and c[1] h[0]
    // in the second.
    const int32_t order = f->order;
    const float* h = f->history;
    const float* c = f->coefficients;
    float sum = 0.0f;
    int32_t k = order;
    for (int32_t j = f->position; j < order; ++j, --k)
        sum += c[k] * h[j];
    for (int32_t j = 0; j < f->position; ++j, --k)
        sum += c[k] * h[j];
    return sum;
}

// Stores the newest input where the oldest was. Order 0 keeps no history: its
// one value is never written and the position stays 0.
void PushHistory(FirFilter* f, float x)
{
    if (f->order <= 0)
        return;
    f->history[f->position] = x;
    if (++f->position >= f->order)
        f->position = 0;
}

void StepCoefficients(FirFilter* f)
{
    for (int32_t k = 0; k <= f->order; ++k)
        f->coefficients[k] += f->increments[k];
}

bool Usable(const FirFilter* f)
{
    return f != nullptr && f->history != nullptr && f->coefficients != nullptr && f->increments != nullptr;
}

}  // namespace

void FirFilterProcess(FirFilter* f, const float* in, float* out, uint64_t n)
{
    if (!Usable(f))
        return;
    for (uint64_t i = 0; i < n; ++i)
    {
        // The input is read before out[i] is written, so in and out may be the same buffer.
        const float x = in[i];
        // The sum must come before PushHistory, which overwrites the oldest sample that c[order]
        // still needs.
        const float y = x * f->coefficients[0] + HistorySum(f);
        PushHistory(f, x);
        out[i] = y;
    }
}

void FirFilterProcessRamp(FirFilter* f, const float* in, float* out, uint64_t n)
{
    if (!Usable(f))
        return;
    for (uint64_t i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float y = x * f->coefficients[0] + HistorySum(f);
        // Stepping after the output means the first ramped sample still uses the starting
        // coefficients.
        StepCoefficients(f);
        PushHistory(f, x);
        out[i] = y;
    }
}

void FirFilterProcessInterp(FirFilter* f, const float* in, float* out, uint64_t n)
{
    if (!Usable(f))
        return;
    uint64_t done = 0;
    if (f->rampRemaining > 0)
    {
        // With 64 ramp samples left and n 100, 64 are ramped, the new order is committed and 36
        // run plain. If the ramp outlasts the block, the plain call below gets 0 samples.
        done = n < f->rampRemaining ? n : f->rampRemaining;
        FirFilterProcessRamp(f, in, out, done);
        f->rampRemaining -= done;
        if (f->rampRemaining == 0)
            FirFilterCommitOrder(f);
    }
    FirFilterProcess(f, in + done, out + done, n - done);
}

void FirFilterCommitOrder(FirFilter* f)
{
    if (f == nullptr || f->history == nullptr || f->spare == nullptr)
        return;
    int32_t next = f->newOrder;
    // A larger order would run past the end of the arrays, which hold capacity + 1 values.
    if (next < 0 || next > f->capacity)
    {
        HV_LOG(kHvLogError, "FirFilter", "FirFilterCommitOrder: order %d outside 0..%d", next, f->capacity);
        next = next < 0 ? 0 : f->capacity;
        f->newOrder = next;
    }
    const int32_t order = f->order;
    if (next == order)
        return;
    // Oldest first: history[position..N-1], then history[0..position-1].
    const uint64_t tail = static_cast<uint64_t>(order - f->position);
    // The ring is unrolled through spare because its wrap point depends on the order. With order 3
    // and position 1, h[1], h[2], h[0] become spare[0..2].
    VecCopy(f->spare, f->history + f->position, tail);
    VecCopy(f->spare + tail, f->history, static_cast<uint64_t>(f->position));
    if (next > order)
    {
        // Growing from 3 to 5 puts two zeros before the three known samples: inputs older than
        // those were not kept and count as silence.
        VecClear(f->history, static_cast<uint64_t>(next - order));
        VecCopy(f->history + (next - order), f->spare, static_cast<uint64_t>(order));
    }
    else
    {
        // Shrinking from 3 to 2 skips spare[0], the oldest sample, and keeps the two newest.
        VecCopy(f->history, f->spare + (order - next), static_cast<uint64_t>(next));
    }
    f->order = next;
    // The history now lies oldest first, so the oldest sample is at 0. The coefficients are left
    // as they are.
    f->position = 0;
}
