// The hum and buzz section of the restoration chain: band limiting (a
// high-pass and a low-pass), a notch bank at the hum frequency and its
// harmonics, a comb against buzz and the section gain. Its second set of
// outputs carries what the section removes (the monitor signal) while its
// monitor mode is on.
//
// Channel layout: numIn inputs (1 or 2) and 2 x numIn outputs, the processed
// signal first, then the removed signal. Fixed blocks of 512 samples.
//
// The notch banks, the buzz combs and the band-limiting pairs are held as
// records of their settings until their filters join the section; in the
// meantime the section passes its input to its main outputs unchanged and its
// monitor outputs are silent.
#pragma once

#include "Fx.h"
#include "FxParam.h"

#include <cstdint>

struct GainRamp;

enum
{
    kHumBuzzMaxChannels = 2,
    kHumBuzzBlock = 512,
    kHumBuzzNumParams = 14,
    kHumMaxHarmonics = 10
};

enum HumNotchBankKind
{
    kHumBankNotch = 0,     // removes the hum
    kHumBankBandPass = 1   // isolates the hum the notch bank removes
};

// Settings of a hum notch bank as the section hands them over.
struct HumNotchBankStandIn
{
    HumNotchBankKind kind = kHumBankNotch;
    float freq = 60.0f;      // fundamental, Hz
    float width = 0.1f;      // octaves
    int32_t harmonics = 1;   // active bands, 1..10
    int32_t bypass = 0;      // nonzero: the notch kind passes, the band-pass kind is silent
    uint32_t updateCount = 0;
    bool lastUpdateRamped = false;
    uint64_t interpCount = 0;  // ramp length of the bands
    uint32_t resetCount = 0;
};

enum DeBuzzMode
{
    kDeBuzzRemove = 0,
    kDeBuzzIsolate = 1
};

// The buzz comb's own parameters, which the section writes as pending values.
struct DeBuzzStandIn
{
    DeBuzzMode mode = kDeBuzzRemove;
    FxParam bypassParam;  // 0..1, 0
    FxParam freqParam;    // Hz 20..200, 60
    FxParam widthParam;   // Hz 1..100, 10
    uint32_t resetCount = 0;
};

// Settings of a band-limiting pair (the signal path's or the monitor's).
struct BwPairStandIn
{
    float loFreq = 8000.0f;
    bool loEnabled = false;
    float hiFreq = 40.0f;
    bool hiEnabled = false;
    bool lastAllowCrossfade = false;
    uint64_t crossfadeLength = 0;
    uint32_t resetCount = 0;
};

class HumBuzz : public InterpFx
{
public:
    HumBuzz(float sampleRate, int numIn);
    ~HumBuzz() override;

    bool IsMonitorMode() const { return monitorMode != 0; }
    bool RampsAllowed() const { return IsStarted() && IsInterpEnabled(); }

    const HumNotchBankStandIn& GetNotchBank() const { return notchBank; }
    const HumNotchBankStandIn& GetBandBank() const { return bandBank; }
    const DeBuzzStandIn& GetDeBuzz() const { return deBuzz; }
    const DeBuzzStandIn& GetDeBuzzMon() const { return deBuzzMon; }
    const BwPairStandIn& GetBwMain() const { return bwMain; }
    const BwPairStandIn& GetBwMon() const { return bwMon; }
    GainRamp* GetSectionGain() const { return sectionGain; }
    GainRamp* GetMonitorGain() const { return monitorGain; }
    GainRamp* GetMonInFade(int i) const { return monInFade[i]; }
    GainRamp* GetMonOutFade() const { return monOutFade; }

protected:
    void ResetState() override;
    void RampLengthChanged(uint64_t length) override;
    void ProcessInterpolating(float* in[], float* out[], int64_t n) override;
    void ProcessSteady(float* in[], float* out[], int64_t n) override;

private:
    void PassThroughSilentMonitor(float* in[], float* out[], int64_t n);
    void UpdateBanks();
    void SetDeBuzzPending(FxParam DeBuzzStandIn::*param, float v);

    static HumBuzz* Self(Fx* owner) { return static_cast<HumBuzz*>(owner); }

    static void SetMonitor(FxParam* p, Fx* owner);
    static void SetHumEnable(FxParam* p, Fx* owner);
    static void SetSectionGain(FxParam* p, Fx* owner);
    static void SetMonitorGain(FxParam* p, Fx* owner);
    static void SetHumFreq(FxParam* p, Fx* owner);
    static void SetHumHarmonics(FxParam* p, Fx* owner);
    static void SetHumWidth(FxParam* p, Fx* owner);
    static void SetBuzzEnable(FxParam* p, Fx* owner);
    static void SetBuzzFreq(FxParam* p, Fx* owner);
    static void SetBuzzWidth(FxParam* p, Fx* owner);
    static void SetBwLoFreq(FxParam* p, Fx* owner);
    static void SetBwLoEnable(FxParam* p, Fx* owner);
    static void SetBwHiFreq(FxParam* p, Fx* owner);
    static void SetBwHiEnable(FxParam* p, Fx* owner);

    static void MonitorBegin(InterpFx* fx);
    static void MonitorCommit(InterpFx* fx);

    uint8_t monitorMode = 0;
    HumNotchBankStandIn notchBank;
    HumNotchBankStandIn bandBank;
    DeBuzzStandIn deBuzz;
    DeBuzzStandIn deBuzzMon;
    BwPairStandIn bwMain;
    BwPairStandIn bwMon;
    GainRamp* sectionGain = nullptr;
    GainRamp* monitorGain = nullptr;
    GainRamp* monInFade[3] = {};
    GainRamp* monOutFade = nullptr;
    float* bufA[kHumBuzzMaxChannels] = {};
    float* bufB[kHumBuzzMaxChannels] = {};
    float* bufC[kHumBuzzMaxChannels] = {};

public:
    // Engine parameters, in the order of the section's parameter list; all
    // names are empty (the container's records name them).
    FxParam monitorParam;      // 0..1, 0; set by the chain ("Drennic mon"), no record
    FxParam humEnableParam;    // "Hum enable" 0..1, 0
    FxParam sectionGainParam;  // "Drennic gain" dB -12..12, 0
    FxParam monitorGainParam;  // "Drennic mon gain" dB -12..12, 0
    FxParam humFreqParam;      // "Hum freq" Hz 20..200, 60
    FxParam humHarmParam;      // "Hum #harm" 1..10, 1
    FxParam humWidthParam;     // "Hum width" octaves 0.05..0.2, 0.1
    FxParam buzzEnableParam;   // "Buzz enable" 0..1, 0
    FxParam buzzFreqParam;     // "Buzz freq" Hz 20..200, 60
    FxParam buzzWidthParam;    // "Buzz width" Hz 10..100, 40
    FxParam bwLoFreqParam;     // "BW Lo Freq" Hz 20..20000, 8000
    FxParam bwLoEnableParam;   // "BW Lo Enable" 0..1, 0
    FxParam bwHiFreqParam;     // "BW Hi Freq" Hz 20..20000, 40
    FxParam bwHiEnableParam;   // "BW Hi Enable" 0..1, 0
};
