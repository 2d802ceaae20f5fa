/*
 * Holds an effect together with the format it runs for, passes host buffers to it and measures how
 * long they take. The constructor builds the table of parameter records, a subclass creates the
 * effect and binds them, and Process then hands blocks to the effect and their timing to
 * CountBuffer. DeleteEffect takes down the effect and the context but keeps the records, so
 * another effect can be created afterwards. The destructor releases the records only after
 * DeleteEffect, which still writes to them.
 */
#include "HvfxC.h"

#include "FxAlloc.h"
#include "HvLog.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace
{
const char kTag[] = "HvfxC";
}

// ---------------------------------------------------------------------------
// HvfxContext

HvfxContext::~HvfxContext() = default;

// Because this is noexcept, a null result makes the new expression yield null without running the
// constructor, so NewContext can return null.
void* HvfxContext::operator new(size_t size) noexcept
{
    return FxCalloc(size);
}

// The memory came from FxCalloc and must go back through FxFree, not the global heap.
void HvfxContext::operator delete(void* p) noexcept
{
    FxFree(p);
}

bool HvfxContext::Equals(const HvfxContext* other) const
{
    if (other == nullptr)
        return false;
    if (numIn != other->numIn || numSc != other->numSc || numOut != other->numOut)
        return false;
    return sampleRate == other->sampleRate;
}

// ---------------------------------------------------------------------------
// HvfxC

void* HvfxC::operator new(size_t size) noexcept
{
    return FxCalloc(size);
}

void HvfxC::operator delete(void* p) noexcept
{
    FxFree(p);
}

HvfxC::HvfxC()
{
    RunningStatsClear(&bufferLengths);
    bufferTimer.overrunLimit = 0.0;
    HvHighResTimerInit(&bufferTimer);
    HV_LOG(kHvLogInfo, kTag, "HvfxC constructor");

    params = static_cast<FxUIParam*>(FxCalloc(kHvfxNumParams * sizeof(FxUIParam)));
    if (params == nullptr)
    {
        HV_LOG(kHvLogCritical, kTag, "no memory for %d parameter records", static_cast<int>(kHvfxNumParams));
        // numParams is still 0 here, so the loops over the records do nothing and GetParam returns
        // null for any index.
        return;
    }
    // FxCalloc returns raw memory, so the records are constructed in place; the destructor has to
    // destroy them by hand before it frees the table.
    for (int i = 0; i < kHvfxNumParams; ++i)
        new (&params[i]) FxUIParam();
    numParams = kHvfxNumParams;
}

HvfxC::~HvfxC()
{
    HV_LOG(kHvLogInfo, kTag, "~HvfxC()");
    LogStatistics();
    // By now the subclass part is gone and its DeleteEffect override can no longer run; what the
    // override releases has to be released in the subclass's own destructor.
    if (m_fx != nullptr)
        HvfxC::DeleteEffect();
    for (int i = 0; i < numParams; ++i)
        params[i].~FxUIParam();
    FxFree(params);
    params = nullptr;
    numParams = 0;
    // Catches a context held without an effect; after DeleteEffect the pointer is already null.
    delete context;
    context = nullptr;
}

void HvfxC::LogStatistics() const
{
    if (HvLogGetLevel() < kHvLogInfo)
        return;
    const RunningStats* lengths = &bufferLengths;
    HvLogWrite(kTag, kHvLogInfo, "buffer lengths: count %d min %g max %g avg %g", lengths->count,
               RunningStatsMin(lengths), RunningStatsMax(lengths), RunningStatsMean(lengths));
    const RunningStats* times = &bufferTimer.stats;
    HvLogWrite(kTag, kHvLogInfo, "buffer times: count %d min %g max %g avg %g ms numOver %d", times->count,
               RunningStatsMin(times) * 1000.0, RunningStatsMax(times) * 1000.0, RunningStatsMean(times) * 1000.0,
               numOver);
}

HvfxContext* HvfxC::NewContext() const
{
    return new HvfxContext();
}

bool HvfxC::ContextDiffers(const HvfxContext* newContext) const
{
    if (context == nullptr || newContext == nullptr)
        return true;
    // The new context's Equals decides, so an override in a derived context takes effect.
    return !newContext->Equals(context);
}

bool HvfxC::IsContextSupported(const HvfxContext* c) const
{
    if (c == nullptr)
        return false;
    // A NaN rate passes this test, since comparing NaN with > is false; the isfinite test below
    // rejects it.
    if (c->numIn > kHvfxMaxIn || c->numOut > kHvfxMaxOut || c->sampleRate > kHvfxMaxSampleRate)
        return false;
    // A rate that is not a positive number, negative channel counts, or more
    // inputs than the effect drivers carry would break the effect.
    if (!std::isfinite(c->sampleRate) || !(c->sampleRate > 0.0f))
        return false;
    if (c->numIn < 0 || c->numSc < 0 || c->numOut < 0)
        return false;
    // Widened to 64 bits so that the sum cannot overflow: 2 inputs plus 2147483647 sidechain
    // channels compare as 2147483649.
    if (static_cast<int64_t>(c->numIn) + c->numSc > kHvfxMaxDriverIn)
        return false;
    return true;
}

void HvfxC::AdoptContext(HvfxContext* newContext)
{
    // Adopting the current context again must not delete it.
    if (newContext == context)
        return;
    delete context;
    context = newContext;
}

void HvfxC::DeleteEffect()
{
    HV_LOG(kHvLogInfo, kTag, "DeleteEffect()");
    if (m_fx != nullptr)
    {
        delete m_fx;
        m_fx = nullptr;
    }
    for (int i = 0; i < numParams; ++i)
    {
        params[i].FreeName();
        // The engine parameters died with the effect: no later write may reach them.
        params[i].Bind(nullptr);
    }
    if (context != nullptr)
    {
        delete context;
        context = nullptr;
    }
}

void HvfxC::Process(float* in[], float* out[], int64_t n)
{
    MxcsrFlushScope flushDenormals;
    const int64_t start = HvHighResTimerTicks();
    // Without an effect the outputs stay unwritten and the buffer enters no statistic.
    if (m_fx == nullptr)
        return;
    if (n < 0)
        n = 0;
    m_fx->Run(in, out, n);
    const int64_t end = HvHighResTimerTicks();
    const int64_t frequency = HvHighResTimerFrequency();
    // Ticks over ticks per second give seconds; a frequency of 0 yields 0 seconds instead of a
    // division by zero.
    const double elapsed = frequency > 0 ? static_cast<double>(end - start) / static_cast<double>(frequency) : 0.0;
    CountBuffer(n, elapsed);
}

void HvfxC::CountBuffer(int64_t n, double elapsed)
{
    RunningStatsAdd(&bufferTimer.stats, elapsed);
    // An empty buffer has no duration to overrun, and without a rate there is none to compare with.
    const float rate = context != nullptr ? context->sampleRate : 0.0f;
    if (n > 0 && rate > 0.0f)
    {
        // 480 samples at 48000 Hz last 0.01 s, so a run of 0.012 s is an overrun and one of 0.009
        // s is not.
        const double expected = static_cast<double>(static_cast<float>(n) / rate);
        if (elapsed > expected)
        {
            // A machine too slow for the buffer overruns every block.
            HV_LOG_REPEAT(kHvLogDetailed, kTag, "overrun detected: %d samps took %g ms, expected < %g ms",
                          static_cast<int>(n), elapsed * 1000.0,
                          static_cast<double>(static_cast<float>(n) * 1000.0f / rate));
            if (numOver < INT32_MAX)  // a host that runs for weeks must not overflow the count
                ++numOver;
        }
    }
    RunningStatsAdd(&bufferLengths, static_cast<double>(n));
}

void HvfxC::Reset()
{
    HV_LOG(kHvLogInfo, kTag, "Reset()");
    if (m_fx != nullptr)
        m_fx->Reset();
}

int HvfxC::GetNumParams() const
{
    return numParams;
}

int HvfxC::ReservedQueryInt() const
{
    return -1;
}

int HvfxC::Dispatcher(int, int, int, void*, int*, float)
{
    return 0;
}

int HvfxC::GetLatency() const
{
    return 0;
}

bool HvfxC::ReservedQueryFlag() const
{
    return true;
}

// Context and effect are updated independently, so a count set while no effect exists is still
// kept in the context.
void HvfxC::SetNumSidechain(int n)
{
    if (context != nullptr)
        context->numSc = n;
    if (m_fx != nullptr)
        m_fx->SetNumSidechain(n);
}

FxUIParam* HvfxC::GetParam(int index) const
{
    if (index < 0 || index >= numParams)
        return nullptr;
    return &params[index];
}
