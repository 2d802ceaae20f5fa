#include "Denoise.h"

#include "Biquad.h"
#include "FxAlloc.h"
#include "FxVector.h"
#include "HvLog.h"
#include "SampleRates.h"

#include <cmath>

namespace
{

const char* const kTag = "Denoise";

// Frame length N by sample-rate class, 8000 ... 192000 Hz.
const int kFrameTable[kNumSampleRates] = { 128, 128, 256, 256, 512, 512, 512, 1024, 1024, 2048, 2048 };

const float kInitialCurveValues[kDenoiseNumCurves] = { 9.0f, 24.0f, 10.0f, 100.0f };
const float kInitialLearnTimeSec = 0.5f;
const double kTwoPi = 6.283185307179586;

// Knee tables: f(k / 100) and its step to the next entry, k = 0..100, read
// over 0..1 with 1 / step = 101.
enum { kKneeSegments = 101 };

double KneeShape(int index, double y)
{
    switch (index)
    {
    case kDenoiseKneeSoft:
        return 1.0 - std::sqrt(y);
    case kDenoiseKneeMedium:
        return 1.0 - y;
    default:
        return std::sqrt(y < 1.0 ? 1.0 - y : 0.0);
    }
}

struct KneeTables
{
    LinearSegment segments[kDenoiseNumKnees][kKneeSegments];
    LinearTable tables[kDenoiseNumKnees];

    KneeTables()
    {
        for (int t = 0; t < kDenoiseNumKnees; ++t)
        {
            for (int k = 0; k < kKneeSegments; ++k)
            {
                const double v = KneeShape(t, k / 100.0);
                const double next = k + 1 < kKneeSegments ? KneeShape(t, (k + 1) / 100.0) : v;
                segments[t][k] = { static_cast<float>(v), static_cast<float>(next - v) };
            }
            tables[t] = { 0.0f, kKneeSegments, 101.0f, segments[t] };
        }
    }
};

const KneeTables kKneeTables;

int RoundHalfAway(float v)
{
    return static_cast<int>(std::round(v));
}

float CheckedRate(float fs)
{
    if (std::isfinite(fs) && fs > 0.0f)
        return fs;
    HV_LOG(kHvLogError, kTag, "DenoiseInit: sample rate %g not usable, 48000 used", static_cast<double>(fs));
    return 48000.0f;
}

// The per-bin value of a curve for value x scale point.
float MapCurve(const Denoise* d, DenoiseCurveId id, float x)
{
    switch (id)
    {
    case kDenoiseThreshold:
        return std::fmax(1.0f, static_cast<float>(std::pow(10.0, x / 10.0)));
    case kDenoiseAmount:
        return std::fmin(1.0f, static_cast<float>(std::pow(10.0, -x / 20.0)));
    default:
    {
        const float a = 1.0f / d->frameRate;
        return a / std::fmax(a, x / 1000.0f);
    }
    }
}

void SetCurveValue(Denoise* d, DenoiseCurveId id, float v, const char* what)
{
    if (d == nullptr)
        return;
    if (!std::isfinite(v))
    {
        HV_LOG(kHvLogError, kTag, "%s: %g ignored", what, static_cast<double>(v));
        return;
    }
    d->curves[id].value = v;
    d->curves[id].dirty = 1;
}

void SetCurvePoint(Denoise* d, DenoiseCurveId id, int index, float v)
{
    if (d == nullptr || index < 0 || index >= kDenoiseScalePoints || !std::isfinite(v))
        return;
    d->curves[id].points[index] = v;
    d->curves[id].dirty = 1;
}

// Bin of each scale point: 20 Hz times d^k in single precision, d = 1000^0.1,
// so the points lie about an octave apart up to 20 kHz.
void InitScalePointBins(Denoise* d)
{
    const float step = static_cast<float>(std::pow(1000.0, 0.1));
    float f = 20.0f;
    for (int k = 0; k < kDenoiseScalePoints; ++k)
    {
        d->scalePointBins[k] = RoundHalfAway(static_cast<float>(d->fftSize) * f / d->sampleRate);
        f *= step;
    }
}

// The input's DC blocker: a one-pole high-pass at min(rate / 2, 10) Hz.
void InitHighPass(Denoise* d)
{
    const float fc = std::fmin(d->sampleRate / 2.0f, 10.0f);
    if (fc != 0.0f)
    {
        const double p = OnePoleCoeff(d->sampleRate, fc);
        d->hpB0 = (1.0 + p) / 2.0;
        d->hpB1 = -(1.0 + p) / 2.0;
        d->hpA1 = -p;
    }
    else
    {
        d->hpB0 = 1.0;
        d->hpB1 = 0.0;
        d->hpA1 = 0.0;
    }
}

void InitSizes(Denoise* d, float fs, int numChannels)
{
    d->sampleRate = fs;
    d->numChannels = numChannels;
    d->frame = DenoiseFrameForRate(fs);
    d->hop = d->frame / 4;
    d->fftSize = 4 * d->frame;
    d->bins = d->fftSize / 2 + 1;
    d->scale = 4.0f / static_cast<float>(d->frame);
    d->scaleDb = static_cast<float>(-20.0 * std::log10(d->scale));
    d->inputRingSize = d->frame + d->hop;
    d->outputRingSize = d->frame + 2 * d->hop;
    d->frameRate = fs / static_cast<float>(d->hop);
}

bool AllocArrays(Denoise* d)
{
    const uint64_t bins = static_cast<uint64_t>(d->bins);
    d->work = VecAlloc(2 * static_cast<uint64_t>(d->fftSize));
    d->power = VecAlloc(bins);
    d->outputPower = VecAlloc(bins);
    d->analysisWindow = HannWindowCreate(d->frame);
    d->riseWindow = SpectWindowRise(d->hop);
    d->fallWindow = SpectWindowFall(d->hop);
    bool ok = d->work && d->power && d->outputPower && d->analysisWindow && d->riseWindow && d->fallWindow;
    for (int c = 0; c < d->numChannels; ++c)
    {
        d->learnSums[c] = VecAlloc(bins);
        d->profiles[c] = VecAlloc(bins);
        d->gainStates[c] = VecAlloc(bins);
        d->inputRings[c] = VecAlloc(static_cast<uint64_t>(d->inputRingSize));
        d->outputRings[c] = VecAlloc(static_cast<uint64_t>(d->outputRingSize));
        d->bandPoints[c] = FxCallocArray<PwlPoint>(kDenoiseBands);
        ok = ok && d->learnSums[c] && d->profiles[c] && d->gainStates[c] && d->inputRings[c] && d->outputRings[c] &&
             d->bandPoints[c];
    }
    for (DenoiseCurve& curve : d->curves)
    {
        curve.curve = VecAlloc(bins);
        ok = ok && curve.curve;
    }
    return ok;
}

bool InitSpectra(Denoise* d)
{
    d->spectFormat = { d->fftSize, d->numChannels };
    const bool a = SpectDataInit(&d->inputSpectrum, d->spectFormat);
    const bool b = SpectDataInit(&d->outputSpectrum, d->spectFormat);
    const bool c = SpectDataInit(&d->profileSpectrum, d->spectFormat);
    return a && b && c;
}

void InitBands(Denoise* d)
{
    d->bandCount = kDenoiseBands;
    for (int c = 0; c < d->numChannels; ++c)
    {
        d->bandTables[c] = { d->bandPoints[c], kDenoiseBands };
        for (int j = 0; j < kDenoiseBands; ++j)
        {
            d->floors[c][j] = -160.0f;
            d->bandPoints[c][j] = { DenoiseBandFrequency(j), -160.0f + d->scaleDb };
        }
    }
}

void InitSettings(Denoise* d)
{
    for (int id = 0; id < kDenoiseNumCurves; ++id)
    {
        DenoiseCurve& curve = d->curves[id];
        curve.value = kInitialCurveValues[id];
        for (float& p : curve.points)
            p = 1.0f;
        curve.dirty = 1;
    }
    d->kneeTable = DenoiseKneeTable(kDenoiseKneeSoft);
    d->manualMode = 0;
    d->learnTimeSec = kInitialLearnTimeSec;
    d->learnFramesTarget = RoundHalfAway(kInitialLearnTimeSec * d->sampleRate / static_cast<float>(d->hop));
    d->autoAttack = 1;
    DenoiseClearTransientHistory(d);
    d->holdDecay = static_cast<float>(OnePoleCoeff(d->sampleRate / static_cast<float>(d->hop), 10.0f));
    InitHighPass(d);
    InitScalePointBins(d);
}

// Stand-in processing: the input passes unchanged and nothing is removed.
void PassThrough(const Denoise* d, const float* const in[], float* const out[], float* const removed[], uint64_t n)
{
    for (int c = 0; c < d->numChannels; ++c)
    {
        if (in[c] != nullptr && out[c] != nullptr)
            VecCopy(out[c], in[c], n);
        if (removed != nullptr && removed[c] != nullptr)
            VecClear(removed[c], n);
    }
}

}  // namespace

int DenoiseFrameForRate(float sampleRate)
{
    return kFrameTable[SampleRateIndex(sampleRate)];
}

const LinearTable* DenoiseKneeTable(int index)
{
    if (index < 0)
        index = 0;
    if (index >= kDenoiseNumKnees)
        index = kDenoiseNumKnees - 1;
    return &kKneeTables.tables[index];
}

float* SpectWindowRise(int hop)
{
    if (hop <= 0)
        return nullptr;
    float* w = VecAlloc(static_cast<uint64_t>(hop));
    if (w == nullptr)
        return nullptr;
    for (int i = 0; i < hop; ++i)
        w[i] = static_cast<float>(0.5 * (1.0 - std::cos(kTwoPi * (i + 1) / (2.0 * hop + 1.0))));
    return w;
}

float* SpectWindowFall(int hop)
{
    if (hop <= 0)
        return nullptr;
    float* w = VecAlloc(static_cast<uint64_t>(hop));
    if (w == nullptr)
        return nullptr;
    for (int i = 0; i < hop; ++i)
        w[i] = static_cast<float>(0.5 * (1.0 - std::cos(kTwoPi * (hop + i + 1) / (2.0 * hop + 1.0))));
    return w;
}

bool DenoiseInit(Denoise* d, float sampleRate, int numChannels)
{
    if (numChannels < 1 || numChannels > kDenoiseMaxChannels)
    {
        HV_LOG(kHvLogError, kTag, "DenoiseInit: %d channels, limited to 1..%d", numChannels, kDenoiseMaxChannels);
        numChannels = numChannels < 1 ? 1 : kDenoiseMaxChannels;
    }
    FxZero(d, sizeof(*d));
    InitSizes(d, CheckedRate(sampleRate), numChannels);
    const bool spectraOk = InitSpectra(d);
    const bool arraysOk = AllocArrays(d);
    if (!spectraOk || !arraysOk)
    {
        HV_LOG(kHvLogError, kTag, "DenoiseInit: out of memory (frame %d, %d channels)", d->frame, d->numChannels);
        return false;
    }
    // The transform (packed, fftSize) joins when the FFT wrapper exists.
    d->transform = nullptr;
    InitBands(d);
    InitSettings(d);
    DenoiseRebuildProfile(d);
    return true;
}

Denoise* DenoiseCreate(float sampleRate, int numChannels)
{
    Denoise* d = FxCallocArray<Denoise>(1);
    if (d == nullptr)
        return nullptr;
    if (!DenoiseInit(d, sampleRate, numChannels))
    {
        DenoiseDestroy(d);
        return nullptr;
    }
    return d;
}

void DenoiseDestroy(Denoise* d)
{
    if (d == nullptr)
        return;
    VecFree(d->work);
    VecFree(d->power);
    VecFree(d->outputPower);
    VecFree(d->analysisWindow);
    VecFree(d->riseWindow);
    VecFree(d->fallWindow);
    for (int c = 0; c < kDenoiseMaxChannels; ++c)
    {
        VecFree(d->learnSums[c]);
        VecFree(d->profiles[c]);
        VecFree(d->gainStates[c]);
        VecFree(d->inputRings[c]);
        VecFree(d->outputRings[c]);
        FxFree(d->bandPoints[c]);
    }
    for (DenoiseCurve& curve : d->curves)
        VecFree(curve.curve);
    SpectDataDestroy(&d->inputSpectrum);
    SpectDataDestroy(&d->outputSpectrum);
    SpectDataDestroy(&d->profileSpectrum);
    // The transform will be freed here (FftFree) once the module owns one.
    FxFree(d);
}

void DenoiseReset(Denoise* d)
{
    if (d == nullptr)
        return;
    for (int c = 0; c < d->numChannels; ++c)
    {
        if (d->inputRings[c] != nullptr)
            VecClear(d->inputRings[c], static_cast<uint64_t>(d->inputRingSize));
        if (d->outputRings[c] != nullptr)
            VecClear(d->outputRings[c], static_cast<uint64_t>(d->outputRingSize));
        d->hpState[c] = 0.0;
    }
    d->inputPosition = 0;
    d->hopPosition = 0;
    d->outputPosition = 0;
}

void DenoiseProcess(Denoise* d, const float* const in[], float* const out[], float* const removed[], uint64_t n)
{
    if (d == nullptr || in == nullptr || out == nullptr || n == 0)
        return;
    // Settings changed since the last call take effect here, as they will when
    // the frames are analysed.
    if (d->profileDirty)
        DenoiseRebuildProfile(d);
    for (int id = 0; id < kDenoiseNumCurves; ++id)
        if (d->curves[id].dirty)
            DenoiseBuildCurve(d, static_cast<DenoiseCurveId>(id));
    PassThrough(d, in, out, removed, n);
}

void DenoiseSetThreshold(Denoise* d, float db)
{
    SetCurveValue(d, kDenoiseThreshold, db, "DenoiseSetThreshold");
}

void DenoiseSetAmount(Denoise* d, float db)
{
    SetCurveValue(d, kDenoiseAmount, db, "DenoiseSetAmount");
}

void DenoiseSetAttack(Denoise* d, float ms)
{
    SetCurveValue(d, kDenoiseAttack, ms, "DenoiseSetAttack");
}

void DenoiseSetRelease(Denoise* d, float ms)
{
    SetCurveValue(d, kDenoiseRelease, ms, "DenoiseSetRelease");
}

void DenoiseSetThresholdPoint(Denoise* d, int index, float value)
{
    SetCurvePoint(d, kDenoiseThreshold, index, value);
}

void DenoiseSetAmountPoint(Denoise* d, int index, float value)
{
    SetCurvePoint(d, kDenoiseAmount, index, value);
}

void DenoiseSetAttackPoint(Denoise* d, int index, float value)
{
    SetCurvePoint(d, kDenoiseAttack, index, value);
}

void DenoiseSetReleasePoint(Denoise* d, int index, float value)
{
    SetCurvePoint(d, kDenoiseRelease, index, value);
}

void DenoiseBuildCurve(Denoise* d, DenoiseCurveId id)
{
    DenoiseCurve& curve = d->curves[id];
    for (int k = 0; k < kDenoiseScalePoints; ++k)
        curve.computed[k] = MapCurve(d, id, curve.value * curve.points[k]);
    float* out = curve.curve;
    const int* bin = d->scalePointBins;
    if (out == nullptr)
        return;
    for (int j = 0; j < bin[0] && j < d->bins; ++j)
        out[j] = curve.computed[0];
    for (int k = 0; k + 1 < kDenoiseScalePoints; ++k)
    {
        const float span = static_cast<float>(bin[k + 1] - bin[k]);
        const float delta = curve.computed[k + 1] - curve.computed[k];
        for (int j = bin[k]; j < bin[k + 1] && j < d->bins; ++j)
            out[j] = curve.computed[k] + static_cast<float>(j - bin[k]) / span * delta;
    }
    for (int j = bin[kDenoiseScalePoints - 1]; j < d->bins; ++j)
        out[j] = curve.computed[kDenoiseScalePoints - 1];
    curve.dirty = 0;
}

void DenoiseSetKnee(Denoise* d, int index)
{
    if (d == nullptr)
        return;
    d->kneeTable = DenoiseKneeTable(index);
}

void DenoiseSetAutoAttack(Denoise* d, bool on)
{
    if (d == nullptr)
        return;
    // Only a switch from off to on starts the transient history afresh.
    if (on && !d->autoAttack)
        DenoiseClearTransientHistory(d);
    d->autoAttack = on ? 1 : 0;
}

void DenoiseClearTransientHistory(Denoise* d)
{
    for (int c = 0; c < kDenoiseMaxChannels; ++c)
    {
        for (int i = 0; i < kDenoiseHistory; ++i)
        {
            d->hopPowers[c][i] = 0.0f;
            d->heldPowers[c][i] = 0.0f;
        }
    }
    d->historyIndex = 0;
}

int DenoiseLatency(const Denoise* d)
{
    if (d == nullptr)
        return 0;
    return d->frame + d->hop;
}

SpectDims DenoiseGetSpectFormat(const Denoise* d)
{
    if (d == nullptr)
        return { 0, 0 };
    return d->spectFormat;
}

bool DenoiseReadInputSpectrum(Denoise* d, float* out[])
{
    return d != nullptr && SpectDataRead(&d->inputSpectrum, out);
}

bool DenoiseReadOutputSpectrum(Denoise* d, float* out[])
{
    return d != nullptr && SpectDataRead(&d->outputSpectrum, out);
}

bool DenoiseReadProfileSpectrum(Denoise* d, float* out[])
{
    return d != nullptr && SpectDataRead(&d->profileSpectrum, out);
}
