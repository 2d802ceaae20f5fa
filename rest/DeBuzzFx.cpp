#include "DeBuzzFx.h"

#include "FxVector.h"
#include "HvLog.h"

#include <cmath>
#include <cstring>

namespace
{

const char* const kTag = "DeBuzzFx";

const double kTwoPi = 6.283185307179586;

// The line holds one period of the lowest buzz frequency, 20 Hz.
int32_t MaxDelayFor(float sampleRate)
{
    const double t = static_cast<double>(sampleRate) / 20.0;
    return t >= 1.0 && t < 1e9 ? static_cast<int32_t>(t) : 0;
}

int32_t LineSizeFor(int32_t maxDelay)
{
    int32_t size = 1;
    while (size < maxDelay && size < (1 << 30))
        size <<= 1;
    return size;
}

uint64_t TenMs(float sampleRate)
{
    const double t = static_cast<double>(sampleRate) * 0.01;
    return t > 0.0 && t < 1e9 ? static_cast<uint64_t>(t) : 0;
}

// True when none of n floats is a NaN or an infinity: one pass over their
// exponent bits, which vectorises.
bool AllFinite(const float* x, int64_t n)
{
    uint32_t bad = 0;
    for (int64_t i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        bad |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad == 0;
}

// Zeroes the NaN and infinite values of n floats; true when there were any.
bool ClearNonFinite(float* x, int64_t n)
{
    if (AllFinite(x, n))
        return false;
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            x[i] = 0.0f;
    return true;
}

}  // namespace

DeBuzzFx::DeBuzzFx(float sampleRate_, int numIn_, int mode_)
    : InterpFx(sampleRate_, numIn_ < 1 ? 1 : (numIn_ > kDeBuzzMaxChannels ? kDeBuzzMaxChannels : numIn_),
               numIn_ < 1 ? 1 : (numIn_ > kDeBuzzMaxChannels ? kDeBuzzMaxChannels : numIn_), "DeBuzzFx")
{
    mode = mode_ == kDeBuzzIsolate ? kDeBuzzIsolate : kDeBuzzRemove;
    maxDelay = MaxDelayFor(sampleRate);
    lineSize = LineSizeFor(maxDelay);
    lineMask = lineSize - 1;
    writeIndex = 0;
    for (int c = 0; c < numIn; ++c)
        lines[c] = VecAlloc(static_cast<uint64_t>(lineSize));

    FxParamInit(&bypassParam, this, "", 0, 1, 0, SetBypass, false);
    bypassed = 0;
    FxParamInit(&freqParam, this, "", 20, 200, 60, SetFrequency, true);
    FxParamInit(&widthParam, this, "", 1, 100, 10, SetWidth, true);
    SetRampLength(TenMs(sampleRate));
}

DeBuzzFx::~DeBuzzFx()
{
    for (float* line : lines)
        VecFree(line);
}

int32_t DeBuzzFx::DelayFor(float frequency) const
{
    // The quotient in single precision, as the coefficients take it. Rounded
    // up, a period can exceed the line by a sample at rates where the line
    // is exactly one period of 20 Hz: the line bounds it.
    const float period = sampleRate / frequency;
    const double d = std::trunc(static_cast<double>(period) + 0.5);
    if (!(d >= 1.0))
        return 1;
    return d > static_cast<double>(lineSize) ? lineSize : static_cast<int32_t>(d);
}

DeBuzzFx::Coefficients DeBuzzFx::Compute() const
{
    const bool removing = mode == kDeBuzzRemove;
    if (bypassParam.value != 0.0f)
        return { 0.0f, 0.0f, removing ? 1.0f : 0.0f };
    const float halfWidth = static_cast<float>(widthParam.value * 0.5);
    const double theta = static_cast<double>(halfWidth) * kTwoPi / sampleRate;
    const double c = std::cos(theta);
    const double r = 4.0 - 4.0 * (2.0 * c - 1.0);
    const double p = (2.0 - std::sqrt(r > 0.0 ? r : 0.0)) * 0.5;
    const float a = static_cast<float>(std::pow(p, static_cast<double>(DelayFor(freqParam.value))));
    if (removing)
        return { a, -1.0f, (a + 1.0f) * 0.5f };
    return { a, 0.0f, 1.0f - a };
}

void DeBuzzFx::RampTo(const Coefficients& target)
{
    if (RampsAllowed() && rampLength > 0)
    {
        const float length = static_cast<float>(rampLength);
        feedbackStep = (target.a - feedback) / length;
        feedforwardStep = (target.b - feedforward) / length;
        outGainStep = (target.g - outGain) / length;
        StartInterp();
        return;
    }
    feedback = target.a;
    feedforward = target.b;
    outGain = target.g;
    feedbackStep = feedforwardStep = outGainStep = 0.0f;
}

void DeBuzzFx::MoveDelay(float frequency)
{
    delay = DelayFor(frequency);
    readIndex = (writeIndex - delay) & lineMask;
}

// ---------------------------------------------------------------------------
// Parameter callbacks and their deferred actions

void DeBuzzFx::SetBypass(FxParam*, Fx* owner)
{
    DeBuzzFx* self = Self(owner);
    self->Defer(BypassRamp);
    self->Defer(BypassCommit);
}

void DeBuzzFx::BypassRamp(InterpFx* fx)
{
    DeBuzzFx* self = Self(fx);
    self->RampTo(self->Compute());
}

void DeBuzzFx::BypassCommit(InterpFx* fx)
{
    DeBuzzFx* self = Self(fx);
    self->bypassed = self->bypassParam.value != 0.0f ? 1 : 0;
}

void DeBuzzFx::SetFrequency(FxParam* p, Fx* owner)
{
    DeBuzzFx* self = Self(owner);
    if (!self->RampsAllowed())
    {
        self->MoveDelay(p->value);
        return;
    }
    self->Defer(FadeOut);
    self->Defer(Move);
    self->Defer(FadeIn);
}

void DeBuzzFx::FadeOut(InterpFx* fx)
{
    DeBuzzFx* self = Self(fx);
    const float length = static_cast<float>(self->rampLength > 0 ? self->rampLength : 1);
    self->savedFeedback = self->feedback;
    self->savedFeedforward = self->feedforward;
    self->feedbackStep = -self->feedback / length;
    self->feedforwardStep = -self->feedforward / length;
    self->outGainStep = 0.0f;
    self->StartInterp();
}

void DeBuzzFx::Move(InterpFx* fx)
{
    DeBuzzFx* self = Self(fx);
    self->MoveDelay(self->freqParam.value);
}

void DeBuzzFx::FadeIn(InterpFx* fx)
{
    DeBuzzFx* self = Self(fx);
    const float length = static_cast<float>(self->rampLength > 0 ? self->rampLength : 1);
    self->feedbackStep = self->savedFeedback / length;
    self->feedforwardStep = self->savedFeedforward / length;
    self->outGainStep = 0.0f;
    self->StartInterp();
}

void DeBuzzFx::SetWidth(FxParam*, Fx* owner)
{
    DeBuzzFx* self = Self(owner);
    self->RampTo(self->Compute());
}

// ---------------------------------------------------------------------------
// Processing

// d = line[read]; e = a d + x; line[write] = e; y = (b d + e) g. Every channel
// starts at the same indices and coefficients; while ramping, the
// coefficients step after every sample.
template <bool Ramping>
void DeBuzzFx::RunComb(float* in[], float* out[], int64_t n)
{
    int32_t w = writeIndex;
    int32_t r = readIndex;
    float a = feedback, b = feedforward, g = outGain;
    for (int c = 0; c < numIn; ++c)
    {
        float* line = lines[c];
        const float* x = in[c];
        float* y = out[c];
        w = writeIndex;
        r = readIndex;
        a = feedback;
        b = feedforward;
        g = outGain;
        for (int64_t i = 0; i < n; ++i)
        {
            const float d = line[r];
            const float e = a * d + x[i];
            line[w] = e;
            y[i] = (b * d + e) * g;
            w = (w + 1) & lineMask;
            r = (r + 1) & lineMask;
            if (Ramping)
            {
                a += feedbackStep;
                b += feedforwardStep;
                g += outGainStep;
            }
        }
    }
    const int32_t start = writeIndex;
    writeIndex = w;
    readIndex = r;
    if (Ramping)
    {
        feedback = a;
        feedforward = b;
        outGain = g;
    }
    ClearNonFiniteWrites(start, n);
}

// A NaN or infinite input sample enters the line and comes round again every
// period for good. The values this call wrote (the only ones that can be
// new) are checked once per call, not per sample; a non-finite one is
// cleared, so the sample is heard only within the call that brought it.
void DeBuzzFx::ClearNonFiniteWrites(int32_t start, int64_t n)
{
    const int64_t written = n < lineSize ? n : lineSize;
    const int64_t first = written < lineSize - start ? written : lineSize - start;
    int cleared = 0;
    for (int c = 0; c < numIn; ++c)
    {
        const bool head = ClearNonFinite(lines[c] + start, first);
        const bool tail = ClearNonFinite(lines[c], written - first);
        cleared += head || tail ? 1 : 0;
    }
    if (cleared > 0)
        HV_LOG_REPEAT(kHvLogError, kTag, "DeBuzzFx: non-finite comb state cleared on %d of %d channels", cleared, numIn);
}

bool DeBuzzFx::HasLines() const
{
    for (int c = 0; c < numIn; ++c)
        if (lines[c] == nullptr)
            return false;
    return true;
}

void DeBuzzFx::ProcessSteady(float* in[], float* out[], int64_t n)
{
    if (n <= 0)
        return;
    // Without its lines (memory was short) the comb stays out, as if bypassed.
    if (bypassed || !HasLines())
    {
        if (mode == kDeBuzzRemove)
            VecCopyMulti(out, in, numIn, static_cast<uint64_t>(n));
        else
            VecClearMulti(out, numIn, static_cast<uint64_t>(n));
        return;
    }
    RunComb<false>(in, out, n);
}

void DeBuzzFx::ProcessInterpolating(float* in[], float* out[], int64_t n)
{
    if (!HasLines())
        ProcessSteady(in, out, n);
    else if (n > 0)
        RunComb<true>(in, out, n);
}

void DeBuzzFx::ResetState()
{
    for (int c = 0; c < numIn; ++c)
        if (lines[c] != nullptr)
            VecClear(lines[c], static_cast<uint64_t>(lineSize));
}
