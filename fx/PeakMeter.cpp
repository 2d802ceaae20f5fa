#include "PeakMeter.h"

#include "FxAlloc.h"
#include "HvLog.h"

#include <cstring>

namespace {

int LimitChannels(int numChannels)
{
    if (numChannels < 0)
        return 0;
    return numChannels > kPeakMeterMaxChannels ? kPeakMeterMaxChannels : numChannels;
}

// The meter works on the bit patterns: with the sign bit cleared, the order
// of non-negative floats is the order of their bits as integers, so the peak
// is an integer max, and NaN (patterns above infinity) is simply masked out
// of it. Everything is a mask or a compare: no branch per sample.
constexpr int32_t kAbsMask = 0x7fffffff;
constexpr int32_t kInfinityBits = 0x7f800000;
constexpr int32_t kTinyBits = 0x2edbe6ff;  // 1e-10f

int32_t FloatBits(float x)
{
    int32_t u;
    memcpy(&u, &x, sizeof u);
    return u;
}

float BitsFloat(int32_t u)
{
    float x;
    memcpy(&x, &u, sizeof x);
    return x;
}

int32_t MaskIf(bool condition)
{
    return -static_cast<int32_t>(condition);
}

// Folds one sample into a peak; returns the sample's bits, 0 when below 1e-10.
inline int32_t MeterBits(int32_t bits, int32_t& peak)
{
    const int32_t mag = bits & kAbsMask;
    const int32_t finite = mag & MaskIf(mag <= kInfinityBits);
    peak = finite > peak ? finite : peak;
    return bits & MaskIf(mag >= kTinyBits);
}

#if defined(__GNUC__)
// Four lanes as one value: GCC and Clang turn these into vector
// instructions on every target (on SSE2, which lacks an integer max, the
// max is a compare and a blend). The auto-vectoriser does not manage the
// max reduction and the store in one loop by itself.
typedef int32_t Lanes4 __attribute__((vector_size(16)));

inline Lanes4 Splat(int32_t v)
{
    return Lanes4{ v, v, v, v };
}

inline Lanes4 MeterLanes(Lanes4 bits, Lanes4& peak)
{
    const Lanes4 mag = bits & Splat(kAbsMask);
    const Lanes4 finite = mag & (mag <= Splat(kInfinityBits));
    const Lanes4 greater = finite > peak;
    peak = (finite & greater) | (peak & ~greater);
    return bits & (mag >= Splat(kTinyBits));
}

// Eight samples a step in two independent lane sets; returns the samples done.
int64_t MeterVectorPart(float* samples, int64_t n, int32_t& peak)
{
    Lanes4 peakA = Splat(0);
    Lanes4 peakB = Splat(0);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes4 a, b;
        memcpy(&a, samples + i, sizeof a);
        memcpy(&b, samples + i + 4, sizeof b);
        a = MeterLanes(a, peakA);
        b = MeterLanes(b, peakB);
        memcpy(samples + i, &a, sizeof a);
        memcpy(samples + i + 4, &b, sizeof b);
    }
    for (int j = 0; j < 4; ++j) {
        peak = peakA[j] > peak ? peakA[j] : peak;
        peak = peakB[j] > peak ? peakB[j] : peak;
    }
    return i;
}
#else
int64_t MeterVectorPart(float*, int64_t, int32_t&)
{
    return 0;
}
#endif

// Peak of |x| over n samples, zeroing the samples below 1e-10 in magnitude.
float MeterChannel(float* samples, int64_t n)
{
    int32_t peak = 0;
    for (int64_t i = MeterVectorPart(samples, n, peak); i < n; ++i)
        samples[i] = BitsFloat(MeterBits(FloatBits(samples[i]), peak));
    // An infinite sample reads as the largest finite one: the meters are
    // never handed an infinity.
    const int32_t largestFinite = 0x7f7fffff;
    return BitsFloat(peak < largestFinite ? peak : largestFinite);
}

}  // namespace

PeakMeter* PeakMeterCreate(int numChannels)
{
    if (numChannels < 0 || numChannels > kPeakMeterMaxChannels)
        HV_LOG(kHvLogError, "PeakMeter", "PeakMeterCreate: %d channels asked, %d metered", numChannels,
               LimitChannels(numChannels));
    auto* meter = static_cast<PeakMeter*>(FxCalloc(sizeof(PeakMeter)));
    if (meter != nullptr)
        PeakMeterInit(meter, numChannels);
    return meter;
}

void PeakMeterFree(PeakMeter* meter)
{
    FxFree(meter);
}

void PeakMeterInit(PeakMeter* meter, int numChannels)
{
    for (auto& p : meter->peak)
        p.store(0.0f, std::memory_order_relaxed);
    meter->sampleCount.store(0, std::memory_order_relaxed);
    meter->numChannels = LimitChannels(numChannels);
}

void PeakMeterProcess(PeakMeter* meter, float* const* ch, int64_t n)
{
    if (n <= 0)
        return;
    for (int c = 0; c < meter->numChannels; ++c) {
        const float blockPeak = MeterChannel(ch[c], n);
        // A reader may clear the peak between the load and the store; the
        // meters tolerate losing one block's peak then.
        if (blockPeak > meter->peak[c].load(std::memory_order_relaxed))
            meter->peak[c].store(blockPeak, std::memory_order_relaxed);
    }
    meter->sampleCount.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}

float PeakMeterTakeChannel(PeakMeter* meter, int channel)
{
    if (channel < 0 || channel >= meter->numChannels)
        return 0.0f;
    return meter->peak[channel].exchange(0.0f, std::memory_order_relaxed);
}

float PeakMeterTakeMax(PeakMeter* meter)
{
    float peak = 0.0f;
    for (int c = 0; c < meter->numChannels; ++c) {
        const float p = meter->peak[c].exchange(0.0f, std::memory_order_relaxed);
        if (p > peak)
            peak = p;
    }
    return peak;
}

void PeakMeterReset(PeakMeter* meter)
{
    for (auto& p : meter->peak)
        p.store(0.0f, std::memory_order_relaxed);
}

bool PeakMeterTakeActivity(PeakMeter* meter)
{
    return meter->sampleCount.exchange(0, std::memory_order_relaxed) != 0;
}
