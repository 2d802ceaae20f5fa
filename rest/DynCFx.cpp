/*
 * Gates up to two channels and crossfades between the dry input, the gated signal and the key
 * being listened to. Audio enters through ProcessSteady or, during a switch, ProcessInterpolating.
 * Both hand it to ProcessCore, which cuts it at control-block edges, feeds the key to the
 * detector, delays the audio and lets the core apply the gain. Parameter callbacks pass their
 * values on to these parts, while enable and listen go through a deferred Begin and Commit pair.
 * Unless the constructor could set valid, audio is only passed through.
 */
#include "DynCFx.h"

#include "DelayLine.h"
#include "DynCore.h"
#include "EqObjInterp.h"
#include "FxAlloc.h"
#include "FxVector.h"
#include "GainRamp.h"
#include "HvLog.h"

#include <new>

namespace
{
// The constructor repeats this 1.5 when it computes controlBlock, so the two have to change
// together: NextChunk falls back on controlBlock while the core counts down its own block.
const float kControlMs = 1.5f;
// Capacity of the lookahead line, matching the 5 ms maximum of lookaheadParam: 240 samples at 48
// kHz. Raising the parameter's range alone would ask for more delay than the line was created for.
const float kMaxLookaheadSeconds = 0.005f;
const float kRampSeconds = 0.004f;
const int kKeyFilterType = 5;

int ClampChannels(int n)
{
    if (n < 1)
        return 1;
    return n > DynCFx::kMaxChannels ? int(DynCFx::kMaxChannels) : n;
}

// x -> y: the gain becomes x, then ramps to y when interpolating (else jumps).
void RampFromTo(GainRamp* ramp, float from, float to, bool interpolating)
{
    // The jump comes first so that the ramp starts at from, whatever an interrupted switch left in
    // it.
    GainRampJump(ramp, from);
    GainRampSet(ramp, to, interpolating);
}
}  // namespace

DynCFx::DynCFx(float sampleRate, int numChannels)
    : InterpFx(sampleRate, ClampChannels(numChannels), ClampChannels(numChannels), "DynCFx")
{
    if (numChannels != numIn)
        HV_LOG(kHvLogError, "RestFx", "dynamics: %d channels asked, %d used", numChannels, numIn);
    gateMode = 1;
    active = 0;
    listenActive = 0;
    // Truncated to whole samples: 44100 Hz gives 66.15 and so 66, 48000 Hz gives 72. The minimum
    // of 1 keeps NextChunk from returning 0, which would stop ProcessCore from advancing.
    controlBlock = int(double(int(sampleRate)) * 1.5 / 1000.0);
    if (controlBlock < 1)
        controlBlock = 1;
    detector = LevelDetectorCreate(numIn, controlBlock);
    core = static_cast<DynCore*>(FxCalloc(sizeof(DynCore)));
    // Without a detector the core gets null here and creates its own, which DynCoreDestroy later
    // frees. A failed init has already released its members, so only the bare record is left to
    // free.
    if (core != nullptr && !DynCoreInit(core, sampleRate, numIn, kControlMs, detector))
    {
        FxFree(core);
        core = nullptr;
    }
    lookaheadDelay = MultiDelayCreate(numIn, int(sampleRate * kMaxLookaheadSeconds));
    keyFilter = EqObjInterpCreate(kKeyFilterType, numIn);
    bool buffersOk = true;
    for (int c = 0; c < numIn; ++c)
    {
        keyBuf[c] = VecAlloc(kMaxBlock);
        dryBuf[c] = VecAlloc(kMaxBlock);
        buffersOk = buffersOk && keyBuf[c] != nullptr && dryBuf[c] != nullptr;
    }
    wetInRamp = GainRampCreate(numIn);
    wetOutRamp = GainRampCreate(numIn);
    dryRamp = GainRampCreate(numIn);
    listenRamp = GainRampCreate(numIn);
    // When one part fails the others are kept for the destructor to free. RampLengthChanged and
    // ResetState return early while this is false, so it is settled before the ramp length and the
    // reset below.
    valid = detector != nullptr && core != nullptr && lookaheadDelay != nullptr && keyFilter != nullptr &&
            buffersOk && wetInRamp != nullptr && wetOutRamp != nullptr && dryRamp != nullptr &&
            listenRamp != nullptr;
    if (!valid)
        HV_LOG(kHvLogError, "RestFx", "dynamics: out of memory, the processor passes its input through");

    FxParamInit(&enableParam, this, "", 0, 1, 1, SetDynEnable, true);
    FxParamInit(&kneeParam, this, "", 0, 24, 0, SetDynKnee, true);
    FxParamInit(&threshParam, this, "", -72, 0, -30, SetDynThresh, true);
    FxParamInit(&ratioParam, this, "", 1, 50, 2.5f, SetDynRatio, true);
    FxParamInit(&gainParam, this, "", -24, 24, 0, SetDynGain, true);
    FxParamInit(&attackParam, this, "", 0.1f, 1000, 2, SetDynAttack, true);
    FxParamInit(&releaseParam, this, "", 1, 2000, 5, SetDynRelease, true);
    FxParamInit(&lookaheadParam, this, "", 0, 5, 0, SetDynLookahead, true);
    FxParamInit(&detectorParam, this, "", 0, 1, 1, SetDynDetector, true);
    FxParamInit(&keyModeParam, this, "", 0, 7, 0, SetDynKeyMode, true);
    FxParamInit(&listenParam, this, "", 0, 1, 0, SetDynListen, true);
    FxParamInit(&scTypeParam, this, "", 0, 12, 5, SetDynScType, true);
    FxParamInit(&scFreqParam, this, "", 20, 20000, 1000, SetDynScBand, true);
    FxParamInit(&scQParam, this, "", 0.01f, 4, 1, SetDynScBand, true);

    SetBlockSize(kMaxBlock);
    SetFixedBlock(true);
    SetChunkOnly(true);
    SetRampLength(uint64_t(sampleRate * kRampSeconds));
    Reset();
}

DynCFx::~DynCFx()
{
    if (core != nullptr)
        DynCoreDestroy(core);  // the shared detector stays
    LevelDetectorFree(detector);
    MultiDelayFree(lookaheadDelay);
    EqObjInterpFree(keyFilter);
    for (int c = 0; c < kMaxChannels; ++c)
    {
        VecFree(keyBuf[c]);
        VecFree(dryBuf[c]);
    }
    GainRampFree(wetInRamp);
    GainRampFree(wetOutRamp);
    GainRampFree(dryRamp);
    GainRampFree(listenRamp);
}

bool DynCFx::Interpolating() const
{
    return IsStarted() && IsInterpEnabled();
}

int DynCFx::LookaheadSamples() const
{
    return int(sampleRate * lookaheadParam.value / 1000.0f);
}

bool DynCFx::ReadLevelRange(float* min, float* max)
{
    if (detector == nullptr)
        return false;
    float lo, hi;
    if (LevelDetectorTakeRange(detector, &lo, &hi) == 0)
        return false;
    *min = lo;
    *max = hi;
    return true;
}

bool DynCFx::ReadGainRange(float* minDb, float* maxDb)
{
    if (core == nullptr)
        return false;
    // The core writes both values even when it returns 0. They are then its start marks, 0 dB and
    // about -200 dB, so locals keep them from the caller. Taking the range also resets it, so a
    // second reader would deprive the first.
    float lo, hi;
    if (DynCoreTakeGainRange(core, &lo, &hi) == 0)
        return false;
    *minDb = lo;
    *maxDb = hi;
    return true;
}

void DynCFx::ResetState()
{
    if (!valid)
        return;
    EqObjInterpReset(keyFilter);
    DynCoreReset(core);
    LevelDetectorReset(detector);
    MultiDelayClear(lookaheadDelay);
}

void DynCFx::RampLengthChanged(uint64_t length)
{
    if (!valid)
        return;
    // Filter, delay fade and gain ramps share one length so that the parts of a crossfade end
    // together.
    EqObjInterpSetInterpCount(keyFilter, length);
    GainRampSetLength(wetInRamp, length);
    GainRampSetLength(wetOutRamp, length);
    GainRampSetLength(dryRamp, length);
    GainRampSetLength(listenRamp, length);
    MultiDelaySetFadeLength(lookaheadDelay, length);
}

int64_t DynCFx::NextChunk(int64_t left) const
{
    int64_t k = int64_t(DynCoreBlockRemaining(core));
    // The core holds 0 only between a reset and its next processing. At 48 kHz a call of 256
    // samples after a reset is cut into 72, 72, 72 and 40, and the next call begins with the
    // missing 32.
    if (k == 0)
        k = controlBlock;
    return k < left ? k : left;
}

void DynCFx::PassThrough(float* in[], float* out[], int64_t n)
{
    // One differing channel is enough to copy them all.
    for (int c = 0; c < numIn; ++c)
        if (out[c] != in[c])
        {
            VecCopyMulti(out, in, numIn, uint64_t(n));
            return;
        }
}

void DynCFx::ProcessSteady(float* in[], float* out[], int64_t n)
{
    if (!valid || !active)
    {
        PassThrough(in, out, n);
        return;
    }
    // Runs even while listening, because it fills keyBuf and keeps the gain and the delay line
    // moving for the moment listening ends.
    ProcessCore(in, out, n);
    if (listenActive)
        VecCopyMulti(out, keyBuf, numIn, uint64_t(n));
}

void DynCFx::ProcessInterpolating(float* in[], float* out[], int64_t n)
{
    if (!valid)
    {
        PassThrough(in, out, n);
        return;
    }
    float* coreIn[kFxMaxChannels];
    for (int c = 0; c < numIn; ++c)
        coreIn[c] = out[c];
    for (int s = 0; s < numSc && numIn + s < kFxMaxChannels; ++s)
        coreIn[numIn + s] = in[numIn + s];

    // Has to come first: in and out may be the same buffers, and the next step overwrites out,
    // from which the core then reads its faded input.
    GainRampProcess(dryRamp, in, dryBuf, n);
    GainRampProcess(wetInRamp, in, out, n);
    ProcessCore(coreIn, out, n);
    GainRampProcess(wetOutRamp, out, out, n);
    VecAddMulti(out, dryBuf, numIn, uint64_t(n));
    GainRampProcess(listenRamp, keyBuf, keyBuf, n);
    VecAddMulti(out, keyBuf, numIn, uint64_t(n));
}

void DynCFx::ProcessCore(float* in[], float* out[], int64_t n)
{
    const int mode = int(keyModeParam.value);
    // Modes 4 and up take the key from the side chain if there is one, otherwise from the main
    // input like the lower modes.
    const bool external = mode >= 4 && numSc >= 1;
    float* key[kMaxChannels];
    float* src[kMaxChannels];
    float* dst[kMaxChannels];
    float* keySrc[kMaxChannels];
    for (int c = 0; c < numIn; ++c)
    {
        key[c] = keyBuf[c];
        src[c] = in[c];
        dst[c] = out[c];
        // A side chain as wide as the input maps channel to channel; with any other width its
        // first channel serves all. A mono side chain on a stereo effect thus puts in[2] into both
        // keys.
        keySrc[c] = external ? in[numIn + (numSc == numIn ? c : 0)] : in[c];
    }
    while (n > 0)
    {
        const int64_t k = NextChunk(n);
        if (keyObserverOn && keyObserverBeforeFilter && keyObserver != nullptr)
            keyObserver(keyObserverUser, keySrc, k, numIn);
        if (mode == 0)
        {
            // The key is taken before the delay writes dst, since src and dst are the same buffers
            // during a crossfade. This mode needs no filtered key, but listening still plays
            // keyBuf.
            for (int c = 0; c < numIn; ++c)
                VecCopy(key[c], keySrc[c], uint64_t(k));
            LevelDetectorFeed(detector, keySrc, uint64_t(k));
        }
        else if (mode <= 6)
        {
            EqObjInterpProcess(keyFilter, keySrc, key, uint64_t(k));
            LevelDetectorFeed(detector, key, uint64_t(k));
        }
        if (keyObserverOn && !keyObserverBeforeFilter && keyObserver != nullptr)
            keyObserver(keyObserverUser, key, k, numIn);
        // The detector has heard the undelayed key, while the gain falls on delayed audio: with 2
        // ms of lookahead at 48 kHz the sound arrives 96 samples after its key.
        MultiDelayProcess(lookaheadDelay, src, dst, k);
        DynCoreProcessGainOnly(core, dst, uint64_t(k));
        for (int c = 0; c < numIn; ++c)
        {
            key[c] += k;
            src[c] += k;
            dst[c] += k;
            keySrc[c] += k;
        }
        n -= k;
    }
}

// --- Parameter callbacks ---------------------------------------------------

void DynCFx::SetDynEnable(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    // Begin is queued first: it sets up the crossfade while active still holds the old state,
    // which Commit then replaces. Both read enableParam when they run, not p.
    fx->Defer(EnableBegin);
    fx->Defer(EnableCommit);
}

void DynCFx::SetDynKnee(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->core != nullptr)
        DynCoreSetKnee(fx->core, p->value);
}

void DynCFx::SetDynThresh(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->core != nullptr)
        DynCoreSetThreshold(fx->core, p->value);
}

// A setting of 2.5 reaches the core as 0.4. DynCoreComputeGain takes a ratio of at most 1 as the
// sign of a gate, which opens at the attack rate and closes at the release rate.
void DynCFx::SetDynRatio(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->core == nullptr)
        return;
    // The range starts at 1, so the reciprocal is always defined.
    const float ratio = fx->gateMode ? float(1.0 / double(p->value)) : p->value;
    DynCoreSetRatio(fx->core, ratio);
}

void DynCFx::SetDynGain(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->core != nullptr)
        DynCoreSetGain(fx->core, p->value);
}

void DynCFx::SetDynAttack(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->core != nullptr)
        DynCoreSetAttack(fx->core, p->value);
}

void DynCFx::SetDynRelease(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->core != nullptr)
        DynCoreSetRelease(fx->core, p->value);
}

void DynCFx::SetDynLookahead(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->lookaheadDelay != nullptr)
        MultiDelaySetDelay(fx->lookaheadDelay, fx->LookaheadSamples(), fx->Interpolating());
}

void DynCFx::SetDynDetector(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->detector != nullptr)
        LevelDetectorSetRms(fx->detector, p->value == 0.0f);
}

void DynCFx::SetDynKeyMode(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (int(p->value) != 0)
        return;
    for (int c = 0; c < fx->numIn; ++c)
        if (fx->keyBuf[c] != nullptr)
            VecClear(fx->keyBuf[c], kMaxBlock);
}

void DynCFx::SetDynListen(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    fx->Defer(ListenBegin);
    fx->Defer(ListenCommit);
}

void DynCFx::SetDynScType(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->keyFilter != nullptr)
        EqObjInterpSetType(fx->keyFilter, int(p->value), fx->Interpolating());
}

void DynCFx::SetDynScBand(FxParam* p, Fx* owner)
{
    DynCFx* fx = static_cast<DynCFx*>(owner);
    if (fx->keyFilter == nullptr)
        return;
    // Frequency and Q share this callback, so both are read from their parameters; p is only one
    // of them. The gain is neutral: 0 dB and its factor 1.
    EqBand band;
    band.sampleRate = fx->sampleRate;
    band.freq = fx->scFreqParam.value;
    band.q = fx->scQParam.value;
    band.gainDb = 0.0f;
    band.gain = 1.0f;
    EqObjInterpSetBand(fx->keyFilter, band, fx->Interpolating());
}

// --- Switching crossfades ----------------------------------------------------

void DynCFx::EnableBegin(InterpFx* base)
{
    DynCFx* fx = static_cast<DynCFx*>(base);
    if (!fx->valid)
        return;
    const bool on = fx->enableParam.value != 0.0f;
    const bool interp = fx->Interpolating();
    if (on && !fx->active)
    {
        // The lookahead line was not fed while the processor was off: what it
        // holds is audio from before the switch-off, which must not be played
        // again. Start from silence, at the current lookahead without a fade.
        MultiDelayClear(fx->lookaheadDelay);
        MultiDelaySetDelay(fx->lookaheadDelay, fx->LookaheadSamples(), 0);
    }
    if (on && !fx->listenActive)
    {
        // The core's input fades in, not its output, so the cleared delay line fills with a signal
        // rising from silence while dry falls from 1 to 0.
        RampFromTo(fx->wetInRamp, 0, 1, interp);
        GainRampJump(fx->wetOutRamp, 1);
        RampFromTo(fx->dryRamp, 1, 0, interp);
        GainRampJump(fx->listenRamp, 0);
    }
    else if (on)
    {
        GainRampJump(fx->wetInRamp, 0);
        GainRampJump(fx->wetOutRamp, 0);
        RampFromTo(fx->dryRamp, 1, 0, interp);
        RampFromTo(fx->listenRamp, 0, 1, interp);
    }
    else
    {
        // Going off, the core keeps its full input and only its output fades.
        GainRampJump(fx->wetInRamp, 1);
        RampFromTo(fx->wetOutRamp, 1, 0, interp);
        RampFromTo(fx->dryRamp, 0, 1, interp);
        GainRampJump(fx->listenRamp, 0);
    }
    fx->StartInterp();
}

void DynCFx::EnableCommit(InterpFx* base)
{
    DynCFx* fx = static_cast<DynCFx*>(base);
    fx->active = fx->enableParam.value != 0.0f;
    if (!fx->active)
        fx->ClearHistory();
}

void DynCFx::ListenBegin(InterpFx* base)
{
    DynCFx* fx = static_cast<DynCFx*>(base);
    if (!fx->valid)
        return;
    const bool listen = fx->listenParam.value != 0.0f;
    const bool interp = fx->Interpolating();
    if (!fx->active)
    {
        // Inactive: the output is the dry input before, during and after.
        GainRampJump(fx->wetInRamp, 1);
        GainRampJump(fx->wetOutRamp, 0);
        GainRampJump(fx->dryRamp, 1);
        GainRampJump(fx->listenRamp, 0);
    }
    else if (listen)
    {
        // The input stays at full level because without a side chain the key is taken from it; the
        // processed output and the key trade places.
        GainRampJump(fx->wetInRamp, 1);
        RampFromTo(fx->wetOutRamp, 1, 0, interp);
        RampFromTo(fx->listenRamp, 0, 1, interp);
    }
    else
    {
        RampFromTo(fx->wetInRamp, 0, 1, interp);
        GainRampJump(fx->wetOutRamp, 1);
        GainRampJump(fx->dryRamp, 0);
        RampFromTo(fx->listenRamp, 1, 0, interp);
    }
    fx->StartInterp();
}

void DynCFx::ListenCommit(InterpFx* base)
{
    DynCFx* fx = static_cast<DynCFx*>(base);
    // ProcessSteady reads this flag to put the key in place of the output.
    fx->listenActive = fx->listenParam.value != 0.0f;
}
