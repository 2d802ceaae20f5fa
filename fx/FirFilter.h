// Direct-form FIR filter of order N (N + 1 taps) over one channel, with a
// circular history. Record plus free functions; arrays from the allocation
// hooks. Audio thread only.
//
// So far only creation, coefficients, reset and destruction exist; filtering
// (FirFilterProcess and its ramp and order-change forms) comes with the crackle
// repair's processing.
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
// Zeroes the first order + 1 history values; position 0.
void FirFilterReset(FirFilter* f);
void FirFilterDestroy(FirFilter* f);  // the four arrays; the record stays
void FirFilterFree(FirFilter* f);     // those and the record; null is ignored
