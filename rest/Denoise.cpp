/*
 * Reduces steady noise by scaling the bins of overlapping spectra. DenoiseProcess feeds a ring per
 * channel and plays finished sound from a second ring; whenever a hop is full, Analyze transforms
 * the newest frame, compares its bin powers with the learned noise profile and overlap-adds the
 * result for later output. While noise is being learned, frames pass with no gain applied. Setters
 * for the curves only store a value and a dirty flag, and the per-bin arrays are rebuilt at the
 * start of the next DenoiseProcess. One work buffer and one power array serve all channels, so
 * each channel must finish its frame before the next begins.
 */
#include "Denoise.h"

#include "Biquad.h"
#include "Fft.h"
#include "FxAlloc.h"
#include "FxVector.h"
#include "HvLog.h"
#include "SampleRates.h"

#include <algorithm>
#include <cmath>

namespace
{

const char* const kTag = "Denoise";

// Frame length N by sample-rate class, 8000 ... 192000 Hz.
const int kFrameTable[kNumSampleRates] = { 128, 128, 256, 256, 512, 512, 512, 1024, 1024, 2048, 2048 };

// Indexed by DenoiseCurveId; dB for threshold and amount, milliseconds for attack and release.
const float kInitialCurveValues[kDenoiseNumCurves] = { 9.0f, 24.0f, 10.0f, 100.0f };
const float kInitialLearnTimeSec = 0.5f;
const double kTwoPi = 6.283185307179586;
// The smallest power a frame's transient detection works with.
const float kPowerFloor = 1e-16f;
// 9 dB in power: a hop this much above the held powers is a transient.
const float kTransientRatio = 7.943282f;
// High-pass state below this (about -600 dB) is cleared.
const double kHighPassFloor = 1e-30;

// Knee tables: f(k / 100) and its step to the next entry, k = 0..100, read
// over 0..1 with 1 / step = 101.
enum { kKneeSegments = 101 };

// Gain for y = noise / power. Every shape falls from 1 at y = 0 to 0 at y = 1; they differ in how
// early they cut. At y = 0.25 soft gives 0.5, medium 0.75 and the remaining one 0.866.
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

// Holds all knee shapes, filled once at static initialisation and only read afterwards, so every
// Denoise can share them. The tables point into segments of the same object, so a KneeTables must
// not be copied and then outlive its source.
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
                // The last entry has no successor and gets a step of 0, which holds the curve at
                // f(1).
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

// Keeps NaN, infinite, zero and negative rates out of the size and coefficient formulas, which
// divide by the rate.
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
        // Limited to at least 1, so a negative threshold acts like 0 dB and never lowers the
        // learned noise. For example x = 9 gives a factor of 7.94 on the noise power.
        return std::fmax(1.0f, static_cast<float>(std::pow(10.0, x / 10.0)));
    case kDenoiseAmount:
        // An amplitude gain, hence the 20: x = 24 gives a floor of 0.063. Negative amounts are
        // limited to 1, which leaves the signal unchanged.
        return std::fmin(1.0f, static_cast<float>(std::pow(10.0, -x / 20.0)));
    default:
    {
        // a is the length of a hop in seconds, and the result is the share of the remaining gain
        // difference covered per hop. With a hop of 128 at 48000 Hz, a is 2.67 ms, so 10 ms gives
        // 0.267. Times shorter than a hop give 1, an immediate jump.
        const float a = 1.0f / d->frameRate;
        return a / std::fmax(a, x / 1000.0f);
    }
    }
}

// Stores the value without limiting its range; MapCurve does that when the curve is built. A
// non-finite value is refused and the previous one stays in force.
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

// A point is a factor on the curve's value, applied before the mapping to a gain or coefficient. A
// bad index or non-finite factor is dropped without a log entry.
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
        // With fftSize 2048 at 48000 Hz, 20 Hz lands at 0.85 and rounds to bin 1, and 20 kHz lands
        // on bin 853. At low rates the upper points lie beyond the last bin, so DenoiseBuildCurve
        // must check its indices against bins.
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
        // b0 and b1 cancel, which makes the gain at DC zero, while the factor (1 + p) / 2 brings
        // the gain at half the sample rate to exactly 1.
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

// Derives every length from the frame. A frame of 512 gives hop 128, fftSize 2048, 1025 bins, an
// input ring of 640 and an output ring of 768 samples. Both rings are whole numbers of hops, which
// the span and overlap code relies on to avoid wrapping inside a hop.
void InitSizes(Denoise* d, float fs, int numChannels)
{
    d->sampleRate = fs;
    d->numChannels = numChannels;
    d->frame = DenoiseFrameForRate(fs);
    d->hop = d->frame / 4;
    d->fftSize = 4 * d->frame;
    d->bins = d->fftSize / 2 + 1;
    d->scale = 4.0f / static_cast<float>(d->frame);
    // The offset from display decibels back to the unscaled spectrum, about +42.1 dB for a frame
    // of 512.
    d->scaleDb = static_cast<float>(-20.0 * std::log10(d->scale));
    d->inputRingSize = d->frame + d->hop;
    d->outputRingSize = d->frame + 2 * d->hop;
    d->frameRate = fs / static_cast<float>(d->hop);
}

// Continues after a failed allocation and reports the combined result at the end. The record was
// zero-filled before, so each pointer is either valid or null when DenoiseDestroy runs.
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
    // The three results are collected before they are combined, so a failure in one does not stop
    // the others from being initialised; DenoiseDestroy destroys all three.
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
            // The floor is on the display scale while the profile is compared with unscaled bin
            // powers, so scaleDb is added: -160 dB becomes about -117.9 dB for a frame of 512.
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
        // Leaves the per-bin array to the first DenoiseProcess, which builds every dirty curve
        // before any frame uses it.
        curve.dirty = 1;
    }
    d->kneeTable = DenoiseKneeTable(kDenoiseKneeSoft);
    d->manualMode = 0;
    d->learnTimeSec = kInitialLearnTimeSec;
    // Learning time in hops: 0.5 s at 48000 Hz with a hop of 128 is 187.5, rounded to 188.
    d->learnFramesTarget = RoundHalfAway(kInitialLearnTimeSec * d->sampleRate / static_cast<float>(d->hop));
    d->autoAttack = 1;
    DenoiseClearTransientHistory(d);
    d->holdDecay = static_cast<float>(OnePoleCoeff(d->sampleRate / static_cast<float>(d->hop), 10.0f));
    InitHighPass(d);
    InitScalePointBins(d);
}

// One channel's span of c samples inside a hop: the removed signal (the input
// delayed by N + hop minus the output at the same moment), the high-passed
// input into the input ring, the output from the output ring. Returns the
// number of non-finite input samples, which enter as 0.
int ProcessChannelSpan(Denoise* d, int channel, const float* in, float* out, float* removed, int c)
{
    float* inRing = d->inputRings[channel] + d->inputPosition;
    const float* outRing = d->outputRings[channel] + d->outputPosition;
    // Must run before the filter loop, which overwrites these ring slots with new input. It also
    // runs before in is read, so removed must not share memory with in.
    if (removed != nullptr)
        for (int k = 0; k < c; ++k)
            removed[k] = inRing[k] - outRing[k];
    double s = d->hpState[channel];
    int bad = 0;
    for (int k = 0; k < c; ++k)
    {
        double x = in[k];
        // The filter is recursive, so a single NaN or infinity let in here would stay in its state
        // and spoil all later samples.
        if (!std::isfinite(x))
        {
            x = 0.0;
            ++bad;
        }
        const double w = x - d->hpA1 * s;
        inRing[k] = static_cast<float>(d->hpB0 * w + d->hpB1 * s);
        s = w;
    }
    // A state decayed below any audible level is cleared, so silence never
    // leaves subnormal values in the filter.
    d->hpState[channel] = std::fabs(s) < kHighPassFloor ? 0.0 : s;
    // Copied only after the input span has been read, which allows out and in to be the same
    // buffer for a channel.
    VecCopy(out, outRing, static_cast<uint64_t>(c));
    return bad;
}

// The rings have different lengths, five and six hops, so their positions wrap separately.
// Comparing after the step is enough, because a span ends at a hop boundary at the latest and so
// never passes a ring's end.
void AdvancePositions(Denoise* d, int c)
{
    d->inputPosition += c;
    if (d->inputPosition >= d->inputRingSize)
        d->inputPosition = 0;
    d->outputPosition += c;
    if (d->outputPosition >= d->outputRingSize)
        d->outputPosition = 0;
    d->hopPosition += c;
}

// Mean square of the newest hop of a channel's input ring, at least 1e-16.
float NewestHopPower(const Denoise* d, int channel)
{
    // The input position has already moved past the newest hop. After a wrap to 0, with a ring of
    // 640 and a hop of 128, the hop starts at 512. It is contiguous because Analyze runs only on
    // hop boundaries.
    const int start = (d->inputPosition - d->hop + d->inputRingSize) % d->inputRingSize;
    const float* x = d->inputRings[channel] + start;
    double sum = 0.0;
    for (int i = 0; i < d->hop; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::fmax(kPowerFloor, static_cast<float>(sum / d->hop));
}

// One result for all channels: a transient in any channel speeds up the gains of every channel, so
// they react together.
struct Transients
{
    bool fastAttack;
    bool fastRelease;
};

// The transient history of every channel takes this hop; a sudden rise of
// 9 dB over the held powers sets fast attack, a held power 9 dB over every
// recent hop fast release.
Transients DetectTransients(Denoise* d)
{
    Transients t { false, false };
    if (!d->autoAttack)
        return t;
    const int index = d->historyIndex;
    for (int c = 0; c < d->numChannels; ++c)
    {
        const float p = NewestHopPower(d, c);
        d->hopPowers[c][index] = p;
        const float previous = d->heldPowers[c][(index + kDenoiseHistory - 1) % kDenoiseHistory];
        // The held power follows a rise at once and otherwise sinks by holdDecay per hop, so it
        // stays high for a while after a loud sound.
        const float held = std::fmax(kPowerFloor, std::fmax(p, previous * d->holdDecay));
        d->heldPowers[c][index] = held;
        float smallestHeld = d->heldPowers[c][0];
        float largestHop = d->hopPowers[c][0];
        for (int i = 1; i < kDenoiseHistory; ++i)
        {
            smallestHeld = std::fmin(smallestHeld, d->heldPowers[c][i]);
            largestHop = std::fmax(largestHop, d->hopPowers[c][i]);
        }
        // After the history is cleared, the old entries count as the floor of 1e-16. Until they
        // have all been overwritten, nearly any audible hop therefore counts as an attack.
        if (p / std::fmax(kPowerFloor, smallestHeld) > kTransientRatio)
            t.fastAttack = true;
        // True when the loud sound is over: even the largest recent hop is well below the slowly
        // sinking held power. The divisor is at least 1e-16, because the current hop's floored
        // power is among those compared.
        if (held / largestHop > kTransientRatio)
            t.fastRelease = true;
    }
    return t;
}

// The newest N input samples (from input position + hop on, wrapping),
// windowed and zero-padded to fftSize, transformed into the packed layout.
void TransformFrame(Denoise* d, int channel)
{
    const float* ring = d->inputRings[channel];
    // The ring holds one hop more than a frame, and the input position marks the oldest hop, which
    // is skipped. At position 128 with a ring of 640, copying starts at 256, takes 384 samples to
    // the end and the remaining 128 from the start.
    int at = d->inputPosition + d->hop;
    if (at >= d->inputRingSize)
        at -= d->inputRingSize;
    const int first = std::min(d->frame, d->inputRingSize - at);
    VecCopy(d->work, ring + at, static_cast<uint64_t>(first));
    VecCopy(d->work + first, ring, static_cast<uint64_t>(d->frame - first));
    VecMul(d->work, d->analysisWindow, d->frame);
    // Clearing is needed for every frame because work still holds the previous inverse transform.
    // The zeros give the filtered frame room to spread beyond its edges.
    VecClear(d->work + d->frame, static_cast<uint64_t>(d->fftSize - d->frame));
    FftForward(d->transform, d->work);
}

// Power per bin from the packed pairs: DC and Nyquist share the first pair,
// and the last bin has none.
void FramePower(Denoise* d)
{
    const float* w = d->work;
    const int half = d->fftSize / 2;
    // Bin 0 stands for DC and Nyquist together, so both later receive the same gain.
    d->power[0] = w[0] * w[0] + w[1] * w[1];
    for (int k = 1; k < half; ++k)
        d->power[k] = w[2 * k] * w[2 * k] + w[2 * k + 1] * w[2 * k + 1];
    d->power[half] = 0.0f;
}

// Merges a row into a display spectrum by per-bin maximum under one lock: the
// first row of a frame clears a spectrum the display has read, the last row
// marks it ready.
void MergeSpectrumRow(SpectData* spectrum, int row, int numRows, const float* values, float scale)
{
    if (spectrum->rows[row] == nullptr)
        return;
    if (spectrum->locking)
        TimedLockEnter(&spectrum->lock);
    float* dst = spectrum->rows[row];
    if (row == 0 && !spectrum->ready)
        for (int r = 0; r < numRows; ++r)
            VecClear(spectrum->rows[r], static_cast<uint64_t>(spectrum->numBins));
    for (int k = 0; k < spectrum->numBins; ++k)
    {
        const float v = values[k] * scale;
        // Keeps the peak over all frames since the last clear, so short events between two display
        // reads are not lost. A NaN fails the comparison and leaves the old value.
        dst[k] = v > dst[k] ? v : dst[k];
    }
    if (row == numRows - 1)
        spectrum->ready = 1;
    if (spectrum->locking)
        TimedLockLeave(&spectrum->lock);
}

// The gain rule per bin: the ratio of the noise (profile x threshold) to the
// frame's power read through the knee table, never below the amount's floor
// gain, smoothed with attack and release (at once on a transient). The packed
// pairs are scaled by the smoothed gain; the output power is on the display
// scale.
void ApplyGains(Denoise* d, int channel, Transients t)
{
    const float* profile = d->profiles[channel];
    const float* threshold = d->curves[kDenoiseThreshold].curve;
    const float* amount = d->curves[kDenoiseAmount].curve;
    const float* attack = d->curves[kDenoiseAttack].curve;
    const float* release = d->curves[kDenoiseRelease].curve;
    float* state = d->gainStates[channel];
    const float* powers = d->power;
    float* work = d->work;
    float* outputPower = d->outputPower;
    const LinearTable& kneeTable = *d->kneeTable;
    const float scale2 = d->scale * d->scale;
    const int half = d->fftSize / 2;
    const int bins = d->bins;
    for (int j = 0; j < bins; ++j)
    {
        // min(1, noise / power), with a power of 0 (a guarded division's
        // 1e10) or NaN giving 1.
        const float noise = profile[j] * threshold[j];
        const float power = powers[j];
        // A noise of 0.25 against a power of 1 gives r = 0.25, which the soft knee turns into a
        // gain of about 0.5. Silence, where power does not exceed noise, gives 1 and thus the
        // floor gain.
        const float r = power > noise ? noise / power : 1.0f;
        const float knee = LinearTableLookup(kneeTable, r);
        const float g = knee > amount[j] ? knee : amount[j];
        const float f = state[j];
        // Attack governs a rising gain, when signal emerges from the noise, and release a falling
        // one. From 0.1 towards 0.6 with a coefficient of 0.25, the next gain is 0.225.
        const float coeff = g > f ? (t.fastAttack ? 1.0f : attack[j]) : (t.fastRelease ? 1.0f : release[j]);
        const float next = f + (g - f) * coeff;
        state[j] = next;
        // The last bin has no pair of its own in the packed layout; only its state and display
        // power are updated.
        if (j < half)
        {
            work[2 * j] *= next;
            work[2 * j + 1] *= next;
        }
        outputPower[j] = next * next * power * scale2;
    }
}

// Back to time (halved, for the overlap sum of the analysis window), then
// overlap-added over six hops from the output position: the wrapped tail with
// the rise window, the frame's four hops, the fall window's hop written anew.
void OverlapAdd(Denoise* d, int channel)
{
    FftInverse(d->transform, d->work);
    // Hann windows a quarter frame apart add up to 2, so halving restores the original level.
    VecScale(d->work, static_cast<uint64_t>(d->fftSize), 0.5f);
    float* ring = d->outputRings[channel];
    const int hop = d->hop;
    int p = d->outputPosition;
    auto next = [&] {
        p += hop;
        if (p >= d->outputRingSize)
            p = 0;
    };
    // The end of the transform buffer holds what the filtering spread ahead of the frame's start.
    // It goes into the slot played next, and the frame itself begins one slot later, which adds a
    // hop to the latency.
    const float* tail = d->work + d->fftSize - hop;
    for (int i = 0; i < hop; ++i)
        ring[p + i] += tail[i] * d->riseWindow[i];
    for (int q = 0; q < 4; ++q)
    {
        next();
        VecAddTo(ring + p, d->work + q * hop, static_cast<uint64_t>(hop));
    }
    next();
    const float* last = d->work + d->frame;
    // Assigned rather than added: this sixth slot is the one just played, and its old content must
    // not sound again. What lies in the buffer between this hop and the tail is discarded.
    for (int i = 0; i < hop; ++i)
        ring[p + i] = last[i] * d->fallWindow[i];
}

// One frame of every channel: spectra, learning or gains, resynthesis.
void Analyze(Denoise* d)
{
    // Asked once per frame so that all channels take the same branch. Transients are detected on
    // learning frames too, which keeps the history continuous.
    const bool learning = DenoiseLearnBeginFrame(d);
    const Transients t = DetectTransients(d);
    const float scale2 = d->scale * d->scale;
    for (int c = 0; c < d->numChannels; ++c)
    {
        TransformFrame(d, c);
        FramePower(d);
        MergeSpectrumRow(&d->inputSpectrum, c, d->numChannels, d->power, scale2);
        if (learning)
        {
            // The frame passes unchanged while the noise is learned.
            DenoiseLearnAddFrame(d, c, d->power);
            MergeSpectrumRow(&d->outputSpectrum, c, d->numChannels, d->power, scale2);
        }
        else
        {
            ApplyGains(d, c, t);
            MergeSpectrumRow(&d->outputSpectrum, c, d->numChannels, d->outputPower, 1.0f);
        }
        OverlapAdd(d, c);
    }
    if (learning)
        DenoiseLearnEndFrame(d);
    // Moves on only after all channels have written the same history slot.
    d->historyIndex = (d->historyIndex + 1) % kDenoiseHistory;
}

void ApplyPendingSettings(Denoise* d)
{
    if (d->profileDirty)
        DenoiseRebuildProfile(d);
    for (int id = 0; id < kDenoiseNumCurves; ++id)
        if (d->curves[id].dirty)
            DenoiseBuildCurve(d, static_cast<DenoiseCurveId>(id));
}

}  // namespace

int DenoiseFrameForRate(float sampleRate)
{
    return kFrameTable[SampleRateIndex(sampleRate)];
}

// Limits the index to the existing knees and returns a pointer that stays valid for the life of
// the program, so callers can keep it and must not free it.
const LinearTable* DenoiseKneeTable(int index)
{
    if (index < 0)
        index = 0;
    if (index >= kDenoiseNumKnees)
        index = kDenoiseNumKnees - 1;
    return &kKneeTables.tables[index];
}

// Rising half of a Hann shape with the zero end point left out; for a hop of 2 the values are
// 0.345 and 0.905. The caller owns the result and frees it with VecFree. Null for an empty hop or
// failed allocation.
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

// Continues the same Hann shape past its middle, so it is the rise window mirrored: 0.905 and
// 0.345 for a hop of 2.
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
    // Overwrites all pointers, so calling this on a record that is still initialised would lose
    // its memory. On failure what was made stays in the record for DenoiseDestroy.
    FxZero(d, sizeof(*d));
    InitSizes(d, CheckedRate(sampleRate), numChannels);
    const bool spectraOk = InitSpectra(d);
    const bool arraysOk = AllocArrays(d);
    if (!spectraOk || !arraysOk)
    {
        HV_LOG(kHvLogError, kTag, "DenoiseInit: out of memory (frame %d, %d channels)", d->frame, d->numChannels);
        return false;
    }
    d->transform = FftCreate(1, static_cast<uint64_t>(d->fftSize));
    if (d->transform == nullptr || !DenoiseAllocLearnBuffers(d))
    {
        HV_LOG(kHvLogError, kTag, "DenoiseInit: no transform or learning buffers (fft %d)", d->fftSize);
        return false;
    }
    // The order matters: the band tables need the allocated points and scaleDb, and the profile is
    // rebuilt last, from complete bands and settings.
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

// Handles a partly initialised record too. It frees the record itself, which must therefore come
// from the allocation hooks, as in DenoiseCreate.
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
    // Covers all possible channels; entries past numChannels are still null from the zero fill, so
    // the free functions must accept null.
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
    FftFree(d->transform);
    DenoiseFreeLearnBuffers(d);
    FxFree(d);
}

// Clears the audio in transit and restarts the hop. The learned profile, gain states, transient
// history and settings are kept.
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
    // The three positions are reset together, because a full hop must always coincide with a hop
    // boundary in both rings.
    d->inputPosition = 0;
    d->hopPosition = 0;
    d->outputPosition = 0;
}

void DenoiseProcess(Denoise* d, const float* const in[], float* const out[], float* const removed[], uint64_t n)
{
    if (d == nullptr || in == nullptr || out == nullptr || n == 0)
        return;
    // New settings take effect here, once per call, so a curve stays constant for all frames of a
    // block.
    ApplyPendingSettings(d);
    const float* ins[kDenoiseMaxChannels] = {};
    float* outs[kDenoiseMaxChannels] = {};
    float* removeds[kDenoiseMaxChannels] = {};
    for (int c = 0; c < d->numChannels; ++c)
    {
        // All channels are checked before any is processed, so one null buffer leaves every output
        // and all ring positions untouched.
        if (in[c] == nullptr || out[c] == nullptr)
            return;
        ins[c] = in[c];
        outs[c] = out[c];
        removeds[c] = removed != nullptr ? removed[c] : nullptr;
    }
    int bad = 0;
    for (uint64_t left = n; left > 0;)
    {
        // Spans stop at the hop boundary. With a hop of 128, 100 samples already collected and n =
        // 300, the spans are 28, 128, 128 and 16, and Analyze runs three times.
        const int c = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(d->hop - d->hopPosition), left));
        for (int ch = 0; ch < d->numChannels; ++ch)
        {
            bad += ProcessChannelSpan(d, ch, ins[ch], outs[ch], removeds[ch], c);
            ins[ch] += c;
            outs[ch] += c;
            if (removeds[ch] != nullptr)
                removeds[ch] += c;
        }
        // Moves on once after all channels, which share the positions, and before Analyze, which
        // expects them to point past the finished hop.
        AdvancePositions(d, c);
        if (d->hopPosition >= d->hop)
        {
            d->hopPosition = 0;
            Analyze(d);
        }
        left -= static_cast<uint64_t>(c);
    }
    if (bad > 0)
        HV_LOG_REPEAT(kHvLogError, kTag, "DenoiseProcess: %d non-finite input samples taken as 0", bad);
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

// Maps each scale point first and then interpolates linearly between the mapped values, not
// between decibels. With 1 at bin 2 and 3 at bin 4, bin 3 gets 2. Bins outside the points take the
// nearest end value.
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
        // When two points fall on the same bin the span is 0, but the loop then has no steps and
        // the division is never reached.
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
    // Only a pointer changes, so no rebuild is needed and the next frame uses the new shape.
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

// Covers all possible channels and needs no allocated memory, so it can run at any time after the
// record exists.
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
    // One frame must be collected before it can be transformed, and the spread ahead of its start
    // takes one more hop: 640 samples for a frame of 512.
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
