/*
 * Keeps one channel in a circular power-of-two buffer: a sample is written, the write position
 * advances, and the output is read some slots behind it. Requested delays are rounded to whole
 * samples, so fractional ones arise only while a ramp runs, and then two neighbouring samples are
 * blended. Block processing and the single tick share the per-sample helpers and the ramp counter,
 * so calls to both can be mixed on one stream. Creation has to come first, since it sets up the
 * buffer, the mask and the operation table.
 */
#include "FracDelay.h"

#include "FxAlloc.h"
#include "FxVector.h"

#include <cmath>
#include <cstring>

namespace {

// Whole delays beyond this would not fit the int the read position uses;
// the mask keeps any smaller delay inside the buffer.
constexpr float kLargestDelay = 1073741824.0f;

// Nearest whole sample: 0 for negative values (and NaN), trunc(d + 0.5) otherwise.
float RoundDelay(float d)
{
    if (!(d >= 0.0f))
        return 0.0f;
    const float r = std::trunc(d + 0.5f);
    return r < kLargestDelay ? r : kLargestDelay;
}

void SetPosition(FracDelay* d, float delay)
{
    d->delay = delay;
    d->wholeDelay = static_cast<int32_t>(delay);
    d->fraction = delay - static_cast<float>(d->wholeDelay);
}

float StaticSample(FracDelay* d, float x)
{
    d->buffer[d->writePos] = x;
    if (++d->writePos == d->size)
        d->writePos = 0;
    // The position has already advanced, so the extra 1 makes a delay of 0 return x itself. The
    // mask wraps a negative index: size 8, position 2 and delay 4 give -3 & 7 = 5.
    return d->buffer[(d->writePos - d->wholeDelay - 1) & d->mask];
}

float RampedSample(FracDelay* d, float x)
{
    d->buffer[d->writePos] = x;
    if (++d->writePos == d->size)
        d->writePos = 0;
    const float a = d->buffer[(d->writePos - d->wholeDelay - 1) & d->mask];
    const float b = d->buffer[(d->writePos - d->wholeDelay - 2) & d->mask];
    // A delay of 2.25 takes 0.75 of the sample 2 back and 0.25 of the one 3 back.
    return (1.0f - d->fraction) * a + d->fraction * b;
}

// One ramp step after a ramped sample; the last one lands on the target.
void StepRamp(FracDelay* d)
{
    --d->rampRemaining;
    // Summed increments carry rounding error, and the static path reads wholeDelay only, so the
    // end point is set exactly.
    if (d->rampRemaining == 0)
        SetPosition(d, d->targetDelay);
    else
        SetPosition(d, d->delay + d->increment);
}

void StaticSamples(FracDelay* d, const float* in, float* out, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = StaticSample(d, in[i]);
}

}  // namespace

FracDelay* FracDelayCreate(int maxDelay, double initialDelay)
{
    auto* d = static_cast<FracDelay*>(FxCalloc(sizeof(FracDelay)));
    if (d == nullptr)
        return nullptr;
    if (!FracDelayInit(d, maxDelay, initialDelay)) {
        FxFree(d);
        return nullptr;
    }
    return d;
}

bool FracDelayInit(FracDelay* d, int maxDelay, double initialDelay)
{
    memset(d, 0, sizeof *d);
    // A ramped read goes wholeDelay + 1 samples back from the newest one, which takes wholeDelay +
    // 2 slots: a maxDelay of 7 needs 9 and gets 16.
    const int wanted = maxDelay < 1 ? 3 : (maxDelay > (1 << 30) - 2 ? (1 << 30) : maxDelay + 2);
    d->size = NextPow2Capped(wanted);
    d->mask = d->size - 1;
    d->buffer = static_cast<float*>(FxCalloc(static_cast<size_t>(d->size) * sizeof(float)));
    if (d->buffer == nullptr)
        return false;
    d->process = FracDelayProcess;
    d->tick = FracDelayTick;
    d->read = FracDelayRead;
    d->setDelayRamped = FracDelaySetDelayRamped;
    d->setDelay = FracDelaySetDelay;
    d->setDelay(d, static_cast<float>(initialDelay));
    return true;
}

void FracDelayDestroy(FracDelay* d)
{
    if (d->flags & kFracDelayFlagExBuffer)
        FxFreeEx(d->buffer, nullptr, nullptr, nullptr);
    else
        FxFree(d->buffer);
    d->buffer = nullptr;
    FxFree(d->coeffs);
    d->coeffs = nullptr;
}

void FracDelayFree(FracDelay* d)
{
    if (d == nullptr)
        return;
    FracDelayDestroy(d);
    FxFree(d);
}

void FracDelayClear(FracDelay* d)
{
    memset(d->buffer, 0, static_cast<size_t>(d->size) * sizeof(float));
    d->writePos = 0;
}

void FracDelayProcess(FracDelay* d, const float* in, float* out, int64_t n)
{
    if (n <= 0)
        return;
    int64_t done = 0;
    if (d->rampRemaining != 0) {
        const int64_t k = static_cast<uint64_t>(n) < d->rampRemaining ? n : static_cast<int64_t>(d->rampRemaining);
        for (; done < k; ++done) {
            out[done] = RampedSample(d, in[done]);
            StepRamp(d);
        }
    }
    StaticSamples(d, in + done, out + done, n - done);
}

float FracDelayTick(FracDelay* d, float x)
{
    if (d->rampRemaining == 0)
        return StaticSample(d, x);
    const float y = RampedSample(d, x);
    StepRamp(d);
    return y;
}

float FracDelayRead(FracDelay* d)
{
    // Nothing has been written yet, so the 1 that StaticSample subtracts after advancing is left
    // out here.
    return d->buffer[(d->writePos - d->wholeDelay) & d->mask];
}

void FracDelaySetDelayRamped(FracDelay* d, float delay)
{
    if (d->rampLength == 0) {
        FracDelaySetDelay(d, delay);
        return;
    }
    d->targetDelay = RoundDelay(delay);
    d->rampRemaining = d->rampLength;
    // The ramp starts from the current delay, even in the middle of another ramp, and runs the
    // full length again.
    d->increment = (d->targetDelay - d->delay) / static_cast<float>(d->rampLength);
}

void FracDelaySetDelay(FracDelay* d, float delay)
{
    SetPosition(d, RoundDelay(delay));
}
