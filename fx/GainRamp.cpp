#include "GainRamp.h"

#include "FxAlloc.h"
#include "HvLog.h"

namespace {

// The ramp's gains are produced in blocks of this many samples: the
// per-sample recurrence then runs once for all channels, and the multiply
// that every channel does is a plain loop the compiler vectorises.
constexpr int64_t kGainBlock = 64;

int LimitChannels(int numChannels)
{
    if (numChannels < 0)
        return 0;
    return numChannels > kGainRampMaxChannels ? kGainRampMaxChannels : numChannels;
}

// The multiply loops take blocks of kLanes samples: each block is loaded
// before it is stored, which keeps in-place use (in == out) exact and lets
// the compiler turn a block into a few vector operations without a run-time
// overlap test (at -O2 as well as -O3).
constexpr int64_t kLanes = 16;

void ScaleByConstant(const float* in, float* out, float g, int64_t n)
{
    int64_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        float block[kLanes];
        for (int64_t j = 0; j < kLanes; ++j)
            block[j] = in[i + j];
        for (int64_t j = 0; j < kLanes; ++j)
            out[i + j] = g * block[j];
    }
    for (; i < n; ++i)
        out[i] = g * in[i];
}

void ScaleByGains(const float* in, float* out, const float* gains, int64_t n)
{
    int64_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        float block[kLanes];
        for (int64_t j = 0; j < kLanes; ++j)
            block[j] = in[i + j];
        for (int64_t j = 0; j < kLanes; ++j)
            out[i + j] = gains[i + j] * block[j];
    }
    for (; i < n; ++i)
        out[i] = gains[i] * in[i];
}

// Fills gains with g, g + inc, g + 2 inc, ... accumulated one sample at a
// time (so the sequence is the same however a buffer is split) and returns
// the gain after the last one.
float FillGains(float* gains, float g, float inc, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        gains[i] = g;
        g += inc;
    }
    return g;
}

// Multiplies every channel's samples [offset, offset + n) by the sloped gain
// starting at g; returns the gain reached.
float ApplySlopeSection(int numChannels, const float* const* in, float* const* out, int64_t offset,
                        int64_t n, float g, float inc)
{
    float gains[kGainBlock];
    for (int64_t done = 0; done < n;) {
        const int64_t len = n - done < kGainBlock ? n - done : kGainBlock;
        const float next = FillGains(gains, g, inc, len);
        for (int c = 0; c < numChannels; ++c)
            ScaleByGains(in[c] + offset + done, out[c] + offset + done, gains, len);
        g = next;
        done += len;
    }
    return g;
}

void ApplyConstantSection(int numChannels, const float* const* in, float* const* out, int64_t offset,
                          int64_t n, float g)
{
    for (int c = 0; c < numChannels; ++c)
        ScaleByConstant(in[c] + offset, out[c] + offset, g, n);
}

}  // namespace

GainRamp* GainRampCreate(int numChannels)
{
    if (numChannels < 0 || numChannels > kGainRampMaxChannels)
        HV_LOG(kHvLogError, "GainRamp", "GainRampCreate: %d channels asked, %d used", numChannels,
               LimitChannels(numChannels));
    auto* ramp = static_cast<GainRamp*>(FxCalloc(sizeof(GainRamp)));
    if (ramp != nullptr)
        GainRampInit(ramp, numChannels);
    return ramp;
}

void GainRampFree(GainRamp* ramp)
{
    FxFree(ramp);
}

void GainRampInit(GainRamp* ramp, int numChannels)
{
    ramp->numChannels = LimitChannels(numChannels);
    ramp->gain = 1.0f;
    ramp->increment = 0.0f;
    ramp->target = 0.0f;
    ramp->length = kGainRampDefaultLength;
    ramp->remaining = 0;
}

void GainRampSetLength(GainRamp* ramp, uint64_t length)
{
    ramp->length = length;
}

void GainRampJump(GainRamp* ramp, float g)
{
    ramp->gain = g;
    ramp->remaining = 0;
}

void GainRampSetTarget(GainRamp* ramp, float g)
{
    if (ramp->length != 0 && g != ramp->gain) {
        ramp->target = g;
        ramp->increment = (g - ramp->gain) / static_cast<float>(ramp->length);
        ramp->remaining = ramp->length;
        return;
    }
    // Nothing to ramp. A running ramp must stop here: left running it would
    // carry the gain on to its old target and lose this request.
    ramp->gain = g;
    ramp->target = g;
    ramp->increment = 0.0f;
    ramp->remaining = 0;
}

void GainRampSet(GainRamp* ramp, float g, bool doRamp)
{
    if (doRamp)
        GainRampSetTarget(ramp, g);
    else
        GainRampJump(ramp, g);
}

void GainRampProcess(GainRamp* ramp, const float* const* in, float* const* out, int64_t n)
{
    if (n <= 0)
        return;
    if (ramp->remaining == 0) {
        GainRampApplyConstant(ramp, in, out, n);
        return;
    }
    const uint64_t un = static_cast<uint64_t>(n);
    const int64_t m = static_cast<int64_t>(ramp->remaining < un ? ramp->remaining : un);
    ramp->gain = ApplySlopeSection(ramp->numChannels, in, out, 0, m, ramp->gain, ramp->increment);
    ramp->remaining -= static_cast<uint64_t>(m);
    if (ramp->remaining == 0)
        ramp->gain = ramp->target;  // land exactly, whatever the increments summed to
    if (m < n)
        ApplyConstantSection(ramp->numChannels, in, out, m, n - m, ramp->gain);
}

void GainRampApplyConstant(const GainRamp* ramp, const float* const* in, float* const* out, int64_t n)
{
    if (n > 0)
        ApplyConstantSection(ramp->numChannels, in, out, 0, n, ramp->gain);
}

void GainRampApplySlope(GainRamp* ramp, const float* const* in, float* const* out, int64_t n)
{
    if (n > 0)
        ramp->gain = ApplySlopeSection(ramp->numChannels, in, out, 0, n, ramp->gain, ramp->increment);
}
