/*
 * Filters audio through cascades of second-order sections taken from a design table, and changes
 * designs by crossfading between two cascades. A request stores the wanted design in a BwFilter,
 * BwFilterSelect loads it at once or starts a fade, and processing advances the fade and swaps the
 * cascades when it ends. BwFilterPair runs a highpass and a lowpass in series, while BwMonitorPair
 * runs the opposite kinds side by side and adds them through gain gates. Frequency setters turn a
 * frequency into a table row and act when that row changes. Setters and processing share this
 * state without a lock, so calls on one object must not overlap.
 */
#include "BwFilter.h"

#include "FxAlloc.h"
#include "FxVector.h"
#include "GainRamp.h"
#include "HvLog.h"

#include <cmath>

namespace
{

const char* const kTag = "BwFilter";

const float kIdentityNum[2] = { 0.0f, 0.0f };
const float kIdentityDen[2] = { 0.0f, 0.0f };

// Keeps a channel count within the fixed arrays. A negative count becomes 0, which makes the
// channel loops do nothing.
int ClampChannels(int n, int most)
{
    return n < 0 ? 0 : (n > most ? most : n);
}

// Crossfades and ramps: 10 ms at the sample rate.
int TenMs(float sampleRate)
{
    // At 48000 Hz this gives 480 samples. A NaN, zero, negative or huge rate gives 0, which means
    // no crossfade, and the upper bound keeps the conversion to int in range.
    const double t = static_cast<double>(sampleRate) * 0.01;
    return t > 0.0 && t < 1e9 ? static_cast<int>(t) : 0;
}

// Channel pointers advanced by an offset, for the pieces of a call.
struct Offset
{
    const float* in[kBwMaxChannels];
    float* out[kBwMaxChannels];

    // Fills the first numChannels entries and leaves the rest unset, so the callee must not read
    // beyond that count.
    Offset(const float* const src[], float* const dst[], int numChannels, uint64_t at)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            in[c] = src[c] + at;
            out[c] = dst[c] + at;
        }
    }
};

// One differing channel is enough for false, and then all channels are copied. With no channels
// the answer is true and nothing is copied.
bool AllInPlace(const float* const in[], float* const out[], int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
        if (in[c] != out[c])
            return false;
    return true;
}

void CopyUnlessInPlace(const float* const in[], float* const out[], int numChannels, uint64_t n)
{
    if (!AllInPlace(in, out, numChannels))
        VecCopyMulti(out, in, numChannels, n);
}

}  // namespace

// With all coefficients zero a section hands its input on unchanged, and the gain is 1, so this
// design passes the signal through. Its address also serves as the mark BwFilterIsOff looks for.
const BwDesignSingle kBwIdentityDesign = { 1, kIdentityNum, kIdentityDen, 1.0f };

// The largest section count among the table's sets, at least 1. Sizing cascades by it lets a later
// design change load without allocating memory.
int BwDesignCapacity()
{
    int capacity = 1;
    for (const BwDesignTableEntry& entry : kBwFilterDesignTable)
        if (entry.set->numSections > capacity)
            capacity = entry.set->numSections;
    return capacity;
}

int BwFilterDesignIndex(const BwDesignSet* set, float f, float sampleRate)
{
    // The table's frequencies are fractions of half the sample rate: 12000 Hz at 48000 Hz gives
    // 0.5.
    const float a = (f + f) / sampleRate;
    const float* freqs = set->freqs;
    // The self-comparison is false for NaN, such as 0 Hz at rate 0, which then takes row 0 along
    // with anything at or below the first frequency.
    if (!(a == a) || freqs[0] >= a)
        return 0;
    for (int i = 0; i + 1 < set->count; ++i)
    {
        if (a == freqs[i])
            return i;
        // Picks the nearer neighbour, and a tie goes to the lower row. Between 0.1 and 0.2, a
        // value of 0.16 takes the upper row. The search needs the frequencies in ascending order.
        if (freqs[i] < a && a < freqs[i + 1])
            return (a - freqs[i]) > (freqs[i + 1] - a) ? i + 1 : i;
    }
    // Reached for a value equal to the last frequency as well as above it. The set must hold at
    // least one row.
    return set->count - 1;
}

// ---------------------------------------------------------------------------
// SosCascade

SosCascade* SosCascadeCreate(int numChannels, int capacity)
{
    SosCascade* s = FxCallocArray<SosCascade>(1);
    if (s == nullptr)
        return nullptr;
    s->numChannels = ClampChannels(numChannels, kBwMaxChannels);
    s->capacity = capacity < 1 ? 1 : capacity;
    s->numSections = s->capacity;
    // A cascade that has no design yet is silent, since the gain multiplies its output.
    s->gain = 0.0;
    const size_t values = 4 * static_cast<size_t>(s->capacity);
    s->coeffs = FxCallocArray<double>(values);
    bool ok = s->coeffs != nullptr;
    for (int c = 0; c < s->numChannels; ++c)
    {
        s->states[c] = FxCallocArray<double>(2 * static_cast<size_t>(s->capacity));
        ok = ok && s->states[c] != nullptr;
    }
    if (!ok)
    {
        // The object may be half built here, so this relies on the pointers not yet set being zero
        // from the allocation.
        SosCascadeFree(s);
        return nullptr;
    }
    return s;
}

namespace
{

// One template serves both design types, as it needs just their section count, gain and
// coefficient arrays.
template <typename Design>
void LoadDesign(SosCascade* s, const Design& d)
{
    // The limit keeps the writes below inside coeffs, which holds four values for each of capacity
    // sections.
    s->numSections = d.numSections < s->capacity ? d.numSections : s->capacity;
    if (s->numSections < 0)
        s->numSections = 0;
    s->gain = static_cast<double>(d.gain);
    for (int k = 0; k < s->numSections; ++k)
    {
        // The design stores two values per section, the one for the previous sample first. They
        // are regrouped by the state value they multiply: section 1 takes den[3], num[3], den[2],
        // num[2] into coeffs 4 to 7.
        double* c = s->coeffs + 4 * k;
        c[0] = static_cast<double>(d.den[2 * k + 1]);
        c[1] = static_cast<double>(d.num[2 * k + 1]);
        c[2] = static_cast<double>(d.den[2 * k]);
        c[3] = static_cast<double>(d.num[2 * k]);
    }
    // The state built up under the old coefficients has no meaning under the new ones.
    SosCascadeReset(s);
}

}  // namespace

void SosCascadeLoad(SosCascade* cascade, const BwDesign& design)
{
    if (cascade != nullptr)
        LoadDesign(cascade, design);
}

void SosCascadeLoadSingle(SosCascade* cascade, const BwDesignSingle& design)
{
    if (cascade != nullptr)
        LoadDesign(cascade, design);
}

namespace
{

// A NaN or infinite input sample leaves a recursion non-finite for good. The
// state is checked once per channel and call, not per sample: a channel whose
// state is no longer finite is cleared, so that the rest of that call is all
// the sample spoils and the filter starts afresh at the next call. True when
// it was cleared.
bool ClearNonFiniteState(double* state, int sections)
{
    bool finite = true;
    // Checks the sections in use, two values each.
    for (int k = 0; k < 2 * sections; ++k)
        finite = finite && std::isfinite(state[k]);
    if (finite)
        return false;
    FxZero(state, 2 * static_cast<size_t>(sections) * sizeof(double));
    return true;
}

}  // namespace

// Each section is a direct form II biquad whose leading numerator coefficient is 1, so the overall
// gain is applied once after the last section. With no sections the output is the input times the
// gain. A sample is read before its output is written, so a channel may be filtered in place.
void SosCascadeProcess(SosCascade* s, const float* const in[], float* const out[], uint64_t n)
{
    const int sections = s->numSections;
    const double* coeffs = s->coeffs;
    int cleared = 0;
    for (int c = 0; c < s->numChannels; ++c)
    {
        double* state = s->states[c];
        const float* x = in[c];
        float* y = out[c];
        for (uint64_t i = 0; i < n; ++i)
        {
            double v = x[i];
            for (int k = 0; k < sections; ++k)
            {
                const double* q = coeffs + 4 * k;
                double* st = state + 2 * k;
                // st[1] is the w of the previous sample and st[0] the one before that.
                const double w = v - q[0] * st[0] - q[2] * st[1];
                v = w + q[1] * st[0] + q[3] * st[1];
                // The older value must be overwritten before the newer one, or the sample from two
                // steps back would be lost.
                st[0] = st[1];
                st[1] = w;
            }
            y[i] = static_cast<float>(v * s->gain);
        }
        cleared += ClearNonFiniteState(state, sections) ? 1 : 0;
    }
    // Reported after the channel loop, so a call logs at most once however many channels were
    // cleared.
    if (cleared > 0)
        HV_LOG_REPEAT(kHvLogError, kTag, "SosCascadeProcess: non-finite state cleared on %d of %d channels", cleared,
                      s->numChannels);
}

void SosCascadeReset(SosCascade* s)
{
    if (s == nullptr)
        return;
    // Clears the full capacity, not just the sections in use, so a longer design loaded later also
    // starts from zero.
    for (int c = 0; c < s->numChannels; ++c)
        FxZero(s->states[c], 2 * static_cast<size_t>(s->capacity) * sizeof(double));
}

void SosCascadeFree(SosCascade* s)
{
    if (s == nullptr)
        return;
    FxFree(s->coeffs);
    for (double* state : s->states)
        FxFree(state);
    FxFree(s);
}

// ---------------------------------------------------------------------------
// BwFilter

BwFilter* BwFilterCreate(int numChannels, int capacity)
{
    BwFilter* f = FxCallocArray<BwFilter>(1);
    if (f == nullptr)
        return nullptr;
    f->numChannels = ClampChannels(numChannels, kBwMaxChannels);
    f->capacity = capacity;
    f->current = SosCascadeCreate(f->numChannels, capacity);
    f->next = SosCascadeCreate(f->numChannels, capacity);
    f->fadeOut = GainRampCreate(f->numChannels);
    f->fadeIn = GainRampCreate(f->numChannels);
    bool ok = f->current && f->next && f->fadeOut && f->fadeIn;
    for (int c = 0; c < f->numChannels; ++c)
    {
        // Holds the output of the incoming cascade during a crossfade; its fixed size is why
        // BwFilterProcess works in pieces.
        f->scratch[c] = VecAlloc(kBwFilterPiece);
        ok = ok && f->scratch[c] != nullptr;
    }
    if (!ok)
    {
        BwFilterFree(f);
        return nullptr;
    }
    BwFilterSetCrossfadeLength(f, 512);
    // Without a crossfade the identity is loaded straight into current, so a new filter passes its
    // input through.
    BwFilterRequestIdentity(f, false);
    return f;
}

void BwFilterRequest(BwFilter* f, const BwDesign* design, bool allowCrossfade)
{
    if (f == nullptr || design == nullptr)
        return;
    // The pointer is kept, not a copy, so the design must stay valid while the request is pending.
    // A request made during a fade replaces one still waiting and starts once that fade is over,
    // so the latest wins.
    f->design = design;
    f->designIsDouble = 1;
    f->allowCrossfade = allowCrossfade ? 1 : 0;
    f->selectPending = 1;
    BwFilterSelect(f);
}

void BwFilterRequestIdentity(BwFilter* f, bool allowCrossfade)
{
    if (f == nullptr)
        return;
    f->design = &kBwIdentityDesign;
    f->designIsDouble = 0;
    f->allowCrossfade = allowCrossfade ? 1 : 0;
    f->selectPending = 1;
    BwFilterSelect(f);
}

namespace
{

// The design is held as an untyped pointer; designIsDouble must be set along with it, as it alone
// tells which type to cast to.
void LoadRequested(const BwFilter* f, SosCascade* into)
{
    if (f->designIsDouble)
        SosCascadeLoad(into, *static_cast<const BwDesign*>(f->design));
    else
        SosCascadeLoadSingle(into, *static_cast<const BwDesignSingle*>(f->design));
}

}  // namespace

void BwFilterSelect(BwFilter* f)
{
    // A running fade uses both cascades, so a new request stays pending until one is free again.
    if (f == nullptr || f->crossfadeRemaining != 0 || !f->selectPending)
        return;
    // The immediate path clears the state of the cascade being heard, so the sound may jump.
    if (!f->allowCrossfade || f->crossfadeLength <= 0)
    {
        LoadRequested(f, f->current);
        f->selectPending = 0;
        return;
    }
    SosCascadeReset(f->next);
    LoadRequested(f, f->next);
    // Each ramp still stands where the last fade left it, so it is first put at its start value
    // and then given its target.
    GainRampJump(f->fadeOut, 1.0f);
    GainRampSetTarget(f->fadeOut, 0.0f);
    GainRampJump(f->fadeIn, 0.0f);
    GainRampSetTarget(f->fadeIn, 1.0f);
    f->selectPending = 0;
    // Counts down the same number of samples the ramps were given, so the swap falls where they
    // arrive.
    f->crossfadeRemaining = f->crossfadeLength;
}

// All three tests are needed: while fading to the identity the design is already the identity, yet
// the old cascade is still heard. Skipping the cascades when off loses nothing, as the identity's
// output does not depend on its state.
bool BwFilterIsOff(const BwFilter* f)
{
    return f->design == &kBwIdentityDesign && !f->selectPending && f->crossfadeRemaining == 0;
}

namespace
{

// One crossfade step of m samples: next faded in over current faded out.
void Crossfade(BwFilter* f, const float* const in[], float* const out[], uint64_t m)
{
    float* const* scratch = f->scratch;
    // The incoming cascade must run first and into scratch: out may be the same memory as in, and
    // the outgoing cascade overwrites it below.
    SosCascadeProcess(f->next, in, scratch, m);
    GainRampProcess(f->fadeIn, scratch, scratch, static_cast<int64_t>(m));
    SosCascadeProcess(f->current, in, out, m);
    GainRampProcess(f->fadeOut, out, out, static_cast<int64_t>(m));
    VecAddMulti(out, scratch, f->numChannels, m);
    f->crossfadeRemaining -= static_cast<int64_t>(m);
    // Swapping the pointers keeps the new cascade's state running without a break and frees the
    // old one for the next fade. The caller must not pass more samples than remain, or this exact
    // zero would be missed.
    if (f->crossfadeRemaining == 0)
    {
        SosCascade* heard = f->next;
        f->next = f->current;
        f->current = heard;
    }
}

void FilterPiece(BwFilter* f, const float* const in[], float* const out[], uint64_t len)
{
    // Picks up a request that had to wait for an earlier fade, so it starts at a piece boundary.
    BwFilterSelect(f);
    uint64_t done = 0;
    if (f->crossfadeRemaining > 0)
    {
        const uint64_t remaining = static_cast<uint64_t>(f->crossfadeRemaining);
        // With 40 samples of fade left and a piece of 64, the first 40 are crossfaded and the
        // other 24 go through the new current cascade alone.
        done = remaining < len ? remaining : len;
        Crossfade(f, in, out, done);
    }
    if (done < len)
    {
        const Offset rest(in, out, f->numChannels, done);
        SosCascadeProcess(f->current, rest.in, rest.out, len - done);
    }
}

}  // namespace

void BwFilterProcess(BwFilter* f, const float* const in[], float* const out[], uint64_t n)
{
    if (f == nullptr || n == 0)
        return;
    if (BwFilterIsOff(f))
    {
        CopyUnlessInPlace(in, out, f->numChannels, n);
        return;
    }
    // The filter state carries over from piece to piece, so the cuts do not show in the output.
    for (uint64_t at = 0; at < n; at += kBwFilterPiece)
    {
        const uint64_t len = n - at < kBwFilterPiece ? n - at : static_cast<uint64_t>(kBwFilterPiece);
        const Offset piece(in, out, f->numChannels, at);
        FilterPiece(f, piece.in, piece.out, len);
    }
}

void BwFilterSetCrossfadeLength(BwFilter* f, int length)
{
    if (f == nullptr)
        return;
    // The count and both ramps are set together because the fade relies on their being equal. A
    // length of zero or less makes design changes immediate.
    f->crossfadeLength = length;
    const uint64_t rampLength = length > 0 ? static_cast<uint64_t>(length) : 0;
    GainRampSetLength(f->fadeOut, rampLength);
    GainRampSetLength(f->fadeIn, rampLength);
}

void BwFilterReset(BwFilter* f)
{
    if (f == nullptr)
        return;
    // Clears the signal history; the designs, a pending request and the position in a fade stay as
    // they are.
    SosCascadeReset(f->current);
    SosCascadeReset(f->next);
}

void BwFilterFree(BwFilter* f)
{
    if (f == nullptr)
        return;
    SosCascadeFree(f->current);
    SosCascadeFree(f->next);
    GainRampFree(f->fadeOut);
    GainRampFree(f->fadeIn);
    for (float* s : f->scratch)
        VecFree(s);
    FxFree(f);
}

// ---------------------------------------------------------------------------
// BwFilterPair

namespace
{

// One set serves all sample rates, since its rows are looked up by frequency relative to the rate.
const BwDesignSet* DesignSet()
{
    return kBwFilterDesignTable[0].set;
}

}  // namespace

BwFilterPair* BwFilterPairCreate(int numChannels, float sampleRate)
{
    BwFilterPair* p = FxCallocArray<BwFilterPair>(1);
    if (p == nullptr)
        return nullptr;
    p->sampleRate = sampleRate;
    p->numChannels = ClampChannels(numChannels, kBwMaxChannels);
    p->designSet = DesignSet();
    p->lo = BwFilterCreate(p->numChannels, BwDesignCapacity());
    p->hi = BwFilterCreate(p->numChannels, BwDesignCapacity());
    if (p->lo == nullptr || p->hi == nullptr)
    {
        BwFilterPairFree(p);
        return nullptr;
    }
    BwFilterPairSetCrossfadeLength(p, TenMs(sampleRate));
    // Gives both filters a valid row before a frequency is set, so enabling one early has a design
    // to load.
    p->loIndex = BwFilterDesignIndex(p->designSet, 0.0f, sampleRate);
    p->hiIndex = BwFilterDesignIndex(p->designSet, 0.0f, sampleRate);
    return p;
}

void BwFilterPairProcess(BwFilterPair* p, const float* const in[], float* const out[], uint64_t n)
{
    if (p == nullptr)
        return;
    if (BwFilterIsOff(p->lo) && BwFilterIsOff(p->hi))
    {
        CopyUnlessInPlace(in, out, p->numChannels, n);
        return;
    }
    // The second filter works in place on out. If the first is off it still copies in to out, so
    // the second finds the signal there.
    BwFilterProcess(p->hi, in, out, n);
    BwFilterProcess(p->lo, out, out, n);
}

void BwFilterPairSetLoFreq(BwFilterPair* p, float f, bool allowCrossfade)
{
    const int row = BwFilterDesignIndex(p->designSet, f, p->sampleRate);
    // Small moves of the frequency that stay in the same row cause no crossfade. While disabled,
    // the row is just remembered for the next enable.
    if (row != p->loIndex)
    {
        p->loIndex = row;
        if (p->loEnabled)
            BwFilterRequest(p->lo, p->designSet->lowpass[row], allowCrossfade);
    }
    p->loFreq = f;
}

void BwFilterPairSetHiFreq(BwFilterPair* p, float f, bool allowCrossfade)
{
    const int row = BwFilterDesignIndex(p->designSet, f, p->sampleRate);
    if (row != p->hiIndex)
    {
        p->hiIndex = row;
        if (p->hiEnabled)
            BwFilterRequest(p->hi, p->designSet->highpass[row], allowCrossfade);
    }
    p->hiFreq = f;
}

// A request is made even when the state does not change, so a repeated call fades to the same
// design again, or clears its state when no crossfade is allowed.
void BwFilterPairSetLoEnable(BwFilterPair* p, bool on, bool allowCrossfade)
{
    p->loEnabled = on ? 1 : 0;
    if (on)
        BwFilterRequest(p->lo, p->designSet->lowpass[p->loIndex], allowCrossfade);
    else
        BwFilterRequestIdentity(p->lo, allowCrossfade);
}

void BwFilterPairSetHiEnable(BwFilterPair* p, bool on, bool allowCrossfade)
{
    p->hiEnabled = on ? 1 : 0;
    if (on)
        BwFilterRequest(p->hi, p->designSet->highpass[p->hiIndex], allowCrossfade);
    else
        BwFilterRequestIdentity(p->hi, allowCrossfade);
}

void BwFilterPairSetCrossfadeLength(BwFilterPair* p, int length)
{
    BwFilterSetCrossfadeLength(p->lo, length);
    BwFilterSetCrossfadeLength(p->hi, length);
}

void BwFilterPairReset(BwFilterPair* p)
{
    BwFilterReset(p->hi);
    BwFilterReset(p->lo);
}

void BwFilterPairFree(BwFilterPair* p)
{
    if (p == nullptr)
        return;
    BwFilterFree(p->lo);
    BwFilterFree(p->hi);
    FxFree(p);
}

// ---------------------------------------------------------------------------
// BwMonitorPair

BwMonitorPair* BwMonitorPairCreate(int numChannels, float sampleRate)
{
    BwMonitorPair* p = FxCallocArray<BwMonitorPair>(1);
    if (p == nullptr)
        return nullptr;
    p->sampleRate = sampleRate;
    p->numChannels = ClampChannels(numChannels, kBwMonitorMaxChannels);
    p->hiComp = BwFilterCreate(p->numChannels, BwDesignCapacity());
    p->loComp = BwFilterCreate(p->numChannels, BwDesignCapacity());
    p->hiGate = GainRampCreate(p->numChannels);
    p->loGate = GainRampCreate(p->numChannels);
    bool ok = p->hiComp && p->loComp && p->hiGate && p->loGate;
    for (int c = 0; c < p->numChannels; ++c)
    {
        p->scratch[c] = VecAlloc(kBwMonitorPiece);
        ok = ok && p->scratch[c] != nullptr;
    }
    if (!ok)
    {
        BwMonitorPairFree(p);
        return nullptr;
    }
    BwMonitorPairSetCrossfadeLength(p, TenMs(sampleRate));
    return p;
}

void BwMonitorPairProcess(BwMonitorPair* p, const float* const in[], float* const out[], uint64_t n)
{
    if (p == nullptr)
        return;
    // The pieces match the size of the scratch buffers.
    for (uint64_t at = 0; at < n; at += kBwMonitorPiece)
    {
        const uint64_t len = n - at < kBwMonitorPiece ? n - at : static_cast<uint64_t>(kBwMonitorPiece);
        const Offset piece(in, out, p->numChannels, at);
        // This branch goes to scratch because out may be in, which the other branch still has to
        // read. Both filters run even when their gates are closed, so their state follows the
        // signal.
        BwFilterProcess(p->hiComp, piece.in, p->scratch, len);
        GainRampProcess(p->hiGate, p->scratch, p->scratch, static_cast<int64_t>(len));
        BwFilterProcess(p->loComp, piece.in, piece.out, len);
        GainRampProcess(p->loGate, piece.out, piece.out, static_cast<int64_t>(len));
        VecAddMulti(piece.out, p->scratch, p->numChannels, len);
    }
}

void BwMonitorPairSetHiFreq(BwMonitorPair* p, float f, bool allowCrossfade)
{
    const BwDesignSet* set = DesignSet();
    const int row = BwFilterDesignIndex(set, f, p->sampleRate);
    if (row == p->hiIndex)
        return;
    p->hiIndex = row;
    // Uses the lowpass table where BwFilterPair's hi side uses the highpass, so this branch
    // carries roughly what that filter takes away.
    if (p->hiEnabled)
        BwFilterRequest(p->hiComp, set->lowpass[row], allowCrossfade);
}

void BwMonitorPairSetLoFreq(BwMonitorPair* p, float f, bool allowCrossfade)
{
    const BwDesignSet* set = DesignSet();
    const int row = BwFilterDesignIndex(set, f, p->sampleRate);
    if (row == p->loIndex)
        return;
    p->loIndex = row;
    if (p->loEnabled)
        BwFilterRequest(p->loComp, set->highpass[row], allowCrossfade);
}

void BwMonitorPairSetHiEnable(BwMonitorPair* p, bool on, bool allowCrossfade)
{
    p->hiEnabled = on ? 1 : 0;
    if (on)
        BwFilterRequest(p->hiComp, DesignSet()->lowpass[p->hiIndex], allowCrossfade);
    // Switching off moves just the gate and leaves the design loaded. Requesting the identity
    // instead would let the full signal through while the gate closes.
    GainRampSet(p->hiGate, on ? 1.0f : 0.0f, allowCrossfade);
}

void BwMonitorPairSetLoEnable(BwMonitorPair* p, bool on, bool allowCrossfade)
{
    p->loEnabled = on ? 1 : 0;
    if (on)
        BwFilterRequest(p->loComp, DesignSet()->highpass[p->loIndex], allowCrossfade);
    GainRampSet(p->loGate, on ? 1.0f : 0.0f, allowCrossfade);
}

void BwMonitorPairSetCrossfadeLength(BwMonitorPair* p, int length)
{
    BwFilterSetCrossfadeLength(p->hiComp, length);
    BwFilterSetCrossfadeLength(p->loComp, length);
}

void BwMonitorPairReset(BwMonitorPair* p)
{
    BwFilterReset(p->hiComp);
    BwFilterReset(p->loComp);
}

void BwMonitorPairFree(BwMonitorPair* p)
{
    if (p == nullptr)
        return;
    BwFilterFree(p->hiComp);
    BwFilterFree(p->loComp);
    GainRampFree(p->hiGate);
    GainRampFree(p->loGate);
    for (float* s : p->scratch)
        VecFree(s);
    FxFree(p);
}
