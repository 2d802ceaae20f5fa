#include "HumBuzz.h"

#include "FxVector.h"
#include "GainRamp.h"

#include <algorithm>
#include <cmath>

namespace
{
float DbToGain(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

int HarmonicsOf(float v)
{
    if (!(v == v))
        return 1;
    const float t = std::trunc(v);
    if (t < 1.0f)
        return 1;
    if (t > static_cast<float>(kHumMaxHarmonics))
        return kHumMaxHarmonics;
    return static_cast<int>(t);
}

void InitDeBuzz(DeBuzzStandIn* d, DeBuzzMode mode)
{
    d->mode = mode;
    FxParamInitRange(&d->bypassParam, 0.0f, 1.0f, 0.0f);
    FxParamInitRange(&d->freqParam, 20.0f, 200.0f, 60.0f);
    FxParamInitRange(&d->widthParam, 1.0f, 100.0f, 10.0f);
}

void Fade(GainRamp* r, float from, float to, bool ramp)
{
    if (r == nullptr)
        return;
    GainRampJump(r, from);
    GainRampSet(r, to, ramp);
}

uint64_t RampSamples(float sampleRate)
{
    const double t = static_cast<double>(sampleRate) * 10.0 / 1000.0;
    if (!(t > 0.0))
        return 0;
    return static_cast<uint64_t>(std::min(t, 1073741824.0));
}
}

HumBuzz::HumBuzz(float sampleRate_, int numIn_)
    : InterpFx(sampleRate_, std::clamp(numIn_, 1, static_cast<int>(kHumBuzzMaxChannels)),
               2 * std::clamp(numIn_, 1, static_cast<int>(kHumBuzzMaxChannels)), "HumBuzz")
{
    SetFixedBlock(true);
    SetChunkOnly(false);
    SetBlockSize(kHumBuzzBlock);

    notchBank.kind = kHumBankNotch;
    bandBank.kind = kHumBankBandPass;
    InitDeBuzz(&deBuzz, kDeBuzzRemove);
    InitDeBuzz(&deBuzzMon, kDeBuzzIsolate);

    sectionGain = GainRampCreate(numIn);
    monitorGain = GainRampCreate(numIn);
    for (GainRamp*& r : monInFade)
        r = GainRampCreate(numIn);
    monOutFade = GainRampCreate(numIn);
    for (int c = 0; c < numIn; ++c)
    {
        bufA[c] = VecAlloc(kHumBuzzBlock);
        bufB[c] = VecAlloc(kHumBuzzBlock);
        bufC[c] = VecAlloc(kHumBuzzBlock);
    }

    FxParamInit(&monitorParam, this, "", 0, 1, 0, SetMonitor, true);
    FxParamInit(&humEnableParam, this, "", 0, 1, 0, SetHumEnable, true);
    FxParamInit(&sectionGainParam, this, "", -12, 12, 0, SetSectionGain, true);
    FxParamInit(&monitorGainParam, this, "", -12, 12, 0, SetMonitorGain, true);
    FxParamInit(&humFreqParam, this, "", 20, 200, 60, SetHumFreq, true);
    FxParamInit(&humHarmParam, this, "", 1, 10, 1, SetHumHarmonics, true);
    FxParamInit(&humWidthParam, this, "", 0.05f, 0.2f, 0.1f, SetHumWidth, true);
    FxParamInit(&buzzEnableParam, this, "", 0, 1, 0, SetBuzzEnable, true);
    FxParamInit(&buzzFreqParam, this, "", 20, 200, 60, SetBuzzFreq, true);
    FxParamInit(&buzzWidthParam, this, "", 10, 100, 40, SetBuzzWidth, true);
    FxParamInit(&bwLoFreqParam, this, "", 20, 20000, 8000, SetBwLoFreq, true);
    FxParamInit(&bwLoEnableParam, this, "", 0, 1, 0, SetBwLoEnable, true);
    FxParamInit(&bwHiFreqParam, this, "", 20, 20000, 40, SetBwHiFreq, true);
    FxParamInit(&bwHiEnableParam, this, "", 0, 1, 0, SetBwHiEnable, true);

    SetRampLength(RampSamples(sampleRate));
}

HumBuzz::~HumBuzz()
{
    GainRampFree(sectionGain);
    GainRampFree(monitorGain);
    for (GainRamp* r : monInFade)
        GainRampFree(r);
    GainRampFree(monOutFade);
    for (int c = 0; c < kHumBuzzMaxChannels; ++c)
    {
        VecFree(bufA[c]);
        VecFree(bufB[c]);
        VecFree(bufC[c]);
    }
}

void HumBuzz::ResetState()
{
    ++notchBank.resetCount;
    ++bandBank.resetCount;
    ++deBuzz.resetCount;
    ++deBuzzMon.resetCount;
    ++bwMain.resetCount;
    ++bwMon.resetCount;
}

void HumBuzz::RampLengthChanged(uint64_t length)
{
    notchBank.interpCount = length;
    bandBank.interpCount = length;
    bwMain.crossfadeLength = length;
    bwMon.crossfadeLength = length;
    GainRamp* all[] = { sectionGain, monitorGain, monInFade[0], monInFade[1], monInFade[2], monOutFade };
    for (GainRamp* r : all)
        if (r != nullptr)
            GainRampSetLength(r, length);
}

void HumBuzz::PassThroughSilentMonitor(float* in[], float* out[], int64_t n)
{
    if (n <= 0)
        return;
    VecCopyMulti(out, in, numIn, static_cast<uint64_t>(n));
    VecClearMulti(out + numIn, numIn, static_cast<uint64_t>(n));
}

void HumBuzz::ProcessSteady(float* in[], float* out[], int64_t n)
{
    PassThroughSilentMonitor(in, out, n);
}

void HumBuzz::ProcessInterpolating(float* in[], float* out[], int64_t n)
{
    PassThroughSilentMonitor(in, out, n);
}

// ---------------------------------------------------------------------------
// Monitor switch: a crossfade of the monitor path, then the mode.

void HumBuzz::MonitorBegin(InterpFx* fx)
{
    HumBuzz* self = static_cast<HumBuzz*>(fx);
    self->StartInterp();
    const bool ramp = self->RampsAllowed();
    if (self->monitorParam.value == 0.0f)
    {
        Fade(self->monOutFade, 1.0f, 0.0f, ramp);
        return;
    }
    // The monitor path starts from cleared filters.
    ++self->bwMon.resetCount;
    ++self->deBuzzMon.resetCount;
    ++self->bandBank.resetCount;
    Fade(self->monInFade[0], 0.0f, 1.0f, ramp);
    Fade(self->monInFade[2], 0.0f, 1.0f, ramp);
    Fade(self->monInFade[1], 0.0f, 1.0f, ramp);
    if (self->monOutFade != nullptr)
        GainRampJump(self->monOutFade, 1.0f);
}

void HumBuzz::MonitorCommit(InterpFx* fx)
{
    HumBuzz* self = static_cast<HumBuzz*>(fx);
    self->monitorMode = self->monitorParam.value != 0.0f ? 1 : 0;
}

void HumBuzz::SetMonitor(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    self->Defer(MonitorBegin);
    self->Defer(MonitorCommit);
}

// ---------------------------------------------------------------------------
// Hum banks

void HumBuzz::UpdateBanks()
{
    const bool ramp = RampsAllowed();
    for (HumNotchBankStandIn* bank : { &notchBank, &bandBank })
    {
        ++bank->updateCount;
        bank->lastUpdateRamped = ramp;
    }
}

void HumBuzz::SetHumEnable(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    const int bypass = p->value == 0.0f ? 1 : 0;
    self->notchBank.bypass = bypass;
    self->bandBank.bypass = bypass;
    self->UpdateBanks();
}

void HumBuzz::SetHumFreq(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    self->notchBank.freq = p->value;
    self->bandBank.freq = p->value;
    self->UpdateBanks();
}

void HumBuzz::SetHumHarmonics(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    const int h = HarmonicsOf(p->value);
    self->notchBank.harmonics = h;
    self->bandBank.harmonics = h;
    self->UpdateBanks();
}

void HumBuzz::SetHumWidth(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    self->notchBank.width = p->value;
    self->bandBank.width = p->value;
    self->UpdateBanks();
}

// ---------------------------------------------------------------------------
// Gains

void HumBuzz::SetSectionGain(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (self->sectionGain != nullptr)
        GainRampSet(self->sectionGain, DbToGain(p->value), self->RampsAllowed());
}

void HumBuzz::SetMonitorGain(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (self->monitorGain != nullptr)
        GainRampSet(self->monitorGain, DbToGain(p->value), self->RampsAllowed());
}

// ---------------------------------------------------------------------------
// Buzz combs: their own parameters, applied in their own run.

void HumBuzz::SetDeBuzzPending(FxParam DeBuzzStandIn::*param, float v)
{
    FxParamSetPending(&(deBuzz.*param), v);
    FxParamSetPending(&(deBuzzMon.*param), v);
}

void HumBuzz::SetBuzzEnable(FxParam* p, Fx* owner)
{
    Self(owner)->SetDeBuzzPending(&DeBuzzStandIn::bypassParam, p->value == 0.0f ? 1.0f : 0.0f);
}

void HumBuzz::SetBuzzFreq(FxParam* p, Fx* owner)
{
    Self(owner)->SetDeBuzzPending(&DeBuzzStandIn::freqParam, p->value);
}

void HumBuzz::SetBuzzWidth(FxParam* p, Fx* owner)
{
    Self(owner)->SetDeBuzzPending(&DeBuzzStandIn::widthParam, p->value);
}

// ---------------------------------------------------------------------------
// Band limiting: the signal path's pair, then the monitor's.

void HumBuzz::SetBwLoFreq(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    const bool allow = self->RampsAllowed();
    for (BwPairStandIn* pair : { &self->bwMain, &self->bwMon })
    {
        pair->loFreq = p->value;
        pair->lastAllowCrossfade = allow;
    }
}

void HumBuzz::SetBwLoEnable(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    const bool allow = self->RampsAllowed();
    for (BwPairStandIn* pair : { &self->bwMain, &self->bwMon })
    {
        pair->loEnabled = p->value != 0.0f;
        pair->lastAllowCrossfade = allow;
    }
}

void HumBuzz::SetBwHiFreq(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    const bool allow = self->RampsAllowed();
    for (BwPairStandIn* pair : { &self->bwMain, &self->bwMon })
    {
        pair->hiFreq = p->value;
        pair->lastAllowCrossfade = allow;
    }
}

void HumBuzz::SetBwHiEnable(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    const bool allow = self->RampsAllowed();
    for (BwPairStandIn* pair : { &self->bwMain, &self->bwMon })
    {
        pair->hiEnabled = p->value != 0.0f;
        pair->lastAllowCrossfade = allow;
    }
}
