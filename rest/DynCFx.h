// The dynamics processor: a level detector on a key signal, a gain computer
// with attack and release smoothing, and a lookahead delay on the signal the
// gain is applied to. It always runs as a gate (expander): the ratio is handed
// to the core as its reciprocal. Switching on/off and listening to the key
// crossfade over the effect's ramp (4 ms).
#pragma once

#include "Fx.h"
#include "FxParam.h"

#include <cstdint>

struct DynCore;
struct EqObjInterp;
struct GainRamp;
struct LevelDetector;
struct MultiDelay;

class DynCFx : public InterpFx
{
public:
    // The most channels the processor handles, and the longest call it sees.
    enum { kMaxChannels = 2, kMaxBlock = 1024 };

    // Positions of the engine parameters in the effect's parameter list.
    enum ParamIndex
    {
        kParamEnable = 0,
        kParamKnee,
        kParamThresh,
        kParamRatio,
        kParamGain,
        kParamAttack,
        kParamRelease,
        kParamLookahead,
        kParamDetector,
        kParamKeyMode,
        kParamListen,
        kParamScType,
        kParamScFreq,
        kParamScQ,
        kNumParams
    };

    DynCFx(float sampleRate, int numChannels);
    ~DynCFx() override;

    // Committed enable; flips only after the switching crossfade has run.
    bool IsActive() const { return active != 0; }

    // Lowest and highest detector level (dB) since the last read; false and
    // nothing written when no samples were analysed since then. Message thread.
    bool ReadLevelRange(float* min, float* max);
    // Lowest and highest gain (dB, without the makeup) since the last read;
    // false and nothing written when nothing was processed. Message thread.
    bool ReadGainRange(float* minDb, float* maxDb);

    int GetControlBlock() const { return controlBlock; }
    DynCore* GetCore() const { return core; }
    LevelDetector* GetDetector() const { return detector; }

protected:
    void ResetState() override;
    void RampLengthChanged(uint64_t length) override;
    void ProcessInterpolating(float* in[], float* out[], int64_t n) override;
    void ProcessSteady(float* in[], float* out[], int64_t n) override;
    // The processing of the dynamics proper on n samples (at most kMaxBlock).
    virtual void ProcessCore(float* in[], float* out[], int64_t n);

    // Samples of the next chunk that keep it inside the current control block.
    int64_t NextChunk(int64_t left) const;
    // Copies the inputs to the outputs when they are not the same buffers.
    void PassThrough(float* in[], float* out[], int64_t n);

    // Parameter callbacks (audio thread, inside Fx::Run).
    static void SetDynEnable(FxParam* p, Fx* owner);
    static void SetDynKnee(FxParam* p, Fx* owner);
    static void SetDynThresh(FxParam* p, Fx* owner);
    static void SetDynRatio(FxParam* p, Fx* owner);
    static void SetDynGain(FxParam* p, Fx* owner);
    static void SetDynAttack(FxParam* p, Fx* owner);
    static void SetDynRelease(FxParam* p, Fx* owner);
    static void SetDynLookahead(FxParam* p, Fx* owner);
    static void SetDynDetector(FxParam* p, Fx* owner);
    static void SetDynKeyMode(FxParam* p, Fx* owner);
    static void SetDynListen(FxParam* p, Fx* owner);
    static void SetDynScType(FxParam* p, Fx* owner);
    static void SetDynScBand(FxParam* p, Fx* owner);

    // Deferred actions of the enable and listen switches.
    static void EnableBegin(InterpFx* fx);
    static void EnableCommit(InterpFx* fx);
    static void ListenBegin(InterpFx* fx);
    static void ListenCommit(InterpFx* fx);

    // True when the effect has started and interpolation is enabled, the
    // condition under which changes ramp instead of jumping.
    bool Interpolating() const;
    // The lookahead parameter in samples.
    int LookaheadSamples() const;

    uint8_t gateMode = 1;
    uint8_t active = 0;
    uint8_t listenActive = 0;
    int32_t controlBlock = 0;
    LevelDetector* detector = nullptr;
    MultiDelay* lookaheadDelay = nullptr;
    DynCore* core = nullptr;
    EqObjInterp* keyFilter = nullptr;
    float* keyBuf[kMaxChannels] = {};
    float* dryBuf[kMaxChannels] = {};
    GainRamp* wetInRamp = nullptr;
    GainRamp* wetOutRamp = nullptr;
    GainRamp* dryRamp = nullptr;
    GainRamp* listenRamp = nullptr;
    // Every member was allocated; otherwise the processor only passes its
    // input through.
    bool valid = false;

public:
    // Engine parameters, in the order of their list (ParamIndex). The
    // container's records bind to them; their names are all "".
    FxParam enableParam;     // 0..1, default 1
    FxParam kneeParam;       // dB, 0..24, default 0
    FxParam threshParam;     // dB, -72..0, default -30
    FxParam ratioParam;      // n:1, 1..50, default 2.5
    FxParam gainParam;       // dB, -24..24, default 0 (makeup)
    FxParam attackParam;     // ms, 0.1..1000, default 2
    FxParam releaseParam;    // ms, 1..2000, default 5
    FxParam lookaheadParam;  // ms, 0..5, default 0
    FxParam detectorParam;   // 1 peak, 0 RMS; default 1
    FxParam keyModeParam;    // 0..7, default 0
    FxParam listenParam;     // 0..1, default 0
    FxParam scTypeParam;     // key filter design type, 0..12, default 5
    FxParam scFreqParam;     // key filter frequency, Hz, 20..20000, default 1000
    FxParam scQParam;        // key filter Q, 0.01..4, default 1

protected:
    // Observer of the key signal; nothing in the system switches it on.
    typedef void (*KeyObserverFn)(void* userData, float* ch[], int64_t n, int numChannels);
    uint8_t keyObserverOn = 0;
    uint8_t keyObserverBeforeFilter = 1;
    void* keyObserverUser = nullptr;
    KeyObserverFn keyObserver = nullptr;
};
