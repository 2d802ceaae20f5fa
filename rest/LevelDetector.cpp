#include "LevelDetector.h"

#include "FxAlloc.h"

#include <cmath>
#include <new>

namespace
{
const float kFloorDb = -144.0f;
const int kWindowUnits = 4;
const int kLongestSegmentUnits = 33;

// Guarded logarithm: a value that is not positive gives -1e10.
double GuardedLog10(double x)
{
    return x > 0.0 ? std::log10(x) : -1e10;
}

void ClearChannel(LevelChannel* ch)
{
    for (int i = 0; i < ch->slotCount; ++i)
    {
        ch->slots[i].value = 0.0f;
        ch->slots[i].count = 0;
    }
    ch->accumulator = 0.0f;
    ch->count = 0;
    ch->lastSample = 0.0f;
}

LevelChannel* CreateChannel(int unit)
{
    LevelChannel* ch = FxCallocArray<LevelChannel>(1);
    if (ch == nullptr)
        return nullptr;
    ch->slots = FxCallocArray<LevelSlot>(kLevelDetectorSlots);
    if (ch->slots == nullptr)
    {
        FxFree(ch);
        return nullptr;
    }
    ch->slotCount = kLevelDetectorSlots;
    ch->unit = unit;
    ch->window = kWindowUnits * unit;
    ch->longestSegment = kLongestSegmentUnits * unit;
    return ch;
}

// Ends the open segment: its value goes into the current slot, which moves on
// (to a cleared slot) once it holds more than one unit.
inline void CommitSegment(LevelChannel* ch, float acc, int32_t count, bool rms)
{
    LevelSlot& slot = ch->slots[ch->currentSlot];
    slot.value = rms ? slot.value + acc : (acc > slot.value ? acc : slot.value);
    slot.count += count;
    if (slot.count > ch->unit)
    {
        ch->currentSlot = (ch->currentSlot + 1) % ch->slotCount;
        ch->slots[ch->currentSlot].value = 0.0f;
        ch->slots[ch->currentSlot].count = 0;
    }
}

// One feed loop for both modes; the mode is a compile-time constant so the
// per-sample work stays a few comparisons and one multiply-add.
template <bool kRms>
void FeedChannel(LevelChannel* ch, const float* in, uint64_t n)
{
    bool negative = ch->lastSample < 0.0f;
    float acc = ch->accumulator;
    int32_t count = ch->count;
    const int32_t longest = ch->longestSegment;
    for (uint64_t i = 0; i < n; ++i)
    {
        const float x = in[i];
        const bool signEnds = negative ? (x > 0.0f) : (x < 0.0f);
        if (!signEnds && count <= longest)
        {
            if (kRms)
                acc += x * x;
            else
            {
                const float mag = negative ? -x : x;
                acc = mag > acc ? mag : acc;
            }
            ++count;
            continue;
        }
        CommitSegment(ch, acc, count, kRms);
        negative = !negative;
        count = 1;
        acc = kRms ? x * x : (negative ? -x : x);
    }
    ch->accumulator = acc;
    ch->count = count;
    ch->lastSample = n > 0 ? in[n - 1] : 0.0f;
}

// Walks the slots from the newest backwards until the window is covered.
void WalkSlots(const LevelChannel* ch, bool rms, float* value, int64_t* count)
{
    float v = 0.0f;
    int64_t c = 0;
    int index = ch->currentSlot;
    for (int i = 0; i < ch->slotCount; ++i)
    {
        const LevelSlot& slot = ch->slots[index];
        v = rms ? v + slot.value : (slot.value > v ? slot.value : v);
        c += slot.count;
        if (c > ch->window)
            break;
        index = index == 0 ? ch->slotCount - 1 : index - 1;
    }
    *value = v;
    *count = c;
}

float PeakLevel(const LevelDetector* d)
{
    float peak = 0.0f;
    for (int c = 0; c < d->numChannels; ++c)
    {
        const LevelChannel* ch = d->channels[c];
        float v;
        int64_t count;
        WalkSlots(ch, false, &v, &count);
        if (ch->accumulator > v)
            v = ch->accumulator;
        if (v > peak)
            peak = v;
    }
    return peak > 0.0f ? float(20.0 * GuardedLog10(peak)) : kFloorDb;
}

float RmsLevel(const LevelDetector* d)
{
    double total = 0.0;
    int64_t count = 0;
    for (int c = 0; c < d->numChannels; ++c)
    {
        const LevelChannel* ch = d->channels[c];
        float v;
        int64_t n;
        WalkSlots(ch, true, &v, &n);
        total += double(v) + double(ch->accumulator);
        count += n + ch->count;
    }
    if (count <= 0)
        return kFloorDb;
    const double meanSquare = total / double(count);
    return meanSquare > 0.0 ? float(10.0 * GuardedLog10(meanSquare)) : kFloorDb;
}
}  // namespace

bool LevelDetectorInit(LevelDetector* d, int numChannels, int unit)
{
    if (numChannels < 1)
        numChannels = 1;
    if (numChannels > kLevelDetectorMaxChannels)
        numChannels = kLevelDetectorMaxChannels;
    if (unit < 1)
        unit = 1;
    for (int c = 0; c < kLevelDetectorMaxChannels; ++c)
        d->channels[c] = nullptr;
    d->numChannels = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        d->channels[c] = CreateChannel(unit);
        if (d->channels[c] == nullptr)
        {
            LevelDetectorDestroy(d);
            return false;
        }
        d->numChannels = c + 1;
    }
    d->rms = 0;
    d->highestLevel.store(kFloorDb, std::memory_order_relaxed);
    d->lowestLevel.store(0.0f, std::memory_order_relaxed);
    d->level = 0.0f;
    d->computed = 0;
    d->analysedSamples.store(0, std::memory_order_relaxed);
    return true;
}

LevelDetector* LevelDetectorCreate(int numChannels, int unit)
{
    void* mem = FxCalloc(sizeof(LevelDetector));
    if (mem == nullptr)
        return nullptr;
    LevelDetector* d = new (mem) LevelDetector();
    if (!LevelDetectorInit(d, numChannels, unit))
    {
        d->~LevelDetector();
        FxFree(mem);
        return nullptr;
    }
    return d;
}

void LevelDetectorDestroy(LevelDetector* d)
{
    if (d == nullptr)
        return;
    for (int c = 0; c < kLevelDetectorMaxChannels; ++c)
    {
        LevelChannel* ch = d->channels[c];
        if (ch == nullptr)
            continue;
        FxFree(ch->slots);
        FxFree(ch);
        d->channels[c] = nullptr;
    }
    d->numChannels = 0;
}

void LevelDetectorFree(LevelDetector* d)
{
    if (d == nullptr)
        return;
    LevelDetectorDestroy(d);
    d->~LevelDetector();
    FxFree(d);
}

void LevelDetectorFeedPeak(LevelChannel* ch, const float* in, uint64_t n)
{
    FeedChannel<false>(ch, in, n);
}

void LevelDetectorFeedRms(LevelChannel* ch, const float* in, uint64_t n)
{
    FeedChannel<true>(ch, in, n);
}

void LevelDetectorFeed(LevelDetector* d, const float* const in[], uint64_t n)
{
    d->computed = 0;
    for (int c = 0; c < d->numChannels; ++c)
    {
        LevelChannel* ch = d->channels[c];
        if (ch->rms)
            LevelDetectorFeedRms(ch, in[c], n);
        else
            LevelDetectorFeedPeak(ch, in[c], n);
    }
    // Single writer: a plain load and store keep the hot path free of locked
    // instructions while the reader still sees whole values.
    d->analysedSamples.store(d->analysedSamples.load(std::memory_order_relaxed) + n,
                             std::memory_order_relaxed);
}

float LevelDetectorLevel(LevelDetector* d)
{
    if (d->computed)
        return d->level;
    float level = d->rms ? RmsLevel(d) : PeakLevel(d);
    if (!(level > kFloorDb))  // also catches a NaN from bad input
        level = kFloorDb;
    d->computed = 1;
    d->level = level;
    if (level > d->highestLevel.load(std::memory_order_relaxed))
        d->highestLevel.store(level, std::memory_order_relaxed);
    if (level > kFloorDb && level < d->lowestLevel.load(std::memory_order_relaxed))
        d->lowestLevel.store(level, std::memory_order_relaxed);
    return level;
}

void LevelDetectorReset(LevelDetector* d)
{
    for (int c = 0; c < d->numChannels; ++c)
        ClearChannel(d->channels[c]);
    d->lowestLevel.store(0.0f, std::memory_order_relaxed);
    d->highestLevel.store(kFloorDb, std::memory_order_relaxed);
    d->computed = 0;
}

void LevelDetectorSetRms(LevelDetector* d, int rms)
{
    d->rms = rms;
    for (int c = 0; c < d->numChannels; ++c)
        d->channels[c]->rms = rms;
    LevelDetectorReset(d);
}

uint64_t LevelDetectorTakeRange(LevelDetector* d, float* lowest, float* highest)
{
    *highest = d->highestLevel.exchange(kFloorDb, std::memory_order_relaxed);
    *lowest = d->lowestLevel.exchange(0.0f, std::memory_order_relaxed);
    return d->analysedSamples.exchange(0, std::memory_order_relaxed);
}
