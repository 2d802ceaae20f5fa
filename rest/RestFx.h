// The restoration chain: the root effect that the restoration container
// builds. It owns the hum and buzz section, the click section (click and
// crackle repair), the noise reduction and the gate, and everything that joins
// them: section gains and crossfade ramps, per-channel work buffers, peak
// meters of the output and of the click section's input, two event rings for
// the interface, a display analyser of the hum section and the bypass delay
// that keeps the dry path aligned with the processed one while the chain is
// switched off.
//
// Its 139 engine parameters carry the chain's and the modules' settings; the
// container's records bind to them. Parameter callbacks run on the audio
// thread inside Fx::Run (and once each at construction, with their defaults).
#pragma once

#include "DenoiseProfile.h"
#include "Fx.h"
#include "FxParam.h"

#include <atomic>
#include <cstdint>

class HumBuzz;
class RestGate;
struct Declick;
struct Decrackle;
struct Denoise;
struct SpectAnalyser;
struct GainRamp;
struct MeterEvent;
struct MeterFifo;
struct MultiDelay;
struct PeakMeter;

enum
{
    kRestMaxChannels = 2,
    kRestFloorBands = 31,
    kRestScalePoints = 11,
    kRestNumChainParams = 139,
    kRestChannelEventCapacity = 1600,
    kRestGateEventCapacity = 5333
};

// The chain's gain ramps: seven section gains, then the fades.
enum RestFxRamp
{
    kRampClickSectionGain = 0,
    kRampClickSectionMonGain,
    kRampNoiseSectionGain,
    kRampNoiseSectionMonGain,
    kRampGateMonGain,
    kRampOutputGain,
    kRampMonGain,
    kNumSectionGainRamps,
    kRampChainDryFade = kNumSectionGainRamps,
    kRampChainWetFade,
    kRampHumDryFade,
    kRampHumWetFade,
    kRampClickSectionDryFade,
    kRampClickSectionWetFade,
    kRampClickDryFade,
    kRampClickWetFade,
    kRampCrackleDryFade,
    kRampCrackleWetFade,
    kRampNoiseWetFade,
    kRampNoiseDryFade,
    kRampClickMonFade,
    kRampCrackleMonFade,
    kRampNoiseMonFade,
    kRampMonitorFade,
    kRampNormalFade,
    kNumRestRamps
};

// The chain's work buffers, each bufLen floats per channel.
enum RestFxBuffer
{
    kBufHumRemoved = 0,
    kBufClickRemoved,
    kBufCrackleRemoved,
    kBufNoiseRemoved,
    kBufGateRemoved,
    kBufWork,
    kBufDry,
    kBufSum,
    kBufSectionDry,
    kNumRestBuffers
};

// The chain's crossfaded switches.
enum RestFxSwitch
{
    kSwitchChain = 0,     // "Enable"
    kSwitchHumSection,    // "Drennic Enable"
    kSwitchClickSection,  // "Pashko Enable"
    kSwitchClick,         // "Click enable"
    kSwitchCrackle,       // "Crack enable"
    kSwitchNoise,         // "Ulvetta enable"
    kNumRestSwitches
};

class RestFx : public InterpFx
{
public:
    RestFx(float sampleRate, int numChannels);
    ~RestFx() override;

    // The engine latency in samples of the counted modules: click repair,
    // crackle repair, noise reduction and, with the gate, its lookahead for a
    // "Gate look" index (0, 1, 2, 5 ms; index clamped to 0..3).
    int LatencySamples(bool click, bool crackle, bool noise, bool gate, int look) const;
    // The largest value LatencySamples can return: the bypass delay's capacity.
    int MaxLatencySamples() const;

    // Stores the learn-completion callback in the noise reduction.
    void SetLearnCallback(DenoiseLearnCallback callback, void* userData);
    // Noise floor (dB) of a channel's band 0..30; -160 for a channel or band
    // the noise reduction does not have.
    float GetLearnedFloor(int channel, int band) const;

    // Read operations behind the container's dispatcher (message thread).
    bool ReadOutputPeaks(float* first, float* second);
    bool ReadGateLevelRange(float* first, float* second);
    bool ReadGateGainRange(float* first, float* second);
    void ReadChannelEvents(int channel, MeterEvent* events, int* count);
    void ReadGateEvents(int ring, MeterEvent* events, int* count);
    void GetNoiseSpectrumFormat(int32_t* frameSize, int32_t* numRows) const;
    void GetHumSpectrumFormat(int32_t* frameSize, int32_t* numRows) const;
    bool ReadNoiseInputSpectrum(float** rows);
    bool ReadNoiseOutputSpectrum(float** rows);
    bool ReadNoiseProfileSpectrum(float** rows);
    bool ReadHumSpectrum(float** rows);
    void SetHumAnalysis(bool on, bool input);

    // State, read by the container and by tests.
    int GetNumChannels() const { return numIn; }
    int GetBufLen() const { return bufLen; }
    bool IsEnabled() const { return enabled; }
    bool IsHumSectionOn() const { return humSectionOn; }
    bool IsClickSectionOn() const { return clickSectionOn; }
    bool IsClickOn() const { return clickOn; }
    bool IsCrackleOn() const { return crackleOn; }
    bool IsNoiseOn() const { return noiseOn; }
    bool IsMonitorOn() const { return monitorOn; }
    bool IsHumAnalysisOn() const { return humAnalysisOn.load(std::memory_order_relaxed); }
    bool IsHumAnalysisInput() const { return humAnalysisInput.load(std::memory_order_relaxed); }
    // Every module, ring, meter, ramp and buffer was allocated; otherwise the
    // chain passes its input through unchanged.
    bool IsValid() const { return valid; }
    bool IsFadingIn(RestFxSwitch s) const;
    bool RampsAllowed() const { return IsStarted() && IsInterpEnabled(); }

    HumBuzz* GetHumBuzz() const { return humBuzz; }
    RestGate* GetGate() const { return gate; }
    Declick* GetDeclick() const { return declick; }
    Decrackle* GetDecrackle() const { return decrackle; }
    Denoise* GetDenoise() const { return denoise; }
    SpectAnalyser* GetHumAnalyser() const { return humAnalyser; }
    MeterFifo* GetChannelEvents() const { return channelEvents; }
    MeterFifo* GetGateEvents() const { return gateEvents; }
    MultiDelay* GetBypassDelay() const { return bypassDelay; }
    PeakMeter* GetOutputMeter() const { return outputMeter; }
    PeakMeter* GetInputMeter() const { return inputMeter; }
    GainRamp* GetRamp(RestFxRamp r) const { return ramps[r]; }
    float* GetBuffer(RestFxBuffer b, int channel) const { return bufs[b][channel]; }

protected:
    void ResetState() override;
    void RampLengthChanged(uint64_t length) override;
    void ProcessInterpolating(float* in[], float* out[], int64_t n) override;
    void ProcessSteady(float* in[], float* out[], int64_t n) override;

private:
    void CreateModules();
    void CreateRampsAndBuffers();
    void InitParams();
    void CheckValid();
    void ApplyBypassDelayPending();
    void PassThrough(float* in[], float* out[], int64_t n);

    // Processing steps (audio thread); every call covers at most bufLen samples.
    void ProcessBypassed(float* in[], float* out[], int64_t n);
    void RunHumSection(int64_t n);
    void FeedHumAnalyser(bool sectionInput, int64_t n);
    void RunClickSectionSteady(int64_t n);
    void PushIdleChannelLevels();
    void RunNoiseSectionSteady(int64_t n);
    void RunGate(float* const gateIn[], float* const gatedOut[], int64_t n);
    void MixMonitorSteady(float* out[], int64_t n);
    void FadeChainDryPath(int64_t n);
    void FadeHumSection(int64_t n);
    void FadeClickSection(int64_t n);
    void FadeRepairModule(bool crackle, int64_t n);
    void FadeNoiseSection(int64_t n);
    void AddMonitorSumFading(int64_t n);
    // A ramp applied in place (nothing to do while it rests at exactly 1), or
    // from one buffer array into another.
    void Ramp(RestFxRamp r, float* const ch[], int64_t n);
    void RampInto(RestFxRamp r, float* const src[], float* const dst[], int64_t n);
    float** Buf(RestFxBuffer b) { return bufs[b]; }

    // Crossfaded switches: a begin action starts the ramp and sets the fades,
    // a commit action settles the run flag when the ramp has ended.
    void SwitchBegin(RestFxSwitch s, float v);
    void SwitchCommit(RestFxSwitch s, float v);
    bool* RunFlag(RestFxSwitch s);
    bool* FadingInFlag(RestFxSwitch s);
    void ResetSwitchedModule(RestFxSwitch s);
    FxParam* SwitchParam(RestFxSwitch s);
    void MonitorBegin();
    void MonitorCommit();
    bool AnyMonitorOn() const;
    void SetGain(RestFxRamp r, float db);
    void ClearBuffer(RestFxBuffer b);

    static RestFx* Self(Fx* owner) { return static_cast<RestFx*>(owner); }
    static RestFx* Self(InterpFx* owner) { return static_cast<RestFx*>(owner); }

    // Parameter callbacks.
    static void SetRestEnable(FxParam* p, Fx* owner);
    static void SetRestGain(FxParam* p, Fx* owner);
    static void SetRestMonGain(FxParam* p, Fx* owner);
    static void SetHumSectionEnable(FxParam* p, Fx* owner);
    static void SetHumSectionMon(FxParam* p, Fx* owner);
    static void SetClickSectionEnable(FxParam* p, Fx* owner);
    static void SetMonitorMode(FxParam* p, Fx* owner);
    static void SetClickSectionGain(FxParam* p, Fx* owner);
    static void SetClickSectionMonGain(FxParam* p, Fx* owner);
    static void SetClickEnable(FxParam* p, Fx* owner);
    static void SetClickThresh(FxParam* p, Fx* owner);
    static void SetClickTime(FxParam* p, Fx* owner);
    static void SetCrackleEnable(FxParam* p, Fx* owner);
    static void SetCrackleThresh(FxParam* p, Fx* owner);
    static void SetOnsetBypass(FxParam* p, Fx* owner);
    static void SetOnsetThresh(FxParam* p, Fx* owner);
    static void SetNoiseSectionEnable(FxParam* p, Fx* owner);
    static void SetNoiseSectionGain(FxParam* p, Fx* owner);
    static void SetNoiseSectionMonGain(FxParam* p, Fx* owner);
    static void SetNoiseThresh(FxParam* p, Fx* owner);
    static void SetNoiseAmount(FxParam* p, Fx* owner);
    static void SetNoiseAttack(FxParam* p, Fx* owner);
    static void SetNoiseAutoAttack(FxParam* p, Fx* owner);
    static void SetNoiseRelease(FxParam* p, Fx* owner);
    static void SetNoiseKnee(FxParam* p, Fx* owner);
    static void SetNoiseLearn(FxParam* p, Fx* owner);
    static void SetNoiseLearnTime(FxParam* p, Fx* owner);
    static void SetFloorL(FxParam* p, Fx* owner);
    static void SetFloorR(FxParam* p, Fx* owner);
    static void SetThrScale(FxParam* p, Fx* owner);
    static void SetAmtScale(FxParam* p, Fx* owner);
    static void SetAttScale(FxParam* p, Fx* owner);
    static void SetRelScale(FxParam* p, Fx* owner);
    static void SetGateSectionMonGain(FxParam* p, Fx* owner);
    static void SetGateKnee(FxParam* p, Fx* owner);
    static void SetGateLook(FxParam* p, Fx* owner);
    static void SetBypassDelay(FxParam* p, Fx* owner);

    // Deferred actions, one begin and one commit per switch and the monitor.
    static void ChainBegin(InterpFx* fx);
    static void ChainCommit(InterpFx* fx);
    static void HumSectionBegin(InterpFx* fx);
    static void HumSectionCommit(InterpFx* fx);
    static void ClickSectionBegin(InterpFx* fx);
    static void ClickSectionCommit(InterpFx* fx);
    static void ClickBegin(InterpFx* fx);
    static void ClickCommit(InterpFx* fx);
    static void CrackleBegin(InterpFx* fx);
    static void CrackleCommit(InterpFx* fx);
    static void NoiseBegin(InterpFx* fx);
    static void NoiseCommit(InterpFx* fx);
    static void MonitorBeginAction(InterpFx* fx);
    static void MonitorCommitAction(InterpFx* fx);

    bool enabled = false;
    bool humSectionOn = false;
    bool clickSectionOn = false;
    bool clickOn = false;
    bool crackleOn = false;
    bool noiseOn = false;
    bool monitorOn = false;
    // Set by the dispatcher on the message thread, read by the audio thread.
    std::atomic<bool> humAnalysisOn { false };
    std::atomic<bool> humAnalysisInput { true };
    HumBuzz* humBuzz = nullptr;
    SpectAnalyser* humAnalyser = nullptr;
    Declick* declick = nullptr;
    Decrackle* decrackle = nullptr;
    Denoise* denoise = nullptr;
    RestGate* gate = nullptr;
    MeterFifo* channelEvents = nullptr;
    MeterFifo* gateEvents = nullptr;
    MultiDelay* bypassDelay = nullptr;
    int32_t maxBypassDelay = 0;
    PeakMeter* outputMeter = nullptr;
    PeakMeter* inputMeter = nullptr;
    GainRamp* ramps[kNumRestRamps] = {};
    bool fadingIn[kNumRestSwitches] = {};
    int32_t bufLen = 0;
    float* bufs[kNumRestBuffers][kRestMaxChannels] = {};
    bool valid = false;  // see IsValid

public:
    // Engine parameters, in the order of the chain's parameter list. Their
    // own names are empty except "Bypass delay"; the container's records give
    // the names, ranges and defaults users see.
    FxParam enableParam;               // "Enable" 0..1, 1
    FxParam gainParam;                 // "Gain" dB -12..12, 0
    FxParam monGainParam;              // "Mon gain" dB -12..12, 0
    FxParam humSectionEnableParam;     // "Drennic Enable" 0..1, 0
    FxParam humSectionMonParam;        // "Drennic mon" 0..1, 0
    FxParam clickSectionEnableParam;   // "Pashko Enable" 0..1, 0
    FxParam clickSectionMonParam;      // "Pashko mon" 0..1, 0
    FxParam clickSectionGainParam;     // "Pashko gain" dB -12..12, 0
    FxParam clickSectionMonGainParam;  // "Pashko mon gain" dB -12..12, 0
    FxParam clickEnableParam;          // "Click enable" 0..1, 0
    FxParam clickThreshParam;          // "Click thresh" dB 4..20, 10
    FxParam clickTimeParam;            // "Click time" ms 0.5..10, 2
    FxParam crackleEnableParam;        // "Crack enable" 0..1, 0
    FxParam crackleThreshParam;        // "Crack thresh" dB 18..40, 24
    FxParam onsetBypassParam;          // "Onset bypass" 0..1, 1
    FxParam onsetThreshParam;          // "Onset thresh" dB 4..40, 12
    FxParam noiseSectionMonParam;      // "Ulvetta mon" 0..1, 0
    FxParam noiseSectionEnableParam;   // "Ulvetta enable" 0..1, 0
    FxParam noiseSectionGainParam;     // "Ulvetta gain" dB -12..12, 0
    FxParam noiseSectionMonGainParam;  // "Ulvetta mon gain" dB -12..12, 0
    FxParam noiseThreshParam;          // "Noise thresh" dB 0..40, 9
    FxParam noiseAmountParam;          // "Noise amount" dB 0..60, 40
    FxParam noiseAttackParam;          // "Noise attack" ms 0..100, 10
    FxParam noiseAutoAttackParam;      // "Noise auto attack" 0..1, 1
    FxParam noiseReleaseParam;         // "Noise release" ms 0..1000, 100
    FxParam noiseKneeParam;            // "Noise knee" 0..2, 0
    FxParam noiseLearnParam;           // "Noise learn" 0..1, 0
    FxParam noiseLearnTimeParam;       // "Noise learn time" 0..7, 3
    FxParam floorLParam[kRestFloorBands];    // "Floor L k" dB -160..0, -60
    FxParam floorRParam[kRestFloorBands];    // "Floor R k" dB -160..0, -60
    FxParam amtScaleParam[kRestScalePoints];  // "AmtScale k" 0..2, 1
    FxParam thrScaleParam[kRestScalePoints];  // "ThrScale k" 0..2, 1
    FxParam attScaleParam[kRestScalePoints];  // "AttScale k" 0..2, 1
    FxParam relScaleParam[kRestScalePoints];  // "RelScale k" 0..2, 1
    FxParam gateMonParam;              // "Velmora mon" 0..1, 0
    FxParam gateMonGainParam;          // "Velmora mon gain" dB -12..12, 0
    FxParam gateKneeParam;             // "Gate knee" index 0..2, 1
    FxParam gateLookParam;             // "Gate look" index 0..3, 0
    FxParam bypassDelayParam;          // "Bypass delay" samples 0..max latency, 0
};
