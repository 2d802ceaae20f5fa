/*
 * Connects a host-facing effect container to the RestFx chain it creates. CreateEffect checks the
 * context, builds the chain, binds the parameter records to it and resets; until that has
 * succeeded, latency updates and dispatcher requests find no chain and return early. Record writes
 * arrive through static callbacks whose user data is the container, and lead to a latency
 * recomputation or to a cleared learn flag. A finished learn comes back from the chain through a
 * thunk, which copies the floors into atomics. The editor fetches meters, spectra and learn
 * results through Dispatcher.
 */
#include "HvRestC.h"

#include "HvLog.h"
#include "MeterFifo.h"
#include "RestFx.h"
#include "RestParamTable.h"

#include <cmath>

namespace
{
const char kTag[] = "HvRestC";
// Stands both for "nothing learned yet" and for an index out of range, so a reader cannot tell the
// two apart by the value.
const float kNoFloor = -160.0f;

bool SwitchOn(const FxUIParam* record)
{
    // A missing record counts as off. A NaN compares unequal to 0 and so counts as on, unlike in
    // LookIndex.
    return record != nullptr && record->GetValue() != 0.0f;
}

// "Gate look" truncated toward zero; NaN counts as 0.
int LookIndex(const FxUIParam* record)
{
    if (record == nullptr)
        return 0;
    const float v = record->GetValue();
    // NaN is the one value that differs from itself. It has to leave here, since it would pass
    // both range tests below and reach the int conversion.
    if (!(v == v))
        return 0;
    const float t = std::trunc(v);
    // Limiting comes before the cast because converting a float outside the int range is
    // undefined. So -0.7 gives 0, 2.9 gives 2, and 1e12 or infinity gives 1000.
    if (t < -1000.0f)
        return -1000;
    if (t > 1000.0f)
        return 1000;
    return static_cast<int>(t);
}
}

// ---------------------------------------------------------------------------
// HvRestContext

HvRestContext::~HvRestContext() = default;

// ---------------------------------------------------------------------------
// HvRestC

HvRestC::HvRestC()
{
    latency.store(0, std::memory_order_relaxed);
    learnDone.store(false, std::memory_order_relaxed);
    // The array has no initializer in the class, so this loop is what gives its entries a defined
    // value before the first learn.
    for (std::atomic<float>& f : learnedFloor)
        f.store(kNoFloor, std::memory_order_relaxed);
}

HvRestC::~HvRestC() = default;

HvfxContext* HvRestC::NewContext() const
{
    return new HvRestContext();
}

RestFx* HvRestC::GetRestFx() const
{
    return static_cast<RestFx*>(m_fx);
}

bool HvRestC::CreateEffect(HvfxContext* newContext)
{
    // Both refusals come before AdoptContext, so a rejected context leaves the container as it
    // was.
    if (!IsContextSupported(newContext))
        return false;
    if (newContext->numIn < 1)
    {
        // A chain without a channel would be driven with no buffers at all.
        HV_LOG(kHvLogError, kTag, "CreateEffect: context with %d inputs refused", newContext->numIn);
        return false;
    }
    AdoptContext(newContext);

    RestFx* chain = new RestFx(newContext->sampleRate, newContext->numIn);
    if (chain == nullptr)
    {
        HV_LOG(kHvLogCritical, kTag, "CreateEffect: no memory for the chain");
        return false;
    }
    // Set before the binding and the reset below: UpdateLatency gets the chain from m_fx and would
    // do nothing if a record callback ran while it was still null.
    m_fx = chain;
    noEffectLogged = false;
    chain->SetLearnCallback(LearnCompletionThunk, this);
    // A completion left over from an earlier effect must not be reported for the new chain. The
    // learned floors are not cleared along with it.
    learnDone.store(false, std::memory_order_relaxed);

    RestParamTableBind(this, chain);
    Reset();
    return true;
}

int HvRestC::ReservedQueryInt() const
{
    return 0;
}

bool HvRestC::ReservedQueryFlag() const
{
    return false;
}

int HvRestC::GetLatency() const
{
    return latency.load(std::memory_order_relaxed);
}

void HvRestC::SetLatencyListener(HvRestLatencyListener listener, void* userData)
{
    latencyListener = listener;
    latencyListenerUser = userData;
}

void HvRestC::UpdateLatency()
{
    RestFx* chain = GetRestFx();
    if (chain == nullptr)
        return;
    const HvRestContext* restContext = static_cast<const HvRestContext*>(context);
    // Without a context the general rule applies, as for any productId other than 57.
    const bool isPKO = restContext != nullptr && restContext->productId == kHvRestProductClickRemoval;

    // The click-removal product ignores the section switch, but click and crackle still need their
    // own. With the section off and click on, productId 57 passes click as true and productId 0
    // passes it as false.
    const bool clickSection = isPKO || SwitchOn(GetParam(kRestParamClickSectionEnable));
    const bool click = clickSection && SwitchOn(GetParam(kRestParamClickEnable));
    const bool crackle = clickSection && SwitchOn(GetParam(kRestParamCrackleEnable));
    const bool noise = SwitchOn(GetParam(kRestParamNoiseSectionEnable));
    const bool gateOn = SwitchOn(GetParam(kRestParamGateEnable));
    const int look = LookIndex(GetParam(kRestParamGateLook));

    const int newLatency = chain->LatencySamples(click, crackle, noise, gateOn, look);
    // The exchange stores the new value and yields the previous one in a single step, for the
    // comparison below.
    const int oldLatency = latency.exchange(newLatency, std::memory_order_relaxed);
    HV_LOG(kHvLogInfo, kTag, "UpdateLatency: %d samples (isPKO %d)", newLatency, isPKO ? 1 : 0);

    // The bypass delay follows the latency; the chain takes it in its next run.
    FxParamSetPending(&chain->bypassDelayParam, static_cast<float>(newLatency));

    // The new value is already stored, so a listener that calls GetLatency gets the same number it
    // was passed. Going from 0 to 512 calls it, a second 512 does not; a first result of 0 is not
    // reported either, because latency starts at 0.
    if (newLatency != oldLatency && latencyListener != nullptr)
        latencyListener(latencyListenerUser, newLatency);
}

// The value argument is ignored and the records are read again, so the written record must already
// hold its new value when this runs.
void HvRestC::UpdateLatencyCallback(FxUIParam* param, void* userData, float value)
{
    if (userData != nullptr)
        static_cast<HvRestC*>(userData)->UpdateLatency();
}

void HvRestC::NoiseLearnChanged(FxUIParam* param, void* userData, float value)
{
    // Only a write of exactly 0 drops a pending completion; other values leave the flag alone.
    if (userData != nullptr && value == 0.0f)
        static_cast<HvRestC*>(userData)->learnDone.store(false, std::memory_order_relaxed);
}

void HvRestC::LearnCompletionCallback()
{
    HV_LOG(kHvLogInfo, kTag, "learn completion callback");
    RestFx* chain = GetRestFx();
    for (int b = 0; b < kRestNumFloorBands; ++b)
    {
        const float left = chain != nullptr ? chain->GetLearnedFloor(0, b) : kNoFloor;
        const float right = chain != nullptr ? chain->GetLearnedFloor(1, b) : kNoFloor;
        learnedFloor[b].store(left, std::memory_order_relaxed);
        // Channel 1 follows channel 0 in the same array: with 31 bands, band 3 is entry 3 for the
        // left and entry 34 for the right.
        learnedFloor[kRestNumFloorBands + b].store(right, std::memory_order_relaxed);
    }
    learnDone.store(true, std::memory_order_relaxed);
}

void HvRestC::LearnCompletionThunk(void* userData)
{
    if (userData != nullptr)
        static_cast<HvRestC*>(userData)->LearnCompletionCallback();
}

float HvRestC::GetLearnedFloor(int index) const
{
    if (index < 0 || index >= kHvRestNumLearnedFloors)
        return kNoFloor;
    return learnedFloor[index].load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Dispatcher

int HvRestC::Dispatcher(int opcode, int index, int value, void* data, int* count, float option)
{
    RestFx* chain = GetRestFx();
    if (chain == nullptr)
    {
        // Said once until an effect is made again: the editor makes three
        // requests on every meter tick.
        if (!noEffectLogged && HvLogGetLevel() >= kHvLogInfo)
        {
            // Set only when the line is really written. While the log level is too low the flag
            // stays false, so raising the level later still produces the message once.
            noEffectLogged = true;
            HvLogWrite(kTag, kHvLogInfo, "Dispatcher: m_fx is NULL");
        }
        return 0;
    }
    switch (opcode)
    {
    case kRestGetOutputPeaks:
    case kRestGetGateLevelRange:
    case kRestGetGateGainRange:
    {
        if (data == nullptr)
            return 0;
        // The opcode alone decides what data is taken to be; a caller passing another type would
        // have its memory overwritten unnoticed.
        HvRestRangeReading* r = static_cast<HvRestRangeReading*>(data);
        bool valid = false;
        if (opcode == kRestGetOutputPeaks)
            valid = chain->ReadOutputPeaks(&r->first, &r->second);
        else if (opcode == kRestGetGateLevelRange)
            valid = chain->ReadGateLevelRange(&r->first, &r->second);
        else
            valid = chain->ReadGateGainRange(&r->first, &r->second);
        // The result is 0 with or without a reading, so callers must look at this field.
        r->valid = valid ? 1 : 0;
        return 0;
    }
    case kRestReadChannelEvents:
    case kRestReadGateEvents:
        if (data == nullptr || count == nullptr)
            return 0;
        if (opcode == kRestReadChannelEvents)
            chain->ReadChannelEvents(index, static_cast<MeterEvent*>(data), count);
        else
            chain->ReadGateEvents(index, static_cast<MeterEvent*>(data), count);
        return 0;
    case kRestGetNoiseSpectrumFormat:
    case kRestGetHumSpectrumFormat:
    {
        if (data == nullptr)
            return 0;
        HvRestSpectFormat* f = static_cast<HvRestSpectFormat*>(data);
        if (opcode == kRestGetNoiseSpectrumFormat)
            chain->GetNoiseSpectrumFormat(&f->frameSize, &f->numRows);
        else
            chain->GetHumSpectrumFormat(&f->frameSize, &f->numRows);
        return 0;
    }
    case kRestReadNoiseInputSpectrum:
        // The && binds tighter than the ?:, so null data gives 0 without the chain being asked.
        return data != nullptr && chain->ReadNoiseInputSpectrum(static_cast<float**>(data)) ? 1 : 0;
    case kRestReadNoiseOutputSpectrum:
        return data != nullptr && chain->ReadNoiseOutputSpectrum(static_cast<float**>(data)) ? 1 : 0;
    case kRestReadNoiseProfileSpectrum:
        return data != nullptr && chain->ReadNoiseProfileSpectrum(static_cast<float**>(data)) ? 1 : 0;
    case kRestReadHumSpectrum:
        return data != nullptr && chain->ReadHumSpectrum(static_cast<float**>(data)) ? 1 : 0;
    case kRestSetHumAnalysis:
        chain->SetHumAnalysis(index != 0, value != 0);
        return 0;
    case kRestTakeLearnDone:
        // The flag is taken only when there is somewhere to put it; a request with null data
        // leaves the completion pending.
        if (data != nullptr)
            *static_cast<int*>(data) = TakeLearnDone() ? 1 : 0;
        return 0;
    case kRestGetLearnedFloor:
        // An index out of range writes nothing, so the caller's float keeps its old content
        // instead of getting the -160 that GetLearnedFloor would return.
        if (data != nullptr && index >= 0 && index < kHvRestNumLearnedFloors)
            *static_cast<float*>(data) = GetLearnedFloor(index);
        return 0;
    default:
        // An unknown opcode gives the same 0 as most handled requests, so the result does not show
        // whether a request is supported.
        return 0;
    }
}
