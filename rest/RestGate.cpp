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
    // The gain is applied to the input delayed by the lookahead. The line
    // gives the same however its calls are cut, so it runs over the whole
    // call at once, except while a delay request waits for a running fade:
    // that request is applied at the first chunk after the fade, so then the
    // line runs chunk by chunk. It reads all of the input before the core
    // writes any output (the input may be the gated output itself).
    const bool delayWhole = MultiDelayCallsJoinable(lookaheadDelay);
    if (delayWhole)
        MultiDelayProcess(lookaheadDelay, in, keyBuf, n);
    for (int64_t done = 0; done < n;)
    {
        // No chunk crosses a control-block boundary, also across host buffers.
        const int64_t k = NextChunk(n - done);
        float* src[kMaxChannels];
        float* key[kMaxChannels];
        float* dst[2 * kMaxChannels];
        for (int c = 0; c < numIn; ++c)
        {
            src[c] = in[c] + done;
            key[c] = keyBuf[c] + done;
            dst[c] = out[c] + done;
            dst[numIn + c] = out[numIn + c] + done;
        }
        // The level is measured on the undelayed input.
        LevelDetectorFeed(detector, src, uint64_t(k));
        if (!delayWhole)
            MultiDelayProcess(lookaheadDelay, src, key, k);
        DynCoreProcess(core, key, dst, uint64_t(k));
        done += k;
    }
}
