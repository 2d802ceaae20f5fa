/*
 * Splits a signal into a cleaned main output and a monitor output that carries what was taken
 * away. The filtering stages come in pairs, one removing and one isolating the same content, and
 * the setters hand each new value to both halves so that they stay matched. Steady blocks take a
 * short or a full path depending on monitorMode, while a monitor switch runs through the
 * interpolating path between MonitorBegin and MonitorCommit. Stages and work buffers are built
 * once in the constructor; while complete is false, audio is copied through and the monitor stays
 * silent.
 */
#include "HumBuzz.h"

#include "FxVector.h"
#include "GainRamp.h"

#include <algorithm>
#include <cmath>

namespace
{
// Twenty dB is a factor of 10 in amplitude, so 0 dB gives 1, and the -12..12 dB range of both gain
// parameters gives about 0.25 to 3.98.
float DbToGain(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

// Jumping to the start value first makes the fade begin there, whatever an earlier fade left
// behind. A null ramp is skipped because MonitorBegin calls this without checking complete.
void Fade(GainRamp* r, float from, float to, bool ramp)
{
    if (r == nullptr)
        return;
    GainRampJump(r, from);
    GainRampSet(r, to, ramp);
}

uint64_t RampSamples(float sampleRate)
{
    // Ten milliseconds in samples: 48000 Hz gives 480.
    const double t = static_cast<double>(sampleRate) * 10.0 / 1000.0;
    // The negated comparison also catches a NaN rate, which gives 0 just as zero and negative
    // rates do.
    if (!(t > 0.0))
        return 0;
    // The limit of 2^30 is applied while the value is still a double, so a huge or infinite rate
    // cannot overflow the integer conversion.
    return static_cast<uint64_t>(std::min(t, 1073741824.0));
}

// The first numIn outputs (main) or the second (monitor).
struct OutputHalves
{
    float* main[kHumBuzzMaxChannels];
    float* monitor[kHumBuzzMaxChannels];
    OutputHalves(float* out[], int numIn)
    {
        // With two inputs, out[0] and out[1] become main, out[2] and out[3] monitor. With one
        // input the second entry of each array stays unset, so only the first numIn entries may be
        // used.
        for (int c = 0; c < numIn; ++c)
        {
            main[c] = out[c];
            monitor[c] = out[numIn + c];
        }
    }
};
}

// The clamp is written twice because the base is built from the raw argument: 0 gives 1 input and
// 2 outputs, 5 gives 2 inputs and 4 outputs. The loops below rely on it to stay inside the
// two-entry arrays.
HumBuzz::HumBuzz(float sampleRate_, int numIn_)
    : InterpFx(sampleRate_, std::clamp(numIn_, 1, static_cast<int>(kHumBuzzMaxChannels)),
               2 * std::clamp(numIn_, 1, static_cast<int>(kHumBuzzMaxChannels)), "HumBuzz")
{
    SetFixedBlock(true);
    SetChunkOnly(false);
    SetBlockSize(kHumBuzzBlock);

    notchBank = HumNotchBankCreate(sampleRate, numIn, kHumBankNotch);
    bandBank = HumNotchBankCreate(sampleRate, numIn, kHumBankBandPass);
    deBuzz = new DeBuzzFx(sampleRate, numIn, kDeBuzzRemove);
    deBuzzMon = new DeBuzzFx(sampleRate, numIn, kDeBuzzIsolate);
    bwMain = BwFilterPairCreate(numIn, sampleRate);
    bwMon = BwMonitorPairCreate(numIn, sampleRate);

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
    // One missing part makes the whole section incomplete, and nothing sets the flag again later.
    // Parts that were created are kept until the destructor.
    complete = notchBank && bandBank && deBuzz && deBuzzMon && deBuzz->HasLines() && deBuzzMon->HasLines() &&
               bwMain && bwMon && sectionGain && monitorGain && monInFade[0] && monInFade[1] && monInFade[2] &&
               monOutFade;
    for (int c = 0; c < numIn; ++c)
        complete = complete && bufA[c] && bufB[c] && bufC[c];

    // The numbers are low limit, high limit and default. The setters reach into the stages above,
    // so the parameters are set up after them.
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

    // Comes after complete is settled, because RampLengthChanged does nothing while it is false.
    SetRampLength(RampSamples(sampleRate));
}

HumBuzz::~HumBuzz()
{
    HumNotchBankFree(notchBank);
    HumNotchBankFree(bandBank);
    delete deBuzz;
    delete deBuzzMon;
    BwFilterPairFree(bwMain);
    BwMonitorPairFree(bwMon);
    GainRampFree(sectionGain);
    GainRampFree(monitorGain);
    for (GainRamp* r : monInFade)
        GainRampFree(r);
    GainRampFree(monOutFade);
    // Covers both channel slots rather than numIn; a slot that was never allocated is still null
    // from its initialiser.
    for (int c = 0; c < kHumBuzzMaxChannels; ++c)
    {
        VecFree(bufA[c]);
        VecFree(bufB[c]);
        VecFree(bufC[c]);
    }
}

void HumBuzz::ResetState()
{
    // Only the filters and combs are reset here. The gain ramps and monitorMode keep their values.
    if (!complete)
        return;
    HumNotchBankReset(notchBank);
    HumNotchBankReset(bandBank);
    deBuzz->Reset();
    deBuzzMon->Reset();
    BwFilterPairReset(bwMain);
    BwMonitorPairReset(bwMon);
}

void HumBuzz::RampLengthChanged(uint64_t length)
{
    if (!complete)
        return;
    for (HumNotchBank* bank : { notchBank, bandBank })
        for (EqObjInterp* band : bank->bands)
            EqObjInterpSetInterpCount(band, length);
    // The crossfade length is an int, so the 64-bit length is limited first: 480 stays 480,
    // anything from 2^30 up becomes 2^30.
    const int crossfade = length < (uint64_t { 1 } << 30) ? static_cast<int>(length) : (1 << 30);
    BwFilterPairSetCrossfadeLength(bwMain, crossfade);
    BwMonitorPairSetCrossfadeLength(bwMon, crossfade);
    GainRamp* all[] = { sectionGain, monitorGain, monInFade[0], monInFade[1], monInFade[2], monOutFade };
    for (GainRamp* r : all)
        GainRampSetLength(r, length);
}

void HumBuzz::PassThroughSilentMonitor(float* in[], float* out[], int64_t n)
{
    // A negative count would turn into a huge one in the unsigned casts below.
    if (n <= 0)
        return;
    VecCopyMulti(out, in, numIn, static_cast<uint64_t>(n));
    VecClearMulti(out + numIn, numIn, static_cast<uint64_t>(n));
}

// Band limiting, notches, comb and gain on the main outputs; silent monitor.
void HumBuzz::SteadyMonitorOff(float* in[], float* out[], int64_t n)
{
    const uint64_t len = static_cast<uint64_t>(n);
    OutputHalves halves(out, numIn);
    // After this stage everything works in place on the main outputs, so this path needs no work
    // buffers.
    BwFilterPairProcess(bwMain, in, halves.main, len);
    HumNotchBankProcess(notchBank, halves.main, halves.main, len);
    deBuzz->Run(halves.main, halves.main, n);
    GainRampProcess(sectionGain, halves.main, halves.main, n);
    VecClearMulti(halves.monitor, numIn, len);
}

// The same main path, and on the monitor outputs what each stage removes:
// the band limits' complements (C), the hum of the band-limited signal (B)
// and the buzz of the hum-free signal, times the monitor gain.
void HumBuzz::SteadyMonitorOn(float* in[], float* out[], int64_t n)
{
    const uint64_t len = static_cast<uint64_t>(n);
    OutputHalves halves(out, numIn);
    BwFilterPairProcess(bwMain, in, bufA, len);
    BwMonitorPairProcess(bwMon, in, bufC, len);
    // Has to read bufA before the next step overwrites it with the hum-free signal.
    HumNotchBankProcess(bandBank, bufA, bufB, len);
    HumNotchBankProcess(notchBank, bufA, bufA, len);
    // The result goes straight to the output, not back into bufA, because the monitor comb below
    // still needs the same hum-free input.
    deBuzz->Run(bufA, halves.main, n);
    GainRampProcess(sectionGain, halves.main, halves.main, n);
    // The hum is added to the sum now, since bufB is reused for the buzz in the next step.
    VecAddMulti(bufC, bufB, numIn, len);
    deBuzzMon->Run(bufA, bufB, n);
    VecAddMulti(bufC, bufB, numIn, len);
    // The section gain is not part of the monitor sum; its level depends on the monitor gain
    // alone.
    GainRampProcess(monitorGain, bufC, halves.monitor, n);
}

void HumBuzz::ProcessSteady(float* in[], float* out[], int64_t n)
{
    if (n <= 0)
        return;
    if (!complete)
        PassThroughSilentMonitor(in, out, n);
    else if (monitorMode)
        SteadyMonitorOn(in, out, n);
    else
        SteadyMonitorOff(in, out, n);
}

// During the monitor crossfade: the monitor path always runs, its three inputs
// and its output faded, so that either way the switch is click-free.
void HumBuzz::ProcessInterpolating(float* in[], float* out[], int64_t n)
{
    if (n <= 0)
        return;
    if (!complete)
    {
        PassThroughSilentMonitor(in, out, n);
        return;
    }
    const uint64_t len = static_cast<uint64_t>(n);
    OutputHalves halves(out, numIn);
    // The main path has no fades of its own, so the main outputs carry on as in steady processing
    // while only the monitor changes.
    BwFilterPairProcess(bwMain, in, bufA, len);
    // Each of the three fades feeds one isolating stage: the raw input for the band limits, the
    // band-limited signal for the hum and the hum-free signal for the buzz. Every faded copy goes
    // through bufB, so it must be used up and added to bufC before the next one is made.
    GainRampProcess(monInFade[0], in, bufB, n);
    BwMonitorPairProcess(bwMon, bufB, bufC, len);
    // Taken before the notch bank overwrites bufA. The copy for the buzz is likewise taken before
    // the main comb works in place.
    GainRampProcess(monInFade[1], bufA, bufB, n);
    HumNotchBankProcess(notchBank, bufA, bufA, len);
    HumNotchBankProcess(bandBank, bufB, bufB, len);
    VecAddMulti(bufC, bufB, numIn, len);
    GainRampProcess(monInFade[2], bufA, bufB, n);
    deBuzz->Run(bufA, bufA, n);
    GainRampProcess(sectionGain, bufA, halves.main, n);
    deBuzzMon->Run(bufB, bufB, n);
    VecAddMulti(bufC, bufB, numIn, len);
    GainRampProcess(monitorGain, bufC, bufC, n);
    // Carries the switch-off fade; during a switch-on it rests at 1 and the input fades do the
    // work.
    GainRampProcess(monOutFade, bufC, halves.monitor, n);
}

// ---------------------------------------------------------------------------
// Monitor switch: a crossfade of the monitor path, then the mode.

void HumBuzz::MonitorBegin(InterpFx* fx)
{
    HumBuzz* self = static_cast<HumBuzz*>(fx);
    self->StartInterp();
    const bool ramp = self->RampsAllowed();
    // Switching off fades the finished monitor output alone and leaves the input fades as they
    // are. The end value 0 matches the cleared monitor outputs of the steady path that follows.
    if (self->monitorParam.value == 0.0f)
    {
        Fade(self->monOutFade, 1.0f, 0.0f, ramp);
        return;
    }
    // The monitor path starts from cleared filters.
    if (self->complete)
    {
        BwMonitorPairReset(self->bwMon);
        self->deBuzzMon->Reset();
        HumNotchBankReset(self->bandBank);
    }
    // Fading the inputs rather than the output lets the freshly cleared filters start from silence
    // instead of meeting a sudden full-level signal. At 1 the fades match the steady monitor path,
    // which has none.
    Fade(self->monInFade[0], 0.0f, 1.0f, ramp);
    Fade(self->monInFade[2], 0.0f, 1.0f, ramp);
    Fade(self->monInFade[1], 0.0f, 1.0f, ramp);
    // An earlier switch-off has left this ramp at 0, which would keep the monitor silent, so it is
    // opened at once.
    if (self->monOutFade != nullptr)
        GainRampJump(self->monOutFade, 1.0f);
}

void HumBuzz::MonitorCommit(InterpFx* fx)
{
    // Steady blocks choose their path by this flag, so it may change only once the crossfade is
    // over.
    HumBuzz* self = static_cast<HumBuzz*>(fx);
    self->monitorMode = self->monitorParam.value != 0.0f ? 1 : 0;
}

void HumBuzz::SetMonitor(FxParam* p, Fx* owner)
{
    // Nothing changes at once: both callbacks read monitorParam.value when they run, not the value
    // at the time of this call.
    HumBuzz* self = Self(owner);
    self->Defer(MonitorBegin);
    self->Defer(MonitorCommit);
}

// ---------------------------------------------------------------------------
// Hum banks

void HumBuzz::UpdateBanks()
{
    if (!complete)
        return;
    // Both banks get the same flag, so the hum removed and the hum monitored move together.
    const int ramp = RampsAllowed() ? 1 : 0;
    HumNotchBankUpdate(notchBank, ramp);
    HumNotchBankUpdate(bandBank, ramp);
}

void HumBuzz::SetHumEnable(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    // The parameter enables while the banks bypass, hence the inversion. The notch bank then
    // passes its input and the band-pass bank adds nothing to the monitor.
    const int bypass = p->value == 0.0f ? 1 : 0;
    HumNotchBankSetBypass(self->notchBank, bypass);
    HumNotchBankSetBypass(self->bandBank, bypass);
    self->UpdateBanks();
}

void HumBuzz::SetHumFreq(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    HumNotchBankSetFreq(self->notchBank, p->value);
    HumNotchBankSetFreq(self->bandBank, p->value);
    self->UpdateBanks();
}

void HumBuzz::SetHumHarmonics(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    HumNotchBankSetHarmonics(self->notchBank, p->value);
    HumNotchBankSetHarmonics(self->bandBank, p->value);
    self->UpdateBanks();
}

void HumBuzz::SetHumWidth(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    HumNotchBankSetWidth(self->notchBank, p->value);
    HumNotchBankSetWidth(self->bandBank, p->value);
    self->UpdateBanks();
}

// ---------------------------------------------------------------------------
// Gains

void HumBuzz::SetSectionGain(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    // Needs only its own ramp, so it checks that pointer instead of complete.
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

void HumBuzz::SetDeBuzzPending(FxParam DeBuzzFx::*param, float v)
{
    // The member pointer picks the same parameter in both combs, so one call keeps the removing
    // and the isolating comb in step.
    if (!complete)
        return;
    FxParamSetPending(&(deBuzz->*param), v);
    FxParamSetPending(&(deBuzzMon->*param), v);
}

void HumBuzz::SetBuzzEnable(FxParam* p, Fx* owner)
{
    // Inverted, as the combs have a bypass: enable 0 sends 1, any other value sends 0.
    Self(owner)->SetDeBuzzPending(&DeBuzzFx::bypassParam, p->value == 0.0f ? 1.0f : 0.0f);
}

void HumBuzz::SetBuzzFreq(FxParam* p, Fx* owner)
{
    Self(owner)->SetDeBuzzPending(&DeBuzzFx::freqParam, p->value);
}

void HumBuzz::SetBuzzWidth(FxParam* p, Fx* owner)
{
    Self(owner)->SetDeBuzzPending(&DeBuzzFx::widthParam, p->value);
}

// ---------------------------------------------------------------------------
// Band limiting: the signal path's pair, then the monitor's.

void HumBuzz::SetBwLoFreq(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    // The ramp flag is false until the section is started with interpolation enabled.
    BwFilterPairSetLoFreq(self->bwMain, p->value, self->RampsAllowed());
    BwMonitorPairSetLoFreq(self->bwMon, p->value, self->RampsAllowed());
}

void HumBuzz::SetBwLoEnable(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    BwFilterPairSetLoEnable(self->bwMain, p->value != 0.0f, self->RampsAllowed());
    BwMonitorPairSetLoEnable(self->bwMon, p->value != 0.0f, self->RampsAllowed());
}

void HumBuzz::SetBwHiFreq(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    BwFilterPairSetHiFreq(self->bwMain, p->value, self->RampsAllowed());
    BwMonitorPairSetHiFreq(self->bwMon, p->value, self->RampsAllowed());
}

void HumBuzz::SetBwHiEnable(FxParam* p, Fx* owner)
{
    HumBuzz* self = Self(owner);
    if (!self->complete)
        return;
    BwFilterPairSetHiEnable(self->bwMain, p->value != 0.0f, self->RampsAllowed());
    BwMonitorPairSetHiEnable(self->bwMon, p->value != 0.0f, self->RampsAllowed());
}
