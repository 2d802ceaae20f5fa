#include "DenoiseProfile.h"

#include "Denoise.h"
#include "FxVector.h"
#include "HvLog.h"

#include <cmath>
#include <cstring>

namespace
{

const char* const kTag = "Denoise";

// The name of the window the octave smoothing uses.
const char* const kSmoothingWindowName = "hanning";
const float kLearnSmoothingOctaves = 0.5f;
const float kNoFloorDb = -160.0f;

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
    return static_cast<float>(10.0 * lg) - d->scaleDb;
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
        if (d->profiles[c] == nullptr)
            continue;
        float* s = SpectSmoothOctave(d->profiles[c], d->fftSize, kLearnSmoothingOctaves);
        if (s == nullptr)
        {
            HV_LOG(kHvLogError, kTag, "DenoiseLearnFloors: out of memory; channel %d keeps its floors", c);
            continue;
        }
        for (int j = 0; j < kDenoiseBands; ++j)
            d->floors[c][j] = FloorFromSmoothed(d, s, j);
        VecFree(s);
    }
    DenoiseRebuildProfile(d);
}

float* SpectSmoothOctave(const float* spectrum, int size, float octaves)
{
    if (spectrum == nullptr || size < 0 || !std::isfinite(octaves))
        return nullptr;
    const int half = size / 2;
    float* result = VecAlloc(static_cast<uint64_t>(half) + 1);
    if (result == nullptr)
        return nullptr;
    VecCopy(result, spectrum, static_cast<uint64_t>(half) + 1);
    const float lo = static_cast<float>(std::pow(2.0, -octaves / 2.0));
    const float hi = static_cast<float>(std::pow(2.0, octaves / 2.0));
    float* window = nullptr;
    int windowLen = 0;
    for (int i = 1; i <= half; ++i)
    {
        const float fi = static_cast<float>(i);
        const int width = static_cast<int>(std::floor(fi * hi - fi * lo)) + 1;
        if ((width & 1) && width != windowLen)
        {
            float* next = SpectWindowByName(width);
            if (next != nullptr)
            {
                NormaliseWindow(next, width);
                VecFree(window);
                window = next;
                windowLen = width;
            }
        }
        // Until a window exists (an even first width) the bin keeps its value.
        if (window == nullptr)
            continue;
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
        result[i] = static_cast<float>(sum);
    }
    VecFree(window);
    return result;
}

float* SpectWindowRect(int n)
{
    if (n <= 0)
        return nullptr;
    float* w = VecAlloc(static_cast<uint64_t>(n));
    if (w != nullptr)
        for (int i = 0; i < n; ++i)
            w[i] = 1.0f;
    return w;
}

float* SpectWindowTriangle(int n)
{
    if (n <= 0)
        return nullptr;
    float* w = VecAlloc(static_cast<uint64_t>(n));
    if (w == nullptr)
        return nullptr;
    const int rising = (n & 1) ? (n + 1) / 2 : n / 2;
    for (int i = 0; i < rising; ++i)
    {
        w[i] = (n & 1) ? 2.0f * static_cast<float>(i + 1) / static_cast<float>(n + 1)
                       : static_cast<float>(2 * i + 1) / static_cast<float>(n);
        w[n - 1 - i] = w[i];
    }
    return w;
}

float* SpectWindowByName(int n)
{
    return SpectWindowByNameFor(kSmoothingWindowName, n);
}

float* SpectWindowByNameFor(const char* name, int n)
{
    if (name == nullptr)
        return nullptr;
    if (std::strncmp(name, "rectangular", 8) == 0)
        return SpectWindowRect(n);
    if (std::strncmp(name, "triangular", 8) == 0)
        return SpectWindowTriangle(n);
    if (std::strncmp(name, "hanning", 8) == 0)
        return HannWindowCreate(n);
    return nullptr;
}
