// The buzz comb of the hum and buzz section: a feedback comb filter whose
// delay is one period of the buzz frequency. Removing mode notches every
// multiple of that frequency (0 Hz included) with unit gain midway between;
// isolating mode passes only those multiples. Changes ramp over 10 ms once the
// effect has run: a new frequency fades the comb out, moves it and fades it in.
// A NaN or infinite value that a call writes into a line is cleared at the end
// of that call (and logged, once and then counted), so it never comes round.
#pragma once

#include "Fx.h"
#include "FxParam.h"

#include <cstdint>

enum DeBuzzMode
{
    kDeBuzzRemove = 0,
    kDeBuzzIsolate = 1
};

enum { kDeBuzzMaxChannels = 2 };

class DeBuzzFx : public InterpFx
{
public:
    DeBuzzFx(float sampleRate, int numIn, int mode);
    ~DeBuzzFx() override;

    int32_t GetDelay() const { return delay; }
    int32_t GetMaxDelay() const { return maxDelay; }
    int32_t GetLineSize() const { return lineSize; }
    int32_t GetMode() const { return mode; }
    bool IsBypassed() const { return bypassed != 0; }
    float GetFeedback() const { return feedback; }
    float GetFeedforward() const { return feedforward; }
    float GetOutGain() const { return outGain; }
    // D for a frequency: the period in samples, rounded, within the line.
    int32_t DelayFor(float frequency) const;
    // False when memory was short at construction: the comb then stays out.
    bool HasLines() const;

    FxParam bypassParam;  // 0..1, 0
    FxParam freqParam;    // Hz 20..200, 60
    FxParam widthParam;   // Hz 1..100, 10

protected:
    void ResetState() override;
    void ProcessInterpolating(float* in[], float* out[], int64_t n) override;
    void ProcessSteady(float* in[], float* out[], int64_t n) override;

private:
    struct Coefficients
    {
        float a;
        float b;
        float g;
    };
    Coefficients Compute() const;
    void RampTo(const Coefficients& target);
    void MoveDelay(float frequency);
    template <bool Ramping>
    void RunComb(float* in[], float* out[], int64_t n);
    void ClearNonFiniteWrites(int32_t start, int64_t n);
    bool RampsAllowed() const { return IsStarted() && IsInterpEnabled(); }

    static DeBuzzFx* Self(Fx* owner) { return static_cast<DeBuzzFx*>(owner); }
    static DeBuzzFx* Self(InterpFx* fx) { return static_cast<DeBuzzFx*>(fx); }
    static void SetBypass(FxParam* p, Fx* owner);
    static void SetFrequency(FxParam* p, Fx* owner);
    static void SetWidth(FxParam* p, Fx* owner);
    static void BypassRamp(InterpFx* fx);
    static void BypassCommit(InterpFx* fx);
    static void FadeOut(InterpFx* fx);
    static void Move(InterpFx* fx);
    static void FadeIn(InterpFx* fx);

    int32_t delay = 0;
    int32_t maxDelay = 0;
    float* lines[kDeBuzzMaxChannels] = {};
    int32_t lineSize = 1;
    int32_t lineMask = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t mode = kDeBuzzRemove;
    int32_t bypassed = 0;
    float feedback = 0.0f;
    float feedbackStep = 0.0f;
    float savedFeedback = 0.0f;
    float feedforward = 0.0f;
    float feedforwardStep = 0.0f;
    float savedFeedforward = 0.0f;
    float outGain = 1.0f;
    float outGainStep = 0.0f;
};
