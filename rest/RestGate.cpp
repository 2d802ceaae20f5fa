#include "RestGate.h"

#include "DelayLine.h"
#include "DynCore.h"
#include "MeterFifo.h"

namespace
{
const float kIdleLevelDb = -160.0f;
}

RestGate::RestGate(float sampleRate, int numChannels)
    : DynCFx(sampleRate, numChannels)
{
    gateEvents = nullptr;
    numOut = 2 * numIn;
    // Off until the chain's enable record switches it on.
    FxParamSetNow(&enableParam, 0.0f);
}

RestGate::~RestGate() = default;

void RestGate::SetEventFifo(MeterFifo* fifo)
{
    gateEvents = fifo;
    if (core != nullptr)
        core->gateEvents = fifo;
}

void RestGate::ProcessSteady(float* in[], float* out[], int64_t n)
{
    DynCFx::ProcessSteady(in, out, n);
    if (active && valid)
        return;
    // While off the removed-signal outputs are not written; the display
    // still hears that the gate is idle.
    if (gateEvents != nullptr)
    {
        MeterFifoPush(gateEvents, 0, kEventLevel, kIdleLevelDb);
        MeterFifoPush(gateEvents, 0, kEventGain, 0.0f);
        MeterFifoAdvance(gateEvents, n);
    }
}

void RestGate::ProcessCore(float* in[], float* out[], int64_t n)
{
    float* src[kMaxChannels];
    float* key[kMaxChannels];
    float* dst[2 * kMaxChannels];
    for (int c = 0; c < numIn; ++c)
    {
        src[c] = in[c];
        key[c] = keyBuf[c];
        dst[c] = out[c];
        dst[numIn + c] = out[numIn + c];
    }
    while (n > 0)
    {
        // No chunk crosses a control-block boundary, also across host buffers.
        const int64_t k = NextChunk(n);
        // The level is measured on the undelayed input ...
        LevelDetectorFeed(detector, src, uint64_t(k));
        // ... and the gain applied to the input delayed by the lookahead.
        MultiDelayProcess(lookaheadDelay, src, key, k);
        DynCoreProcess(core, key, dst, uint64_t(k));
        for (int c = 0; c < numIn; ++c)
        {
            src[c] += k;
            key[c] += k;
        }
        for (int c = 0; c < 2 * numIn; ++c)
            dst[c] += k;
        n -= k;
    }
}
