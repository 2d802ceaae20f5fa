#include "GainRamp.h"

#include "FxAlloc.h"
#include "HvLog.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// A ramp is processed in sections of at most this many samples, in each of
// which its gain is a constant, a straight line or a listed sequence; the
// gains are formed once for all channels. A control block or a host buffer
// of the usual sizes fits in one section.
constexpr int64_t kGainBlock = 256;

int LimitChannels(int numChannels)
{
    if (numChannels < 0)
        return 0;
    return numChannels > kGainRampMaxChannels ? kGainRampMaxChannels : numChannels;
}

uint32_t FloatBits(float x)
{
    uint32_t u;
    memcpy(&u, &x, sizeof u);
    return u;
}

float BitsFloat(uint32_t u)
{
    float x;
    memcpy(&x, &u, sizeof x);
    return x;
}

// ---- The ramp's gains ---------------------------------------------------------
// A running ramp's gains are g, g + inc, (g + inc) + inc, ...: each one the
// float sum of the one before and the increment, as a sample-by-sample loop
// forms them. Summed one at a time they are a chain of dependent additions
// that bounds the speed of every ramp, so the same values are found without
// the chain wherever that can be shown to give them bit for bit:
//
// - A straight line g + k d. Between two powers of two the floats are the
//   multiples of one spacing u, so while a gain and its exact sum with the
//   increment both lie strictly inside the binade of g, the sum rounds to the
//   gain plus the increment rounded to a multiple of u, d = (g + inc) - g,
//   the same step every time (unless the increment lies exactly half-way
//   between two multiples of u, which is excluded). The gains g + k d are
//   then exact floats, and g + k * d computes them exactly, independently of
//   each other. The conditions are linear in k, so checking them for the
//   first and last sample of a section covers all of it.
// - Otherwise (the gain crosses a power of two, is zero, subnormal or not
//   finite) a listed sequence: the gains are guessed as a line and every
//   guess is checked against the sum it must equal, guess[k] + inc ==
//   guess[k + 1], bit for bit. Checks that all pass prove the guesses by
//   induction from guess[0] = g; from the first failing one the same is
//   tried again from the sum found there, and after a few misses the rest is
//   summed one at a time.

enum class GainKind { kConstant, kLinear, kListed };

// The gains of one section: the constant gain, the line first + i * step,
// or the listed gains.
struct SectionGains
{
    GainKind kind;
    float first;
    float step;
    float listed[kGainBlock];
};

// How many of the n gains from g (at most n) are the straight line
// g + k * step, bit for bit; 0 when the line does not apply.
int64_t LinearRun(float g, float inc, int64_t n, float* step)
{
    // The magnitudes: the sums of negative gains mirror those of positive ones.
    const float sign = g < 0.0f ? -1.0f : 1.0f;
    const float mag = sign * g;
    const float magInc = sign * inc;
    if (!(mag >= FLT_MIN && mag <= FLT_MAX) || !(std::fabs(inc) <= FLT_MAX))
        return 0;  // zero, subnormal or not finite
    const float low = BitsFloat(FloatBits(mag) & 0x7f800000u);
    const double lo = low;
    const double hi = 2.0 * lo;  // in double: 2^128 is no float
    const double spacing = lo * 0x1p-23;
    const float d = (mag + magInc) - mag;  // exact when the sum stays in the binade
    if (std::fabs(double(magInc) - double(d)) >= 0.5 * spacing)
        return 0;  // a tie, or a sum that left the binade
    // Gain c and its exact sum with the increment inside the binade. The sum
    // is formed in double and may round there, which is monotonic: a rounded
    // sum strictly inside proves the exact one inside.
    auto inside = [&](double c) {
        const double sum = c + double(magInc);
        return c >= lo && c < hi && sum > lo && sum < hi;
    };
    if (!inside(mag))
        return 0;
    int64_t run = n;
    if (d != 0.0f) {
        // The sum leaves the binade at the top (d > 0) or at the bottom.
        // (An estimate: one too many is taken back below.)
        const double room = ((d > 0.0f ? hi : lo) - double(mag) - double(magInc)) / double(d);
        if (room < double(run))
            run = room > 0.0 ? static_cast<int64_t>(room) + 1 : 0;
    }
    // The estimate may be off by rounding: the last gain decides (the gains
    // and their products by k are exact in double).
    while (run > 0 && !inside(double(mag) + double(run - 1) * double(d)))
        --run;
    *step = sign * d;
    return run;
}

constexpr int kMaxGuesses = 4;

// Guesses gains[0..n) from g; returns how many of them are proven exact (at
// least 1) and sets *next to the sum that follows the last proven one.
int64_t GuessGains(float* gains, float g, float inc, int64_t n, float* next)
{
    // 32-bit indexes: their conversion to float vectorises.
    const auto m = static_cast<int32_t>(n);
    const float d = (g + inc) - g;
    gains[0] = g;
    for (int32_t k = 1; k < m; ++k)
        gains[k] = g + static_cast<float>(k) * d;
    uint32_t mismatch = 0;
    for (int32_t k = 0; k + 1 < m; ++k)
        mismatch |= FloatBits(gains[k] + inc) ^ FloatBits(gains[k + 1]);
    int32_t proven = m;
    if (mismatch != 0) {
        proven = 1;
        while (FloatBits(gains[proven - 1] + inc) == FloatBits(gains[proven]))
            ++proven;
    }
    *next = gains[proven - 1] + inc;
    return proven;
}

// Fills gains[0..n) (n <= kGainBlock) with g, g + inc, ... accumulated one
// sample at a time and returns the gain after the last one.
float FillGains(float* gains, float g, float inc, int64_t n)
{
    int64_t done = 0;
    for (int guess = 0; guess < kMaxGuesses && done < n; ++guess)
        done += GuessGains(gains + done, g, inc, n - done, &g);
    for (; done < n; ++done) {
        gains[done] = g;
        g += inc;
    }
    return g;
}

// Lines shorter than this are not worth a section of their own.
constexpr int64_t kShortestLine = 8;

// Plans the next section of a slope from gain g, at most limit (>= 1)
// samples: sets its kind and returns its length.
int64_t PlanSlope(float g, float inc, int64_t limit, SectionGains& s)
{
    s.first = g;
    float step = 0.0f;
    const int64_t run = LinearRun(g, inc, limit, &step);
    if (run == limit || run >= kShortestLine) {
        s.kind = GainKind::kLinear;
        s.step = step;
        return run;
    }
    s.kind = GainKind::kListed;
    return limit;
}

// Completes a planned slope section of len samples (lists its gains when
// listed) and returns the gain that follows it.
float FinishSlope(SectionGains& s, float inc, int64_t len)
{
    if (s.kind == GainKind::kLinear)
        return (s.first + static_cast<float>(len - 1) * s.step) + inc;
    return FillGains(s.listed, s.first, inc, len);
}

// The ramp's next section, at most limit (>= 1) samples: a constant while
// it does not ramp, else a slope that ends with the ramp at the latest.
int64_t PlanRamp(const GainRamp* ramp, SectionGains& s, int64_t limit)
{
    if (ramp->remaining == 0) {
        s.kind = GainKind::kConstant;
        s.first = ramp->gain;
        return limit;
    }
    if (ramp->remaining < static_cast<uint64_t>(limit))
        limit = static_cast<int64_t>(ramp->remaining);
    return PlanSlope(ramp->gain, ramp->increment, limit, s);
}

// Moves the ramp past len samples of its planned section.
void AdvanceRamp(GainRamp* ramp, SectionGains& s, int64_t len)
{
    if (s.kind == GainKind::kConstant)
        return;
    ramp->gain = FinishSlope(s, ramp->increment, len);
    ramp->remaining -= static_cast<uint64_t>(len);
    if (ramp->remaining == 0)
        ramp->gain = ramp->target;  // land exactly, whatever the increments summed to
}

// ---- Multiplying ----------------------------------------------------------------
// Four samples at a time as one value (GCC and Clang make vector instructions
// of it on every target; elsewhere it is a plain struct), then single ones.
// Each block of four is loaded before anything is stored, which keeps
// in-place use (in == out) exact.

#if defined(__GNUC__)
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes MakeLanes(float a, float b, float c, float d)
{
    return Lanes{ a, b, c, d };
}
#else
struct Lanes
{
    float v[4];
};

inline Lanes MakeLanes(float a, float b, float c, float d)
{
    return Lanes{ { a, b, c, d } };
}

inline Lanes operator+(Lanes x, Lanes y)
{
    return MakeLanes(x.v[0] + y.v[0], x.v[1] + y.v[1], x.v[2] + y.v[2], x.v[3] + y.v[3]);
}

inline Lanes operator*(Lanes x, Lanes y)
{
    return MakeLanes(x.v[0] * y.v[0], x.v[1] * y.v[1], x.v[2] * y.v[2], x.v[3] * y.v[3]);
}
#endif

constexpr int32_t kLanes = 4;

inline Lanes Splat(float x)
{
    return MakeLanes(x, x, x, x);
}

inline Lanes LoadLanes(const float* p)
{
    Lanes v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreLanes(float* p, Lanes v)
{
    memcpy(p, &v, sizeof v);
}

// The gains of a section: Four() gives the next four, from the start of the
// section on, and One(i) the gain of sample i; both give the same values
// (the line's indexes are exact in float either way).
template <GainKind kKind>
class Gains;

template <>
class Gains<GainKind::kConstant>
{
public:
    explicit Gains(const SectionGains& s) : gain(s.first), lanes(Splat(s.first)) {}
    Lanes Four() { return lanes; }
    float One(int32_t) const { return gain; }

private:
    float gain;
    Lanes lanes;
};

template <>
class Gains<GainKind::kLinear>
{
public:
    explicit Gains(const SectionGains& s)
        : first(s.first), step(s.step), firstLanes(Splat(s.first)), stepLanes(Splat(s.step)),
          index(MakeLanes(0.0f, 1.0f, 2.0f, 3.0f))
    {
    }
    Lanes Four()
    {
        const Lanes g = firstLanes + index * stepLanes;
        index = index + Splat(static_cast<float>(kLanes));
        return g;
    }
    float One(int32_t i) const { return first + static_cast<float>(i) * step; }

private:
    float first;
    float step;
    Lanes firstLanes;
    Lanes stepLanes;
    Lanes index;
};

template <>
class Gains<GainKind::kListed>
{
public:
    explicit Gains(const SectionGains& s) : listed(s.listed), next(s.listed) {}
    Lanes Four()
    {
        const Lanes g = LoadLanes(next);
        next += kLanes;
        return g;
    }
    float One(int32_t i) const { return listed[i]; }

private:
    const float* listed;
    const float* next;
};

template <GainKind kKind>
void ScaleSection(const float* in, float* out, const SectionGains& s, int32_t n)
{
    Gains<kKind> gains(s);
    int32_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        const Lanes x0 = LoadLanes(in + i);
        const Lanes x1 = LoadLanes(in + i + kLanes);
        const Lanes g0 = gains.Four();
        const Lanes g1 = gains.Four();
        StoreLanes(out + i, g0 * x0);
        StoreLanes(out + i + kLanes, g1 * x1);
    }
    for (; i + kLanes <= n; i += kLanes)
        StoreLanes(out + i, gains.Four() * LoadLanes(in + i));
    for (; i < n; ++i)
        out[i] = gains.One(i) * in[i];
}

void ScaleChannels(int numChannels, const float* const* in, float* const* out, int64_t offset, int64_t len,
                   const SectionGains& s)
{
    const auto n = static_cast<int32_t>(len);
    for (int c = 0; c < numChannels; ++c) {
        const float* x = in[c] + offset;
        float* y = out[c] + offset;
        switch (s.kind) {
        case GainKind::kConstant:
            ScaleSection<GainKind::kConstant>(x, y, s, n);
            break;
        case GainKind::kLinear:
            ScaleSection<GainKind::kLinear>(x, y, s, n);
            break;
        case GainKind::kListed:
            ScaleSection<GainKind::kListed>(x, y, s, n);
            break;
        }
    }
}

// Two ramps on one input: each input block is loaded once for both outputs
// (before either is stored: outB may be the input itself). Forming a block's
// gains costs less than keeping them, so each channel forms its own.
// The channels of a pair, and where in them the section starts.
struct PairChannels
{
    const float* const* in;
    float* const* outA;
    float* const* outB;
    int count;
    int64_t offset;
};

template <GainKind kKindA, GainKind kKindB>
void ScalePair(const float* in, float* outA, float* outB, Gains<kKindA> gainsA, Gains<kKindB> gainsB, int32_t n)
{
    int32_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        const Lanes x0 = LoadLanes(in + i);
        const Lanes x1 = LoadLanes(in + i + kLanes);
        const Lanes a0 = gainsA.Four();
        const Lanes a1 = gainsA.Four();
        const Lanes b0 = gainsB.Four();
        const Lanes b1 = gainsB.Four();
        StoreLanes(outA + i, a0 * x0);
        StoreLanes(outA + i + kLanes, a1 * x1);
        StoreLanes(outB + i, b0 * x0);
        StoreLanes(outB + i + kLanes, b1 * x1);
    }
    for (; i + kLanes <= n; i += kLanes) {
        const Lanes x = LoadLanes(in + i);
        StoreLanes(outA + i, gainsA.Four() * x);
        StoreLanes(outB + i, gainsB.Four() * x);
    }
    for (; i < n; ++i) {
        const float x = in[i];
        outA[i] = gainsA.One(i) * x;
        outB[i] = gainsB.One(i) * x;
    }
}

// The stereo case: each block's gains serve both channels.
template <GainKind kKindA, GainKind kKindB>
void ScalePairStereo(const PairChannels& ch, Gains<kKindA> gainsA, Gains<kKindB> gainsB, int32_t n)
{
    const float* in0 = ch.in[0] + ch.offset;
    const float* in1 = ch.in[1] + ch.offset;
    float* a0 = ch.outA[0] + ch.offset;
    float* a1 = ch.outA[1] + ch.offset;
    float* b0 = ch.outB[0] + ch.offset;
    float* b1 = ch.outB[1] + ch.offset;
    int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        const Lanes ga = gainsA.Four();
        const Lanes gb = gainsB.Four();
        const Lanes x0 = LoadLanes(in0 + i);
        const Lanes x1 = LoadLanes(in1 + i);
        StoreLanes(a0 + i, ga * x0);
        StoreLanes(a1 + i, ga * x1);
        StoreLanes(b0 + i, gb * x0);
        StoreLanes(b1 + i, gb * x1);
    }
    for (; i < n; ++i) {
        const float ga = gainsA.One(i);
        const float gb = gainsB.One(i);
        const float x0 = in0[i];
        const float x1 = in1[i];
        a0[i] = ga * x0;
        a1[i] = ga * x1;
        b0[i] = gb * x0;
        b1[i] = gb * x1;
    }
}

template <GainKind kKindA, GainKind kKindB>
void ScalePairSection(const PairChannels& ch, const SectionGains& a, const SectionGains& b, int32_t n)
{
    const Gains<kKindA> gainsA(a);
    const Gains<kKindB> gainsB(b);
    if (ch.count == 2) {
        ScalePairStereo(ch, gainsA, gainsB, n);
        return;
    }
    for (int c = 0; c < ch.count; ++c)
        ScalePair(ch.in[c] + ch.offset, ch.outA[c] + ch.offset, ch.outB[c] + ch.offset, gainsA, gainsB, n);
}

template <GainKind kKindA>
void ScalePairSectionFor(const PairChannels& ch, const SectionGains& a, const SectionGains& b, int32_t n)
{
    switch (b.kind) {
    case GainKind::kConstant:
        ScalePairSection<kKindA, GainKind::kConstant>(ch, a, b, n);
        break;
    case GainKind::kLinear:
        ScalePairSection<kKindA, GainKind::kLinear>(ch, a, b, n);
        break;
    case GainKind::kListed:
        ScalePairSection<kKindA, GainKind::kListed>(ch, a, b, n);
        break;
    }
}

void ScalePairChannels(const PairChannels& ch, int64_t len, const SectionGains& a, const SectionGains& b)
{
    const auto n = static_cast<int32_t>(len);
    switch (a.kind) {
    case GainKind::kConstant:
        ScalePairSectionFor<GainKind::kConstant>(ch, a, b, n);
        break;
    case GainKind::kLinear:
        ScalePairSectionFor<GainKind::kLinear>(ch, a, b, n);
        break;
    case GainKind::kListed:
        ScalePairSectionFor<GainKind::kListed>(ch, a, b, n);
        break;
    }
}

bool Overlap(const float* p, const float* q, int64_t n)
{
    // Compared as integers: pointers into different objects have no ordering.
    const auto up = reinterpret_cast<uintptr_t>(p);
    const auto uq = reinterpret_cast<uintptr_t>(q);
    const auto bytes = static_cast<uintptr_t>(n) * sizeof(float);
    return up < uq + bytes && uq < up + bytes;
}

// One pass gives the result of the two ramps in turn only when no output
// feeds a later read: no outA overlaps any input or any outB, and an outB
// overlaps no input except that it may be its own channel's input itself.
bool PairFusable(const GainRamp* a, const GainRamp* b, const float* const* in, float* const* outA,
                 float* const* outB, int64_t n)
{
    if (a->numChannels != b->numChannels)
        return false;
    const int count = a->numChannels;
    for (int c = 0; c < count; ++c) {
        for (int other = 0; other < count; ++other) {
            if (Overlap(outA[c], in[other], n) || Overlap(outA[c], outB[other], n))
                return false;
            if (Overlap(outB[c], in[other], n) && !(other == c && outB[c] == in[c]))
                return false;
        }
    }
    return true;
}

int64_t SectionLimit(int64_t left)
{
    return left < kGainBlock ? left : kGainBlock;
}

}  // namespace

GainRamp* GainRampCreate(int numChannels)
{
    if (numChannels < 0 || numChannels > kGainRampMaxChannels)
        HV_LOG(kHvLogError, "GainRamp", "GainRampCreate: %d channels asked, %d used", numChannels,
               LimitChannels(numChannels));
    auto* ramp = static_cast<GainRamp*>(FxCalloc(sizeof(GainRamp)));
    if (ramp != nullptr)
        GainRampInit(ramp, numChannels);
    return ramp;
}

void GainRampFree(GainRamp* ramp)
{
    FxFree(ramp);
}

void GainRampInit(GainRamp* ramp, int numChannels)
{
    ramp->numChannels = LimitChannels(numChannels);
    ramp->gain = 1.0f;
    ramp->increment = 0.0f;
    ramp->target = 0.0f;
    ramp->length = kGainRampDefaultLength;
    ramp->remaining = 0;
}

void GainRampSetLength(GainRamp* ramp, uint64_t length)
{
    ramp->length = length;
}

void GainRampJump(GainRamp* ramp, float g)
{
    ramp->gain = g;
    ramp->remaining = 0;
}

void GainRampSetTarget(GainRamp* ramp, float g)
{
    if (ramp->length != 0 && g != ramp->gain) {
        ramp->target = g;
        ramp->increment = (g - ramp->gain) / static_cast<float>(ramp->length);
        ramp->remaining = ramp->length;
        return;
    }
    // Nothing to ramp. A running ramp must stop here: left running it would
    // carry the gain on to its old target and lose this request.
    ramp->gain = g;
    ramp->target = g;
    ramp->increment = 0.0f;
    ramp->remaining = 0;
}

void GainRampSet(GainRamp* ramp, float g, bool doRamp)
{
    if (doRamp)
        GainRampSetTarget(ramp, g);
    else
        GainRampJump(ramp, g);
}

void GainRampProcess(GainRamp* ramp, const float* const* in, float* const* out, int64_t n)
{
    SectionGains s;
    for (int64_t done = 0; done < n;) {
        const int64_t len = PlanRamp(ramp, s, SectionLimit(n - done));
        AdvanceRamp(ramp, s, len);
        ScaleChannels(ramp->numChannels, in, out, done, len, s);
        done += len;
    }
}

void GainRampApplyConstant(const GainRamp* ramp, const float* const* in, float* const* out, int64_t n)
{
    SectionGains s;
    s.kind = GainKind::kConstant;
    s.first = ramp->gain;
    for (int64_t done = 0; done < n;) {
        const int64_t len = SectionLimit(n - done);
        ScaleChannels(ramp->numChannels, in, out, done, len, s);
        done += len;
    }
}

void GainRampApplySlope(GainRamp* ramp, const float* const* in, float* const* out, int64_t n)
{
    SectionGains s;
    for (int64_t done = 0; done < n;) {
        const int64_t len = PlanSlope(ramp->gain, ramp->increment, SectionLimit(n - done), s);
        ramp->gain = FinishSlope(s, ramp->increment, len);
        ScaleChannels(ramp->numChannels, in, out, done, len, s);
        done += len;
    }
}

void GainRampProcessPair(GainRamp* a, GainRamp* b, const float* const* in, float* const* outA,
                         float* const* outB, int64_t n)
{
    if (n <= 0)
        return;
    if (!PairFusable(a, b, in, outA, outB, n)) {
        GainRampProcess(a, in, outA, n);
        GainRampProcess(b, in, outB, n);
        return;
    }
    PairChannels ch = { in, outA, outB, a->numChannels, 0 };
    SectionGains ga;
    SectionGains gb;
    for (int64_t done = 0; done < n;) {
        // A section ends where either ramp's plan ends, so each ramp is one
        // kind of gain all through it.
        const int64_t limit = SectionLimit(n - done);
        const int64_t lenA = PlanRamp(a, ga, limit);
        const int64_t lenB = PlanRamp(b, gb, limit);
        const int64_t len = lenA < lenB ? lenA : lenB;
        AdvanceRamp(a, ga, len);
        AdvanceRamp(b, gb, len);
        ch.offset = done;
        ScalePairChannels(ch, len, ga, gb);
        done += len;
    }
}
