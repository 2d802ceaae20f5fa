// Single-channel delay with a fractional read position while its delay ramps
// and whole-sample delays otherwise. Callers go through the operation table,
// which creation fills with the whole-sample implementations below.
#pragma once

#include <cstdint>

struct FracDelay;

typedef void (*FracDelayProcessFn)(FracDelay* d, const float* in, float* out, int64_t n);
typedef float (*FracDelayTickFn)(FracDelay* d, float x);
typedef float (*FracDelayReadFn)(FracDelay* d);
typedef void (*FracDelaySetFn)(FracDelay* d, float delay);

enum { kFracDelayFlagExBuffer = 0x80 };  // the buffer came from FxMallocEx/FxCallocEx

struct FracDelay
{
    uint32_t flags;           // 0 after creation; kFracDelayFlagExBuffer: freed with FxFreeEx
    float delay;              // current delay in samples (fractional while a ramp runs)
    float targetDelay;        // end point of the running ramp
    float increment;          // delay change per sample during a ramp
    uint64_t rampLength;      // samples of a ramp; 0 = every change is immediate
    uint64_t rampRemaining;   // samples left in the running ramp
    int32_t wholeDelay;       // truncated delay
    float fraction;           // delay - wholeDelay
    void* coeffs;             // coefficient record; null after creation, freed when set
    float* buffer;            // size samples, owned
    int32_t size;             // power of two
    int32_t mask;             // size - 1
    int32_t writePos;         // next slot written
    FracDelayProcessFn process;
    FracDelayTickFn tick;
    FracDelayReadFn read;
    FracDelaySetFn setDelayRamped;
    FracDelaySetFn setDelay;
};

// Buffer of the smallest power of two >= (maxDelay < 1 ? 3 : maxDelay + 2)
// samples, zeroed; no ramp; then the set-delay operation with initialDelay.
// Null (Create) or false (Init) when the allocation fails.
FracDelay* FracDelayCreate(int maxDelay, double initialDelay);
bool FracDelayInit(FracDelay* d, int maxDelay, double initialDelay);
void FracDelayDestroy(FracDelay* d);  // buffer and coefficient record
void FracDelayFree(FracDelay* d);     // those and the record; null is ignored
void FracDelayClear(FracDelay* d);    // zeroes the buffer, write position 0

// The whole-sample implementations that creation installs. A requested delay
// is rounded to the nearest whole sample (0 for negative values and NaN).
// in may equal out.
void FracDelayProcess(FracDelay* d, const float* in, float* out, int64_t n);
float FracDelayTick(FracDelay* d, float x);
// The sample the next static tick returns when the whole delay is at least 1.
float FracDelayRead(FracDelay* d);
// With a ramp length, a ramp to the rounded delay; without, as FracDelaySetDelay.
void FracDelaySetDelayRamped(FracDelay* d, float delay);
// Sets the rounded delay; a running ramp continues from it with its old
// increment and ends on its old target.
void FracDelaySetDelay(FracDelay* d, float delay);
