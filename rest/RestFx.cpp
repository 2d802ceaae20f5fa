/*
 * Runs audio blocks through a chain of hum, click and crackle, noise and gate sections, and serves
 * the chain's gains, monitor mix, meters and display data. ProcessSteady handles settled blocks
 * and follows the run flags; ProcessInterpolating handles blocks inside a crossfade and adds faded
 * wet and dry paths around each running section. A switch callback queues a begin action, which
 * prepares the fades, and a commit action, which writes the end state. Both paths share the
 * buffers in bufs and the gain ramps, so the order of the steps decides what a buffer holds at
 * each point. Processing relies on the single flag valid, set during construction, instead of
 * testing each module.
 */
#include "RestFx.h"

#include "Declick.h"
#include "Decrackle.h"
#include "DelayLine.h"
#include "Denoise.h"
#include "FxAlloc.h"
#include "FxVector.h"
#include "GainRamp.h"
#include "HumBuzz.h"
#include "HvLog.h"
#include "MeterFifo.h"
#include "PeakMeter.h"
#include "RestGate.h"
#include "RestParamTable.h"
#include "SampleRates.h"
#include "SpectAnalyser.h"

#include <algorithm>
#include <cmath>

namespace
{
const char kTag[] = "RestFx";

// Stands for a peak of zero only. A small positive peak is not clamped to it: 1e-9 gives -180 dB
// in PeakDb.
const float kPeakFloorDb = -144.0f;
const float kIdleLevelDb = -160.0f;  // level events of a section that does not run

// Display analyser sizes of the hum section by sample-rate class (8000 to 192000 Hz).
const int kHumAnalyserSizeTable[kNumSampleRates] = { 4096,  4096,  8192,  8192,  16384, 16384,
                                                     16384, 32768, 32768, 65536, 65536 };

// trunc(x) as an int; 0 for NaN and negative values, capped far below overflow.
int TruncCount(double x)
{
    // Written as a negated comparison because each comparison with NaN is false; x <= 0.0 would
    // let NaN through to the cast.
    if (!(x > 0.0))
        return 0;
    // Converting a double outside the range of int is undefined, so large values and infinity must
    // be caught before the cast.
    if (x > 1073741824.0)
        return 1073741824;
    return static_cast<int>(x);
}

// Turns a parameter value into a table index between lo and hi, both inclusive. With lo 0 and hi
// 2, 1.9 gives 1, 7 gives 2, and -3 and NaN give 0.
int TruncIndex(float v, int lo, int hi)
{
    // NaN would fail both range tests below and reach the cast, whose result would then be
    // undefined.
    if (!(v == v))
        return lo;
    const float t = std::trunc(v);
    // The bounds are compared as floats, before the conversion, so that an infinite or huge value
    // never reaches the cast.
    if (t < static_cast<float>(lo))
        return lo;
    if (t > static_cast<float>(hi))
        return hi;
    return static_cast<int>(t);
}

// Amplitude decibels: 20 dB is a factor of 10, and -12 dB is about 0.251. 0 dB gives exactly 1,
// which is the value that lets Ramp skip its pass.
float DbToGain(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

// Block length of the chain: half the power of two at or above 10 ms.
int ChainBlockLength(float sampleRate)
{
    // At 48000 Hz this is 480 samples; the power of two above it is 512, so the block is 256
    // samples, a little over 5 ms.
    const int t = TruncCount(static_cast<double>(sampleRate) * 10.0 / 1000.0);
    const int p = NextPow2Capped(t);
    // A power of two of 1 would halve to 0; the chain needs blocks and buffers of at least one
    // sample.
    return std::max(1, p / 2);
}

// The hum section's display analyser: frames of twice the rate's table size,
// overlap 2, no peak hold, every input mixed into one row.
SpectAnalyser* CreateHumAnalyser(float fs, int numInputs)
{
    // The header is zeroed memory. Null goes back to CreateModules, and CheckValid then marks the
    // whole chain as not valid.
    SpectAnalyser* a = static_cast<SpectAnalyser*>(FxCalloc(sizeof(SpectAnalyser)));
    if (a == nullptr)
        return nullptr;
    SpectConfig config;
    SpectConfigInit(&config, 2 * kHumAnalyserSizeTable[SampleRateIndex(fs)]);
    config.peakHold = 0;
    config.monoMix = 1;
    // A failure here is logged, but the header is still returned, so CheckValid counts the
    // analyser as present and the audio chain stays in use.
    if (!SpectAnalyserCreate(a, config, numInputs))
        HV_LOG(kHvLogError, kTag, "hum analyser incomplete: out of memory");
    return a;
}

// A peak of 0.5 gives about -6.02 dB. The test also sends NaN to the floor, because the comparison
// is false for it.
float PeakDb(float p)
{
    if (p > 0.0f)
        return static_cast<float>(20.0 * std::log10(static_cast<double>(p)));
    return kPeakFloorDb;
}
}

// ---------------------------------------------------------------------------
// Construction and destruction

RestFx::RestFx(float sampleRate_, int numChannels)
    : InterpFx(sampleRate_, std::clamp(numChannels, 1, static_cast<int>(kRestMaxChannels)),
               std::clamp(numChannels, 1, static_cast<int>(kRestMaxChannels)), "RestFx")
{
    // Tests the count that was asked for, not the clamped one the base class was given, so that
    // the log can name both.
    if (numChannels < 1 || numChannels > kRestMaxChannels)
        HV_LOG(kHvLogError, kTag, "RestFx: %d channels asked for, using %d", numChannels, numIn);
    // Must be set before CreateRampsAndBuffers, which allocates each working buffer with this
    // length. The same number becomes the block size, because a process call with more samples
    // than bufLen would run past the buffers.
    bufLen = ChainBlockLength(sampleRate);
    SetFixedBlock(true);
    SetChunkOnly(false);
    SetBlockSize(static_cast<uint64_t>(bufLen));
    // The modules come first: the next step connects the event queues to them and adds up their
    // latencies to size the bypass delay.
    CreateModules();
    CreateRampsAndBuffers();
    // Comes after everything is allocated and before Reset, since ResetState does its work only
    // when valid is set.
    CheckValid();
    InitParams();
    Reset();
    // 10 ms of ramp, 480 samples at 48000 Hz. With the 256-sample block of that rate a fade spans
    // almost two blocks, so the ramps have to keep their position from one call to the next.
    SetRampLength(static_cast<uint64_t>(TruncCount(static_cast<double>(sampleRate) * 10.0 / 1000.0)));
}

void RestFx::CreateModules()
{
    const int n = numIn;
    humBuzz = new HumBuzz(sampleRate, n);
    declick = DeclickCreate(sampleRate, n);
    decrackle = DecrackleCreate(sampleRate, n);
    denoise = DenoiseCreate(sampleRate, n);
    gate = new RestGate(sampleRate, n);
    humAnalyser = CreateHumAnalyser(sampleRate, n);
    humAnalysisOn.store(false, std::memory_order_relaxed);
    humAnalysisInput.store(true, std::memory_order_relaxed);
}

void RestFx::CreateRampsAndBuffers()
{
    const int n = numIn;
    for (int r = 0; r < kNumSectionGainRamps; ++r)
        ramps[r] = GainRampCreate(n);

    // Click and crackle repair share this one queue, which also takes the section's input levels.
    // It has one ring per channel, and its time is advanced once per process call by the chain,
    // not by the modules.
    channelEvents = MeterFifoCreate(sampleRate, n, kRestChannelEventCapacity);
    if (declick != nullptr)
        DeclickSetFifo(declick, channelEvents);
    if (decrackle != nullptr)
        DecrackleSetFifo(decrackle, channelEvents);
    // One ring whatever the channel count; accordingly the gate's level and gain events are pushed
    // to ring 0 below.
    gateEvents = MeterFifoCreate(sampleRate, 1, kRestGateEventCapacity);
    if (gate != nullptr)
        gate->SetEventFifo(gateEvents);

    outputMeter = PeakMeterCreate(n);
    inputMeter = PeakMeterCreate(n);

    // The longest delay the line has to hold. It depends on the modules' latencies, and InitParams
    // uses it again as the upper limit of the bypass delay parameter.
    maxBypassDelay = MaxLatencySamples();
    bypassDelay = MultiDelayCreate(n, maxBypassDelay);

    for (int r = kNumSectionGainRamps; r < kNumRestRamps; ++r)
        ramps[r] = GainRampCreate(n);
    // The monitor mix rests silent until the monitor is switched on, so a
    // crossfade with the monitor off adds nothing of it.
    if (ramps[kRampMonitorFade] != nullptr)
        GainRampJump(ramps[kRampMonitorFade], 0.0f);

    // Only the first n channels get buffers, which is why the processing loops stop at numIn and
    // not at kRestMaxChannels.
    for (int b = 0; b < kNumRestBuffers; ++b)
        for (int c = 0; c < n; ++c)
            bufs[b][c] = VecAlloc(static_cast<uint64_t>(bufLen));

    // The run flags start off although enableParam has a default of 1. Afterwards SwitchBegin and
    // SwitchCommit move them, so a parameter's value and its flag can differ while a change is
    // waiting or fading.
    enabled = humSectionOn = clickSectionOn = clickOn = crackleOn = noiseOn = false;
    monitorOn = false;
    for (bool& f : fadingIn)
        f = false;
}

// Folds every allocation into one flag. Past the test of valid, the processing methods use
// modules, ramps and buffers without looking at the pointers, so a new module or buffer used there
// has to be added here too.
void RestFx::CheckValid()
{
    valid = humBuzz != nullptr && declick != nullptr && decrackle != nullptr && denoise != nullptr &&
            gate != nullptr && humAnalyser != nullptr && channelEvents != nullptr && gateEvents != nullptr &&
            outputMeter != nullptr && inputMeter != nullptr && bypassDelay != nullptr;
    for (const GainRamp* r : ramps)
        valid = valid && r != nullptr;
    for (int b = 0; b < kNumRestBuffers; ++b)
        for (int c = 0; c < numIn; ++c)
            valid = valid && bufs[b][c] != nullptr;
    if (!valid)
        HV_LOG(kHvLogCritical, kTag, "RestFx: out of memory, the chain passes its input through");
}

// Binds each parameter to its range, default and callback. The callbacks may meet a chain with
// missing modules, which is why the setters test their pointer. The click, noise and gate monitor
// switches share SetMonitorMode, which looks at all the monitor switches together; the hum monitor
// has its own callback because its module needs the value as well.
void RestFx::InitParams()
{
    FxParamInit(&enableParam, this, "", 0, 1, 1, SetRestEnable, true);
    FxParamInit(&gainParam, this, "", -12, 12, 0, SetRestGain, true);
    FxParamInit(&monGainParam, this, "", -12, 12, 0, SetRestMonGain, true);
    FxParamInit(&humSectionEnableParam, this, "", 0, 1, 0, SetHumSectionEnable, true);
    FxParamInit(&humSectionMonParam, this, "", 0, 1, 0, SetHumSectionMon, true);
    FxParamInit(&clickSectionEnableParam, this, "", 0, 1, 0, SetClickSectionEnable, true);
    FxParamInit(&clickSectionMonParam, this, "", 0, 1, 0, SetMonitorMode, true);
    FxParamInit(&clickSectionGainParam, this, "", -12, 12, 0, SetClickSectionGain, true);
    FxParamInit(&clickSectionMonGainParam, this, "", -12, 12, 0, SetClickSectionMonGain, true);
    FxParamInit(&clickEnableParam, this, "", 0, 1, 0, SetClickEnable, true);
    FxParamInit(&clickThreshParam, this, "", 4, 20, 10, SetClickThresh, true);
    FxParamInit(&clickTimeParam, this, "", 0.5f, 10, 2, SetClickTime, true);
    FxParamInit(&crackleEnableParam, this, "", 0, 1, 0, SetCrackleEnable, true);
    FxParamInit(&crackleThreshParam, this, "", 18, 40, 24, SetCrackleThresh, true);
    FxParamInit(&onsetBypassParam, this, "", 0, 1, 1, SetOnsetBypass, true);
    FxParamInit(&onsetThreshParam, this, "", 4, 40, 12, SetOnsetThresh, true);
    FxParamInit(&noiseSectionMonParam, this, "", 0, 1, 0, SetMonitorMode, true);
    FxParamInit(&noiseSectionEnableParam, this, "", 0, 1, 0, SetNoiseSectionEnable, true);
    FxParamInit(&noiseSectionGainParam, this, "", -12, 12, 0, SetNoiseSectionGain, true);
    FxParamInit(&noiseSectionMonGainParam, this, "", -12, 12, 0, SetNoiseSectionMonGain, true);
    FxParamInit(&noiseThreshParam, this, "", 0, 40, 9, SetNoiseThresh, true);
    FxParamInit(&noiseAmountParam, this, "", 0, 60, 40, SetNoiseAmount, true);
    FxParamInit(&noiseAttackParam, this, "", 0, 100, 10, SetNoiseAttack, true);
    FxParamInit(&noiseAutoAttackParam, this, "", 0, 1, 1, SetNoiseAutoAttack, true);
    FxParamInit(&noiseReleaseParam, this, "", 0, 1000, 100, SetNoiseRelease, true);
    FxParamInit(&noiseKneeParam, this, "", 0, 2, 0, SetNoiseKnee, true);
    FxParamInit(&noiseLearnParam, this, "", 0, 1, 0, SetNoiseLearn, true);
    FxParamInit(&noiseLearnTimeParam, this, "", 0, 7, 3, SetNoiseLearnTime, true);
    // Every element of a run gets the same callback, which finds the band from the element's place
    // in the array. The elements must therefore stay contiguous members of these arrays.
    for (FxParam& p : floorLParam)
        FxParamInit(&p, this, "", -160, 0, -60, SetFloorL, true);
    for (FxParam& p : floorRParam)
        FxParamInit(&p, this, "", -160, 0, -60, SetFloorR, true);
    for (int k = 0; k < kRestScalePoints; ++k)
    {
        FxParamInit(&amtScaleParam[k], this, "", 0, 2, 1, SetAmtScale, true);
        FxParamInit(&thrScaleParam[k], this, "", 0, 2, 1, SetThrScale, true);
        FxParamInit(&attScaleParam[k], this, "", 0, 2, 1, SetAttScale, true);
        FxParamInit(&relScaleParam[k], this, "", 0, 2, 1, SetRelScale, true);
    }
    FxParamInit(&gateMonParam, this, "", 0, 1, 0, SetMonitorMode, true);
    FxParamInit(&gateMonGainParam, this, "", -12, 12, 0, SetGateSectionMonGain, true);
    FxParamInit(&gateKneeParam, this, "", 0, 2, 1, SetGateKnee, true);
    FxParamInit(&gateLookParam, this, "", 0, 3, 0, SetGateLook, true);
    // The upper limit was computed in CreateRampsAndBuffers, so this call cannot move ahead of it.
    // It keeps a requested delay within the length the line was created with.
    FxParamInit(&bypassDelayParam, this, "Bypass delay", 0, static_cast<float>(maxBypassDelay), 0, SetBypassDelay,
                true);
}

// Releases what CreateModules and CreateRampsAndBuffers made. It also runs for a chain that came
// up short of memory, when some of these pointers are null.
RestFx::~RestFx()
{
    delete humBuzz;
    DeclickDestroy(declick);
    DecrackleDestroy(decrackle);
    DenoiseDestroy(denoise);
    MeterFifoFree(channelEvents);
    MeterFifoFree(gateEvents);
    delete gate;
    PeakMeterFree(outputMeter);
    PeakMeterFree(inputMeter);
    for (GainRamp*& r : ramps)
    {
        GainRampFree(r);
        r = nullptr;
    }
    // Goes over the full channel capacity rather than numIn, so entries beyond the allocated
    // channels have to be null by this point.
    for (int c = 0; c < kRestMaxChannels; ++c)
        for (int b = 0; b < kNumRestBuffers; ++b)
            VecFree(bufs[b][c]);
    SpectAnalyserDelete(humAnalyser);
    MultiDelayFree(bypassDelay);
}

// ---------------------------------------------------------------------------
// Latency

int RestFx::LatencySamples(bool click, bool crackle, bool noise, bool gateOn, int look) const
{
    // Adds up the delay of the sections named by the arguments, not of those now running, so a
    // caller can ask about a combination before switching to it. The hum section has no argument
    // and adds nothing.
    int total = 0;
    if (click && declick != nullptr)
        total += DeclickGetLatency(declick);
    if (crackle && decrackle != nullptr)
        total += DecrackleGetLatency(decrackle);
    if (noise && denoise != nullptr)
        total += DenoiseLatency(denoise);
    if (gateOn)
    {
        // Keeps an out-of-range look from indexing outside the look-ahead choices.
        const int i = std::clamp(look, 0, static_cast<int>(kRestNumGateLooks) - 1);
        // Milliseconds to whole samples, fraction dropped: 1 ms is 48 samples at 48000 Hz and 44,
        // not 44.1, at 44100 Hz.
        total += TruncCount(GateLookMs(i) * sampleRate / 1000.0f);
    }
    return total;
}

// Worst case of LatencySamples: each latency-bearing module on, plus 5 ms set aside for the gate's
// look-ahead, which is 240 samples at 48000 Hz. A gate look-ahead choice above 5 ms would need a
// larger allowance here.
int RestFx::MaxLatencySamples() const
{
    const int click = declick != nullptr ? DeclickGetLatency(declick) : 0;
    const int crackle = decrackle != nullptr ? DecrackleGetLatency(decrackle) : 0;
    const int noise = denoise != nullptr ? DenoiseLatency(denoise) : 0;
    return click + crackle + noise + TruncCount(5.0f * sampleRate / 1000.0f);
}

// ---------------------------------------------------------------------------
// Noise reduction hooks

void RestFx::SetLearnCallback(DenoiseLearnCallback callback, void* userData)
{
    if (denoise != nullptr)
        DenoiseSetLearnCallback(denoise, callback, userData);
}

float RestFx::GetLearnedFloor(int channel, int band) const
{
    return DenoiseGetFloor(denoise, channel, band);
}

// ---------------------------------------------------------------------------
// Read operations

bool RestFx::ReadOutputPeaks(float* first, float* second)
{
    // With no meter both outputs are left unwritten, so the caller may use them only after
    // checking for its own default or a created meter.
    if (outputMeter == nullptr)
        return false;
    if (numIn == 1)
    {
        // A mono chain reports one peak on both sides. The lower bound of 0 turns a negative
        // result into silence before the logarithm.
        const float p = std::max(PeakMeterTakeMax(outputMeter), 0.0f);
        *first = *second = PeakDb(p);
    }
    else
    {
        *first = PeakDb(PeakMeterTakeChannel(outputMeter, 0));
        *second = PeakDb(PeakMeterTakeChannel(outputMeter, 1));
    }
    return PeakMeterTakeActivity(outputMeter);
}

bool RestFx::ReadGateLevelRange(float* first, float* second)
{
    return gate != nullptr && gate->ReadLevelRange(first, second);
}

bool RestFx::ReadGateGainRange(float* first, float* second)
{
    return gate != nullptr && gate->ReadGainRange(first, second);
}

void RestFx::ReadChannelEvents(int channel, MeterEvent* events, int* count)
{
    // A missing queue reads as an empty one; the count is written in either case, so the caller
    // can loop over it without a further test.
    if (channelEvents == nullptr)
    {
        *count = 0;
        return;
    }
    MeterFifoPop(channelEvents, channel, events, count);
}

void RestFx::ReadGateEvents(int ring, MeterEvent* events, int* count)
{
    if (gateEvents == nullptr)
    {
        *count = 0;
        return;
    }
    MeterFifoPop(gateEvents, ring, events, count);
}

void RestFx::GetNoiseSpectrumFormat(int32_t* frameSize, int32_t* numRows) const
{
    // A missing module gives a frame size and row count of 0, which tells the caller there is
    // nothing to allocate or draw.
    const SpectDims dims = denoise != nullptr ? DenoiseGetSpectFormat(denoise) : SpectDims { 0, 0 };
    *frameSize = dims.frameSize;
    *numRows = dims.numChannels;
}

void RestFx::GetHumSpectrumFormat(int32_t* frameSize, int32_t* numRows) const
{
    const SpectDims dims = humAnalyser != nullptr ? SpectAnalyserGetDims(humAnalyser) : SpectDims { 0, 0 };
    *frameSize = dims.frameSize;
    *numRows = dims.numChannels;
}

bool RestFx::ReadNoiseInputSpectrum(float** rows)
{
    return denoise != nullptr && DenoiseReadInputSpectrum(denoise, rows);
}

bool RestFx::ReadNoiseOutputSpectrum(float** rows)
{
    return denoise != nullptr && DenoiseReadOutputSpectrum(denoise, rows);
}

bool RestFx::ReadNoiseProfileSpectrum(float** rows)
{
    return denoise != nullptr && DenoiseReadProfileSpectrum(denoise, rows);
}

bool RestFx::ReadHumSpectrum(float** rows)
{
    return humAnalyser != nullptr && SpectAnalyserRead(humAnalyser, rows);
}

// Two independent relaxed stores, read again in FeedHumAnalyser. A block may see one new and one
// old value; that changes only what the display is fed during that block, never the audio.
void RestFx::SetHumAnalysis(bool on, bool input)
{
    humAnalysisOn.store(on, std::memory_order_relaxed);
    humAnalysisInput.store(input, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Reset, ramp length, processing

void RestFx::ResetState()
{
    // The calls below use the modules without null tests, so an incomplete chain has to leave
    // here. The bypass delay is not part of this reset: the chain switch clears it in SwitchBegin
    // and SwitchCommit.
    if (!valid)
        return;
    humBuzz->Reset();
    DeclickReset(declick);
    DecrackleReset(decrackle);
    DenoiseReset(denoise);
    // The event times go back to zero before the reset markers are pushed; in the other order the
    // markers would carry a time from the old history.
    MeterFifoResetTime(channelEvents);
    MeterFifoResetTime(gateEvents);
    gate->Reset();
    SpectAnalyserReset(humAnalyser);
    PeakMeterReset(outputMeter);
    PeakMeterReset(inputMeter);
    // Time-0 markers: the interface restarts its history.
    for (int c = 0; c < numIn; ++c)
        MeterFifoPush(channelEvents, c, kEventReset, 0.0f);
    MeterFifoPush(gateEvents, 0, kEventReset, 0.0f);
}

// Hands one length to the gain ramps and to the delay line's own fade, so that the fades of one
// change take equally long. Null entries are skipped because this can run on an incomplete chain.
void RestFx::RampLengthChanged(uint64_t length)
{
    for (GainRamp* r : ramps)
        if (r != nullptr)
            GainRampSetLength(r, length);
    if (bypassDelay != nullptr)
        MultiDelaySetFadeLength(bypassDelay, length);
}

// Takes up a waiting bypass delay at the start of a process call. Both process methods call it
// before testing n, so even an empty call applies the new value.
void RestFx::ApplyBypassDelayPending()
{
    FxParamApplyPending(&bypassDelayParam);
}

void RestFx::PassThrough(float* in[], float* out[], int64_t n)
{
    if (n > 0)
        VecCopyMulti(out, in, numIn, static_cast<uint64_t>(n));
}

void RestFx::Ramp(RestFxRamp r, float* const ch[], int64_t n)
{
    // A resting gain of exactly 1 changes no sample: skip the pass.
    const GainRamp* ramp = ramps[r];
    // Both tests are needed. A fade-out from 1 to 0 has a gain of exactly 1 at its first sample
    // but samples still remaining; skipping on the gain alone would keep it from ever starting.
    if (ramp->remaining == 0 && ramp->gain == 1.0f)
        return;
    GainRampProcess(ramps[r], ch, ch, n);
}

// Has no shortcut for a gain of 1, unlike Ramp: dst is a different buffer and must be filled even
// when the samples do not change.
void RestFx::RampInto(RestFxRamp r, float* const src[], float* const dst[], int64_t n)
{
    GainRampProcess(ramps[r], src, dst, n);
}

namespace
{
// dB of a click-section input peak for the level events; -160 for silence.
float InputLevelDb(float p)
{
    // Differs from PeakDb in its floor: silence gives the same -160 dB as a section that does not
    // run, so the level history shows both alike.
    if (p > 0.0f)
        return static_cast<float>(20.0 * std::log10(static_cast<double>(p)));
    return kIdleLevelDb;
}
}

// ---------------------------------------------------------------------------
// Steady processing: no chain crossfade runs

void RestFx::ProcessSteady(float* in[], float* out[], int64_t n)
{
    ApplyBypassDelayPending();
    if (n <= 0)
        return;
    // Comes before the bypass test, because ProcessBypassed already needs the delay line and both
    // event queues.
    if (!valid)
    {
        PassThrough(in, out, n);
        return;
    }
    if (!enabled)
    {
        ProcessBypassed(in, out, n);
        return;
    }
    // The signal travels through workBuf when a section before the gate
    // runs; otherwise the gate reads the input itself (it works in place).
    float** gateIn = in;
    // The click section counts even when click and crackle repair are both off, since its gain
    // still has to be applied, and that must not be written into the caller's input.
    if (humSectionOn || clickSectionOn || noiseOn)
    {
        gateIn = Buf(kBufWork);
        VecCopyMulti(gateIn, in, numIn, static_cast<uint64_t>(n));
    }
    if (humSectionOn)
        RunHumSection(n);
    // Either branch pushes one level event per channel, so the history has no gap when the section
    // is off.
    if (clickSectionOn)
        RunClickSectionSteady(n);
    else
        PushIdleChannelLevels();
    // Advances the time after the section has pushed its events, so they belong to the start of
    // this block. Once per call is required: the channels' time has to move by n whether or not a
    // section ran.
    MeterFifoAdvance(channelEvents, n);
    if (noiseOn)
        RunNoiseSectionSteady(n);
    // Runs even when its result is about to be replaced by the monitor mix, because that mix needs
    // the signal the gate removed.
    RunGate(gateIn, out, n);
    Ramp(kRampOutputGain, out, n);
    // The mix overwrites out after the output gain was applied, so a monitored signal carries "Mon
    // gain" instead of the output gain. The meter below then shows what is really heard.
    if (monitorOn)
        MixMonitorSteady(out, n);
    PeakMeterProcess(outputMeter, out, n);
}

// The chain switched off: the input delayed like the processed signal would
// be, idle events for the interface, nothing metered.
void RestFx::ProcessBypassed(float* in[], float* out[], int64_t n)
{
    // The line is fed only here and in the chain's crossfade. A running chain leaves it standing,
    // which is why the chain switch has to clear it.
    MultiDelayProcess(bypassDelay, in, out, n);
    PushIdleChannelLevels();
    MeterFifoAdvance(channelEvents, n);
    MeterFifoPush(gateEvents, 0, kEventLevel, kIdleLevelDb);
    MeterFifoPush(gateEvents, 0, kEventGain, 0.0f);
    // The gate does not run in this path, so its event time is moved here; ProcessSteady has no
    // such call and leaves that to the gate.
    MeterFifoAdvance(gateEvents, n);
}

// Called before and after the hum module with true and false. The stored choice lets one of the
// two calls through, so the display shows either the section's input or its output.
void RestFx::FeedHumAnalyser(bool sectionInput, int64_t n)
{
    if (humAnalysisOn.load(std::memory_order_relaxed) &&
        humAnalysisInput.load(std::memory_order_relaxed) == sectionInput)
        SpectAnalyserFeed(humAnalyser, Buf(kBufWork), n);
}

// workBuf processed in place; what the section removed goes to humRemovedBuf.
void RestFx::RunHumSection(int64_t n)
{
    // The module takes one flat list, outputs first and removed signals after them. For two
    // channels, entries 0 and 1 are the work buffers and entries 2 and 3 the hum removed buffers.
    float* outs[2 * kRestMaxChannels];
    for (int c = 0; c < numIn; ++c)
    {
        outs[c] = bufs[kBufWork][c];
        outs[numIn + c] = bufs[kBufHumRemoved][c];
    }
    // The input has to be tapped before the run, because the module overwrites the work buffer.
    FeedHumAnalyser(true, n);
    humBuzz->Run(Buf(kBufWork), outs, n);
    FeedHumAnalyser(false, n);
}

void RestFx::RunClickSectionSteady(int64_t n)
{
    float** work = Buf(kBufWork);
    // Measured ahead of the repairs, so the level history shows the section's input and not the
    // repaired signal.
    PeakMeterProcess(inputMeter, work, n);
    // One logarithm per channel and call, for the interface's level history.
    for (int c = 0; c < numIn; ++c)
        MeterFifoPush(channelEvents, c, kEventLevel, InputLevelDb(PeakMeterTakeChannel(inputMeter, c)));
    // Click repair goes first, so crackle repair works on a signal already freed of the detected
    // clicks. Each module writes its removed buffer only when it runs; the monitor mix tests the
    // same flags before reading it.
    if (clickOn)
        DeclickProcess(declick, work, work, Buf(kBufClickRemoved), n);
    if (crackleOn)
        DecrackleProcess(decrackle, work, work, Buf(kBufCrackleRemoved), n);
    Ramp(kRampClickSectionGain, work, n);
}

void RestFx::PushIdleChannelLevels()
{
    for (int c = 0; c < numIn; ++c)
        MeterFifoPush(channelEvents, c, kEventLevel, kIdleLevelDb);
}

void RestFx::RunNoiseSectionSteady(int64_t n)
{
    float** work = Buf(kBufWork);
    DenoiseProcess(denoise, work, work, Buf(kBufNoiseRemoved), static_cast<uint64_t>(n));
    Ramp(kRampNoiseSectionGain, work, n);
    // The removed noise gets its section monitor gain here, in every block, so MixMonitorSteady
    // adds the buffer as it stands. Applying the gain there as well would count it twice.
    Ramp(kRampNoiseSectionMonGain, Buf(kBufNoiseRemoved), n);
}

// The gate runs whether its own enable is on or not: gated signal into
// gatedOut, and, while it is active or crossfading, the removed signal into
// gateRemovedBuf.
void RestFx::RunGate(float* const gateIn[], float* const gatedOut[], int64_t n)
{
    // Builds the flat pointer lists as for the hum module: outputs, then removed signals from
    // entry numIn on. Input and output may be the same buffers; the crossfade path passes the work
    // buffer for both.
    float* ins[kRestMaxChannels];
    float* outs[2 * kRestMaxChannels];
    for (int c = 0; c < numIn; ++c)
    {
        ins[c] = gateIn[c];
        outs[c] = gatedOut[c];
        outs[numIn + c] = bufs[kBufGateRemoved][c];
    }
    gate->Run(ins, outs, n);
}

// Replaces out by the removed signals of the sections whose monitor switch is
// on, each with its monitor gain, times "Mon gain". A removed buffer is read
// only when its module wrote it in this call.
void RestFx::MixMonitorSteady(float* out[], int64_t n)
{
    const uint64_t len = static_cast<uint64_t>(n);
    // This first step writes over out by copying or clearing. An addition here would leave the
    // normal output in the monitor mix.
    if (humSectionOn && humSectionMonParam.value != 0.0f)
        VecCopyMulti(out, Buf(kBufHumRemoved), numIn, len);
    else
        VecClearMulti(out, numIn, len);

    // Click and crackle are gathered separately because one gain ramp covers the two. Applied
    // directly to out, that gain would also scale the hum already there.
    float** sum = Buf(kBufSum);
    VecClearMulti(sum, numIn, len);
    const bool clickMon = clickSectionOn && clickSectionMonParam.value != 0.0f;
    if (clickMon && clickOn)
        VecAddMulti(sum, Buf(kBufClickRemoved), numIn, len);
    if (clickMon && crackleOn)
        VecAddMulti(sum, Buf(kBufCrackleRemoved), numIn, len);
    // Runs even when nothing was added, so a gain change made while the click monitor is off still
    // moves towards its target.
    Ramp(kRampClickSectionMonGain, sum, n);
    VecAddMulti(out, sum, numIn, len);

    if (noiseOn && noiseSectionMonParam.value != 0.0f)
        VecAddMulti(out, Buf(kBufNoiseRemoved), numIn, len);
    // An inactive gate does not write its removed buffer in this call, so without this test the
    // mix would repeat an old block.
    if (gate->IsActive() && gateMonParam.value != 0.0f)
    {
        Ramp(kRampGateMonGain, Buf(kBufGateRemoved), n);
        VecAddMulti(out, Buf(kBufGateRemoved), numIn, len);
    }
    Ramp(kRampMonGain, out, n);
}

// ---------------------------------------------------------------------------
// Crossfade processing: every sample inside a chain ramp

void RestFx::ProcessInterpolating(float* in[], float* out[], int64_t n)
{
    ApplyBypassDelayPending();
    if (n <= 0)
        return;
    if (!valid)
    {
        PassThrough(in, out, n);
        return;
    }
    const uint64_t len = static_cast<uint64_t>(n);
    float** work = Buf(kBufWork);
    // The crossfade always works on a copy: the dry paths and fades change the signal in place,
    // and the caller's input must stay as it is.
    VecCopyMulti(work, in, numIn, len);
    // Has to take the signal before the wet fade below scales it, otherwise the dry path would
    // carry both fades.
    FadeChainDryPath(n);
    if (fadingIn[kSwitchChain])
        Ramp(kRampChainWetFade, work, n);
    if (humSectionOn)
        FadeHumSection(n);
    if (clickSectionOn)
        FadeClickSection(n);
    // Moves the channel time here too, although this path pushes no level events itself; events
    // after the crossfade then keep their true distance from those before it.
    MeterFifoAdvance(channelEvents, n);
    if (noiseOn)
        FadeNoiseSection(n);

    // A gate that is off writes no removed signal: what it leaves unwritten
    // in this call is silence, not the last block it removed.
    VecClearMulti(Buf(kBufGateRemoved), numIn, len);
    RunGate(work, work, n);

    Ramp(kRampGateMonGain, Buf(kBufGateRemoved), n);
    // The output gain and the normal fade come before the monitor mix is added, so they act on the
    // normal signal only. The monitor mix brings its own gain and fade.
    Ramp(kRampOutputGain, work, n);
    Ramp(kRampNormalFade, work, n);
    AddMonitorSumFading(n);
    // On a switch-off the fade covers the processed signal and the monitor mix together. The dry
    // signal is added afterwards because it has its own, opposite fade.
    if (!fadingIn[kSwitchChain])
        Ramp(kRampChainWetFade, work, n);
    VecAddMulti(work, Buf(kBufDry), numIn, len);
    VecCopyMulti(out, work, numIn, len);
}

// The dry path of the chain crossfade, aligned with the processed signal by
// the bypass delay: fed from the first crossfade sample of a switch-off.
void RestFx::FadeChainDryPath(int64_t n)
{
    float** work = Buf(kBufWork);
    float** dry = Buf(kBufDry);
    if (fadingIn[kSwitchChain])
    {
        // On a switch-on the line holds real history, so the fade follows the delay and the dry
        // signal ends at 0. Fading ahead of a 1000-sample delay would leave 1000 louder samples in
        // the line, cut off when the crossfade ends.
        MultiDelayProcess(bypassDelay, work, dry, n);
        Ramp(kRampChainDryFade, dry, n);
    }
    else
    {
        // On a switch-off the line was just cleared, so the fade comes before the delay. With a
        // delay of 1000 samples and a ramp of 480, a fade behind the delay would already stand at
        // 1 when the first real sample comes out, and that sample would start with a jump.
        RampInto(kRampChainDryFade, work, dry, n);
        MultiDelayProcess(bypassDelay, dry, dry, n);
    }
}

// When a module is switched on its wet fade scales the module's input; when
// it is switched off, the module's output.
void RestFx::FadeHumSection(int64_t n)
{
    float** work = Buf(kBufWork);
    float** sum = Buf(kBufSum);
    // The dry copy is taken before the wet fade changes the work buffer. kBufSum is scratch
    // memory, used again by the next section, so it has to be added back before this method
    // returns.
    RampInto(kRampHumDryFade, work, sum, n);
    // A module being switched on was just reset and may answer late; with its input faded, its
    // first output already starts from a low gain. On a switch-off the output is faded instead, so
    // that whatever the module still holds ends at 0 too.
    if (fadingIn[kSwitchHumSection])
        Ramp(kRampHumWetFade, work, n);
    RunHumSection(n);
    if (!fadingIn[kSwitchHumSection])
        Ramp(kRampHumWetFade, work, n);
    VecAddMulti(work, sum, numIn, static_cast<uint64_t>(n));
}

void RestFx::FadeClickSection(int64_t n)
{
    float** work = Buf(kBufWork);
    // Uses a buffer of its own for the section's dry path, because FadeRepairModule overwrites
    // kBufSum while this signal is still needed.
    RampInto(kRampClickSectionDryFade, work, Buf(kBufSectionDry), n);
    if (fadingIn[kSwitchClickSection])
        Ramp(kRampClickSectionWetFade, work, n);
    if (clickOn)
        FadeRepairModule(false, n);
    if (crackleOn)
        FadeRepairModule(true, n);
    if (!fadingIn[kSwitchClickSection])
        Ramp(kRampClickSectionWetFade, work, n);
    // Scales the repaired path only. The dry path stands for a section that is off, and a section
    // that is off applies no gain.
    Ramp(kRampClickSectionGain, work, n);
    VecAddMulti(work, Buf(kBufSectionDry), numIn, static_cast<uint64_t>(n));
}

// Click repair (crackle false) or crackle repair inside the click section's crossfade.
void RestFx::FadeRepairModule(bool crackle, int64_t n)
{
    // Used for each running repair module in every crossfade block, whichever switch caused it. A
    // module that finished switching on has its wet ramp at 1 and its dry ramp at 0, so it passes
    // through here as in the steady state.
    const RestFxSwitch s = crackle ? kSwitchCrackle : kSwitchClick;
    const RestFxRamp wet = crackle ? kRampCrackleWetFade : kRampClickWetFade;
    const RestFxRamp dryFade = crackle ? kRampCrackleDryFade : kRampClickDryFade;
    const RestFxRamp monFade = crackle ? kRampCrackleMonFade : kRampClickMonFade;
    float** removed = Buf(crackle ? kBufCrackleRemoved : kBufClickRemoved);
    float** work = Buf(kBufWork);
    float** sum = Buf(kBufSum);
    RampInto(dryFade, work, sum, n);
    if (fadingIn[s])
        Ramp(wet, work, n);
    if (crackle)
        DecrackleProcess(decrackle, work, work, removed, n);
    else
        DeclickProcess(declick, work, work, removed, n);
    if (!fadingIn[s])
        Ramp(wet, work, n);
    VecAddMulti(work, sum, numIn, static_cast<uint64_t>(n));
    // Weighs the removed signal by the monitor switch as a ramp, where the steady path tests the
    // switch. AddMonitorSumFading can then add the buffer without asking for it.
    Ramp(monFade, removed, n);
}

void RestFx::FadeNoiseSection(int64_t n)
{
    float** work = Buf(kBufWork);
    float** sum = Buf(kBufSum);
    float** removed = Buf(kBufNoiseRemoved);
    RampInto(kRampNoiseDryFade, work, sum, n);
    if (fadingIn[kSwitchNoise])
        Ramp(kRampNoiseWetFade, work, n);
    DenoiseProcess(denoise, work, work, removed, static_cast<uint64_t>(n));
    // Applied before the dry path is added, so the section gain acts on the denoised signal alone.
    Ramp(kRampNoiseSectionGain, work, n);
    if (!fadingIn[kSwitchNoise])
        Ramp(kRampNoiseWetFade, work, n);
    VecAddMulti(work, sum, numIn, static_cast<uint64_t>(n));
    Ramp(kRampNoiseSectionMonGain, removed, n);
    // Section monitor gain and monitor fade are both finished here; AddMonitorSumFading adds the
    // removed noise without further weighting of its own.
    Ramp(kRampNoiseMonFade, removed, n);
}

// The monitor mix, weighted by monitorFade, added to workBuf. A removed
// buffer that its module did not write in this call counts as silence, as in
// the steady state (the gate's was cleared before the gate ran).
void RestFx::AddMonitorSumFading(int64_t n)
{
    const uint64_t len = static_cast<uint64_t>(n);
    float** sum = Buf(kBufSum);
    // The first buffer is copied or the sum cleared, since kBufSum still holds the dry path of the
    // last faded section.
    if (clickSectionOn && clickOn)
        VecCopyMulti(sum, Buf(kBufClickRemoved), numIn, len);
    else
        VecClearMulti(sum, numIn, len);
    if (clickSectionOn && crackleOn)
        VecAddMulti(sum, Buf(kBufCrackleRemoved), numIn, len);
    // Must come before the hum, noise and gate signals are added: this gain belongs to click and
    // crackle alone.
    Ramp(kRampClickSectionMonGain, sum, n);
    if (humSectionOn)
        VecAddMulti(sum, Buf(kBufHumRemoved), numIn, len);
    if (noiseOn)
        VecAddMulti(sum, Buf(kBufNoiseRemoved), numIn, len);
    VecAddMulti(sum, Buf(kBufGateRemoved), numIn, len);
    Ramp(kRampMonGain, sum, n);
    // Rests at 0 while no monitor is on, so a crossfade caused by some other switch adds silence
    // here.
    Ramp(kRampMonitorFade, sum, n);
    VecAddMulti(Buf(kBufWork), sum, numIn, len);
}

// ---------------------------------------------------------------------------
// Crossfaded switches

bool RestFx::IsFadingIn(RestFxSwitch s) const
{
    return fadingIn[s];
}

// Finds the flag that the process methods read for a switch. SwitchBegin and SwitchCommit
// dereference the result directly, so a new switch needs a case here and in SwitchParam.
bool* RestFx::RunFlag(RestFxSwitch s)
{
    switch (s)
    {
    case kSwitchChain: return &enabled;
    case kSwitchHumSection: return &humSectionOn;
    case kSwitchClickSection: return &clickSectionOn;
    case kSwitchClick: return &clickOn;
    case kSwitchCrackle: return &crackleOn;
    case kSwitchNoise: return &noiseOn;
    default: return nullptr;
    }
}

FxParam* RestFx::SwitchParam(RestFxSwitch s)
{
    switch (s)
    {
    case kSwitchChain: return &enableParam;
    case kSwitchHumSection: return &humSectionEnableParam;
    case kSwitchClickSection: return &clickSectionEnableParam;
    case kSwitchClick: return &clickEnableParam;
    case kSwitchCrackle: return &crackleEnableParam;
    case kSwitchNoise: return &noiseSectionEnableParam;
    default: return nullptr;
    }
}

// Clears what a module remembers before it is faded in. The pointers are tested one by one,
// because this can run on a chain that is not valid.
void RestFx::ResetSwitchedModule(RestFxSwitch s)
{
    switch (s)
    {
    case kSwitchChain:
        // Switching on the whole chain also restarts the event times and pushes reset markers,
        // which the single sections do not do.
        ResetState();
        break;
    case kSwitchHumSection:
        if (humBuzz != nullptr)
            humBuzz->Reset();
        break;
    case kSwitchClickSection:
        // The section contains both repair modules, so both start afresh, even if only one of them
        // is on.
        if (decrackle != nullptr)
            DecrackleReset(decrackle);
        if (declick != nullptr)
            DeclickReset(declick);
        break;
    case kSwitchClick:
        if (declick != nullptr)
            DeclickReset(declick);
        break;
    case kSwitchCrackle:
        if (decrackle != nullptr)
            DecrackleReset(decrackle);
        break;
    case kSwitchNoise:
        if (denoise != nullptr)
            DenoiseReset(denoise);
        break;
    default:
        break;
    }
}

namespace
{
// The two ramps of one crossfade, which SwitchBegin always drives in opposite directions: wet from
// 0 to 1 while dry goes from 1 to 0, or the reverse.
struct SwitchFades
{
    RestFxRamp wet;
    RestFxRamp dry;
};

SwitchFades FadesOf(RestFxSwitch s)
{
    switch (s)
    {
    case kSwitchHumSection: return { kRampHumWetFade, kRampHumDryFade };
    case kSwitchClickSection: return { kRampClickSectionWetFade, kRampClickSectionDryFade };
    case kSwitchClick: return { kRampClickWetFade, kRampClickDryFade };
    case kSwitchCrackle: return { kRampCrackleWetFade, kRampCrackleDryFade };
    case kSwitchNoise: return { kRampNoiseWetFade, kRampNoiseDryFade };
    case kSwitchChain:
    default: return { kRampChainWetFade, kRampChainDryFade };
    }
}

// Jump to from, then go to to (ramped when allowed).
void Fade(GainRamp* r, float from, float to, bool ramp)
{
    if (r == nullptr)
        return;
    // The jump gives the fade a fixed starting point, so it does not depend on where an earlier
    // fade left the ramp. When ramp is false the gain goes to its end value without a fade.
    GainRampJump(r, from);
    GainRampSet(r, to, ramp);
}
}

// Prepares a crossfade for a switch that now has the value v. The section is marked as running in
// both directions: to fade out it must still process audio, and SwitchCommit takes the flag away
// at the end. With v 0 on the noise switch, noiseOn stays true through the fade and becomes false
// afterwards.
void RestFx::SwitchBegin(RestFxSwitch s, float v)
{
    StartInterp();
    // The chain's own crossfade path does not consult `enabled`.
    if (s != kSwitchChain)
        *RunFlag(s) = true;
    const SwitchFades f = FadesOf(s);
    const bool ramp = RampsAllowed();
    if (v != 0.0f)
    {
        // Reset before the fade starts, so that nothing the module kept from its last run is
        // heard.
        ResetSwitchedModule(s);
        // Chooses where the wet fade is applied, input or output, for as long as this crossfade
        // lasts. It keeps its value afterwards, when the ramps are at rest.
        fadingIn[s] = true;
        Fade(ramps[f.wet], 0.0f, 1.0f, ramp);
        Fade(ramps[f.dry], 1.0f, 0.0f, ramp);
    }
    else
    {
        fadingIn[s] = false;
        Fade(ramps[f.wet], 1.0f, 0.0f, ramp);
        Fade(ramps[f.dry], 0.0f, 1.0f, ramp);
        // The dry path is fed from this first crossfade sample on. The line
        // still holds the input of the last crossfade that ran while the
        // chain was on, which must not be heard again.
        if (s == kSwitchChain && bypassDelay != nullptr)
            MultiDelayClear(bypassDelay);
    }
}

// Silences the whole buffer, not just the samples of the current call, since a later block may be
// longer.
void RestFx::ClearBuffer(RestFxBuffer b)
{
    for (int c = 0; c < numIn; ++c)
        if (bufs[b][c] != nullptr)
            VecClear(bufs[b][c], static_cast<uint64_t>(bufLen));
}

// Writes the state that ProcessSteady follows once the crossfade is over.
void RestFx::SwitchCommit(RestFxSwitch s, float v)
{
    const bool on = v != 0.0f;
    *RunFlag(s) = on;
    switch (s)
    {
    case kSwitchChain:
        // A running chain no longer feeds the line, so what it holds would be out of date from
        // here on.
        if (on && bypassDelay != nullptr)
            MultiDelayClear(bypassDelay);
        break;
    case kSwitchClick:
        // The module stops writing this buffer when it is off; clearing it keeps the last removed
        // block from staying behind.
        if (!on)
            ClearBuffer(kBufClickRemoved);
        break;
    case kSwitchCrackle:
        if (!on)
            ClearBuffer(kBufCrackleRemoved);
        break;
    case kSwitchNoise:
        if (!on)
            ClearBuffer(kBufNoiseRemoved);
        break;
    default:
        break;
    }
}

// Each switch's parameter callback queues a begin and a commit action, which
// read the switch's value when they run.
#define REST_SWITCH_ACTIONS(Name, Switch, Callback)                                    \
    void RestFx::Name##Begin(InterpFx* fx)                                             \
    {                                                                                  \
        RestFx* self = Self(fx);                                                       \
        self->SwitchBegin(Switch, self->SwitchParam(Switch)->value);                   \
    }                                                                                  \
    void RestFx::Name##Commit(InterpFx* fx)                                            \
    {                                                                                  \
        RestFx* self = Self(fx);                                                       \
        self->SwitchCommit(Switch, self->SwitchParam(Switch)->value);                  \
    }                                                                                  \
    void RestFx::Callback(FxParam*, Fx* owner)                                         \
    {                                                                                  \
        RestFx* self = Self(owner);                                                    \
        self->Defer(Name##Begin);                                                      \
        self->Defer(Name##Commit);                                                     \
    }

// Each line makes a begin action, a commit action and the parameter callback. Because the value is
// read late, a switch moved to 1 and back to 0 before the actions run begins with 0, a fade-out.
REST_SWITCH_ACTIONS(Chain, kSwitchChain, SetRestEnable)
REST_SWITCH_ACTIONS(HumSection, kSwitchHumSection, SetHumSectionEnable)
REST_SWITCH_ACTIONS(ClickSection, kSwitchClickSection, SetClickSectionEnable)
REST_SWITCH_ACTIONS(Click, kSwitchClick, SetClickEnable)
REST_SWITCH_ACTIONS(Crackle, kSwitchCrackle, SetCrackleEnable)
REST_SWITCH_ACTIONS(Noise, kSwitchNoise, SetNoiseSectionEnable)
#undef REST_SWITCH_ACTIONS

// ---------------------------------------------------------------------------
// Monitor switch

bool RestFx::AnyMonitorOn() const
{
    // The chain has one common monitor state: a single switch that is on is enough to replace the
    // normal output by the monitor mix. The value is truncated, so 0.4 counts as off.
    const FxParam* switches[] = { &humSectionMonParam, &clickSectionMonParam, &noiseSectionMonParam, &gateMonParam };
    for (const FxParam* p : switches)
        if (std::trunc(p->value) != 0.0f)
            return true;
    return false;
}

// Fades between normal output and monitor mix only when the common state changes. Moving from the
// click monitor to the noise monitor with one of them always on leaves both main fades alone and
// just moves the fades of the single modules.
void RestFx::MonitorBegin()
{
    StartInterp();
    const bool anyOn = AnyMonitorOn();
    const bool ramp = RampsAllowed();
    if (anyOn && !monitorOn)
    {
        Fade(ramps[kRampNormalFade], 1.0f, 0.0f, ramp);
        Fade(ramps[kRampMonitorFade], 0.0f, 1.0f, ramp);
        monitorOn = true;
    }
    else if (!anyOn && monitorOn)
    {
        // monitorOn stays set while the monitor fades out.
        Fade(ramps[kRampNormalFade], 0.0f, 1.0f, ramp);
        Fade(ramps[kRampMonitorFade], 1.0f, 0.0f, ramp);
    }
    // These are set without a jump, so each continues from its present gain towards 0 or 1. Click
    // and crackle follow the same switch because they belong to one section.
    GainRampSet(ramps[kRampClickMonFade], clickSectionMonParam.value, ramp);
    GainRampSet(ramps[kRampCrackleMonFade], clickSectionMonParam.value, ramp);
    GainRampSet(ramps[kRampNoiseMonFade], noiseSectionMonParam.value, ramp);
}

void RestFx::MonitorCommit()
{
    // Read again after the fade: this is where monitorOn finally drops, and ProcessSteady stops
    // replacing the output.
    monitorOn = AnyMonitorOn();
}

void RestFx::MonitorBeginAction(InterpFx* fx)
{
    Self(fx)->MonitorBegin();
}

void RestFx::MonitorCommitAction(InterpFx* fx)
{
    Self(fx)->MonitorCommit();
}

// Takes no value from p: the queued actions read the monitor switches themselves, so one callback
// serves several parameters.
void RestFx::SetMonitorMode(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    self->Defer(MonitorBeginAction);
    self->Defer(MonitorCommitAction);
}

void RestFx::SetHumSectionMon(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    // The hum module holds a monitor parameter of its own and has to know the new value before the
    // common fade is queued.
    if (self->humBuzz != nullptr)
        FxParamSetNow(&self->humBuzz->monitorParam, p->value);
    SetMonitorMode(p, owner);
}

// ---------------------------------------------------------------------------
// Gains

void RestFx::SetGain(RestFxRamp r, float db)
{
    // The target is a linear factor, reached by a ramp when ramps are allowed, so a gain moved
    // during playback does not step.
    if (ramps[r] != nullptr)
        GainRampSet(ramps[r], DbToGain(db), RampsAllowed());
}

void RestFx::SetRestGain(FxParam* p, Fx* owner)
{
    Self(owner)->SetGain(kRampOutputGain, p->value);
}

void RestFx::SetRestMonGain(FxParam* p, Fx* owner)
{
    Self(owner)->SetGain(kRampMonGain, p->value);
}

void RestFx::SetClickSectionGain(FxParam* p, Fx* owner)
{
    Self(owner)->SetGain(kRampClickSectionGain, p->value);
}

void RestFx::SetClickSectionMonGain(FxParam* p, Fx* owner)
{
    Self(owner)->SetGain(kRampClickSectionMonGain, p->value);
}

void RestFx::SetNoiseSectionGain(FxParam* p, Fx* owner)
{
    Self(owner)->SetGain(kRampNoiseSectionGain, p->value);
}

void RestFx::SetNoiseSectionMonGain(FxParam* p, Fx* owner)
{
    Self(owner)->SetGain(kRampNoiseSectionMonGain, p->value);
}

void RestFx::SetGateSectionMonGain(FxParam* p, Fx* owner)
{
    Self(owner)->SetGain(kRampGateMonGain, p->value);
}

// ---------------------------------------------------------------------------
// Module settings

void RestFx::SetClickThresh(FxParam* p, Fx* owner)
{
    // A callback can arrive although the module could not be created; the parameter keeps its
    // value and nothing else happens. The setters below follow the same pattern.
    if (Declick* d = Self(owner)->declick)
        DeclickSetThresh(d, p->value);
}

void RestFx::SetClickTime(FxParam* p, Fx* owner)
{
    if (Declick* d = Self(owner)->declick)
        DeclickSetClickTime(d, p->value);
}

void RestFx::SetCrackleThresh(FxParam* p, Fx* owner)
{
    if (Decrackle* d = Self(owner)->decrackle)
        DecrackleSetThresh(d, p->value);
}

void RestFx::SetOnsetBypass(FxParam* p, Fx* owner)
{
    if (Decrackle* d = Self(owner)->decrackle)
        DecrackleSetOnsetBypass(d, p->value != 0.0f);
}

void RestFx::SetOnsetThresh(FxParam* p, Fx* owner)
{
    if (Decrackle* d = Self(owner)->decrackle)
        DecrackleSetOnsetThresh(d, p->value);
}

void RestFx::SetNoiseThresh(FxParam* p, Fx* owner)
{
    if (Denoise* d = Self(owner)->denoise)
        DenoiseSetThreshold(d, p->value);
}

void RestFx::SetNoiseAmount(FxParam* p, Fx* owner)
{
    if (Denoise* d = Self(owner)->denoise)
        DenoiseSetAmount(d, p->value);
}

void RestFx::SetNoiseAttack(FxParam* p, Fx* owner)
{
    if (Denoise* d = Self(owner)->denoise)
        DenoiseSetAttack(d, p->value);
}

void RestFx::SetNoiseRelease(FxParam* p, Fx* owner)
{
    if (Denoise* d = Self(owner)->denoise)
        DenoiseSetRelease(d, p->value);
}

void RestFx::SetNoiseAutoAttack(FxParam* p, Fx* owner)
{
    if (Denoise* d = Self(owner)->denoise)
        DenoiseSetAutoAttack(d, p->value != 0.0f);
}

void RestFx::SetNoiseKnee(FxParam* p, Fx* owner)
{
    // The knee is a choice, not an amount: the value is cut to a whole index and held inside the
    // list of knees.
    if (Denoise* d = Self(owner)->denoise)
        DenoiseSetKnee(d, TruncIndex(p->value, 0, kDenoiseNumKnees - 1));
}

void RestFx::SetNoiseLearn(FxParam* p, Fx* owner)
{
    if (Denoise* d = Self(owner)->denoise)
        DenoiseSetLearnMode(d, p->value != 0.0f);
}

void RestFx::SetNoiseLearnTime(FxParam* p, Fx* owner)
{
    Denoise* d = Self(owner)->denoise;
    if (d == nullptr)
        return;
    // The parameter selects an entry of a table of times. An entry of 0 seconds is passed on with
    // its own flag, so the module can tell it from a real duration.
    const float s = LearnTimeSeconds(TruncIndex(p->value, 0, kRestNumLearnTimes - 1));
    DenoiseSetLearnTime(d, s == 0.0f, s);
}

// The floor and scale runs: a parameter's position in its run is its band or point.
void RestFx::SetFloorL(FxParam* p, Fx* owner)
{
    // Channel 0. The band is the distance between p and the first element, so for p at
    // floorLParam[3] it is 3; p must be an element of that array.
    RestFx* self = Self(owner);
    if (self->denoise != nullptr)
        DenoiseSetFloor(self->denoise, 0, static_cast<int>(p - self->floorLParam), p->value);
}

void RestFx::SetFloorR(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    if (self->denoise != nullptr)
        DenoiseSetFloor(self->denoise, 1, static_cast<int>(p - self->floorRParam), p->value);
}

// Works like the floor setters, but the distance is a scale point, and the point holds for the
// module as a whole instead of one channel.
void RestFx::SetThrScale(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    if (self->denoise != nullptr)
        DenoiseSetThresholdPoint(self->denoise, static_cast<int>(p - self->thrScaleParam), p->value);
}

void RestFx::SetAmtScale(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    if (self->denoise != nullptr)
        DenoiseSetAmountPoint(self->denoise, static_cast<int>(p - self->amtScaleParam), p->value);
}

void RestFx::SetAttScale(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    if (self->denoise != nullptr)
        DenoiseSetAttackPoint(self->denoise, static_cast<int>(p - self->attScaleParam), p->value);
}

void RestFx::SetRelScale(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    if (self->denoise != nullptr)
        DenoiseSetReleasePoint(self->denoise, static_cast<int>(p - self->relScaleParam), p->value);
}

// The choice becomes milliseconds through the same table LatencySamples uses, so the reported
// latency fits the look-ahead. It is handed over as a pending value for the gate to take up, not
// set at once.
void RestFx::SetGateLook(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    if (self->gate != nullptr)
        FxParamSetPending(&self->gate->lookaheadParam, GateLookMs(TruncIndex(p->value, 0, kRestNumGateLooks - 1)));
}

void RestFx::SetGateKnee(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    if (self->gate != nullptr)
        FxParamSetPending(&self->gate->kneeParam, GateKneeDb(TruncIndex(p->value, 0, kRestNumGateKnees - 1)));
}

void RestFx::SetBypassDelay(FxParam* p, Fx* owner)
{
    RestFx* self = Self(owner);
    // The delay is heard only while the chain is off; only then does a move fade.
    const int interp = self->enabled ? 0 : 1;
    HV_LOG(kHvLogInfo, kTag, "SetBypassDelay: delay %.0f interp %d", static_cast<double>(p->value), interp);
    // Cuts the value to whole samples: 100.7 gives 100, and NaN or a negative value gives no
    // delay.
    if (self->bypassDelay != nullptr)
        MultiDelaySetDelay(self->bypassDelay, TruncCount(p->value), interp);
}
