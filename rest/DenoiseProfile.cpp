#include "DenoiseProfile.h"

#include "Denoise.h"
#include "FxVector.h"
#include "HvLog.h"
#include "SpectAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const char* const kTag = "Denoise";

// The name of the window the octave smoothing uses.
const char* const kSmoothingWindowName = "hanning";
const float kLearnSmoothingOctaves = 0.5f;
const float kNoFloorDb = -160.0f;
// The floor records' range: a learned floor outside it (silence gives the
// guarded logarithm, a full-scale band may exceed 0 dB) is stored at its end.
const float kTopFloorDb = 0.0f;
const float kLearnSignalThreshold = 1.192092896e-07f;

// NaN also goes to the bottom of the range.
float ClampFloor(float db)
{
    return std::fmin(std::fmax(db, kNoFloorDb), kTopFloorDb);
}

// Third-octave steps from 20 Hz: repeated multiplication in double, stored as float.
struct BandFrequencies
{
    float hz[kDenoiseBands];

    BandFrequencies()
    {
        const double step = std::pow(1000.0, 1.0 / 30.0);
        double f = 20.0;
        for (float& v : hz)
        {
            v = static_cast<float>(f);
            f *= step;
        }
    }
};

const BandFrequencies kBandFrequencies;

bool ChannelValid(const Denoise* d, int channel)
{
    return d != nullptr && channel >= 0 && channel < d->numChannels;
}

// Scales a window so that its taps sum to 1.
void NormaliseWindow(float* w, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += w[i];
    if (sum > 0.0)
        VecScale(w, static_cast<uint64_t>(n), static_cast<float>(1.0 / sum));
}

// The learned floor of a band from a smoothed profile: linear interpolation
// at the band's bin position, in display dB; -160 above the last usable bin.
float FloorFromSmoothed(const Denoise* d, const float* s, int band)
{
    const float binHz = d->sampleRate / static_cast<float>(d->fftSize);
    const float t = DenoiseBandFrequency(band) / binHz;
    const int i = static_cast<int>(t);
    if (i >= d->bins - 1)
        return kNoFloorDb;
    const float frac = t - static_cast<float>(i);
    const double v = (1.0f - frac) * s[i] + frac * s[i + 1];
    // A band without power takes the guarded logarithm, -1e10.
    const double lg = v > 0.0 ? std::log10(v) : -1e10;
    return ClampFloor(static_cast<float>(10.0 * lg) - d->scaleDb);
}

// Every channel's learn sum and profile zeroed.
void ClearLearnSums(Denoise* d)
{
    const uint64_t bins = static_cast<uint64_t>(d->bins);
    for (int c = 0; c < d->numChannels; ++c)
    {
        VecClear(d->learnSums[c], bins);
        VecClear(d->profiles[c], bins);
    }
}

// True when the newest hop of a channel's input holds a sample above the
// smallest float step at 1, so that silence never starts a learning.
bool NewestHopHasSignal(const Denoise* d, int channel)
{
    const int start = (d->inputPosition - d->hop + d->inputRingSize) % d->inputRingSize;
    const float* x = d->inputRings[channel] + start;
    for (int i = 0; i < d->hop; ++i)
        if (std::fabs(x[i]) > kLearnSignalThreshold)
            return true;
    return false;
}

void CompleteLearning(Denoise* d)
{
    HV_LOG(kHvLogInfo, kTag, "learning complete");
    d->learnMode = 0;
    d->isLearning = 0;
    DenoiseLearnFloors(d);
    if (d->learnCallback != nullptr)
        d->learnCallback(d->learnUserData);
}

// The window-weighted sum of the taps around bin i; taps above half are left
// out (no renormalisation near the top).
double WindowedSum(const float* spectrum, int half, int i, const float* window, int windowLen)
{
    const int e = windowLen / 2;
    double sum = 0.0;
    for (int q = 0; q < windowLen; ++q)
    {
        const int bin = i - e + q;
        if (bin > half)
            break;
        if (bin >= 0)
            sum += static_cast<double>(spectrum[bin]) * window[q];
    }
    return sum;
}

void FillRect(float* w, int n)
{
    for (int i = 0; i < n; ++i)
        w[i] = 1.0f;
}

void FillTriangle(float* w, int n)
{
    const int rising = (n & 1) ? (n + 1) / 2 : n / 2;
    for (int i = 0; i < rising; ++i)
    {
        w[i] = (n & 1) ? 2.0f * static_cast<float>(i + 1) / static_cast<float>(n + 1)
                       : static_cast<float>(2 * i + 1) / static_cast<float>(n);
        w[n - 1 - i] = w[i];
    }
}

// A new window of n values filled by fill; null for n <= 0.
float* MakeWindow(int n, void (*fill)(float*, int))
{
    if (n <= 0)
        return nullptr;
    float* w = VecAlloc(static_cast<uint64_t>(n));
    if (w != nullptr)
        fill(w, n);
    return w;
}

// The fill function the first 8 characters of a name select; null for none.
using WindowFill = void (*)(float*, int);
WindowFill WindowFillFor(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (std::strncmp(name, "rectangular", 8) == 0)
        return FillRect;
    if (std::strncmp(name, "triangular", 8) == 0)
        return FillTriangle;
    if (std::strncmp(name, "hanning", 8) == 0)
        return HannWindowFill;
    return nullptr;
}

}  // namespace

float DenoiseBandFrequency(int band)
{
    if (band < 0 || band >= kDenoiseBands)
        return 0.0f;
    return kBandFrequencies.hz[band];
}

void DenoiseSetFloor(Denoise* d, int channel, int band, float db)
{
    if (!ChannelValid(d, channel) || band < 0 || band >= kDenoiseBands)
        return;
    if (!std::isfinite(db))
    {
        HV_LOG(kHvLogError, kTag, "DenoiseSetFloor: channel %d band %d value %g ignored", channel, band,
               static_cast<double>(db));
        return;
    }
    d->floors[channel][band] = db;
    d->profileDirty = 1;
}

float DenoiseGetFloor(const Denoise* d, int channel, int band)
{
    if (!ChannelValid(d, channel) || band < 0 || band >= kDenoiseBands)
        return kNoFloorDb;
    return d->floors[channel][band];
}

void DenoiseSetLearnMode(Denoise* d, bool on)
{
    if (d == nullptr)
        return;
    if (d->isLearning && !on && !d->manualMode)
    {
        DenoiseRebuildProfile(d);
        d->isLearning = 0;
    }
    d->learnMode = on ? 1 : 0;
    HV_LOG(kHvLogInfo, kTag, "learnMode %d isLearning %d manualMode %d learnTimeSec %.3f", d->learnMode,
           d->isLearning, d->manualMode, static_cast<double>(d->learnTimeSec));
}

void DenoiseSetLearnTime(Denoise* d, bool manual, float seconds)
{
    if (d == nullptr)
        return;
    if (!(seconds >= 0.0f) || !std::isfinite(seconds))
    {
        HV_LOG(kHvLogError, kTag, "DenoiseSetLearnTime: %g s, 0 used", static_cast<double>(seconds));
        seconds = 0.0f;
    }
    d->manualMode = manual ? 1 : 0;
    d->learnTimeSec = seconds;
    d->learnFramesTarget = static_cast<int>(std::round(seconds * d->sampleRate / static_cast<float>(d->hop)));
}

void DenoiseSetLearnCallback(Denoise* d, DenoiseLearnCallback callback, void* userData)
{
    if (d == nullptr)
        return;
    d->learnCallback = callback;
    d->learnUserData = userData;
}

void DenoiseRebuildProfile(Denoise* d)
{
    if (d == nullptr)
        return;
    const float binHz = d->sampleRate / static_cast<float>(d->fftSize);
    for (int c = 0; c < d->numChannels; ++c)
    {
        PwlPoint* points = d->bandPoints[c];
        float* profile = d->profiles[c];
        if (points == nullptr || profile == nullptr)
            continue;
        for (int j = 0; j < kDenoiseBands; ++j)
            points[j] = { DenoiseBandFrequency(j), d->floors[c][j] + d->scaleDb };
        for (int k = 0; k < d->bins; ++k)
        {
            const float db = PwlTableLookup(d->bandTables[c], static_cast<float>(k) * binHz);
            profile[k] = static_cast<float>(std::pow(10.0, db / 10.0));
        }
    }
    DenoisePublishProfile(d);
    d->profileDirty = 0;
}

void DenoisePublishProfile(Denoise* d)
{
    if (d == nullptr)
        return;
    SpectData* spectrum = &d->profileSpectrum;
    const float scale2 = d->scale * d->scale;
    // One lock for all rows (the lock is recursive), so a reader never sees
    // rows of two different profiles.
    if (spectrum->locking)
        TimedLockEnter(&spectrum->lock);
    for (int c = 0; c < d->numChannels; ++c)
        if (d->profiles[c] != nullptr)
            SpectDataWriteScaled(spectrum, d->profiles[c], c, 1, scale2);
    if (spectrum->locking)
        TimedLockLeave(&spectrum->lock);
}

void DenoiseLearnFloors(Denoise* d)
{
    if (d == nullptr)
        return;
    for (int c = 0; c < d->numChannels; ++c)
    {
        if (d->profiles[c] == nullptr || d->smoothed == nullptr)
            continue;
        // The buffers were made at initialisation for this size, so the
        // learning that completes on the audio thread allocates nothing.
        if (!SpectSmoothOctaveInto(d->profiles[c], d->fftSize, kLearnSmoothingOctaves, d->smoothed,
                                   d->smoothingWindow, d->smoothingWindowCapacity))
        {
            HV_LOG(kHvLogError, kTag, "DenoiseLearnFloors: no smoothing window; channel %d keeps its floors", c);
            continue;
        }
        for (int j = 0; j < kDenoiseBands; ++j)
            d->floors[c][j] = FloorFromSmoothed(d, d->smoothed, j);
    }
    DenoiseRebuildProfile(d);
}

bool DenoiseAllocLearnBuffers(Denoise* d)
{
    d->smoothed = VecAlloc(static_cast<uint64_t>(d->fftSize / 2) + 1);
    d->smoothingWindowCapacity = SpectSmoothWindowCapacity(d->fftSize, kLearnSmoothingOctaves);
    d->smoothingWindow = VecAlloc(static_cast<uint64_t>(d->smoothingWindowCapacity));
    return d->smoothed != nullptr && d->smoothingWindow != nullptr;
}

void DenoiseFreeLearnBuffers(Denoise* d)
{
    VecFree(d->smoothed);
    VecFree(d->smoothingWindow);
    d->smoothed = nullptr;
    d->smoothingWindow = nullptr;
}

bool DenoiseLearnBeginFrame(Denoise* d)
{
    // A manual learning whose request has ended completes now, with the frames
    // averaged while it was on: the frame after the request is not noise the
    // user chose.
    if (d->isLearning && d->manualMode && !d->learnMode)
        CompleteLearning(d);
    if (!d->learnMode || d->isLearning)
        return d->isLearning != 0;
    for (int c = 0; c < d->numChannels; ++c)
    {
        if (!NewestHopHasSignal(d, c))
            continue;
        HV_LOG(kHvLogInfo, kTag, "learning triggered");
        d->learnedFrames = 0;
        ClearLearnSums(d);
        SpectDataClear(&d->profileSpectrum);
        d->isLearning = 1;
        break;
    }
    return d->isLearning != 0;
}

void DenoiseLearnAddFrame(Denoise* d, int channel, const float* power)
{
    VecAdd(d->learnSums[channel], power, static_cast<uint64_t>(d->bins));
}

void DenoiseLearnEndFrame(Denoise* d)
{
    d->learnedFrames += 1;
    const float inverse = static_cast<float>(1.0 / static_cast<double>(d->learnedFrames));
    for (int c = 0; c < d->numChannels; ++c)
        for (int k = 0; k < d->bins; ++k)
            d->profiles[c][k] = d->learnSums[c][k] * inverse;
    // A manual learning ends at the start of the frame after its request.
    if (!d->manualMode && d->learnedFrames >= d->learnFramesTarget)
        CompleteLearning(d);
    DenoisePublishProfile(d);
}

int SpectSmoothWindowCapacity(int size, float octaves)
{
    if (size < 0 || !std::isfinite(octaves))
        return 0;
    const int half = size / 2;
    const float lo = static_cast<float>(std::pow(2.0, -octaves / 2.0));
    const float hi = static_cast<float>(std::pow(2.0, octaves / 2.0));
    int widest = 1;
    for (int i = 1; i <= half; ++i)
    {
        const float fi = static_cast<float>(i);
        widest = std::max(widest, static_cast<int>(std::floor(fi * hi - fi * lo)) + 1);
    }
    return widest;
}

float* SpectSmoothOctave(const float* spectrum, int size, float octaves)
{
    if (spectrum == nullptr || size < 0 || !std::isfinite(octaves))
        return nullptr;
    const int capacity = SpectSmoothWindowCapacity(size, octaves);
    float* result = VecAlloc(static_cast<uint64_t>(size / 2) + 1);
    float* window = VecAlloc(static_cast<uint64_t>(capacity));
    const bool ok = result != nullptr && window != nullptr &&
                    SpectSmoothOctaveInto(spectrum, size, octaves, result, window, capacity);
    VecFree(window);
    if (!ok)
    {
        VecFree(result);
        return nullptr;
    }
    return result;
}

bool SpectSmoothOctaveInto(const float* spectrum, int size, float octaves, float* result, float* window,
                           int windowCapacity)
{
    if (spectrum == nullptr || result == nullptr || window == nullptr || size < 0 || !std::isfinite(octaves))
        return false;
    const int half = size / 2;
    VecCopy(result, spectrum, static_cast<uint64_t>(half) + 1);
    const float lo = static_cast<float>(std::pow(2.0, -octaves / 2.0));
    const float hi = static_cast<float>(std::pow(2.0, octaves / 2.0));
    int windowLen = 0;
    for (int i = 1; i <= half; ++i)
    {
        const float fi = static_cast<float>(i);
        const int width = static_cast<int>(std::floor(fi * hi - fi * lo)) + 1;
        if ((width & 1) && width != windowLen)
        {
            if (width > windowCapacity || !SpectWindowFillByName(kSmoothingWindowName, window, width))
                return false;
            NormaliseWindow(window, width);
            windowLen = width;
        }
        // Until a window exists (an even first width) the bin keeps its value.
        if (windowLen == 0)
            continue;
        result[i] = static_cast<float>(WindowedSum(spectrum, half, i, window, windowLen));
    }
    return true;
}

float* SpectWindowRect(int n)
{
    return MakeWindow(n, FillRect);
}

float* SpectWindowTriangle(int n)
{
    return MakeWindow(n, FillTriangle);
}

float* SpectWindowByName(int n)
{
    return SpectWindowByNameFor(kSmoothingWindowName, n);
}

float* SpectWindowByNameFor(const char* name, int n)
{
    const WindowFill fill = WindowFillFor(name);
    return fill != nullptr ? MakeWindow(n, fill) : nullptr;
}

bool SpectWindowFillByName(const char* name, float* w, int n)
{
    const WindowFill fill = WindowFillFor(name);
    if (fill == nullptr || w == nullptr || n <= 0)
        return false;
    fill(w, n);
    return true;
}
