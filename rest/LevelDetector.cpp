#include "LevelDetector.h"

#include "FxAlloc.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace
{
const float kFloorDb = -144.0f;
// 20 log10 of the largest finite float.
const float kCeilingDb = 770.6f;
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
    // The ring restarts at its first slot, as after creation: where segments
    // are committed decides which of them fall out of the window first.
    ch->currentSlot = 0;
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

// The state of one channel's open segment while a feed runs.
struct FeedState
{
    bool negative;  // the segment's sign: samples of the other sign end it
    float acc;
    int32_t count;
};

// One sample of the peak feed's segment cutting, as the detector defines it.
inline void FeedPeakSample(LevelChannel* ch, FeedState& s, float x, int32_t longest)
{
    const bool signEnds = s.negative ? (x > 0.0f) : (x < 0.0f);
    if (!signEnds && s.count <= longest)
    {
        const float mag = s.negative ? -x : x;
        s.acc = mag > s.acc ? mag : s.acc;
        ++s.count;
        return;
    }
    CommitSegment(ch, s.acc, s.count, false);
    s.negative = !s.negative;
    s.count = 1;
    s.acc = s.negative ? -x : x;
}

void FeedPeakSamples(LevelChannel* ch, FeedState& s, const float* in, int64_t n)
{
    const int32_t longest = ch->longestSegment;
    for (int64_t i = 0; i < n; ++i)
        FeedPeakSample(ch, s, in[i], longest);
}

// ---- Peak feed in pieces --------------------------------------------------
// Where every sample of a piece is ordered and not zero, and the open
// segment cannot grow past the longest segment within it, the cutting needs
// no state per sample: a segment ends exactly where the sign differs from
// the sample before (for the first sample, from the segment's sign), and
// every sample adds its magnitude |x|. The magnitudes are then positive
// floats, whose largest is the same whatever order it is formed in, so the
// comparisons one sample at a time come down to one comparison per run of
// segments: the piece is read as a mask of segment ends, and each run of
// segments committed to one slot (the slot moves on only after the last of
// them) is committed at once with the largest magnitude of its samples and
// their count. Pieces with a zero, a NaN or a segment near the length cut,
// and targets without SSE2, run sample by sample. (Committing a run at once
// is exact: with r the largest magnitude of the run, a positive float, and v
// the slot's value, one commit gives r > v ? r : v, and so do the commits
// one by one, whatever v is: NaN stays NaN, a tie keeps v.)

#if defined(__SSE2__) && defined(__GNUC__)

typedef uint64_t SampleMask;         // bit i stands for sample i of a piece
constexpr int64_t kFeedPiece = 64;   // the bits of a SampleMask

inline int64_t LowestBit(SampleMask m)
{
    return __builtin_ctzll(m);
}

inline int64_t HighestBit(SampleMask m)
{
    return 63 - __builtin_clzll(m);
}

inline __m128 AbsLanes(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

inline float LargestLane(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

inline float MaxOf(float a, float b)
{
    return b > a ? b : a;
}

// The accumulator after samples of magnitudes up to m (all positive) were
// added one at a time: the larger, the accumulator on a tie.
inline float Grown(float acc, float m)
{
    return m > acc ? m : acc;
}

// The largest |x| of in[a..b), b > a; overlapping loads are harmless here.
float LargestMagnitude(const float* in, int64_t a, int64_t b)
{
    if (b - a < 4)
    {
        float m = std::fabs(in[a]);
        for (int64_t i = a + 1; i < b; ++i)
            m = MaxOf(m, std::fabs(in[i]));
        return m;
    }
    __m128 m = AbsLanes(_mm_loadu_ps(in + a));
    for (int64_t i = a + 4; i + 4 <= b; i += 4)
        m = _mm_max_ps(m, AbsLanes(_mm_loadu_ps(in + i)));
    m = _mm_max_ps(m, AbsLanes(_mm_loadu_ps(in + b - 4)));
    return LargestLane(m);
}

struct PieceScan
{
    SampleMask negative;  // the samples below 0
    float largest;        // the largest |x| of the piece
    bool plain;           // every sample is ordered and not zero
};

// Four samples into the scan's lanes; returns the signs as four bits.
inline uint64_t ScanFour(const float* in, __m128& ok, __m128& m)
{
    const __m128 v = _mm_loadu_ps(in);
    const __m128 a = AbsLanes(v);
    ok = _mm_and_ps(ok, _mm_cmpgt_ps(a, _mm_setzero_ps()));  // false for zero and NaN
    m = _mm_max_ps(m, a);
    return uint64_t(_mm_movemask_ps(v));
}

// One pass over n samples, 4 <= n <= kFeedPiece.
PieceScan ScanPiece(const float* in, int64_t n)
{
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128 m = _mm_setzero_ps();
    SampleMask negative = 0;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        negative |= ScanFour(in + i, ok, m) << i;
    if (i < n)
    {
        // The last four samples again; the lanes before i are known already.
        negative |= SampleMask(ScanFour(in + n - 4, ok, m) >> (4 - (n - i))) << i;
    }
    return { negative, LargestLane(m), _mm_movemask_ps(ok) == 0xf };
}

// Digital silence: a zero of either sign ends no segment by its sign and
// leaves an accumulator that is not below 0 as it is, so a piece of zeros
// only counts, as long as the length cut is not reached (checked by the
// caller). False (and nothing changed) unless every sample is a zero and the
// accumulator is at least 0.
bool FeedPeakSilence(FeedState& s, const float* in, int64_t n)
{
    if (!(s.acc >= 0.0f))
        return false;
    __m128 any = _mm_setzero_ps();
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        any = _mm_or_ps(any, AbsLanes(_mm_loadu_ps(in + i)));
    any = _mm_or_ps(any, AbsLanes(_mm_loadu_ps(in + n - 4)));
    // Compared as integers: whatever the denormal mode, only zeros pass.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(any), _mm_setzero_si128())) != 0xffff)
        return false;
    s.count += int32_t(n);
    return true;
}

// Feeds a piece of n <= kFeedPiece samples by runs of segments when it
// qualifies; false (and nothing changed) when it does not.
bool FeedPeakPieceByRuns(LevelChannel* ch, FeedState& s, const float* in, int64_t n)
{
    if (n < 4 || int64_t(s.count) + n - 1 > int64_t(ch->longestSegment))
        return false;
    const PieceScan scan = ScanPiece(in, n);
    if (!scan.plain)
        return FeedPeakSilence(s, in, n);
    const SampleMask all = n == kFeedPiece ? ~SampleMask(0) : (SampleMask(1) << n) - 1;
    const SampleMask ends = (scan.negative ^ ((scan.negative << 1) | SampleMask(s.negative))) & all;
    if (ends == 0)
    {
        s.acc = Grown(s.acc, scan.largest);
        s.count += int32_t(n);
        return true;
    }
    // The open segment ends at the first end.
    const int64_t first = LowestBit(ends);
    const float open = first > 0 ? Grown(s.acc, LargestMagnitude(in, 0, first)) : s.acc;
    CommitSegment(ch, open, s.count + int32_t(first), false);
    // The segments between the first and the last end, in runs.
    const int64_t last = HighestBit(ends);
    int64_t pos = first;
    while (pos < last)
    {
        // The slot moves on at the first end b with b - pos > room.
        const int64_t room = int64_t(ch->unit) - ch->slots[ch->currentSlot].count;
        const int64_t limit = room > 0 ? pos + room : pos;
        int64_t runEnd = last;
        if (limit < last)
            runEnd = LowestBit(ends & ~((SampleMask(2) << limit) - 1));
        CommitSegment(ch, LargestMagnitude(in, pos, runEnd), int32_t(runEnd - pos), false);
        pos = runEnd;
    }
    s.acc = LargestMagnitude(in, last, n);
    s.count = int32_t(n - last);
    s.negative = ((scan.negative >> (n - 1)) & 1) != 0;
    return true;
}

void FeedPeakPieces(LevelChannel* ch, FeedState& s, const float* in, int64_t n)
{
    for (int64_t done = 0; done < n;)
    {
        const int64_t len = n - done < kFeedPiece ? n - done : kFeedPiece;
        if (!FeedPeakPieceByRuns(ch, s, in + done, len))
            FeedPeakSamples(ch, s, in + done, len);
        done += len;
    }
}

#else

void FeedPeakPieces(LevelChannel* ch, FeedState& s, const float* in, int64_t n)
{
    FeedPeakSamples(ch, s, in, n);
}

#endif

// The RMS feed, sample by sample: its sums of squares are a chain that
// runs in order anyway.
void FeedChannelRms(LevelChannel* ch, const float* in, uint64_t n)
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
            acc += x * x;
            ++count;
            continue;
        }
        CommitSegment(ch, acc, count, true);
        negative = !negative;
        count = 1;
        acc = x * x;
    }
    ch->accumulator = acc;
    ch->count = count;
    ch->lastSample = n > 0 ? in[n - 1] : 0.0f;
}

void FeedChannelPeak(LevelChannel* ch, const float* in, uint64_t n)
{
    FeedState s = { ch->lastSample < 0.0f, ch->accumulator, ch->count };
    FeedPeakPieces(ch, s, in, int64_t(n));
    ch->accumulator = s.acc;
    ch->count = s.count;
    ch->lastSample = n > 0 ? in[n - 1] : 0.0f;
}

// Walks the slots from the newest backwards until the window is covered.
template <bool kRms>
void WalkSlots(const LevelChannel* ch, float* value, int64_t* count)
{
    const LevelSlot* slots = ch->slots;
    const int last = ch->slotCount - 1;
    const int64_t window = ch->window;
    float v = 0.0f;
    int64_t c = 0;
    int index = ch->currentSlot;
    for (int i = 0; i <= last; ++i)
    {
        const LevelSlot slot = slots[index];
        v = kRms ? v + slot.value : (slot.value > v ? slot.value : v);
        c += slot.count;
        if (c > window)
            break;
        index = index == 0 ? last : index - 1;
    }
    *value = v;
    *count = c;
}

// scale x log10(x) in float for a positive x; a repeated argument (and
// scale: 20 for a peak, 10 for a mean square) reuses the last result.
float LevelDb(LevelDetector* d, double x, double scale)
{
    if (x != d->lastLogArg || scale != d->lastLogScale)
    {
        d->lastLogArg = x;
        d->lastLogScale = scale;
        d->lastLogDb = float(scale * GuardedLog10(x));
    }
    return d->lastLogDb;
}

float PeakLevel(LevelDetector* d)
{
    float peak = 0.0f;
    for (int c = 0; c < d->numChannels; ++c)
    {
        const LevelChannel* ch = d->channels[c];
        float v;
        int64_t count;
        WalkSlots<false>(ch, &v, &count);
        if (ch->accumulator > v)
            v = ch->accumulator;
        if (v > peak)
            peak = v;
    }
    return peak > 0.0f ? LevelDb(d, double(peak), 20.0) : kFloorDb;
}

float RmsLevel(LevelDetector* d)
{
    double total = 0.0;
    int64_t count = 0;
    for (int c = 0; c < d->numChannels; ++c)
    {
        const LevelChannel* ch = d->channels[c];
        float v;
        int64_t n;
        WalkSlots<true>(ch, &v, &n);
        total += double(v) + double(ch->accumulator);
        count += n + ch->count;
    }
    if (count <= 0)
        return kFloorDb;
    const double meanSquare = total / double(count);
    return meanSquare > 0.0 ? LevelDb(d, meanSquare, 10.0) : kFloorDb;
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
    d->lastLogArg = std::numeric_limits<double>::quiet_NaN();
    d->lastLogScale = 0.0;
    d->lastLogDb = kFloorDb;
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
    FeedChannelPeak(ch, in, n);
}

void LevelDetectorFeedRms(LevelChannel* ch, const float* in, uint64_t n)
{
    FeedChannelRms(ch, in, n);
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
    const float reported = LevelDetectorReportedDb(level);
    if (reported > d->highestLevel.load(std::memory_order_relaxed))
        d->highestLevel.store(reported, std::memory_order_relaxed);
    if (reported > kFloorDb && reported < d->lowestLevel.load(std::memory_order_relaxed))
        d->lowestLevel.store(reported, std::memory_order_relaxed);
    return level;
}

float LevelDetectorReportedDb(float db)
{
    if (std::isnan(db))
        return kFloorDb;
    return db < kCeilingDb ? db : kCeilingDb;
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
