// Direct-form FIR filter of order N (N + 1 taps) over one channel, with a
// circular history, optional per-sample coefficient ramps and an order change
// committed at the end of a ramp. Record plus free functions; arrays from the
// allocation hooks. Audio thread only; nothing allocates after creation.
//
// A ramp is started by its owner: it writes the increments, the new order
// (at most the capacity) and then rampRemaining.
#pragma once

#include <cstdint>

struct FirFilter
{
    uint64_t reserved0;       // 0 at creation
    uint64_t reserved1;
    uint64_t rampRemaining;   // samples left in a coefficient ramp; 0 = static
    float* history;           // capacity + 1 values; N used as a circular buffer
    float* coefficients;      // c[0..N]; c[k] multiplies x[n - k]
    float* increments;        // per-sample change of each coefficient in a ramp
    float* spare;             // work area of the order change
    int32_t newOrder;         // taken over at the end of the next ramp
    int32_t capacity;         // order the arrays were allocated for
    int32_t order;            // N
    int32_t position;         // history slot of the oldest sample; 0..N-1
};

// order, new order and capacity = order (at least 0), no ramp, position 0,
// four zeroed arrays of order + 1 floats; then FirFilterSetCoeff when
// coefficients are given. Null on failure.
FirFilter* FirFilterCreate(int order, const float* coefficients);
// Copies order + 1 coefficients. A null filter, a filter without coefficient
// array or null coefficients copies nothing and logs an error.
void FirFilterSetCoeff(FirFilter* f, const float* coefficients);
// Static filtering: y = c[0] x + sum over k = 1..N of c[k] x[n - k]. in may
// equal out. Order 0 is a plain gain and keeps no history.
void FirFilterProcess(FirFilter* f, const float* in, float* out, uint64_t n);
// The same, each coefficient stepped by its increment after it was used.
void FirFilterProcessRamp(FirFilter* f, const float* in, float* out, uint64_t n);
// The owners' entry point: ramp samples while rampRemaining lasts (committing
// a pending order change at the ramp's end), static samples after it.
void FirFilterProcessInterp(FirFilter* f, const float* in, float* out, uint64_t n);
// Takes over newOrder (limited to 0..capacity): the history, unrolled oldest
// first, keeps its newest values, preceded by zeros when the order grows.
void FirFilterCommitOrder(FirFilter* f);
// Zeroes the first order + 1 history values; position 0.
void FirFilterReset(FirFilter* f);
void FirFilterDestroy(FirFilter* f);  // the four arrays; the record stays
void FirFilterFree(FirFilter* f);     // those and the record; null is ignored
