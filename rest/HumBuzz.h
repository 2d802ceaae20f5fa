// The hum and buzz section of the restoration chain: band limiting (a
// high-pass and a low-pass), a notch bank at the hum frequency and its
// harmonics, a comb against buzz and the section gain. Its second set of
// outputs carries what the section removes (the monitor signal) while its
// monitor mode is on.
//
// Channel layout: numIn inputs (1 or 2) and 2 x numIn outputs, the processed
// signal first, then the removed signal. Fixed blocks of 512 samples.
//
// Everything runs on the audio thread; nothing allocates after construction.
#pragma once

#include "BwFilter.h"
#include "DeBuzzFx.h"
#include "Fx.h"
#include "FxParam.h"
#include "HumNotchBank.h"

#include <cstdint>

struct GainRamp;

enum
{
    kHumBuzzMaxChannels = 2,
    kHumBuzzBlock = 512,
    kHumBuzzNumParams = 14,
    kHumMaxHarmonics = kHumBands
};

class HumBuzz : public InterpFx
{
public:
    HumBuzz(float sampleRate, int numIn);
    ~HumBuzz() override;

    bool IsMonitorMode() const { return monitorMode != 0; }
    bool RampsAllowed() const { return IsStarted() && IsInterpEnabled(); }

    // False when memory was short at construction: the section then passes
    // its input and its monitor outputs stay silent.
    bool IsComplete() const { return complete; }
    const HumNotchBank* GetNotchBank() const { return notchBank; }
    const HumNotchBank* GetBandBank() const { return bandBank; }
    DeBuzzFx* GetDeBuzz() const { return deBuzz; }
    DeBuzzFx* GetDeBuzzMon() const { return deBuzzMon; }
    const BwFilterPair* GetBwMain() const { return bwMain; }
    const BwMonitorPair* GetBwMon() const { return bwMon; }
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
    void SteadyMonitorOff(float* in[], float* out[], int64_t n);
    void SteadyMonitorOn(float* in[], float* out[], int64_t n);
    void UpdateBanks();
    void SetDeBuzzPending(FxParam DeBuzzFx::*param, float v);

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
    HumNotchBank* notchBank = nullptr;
    HumNotchBank* bandBank = nullptr;
    DeBuzzFx* deBuzz = nullptr;
    DeBuzzFx* deBuzzMon = nullptr;
    BwFilterPair* bwMain = nullptr;
    BwMonitorPair* bwMon = nullptr;
    GainRamp* sectionGain = nullptr;
    GainRamp* monitorGain = nullptr;
    GainRamp* monInFade[3] = {};
    GainRamp* monOutFade = nullptr;
    float* bufA[kHumBuzzMaxChannels] = {};
    float* bufB[kHumBuzzMaxChannels] = {};
    float* bufC[kHumBuzzMaxChannels] = {};
    bool complete = false;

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
