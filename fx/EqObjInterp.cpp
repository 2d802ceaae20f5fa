/*
 * Runs one biquad over several channels and moves it gradually from one design to the next. A Set
 * call leads to EqObjInterpUpdate, which designs the target and either adopts it at once or sets
 * up a ramp; EqObjInterpProcess runs that ramp, commits it when remaining reaches 0 and goes on
 * with the settled filter. While a ramp runs, the current fields describe where it started and the
 * new fields where it leads. Interpolated Set calls made midway are parked in the pending fields
 * until a later EqObjInterpProcess finds no ramp midway, or until EqObjInterpFlush.
 */
#include "EqObjInterp.h"

#include "FxAlloc.h"
#include "HvLog.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kTag = "EqObjInterp";

// The result sizes the state arrays and bounds the loops over the fixed pointer arrays in
// EqObjInterpProcess, so it must stay within 1..kEqObjInterpMaxChannels.
int ClampChannels(int numChannels)
{
    int clamped = numChannels < 1 ? 1 : numChannels;
    if (clamped > kEqObjInterpMaxChannels)
        clamped = kEqObjInterpMaxChannels;
    if (clamped != numChannels)
        HV_LOG(kHvLogError, kTag, "numChannels %d out of range; using %d", numChannels, clamped);
    return clamped;
}

bool RampRunning(const EqObjInterp* eq)
{
    return eq->remaining != 0;
}

// A ramp that has processed samples; one that is only set up can be replaced.
bool RampMidway(const EqObjInterp* eq)
{
    // With interpCount 256, remaining 256 is a ramp not yet begun and gives false; after 100
    // samples remaining is 156 and this gives true.
    return eq->remaining != 0 && eq->remaining != eq->interpCount;
}

size_t StateBytes(const EqObjInterp* eq)
{
    return static_cast<size_t>(eq->numChannels) * 2 * sizeof(double);
}

bool HasStates(const EqObjInterp* eq)
{
    return eq->statesA != nullptr && eq->statesB != nullptr;
}

void ClearStates(EqObjInterp* eq, double* states)
{
    if (HasStates(eq))
        std::memset(states, 0, StateBytes(eq));
}

void ChannelStates(double* base, int numChannels, double* ptrs[kEqObjInterpMaxChannels])
{
    for (int c = 0; c < numChannels; ++c)
        ptrs[c] = base + 2 * c;
}

// Called on adoption only, so a requested bypass counts as in effect once the ramp to the identity
// filter has ended, not when it is asked for.
void MarkBypassInEffect(EqObjInterp* eq)
{
    if (eq->flags & kEqObjBypassRequested)
        eq->flags |= kEqObjBypassInEffect;
}

// Switching bypass off drops both flags at once, so EqObjInterpIsBypassed gives 0 from the start
// of the ramp back.
void ApplyBypassFlags(EqObjInterp* eq, int bypass)
{
    if (bypass != 0)
        eq->flags |= kEqObjBypassRequested;
    else
        eq->flags &= ~static_cast<uint32_t>(kEqObjBypassRequested | kEqObjBypassInEffect);
}

void AdoptNewBand(EqObjInterp* eq)
{
    eq->currentType = eq->newType;
    eq->currentBand = eq->newBand;
    MarkBypassInEffect(eq);
}

void CommitCrossfade(EqObjInterp* eq)
{
    eq->coeffs = eq->target;
    // The new filter has run on its own states during the crossfade. They must move along with its
    // coefficients, or the filter would continue from the old filter's history and jump.
    if (HasStates(eq))
        std::memcpy(eq->statesA, eq->statesB, StateBytes(eq));
    AdoptNewBand(eq);
    eq->flags &= ~static_cast<uint32_t>(kEqObjCrossfading);
}

void CommitCoeffRamp(EqObjInterp* eq)
{
    // The exact design, not the accumulated steps.
    eq->coeffs = eq->savedTarget;
    AdoptNewBand(eq);
}

void CommitRamp(EqObjInterp* eq)
{
    // The flag decides where the finished design lies: in target after a crossfade, in savedTarget
    // after a coefficient ramp, whose target holds increments. Neither path touches remaining;
    // EqObjInterpFlush zeroes it itself.
    if (eq->flags & kEqObjCrossfading)
        CommitCrossfade(eq);
    else
        CommitCoeffRamp(eq);
}

bool IsLargeUpdate(const EqObjInterp* eq, const EqBand& band, int type)
{
    // Measured against the band in effect, not the one a replaced ramp was heading for, because a
    // new ramp starts from the coefficients in use.
    if (type != eq->currentType)
        return true;
    if (eq->flags & kEqObjBypassRequested)
        return true;
    return EqObjIsLargeChange(eq->currentBand, band);
}

void StartCrossfade(EqObjInterp* eq)
{
    eq->crossfadeWeight = 0.0f;
    // Update comes here only with a nonzero interpCount, so the division is defined. A count of
    // 256 gives a step of 0.00390625.
    eq->crossfadeStep = static_cast<float>(1.0 / static_cast<double>(eq->interpCount));
    // These states may still hold the previous crossfade's history; the new filter has to start
    // from silence.
    ClearStates(eq, eq->statesB);
    eq->flags |= kEqObjCrossfading;
}

void StartCoeffRamp(EqObjInterp* eq)
{
    // The ramp being replaced may have been set up as a crossfade; a flag left set would make
    // EqObjInterpProcess use the increments as a filter.
    eq->flags &= ~static_cast<uint32_t>(kEqObjCrossfading);
    // Save the design before target is overwritten with increments. For example, b0 going from 0.5
    // to 1.0 over 250 samples leaves 1.0 in savedTarget and 0.002 in target.
    eq->savedTarget = eq->target;
    const double count = static_cast<double>(eq->interpCount);
    const BiquadCoeffs& from = eq->coeffs;
    const BiquadCoeffs& to = eq->savedTarget;
    eq->target = { (to.b0 - from.b0) / count, (to.b1 - from.b1) / count, (to.b2 - from.b2) / count,
                   (to.a1 - from.a1) / count, (to.a2 - from.a2) / count };
}

// The changes that waited for the end of a ramp, in one new ramp: each sees
// the ramp the one before set up as still replaceable.
void ApplyPendingInterpolated(EqObjInterp* eq)
{
    // Each flag is cleared before its change is applied, and the order band, type, bypass is the
    // same as in EqObjInterpFlush. When interpCount is 0 the changes take effect at once instead
    // of ramping.
    if (eq->bandPending)
    {
        eq->bandPending = 0;
        // The type a just set-up ramp leads to, so that a type change made
        // between two ramps is not undone by the waiting band.
        EqObjInterpUpdate(eq, eq->pendingBand, EqObjInterpGetType(eq), 1);
    }
    if (eq->typePending)
    {
        eq->typePending = 0;
        EqObjInterpUpdate(eq, EqObjInterpGetBand(eq), eq->pendingType, 1);
    }
    if (eq->bypassPending)
    {
        eq->bypassPending = 0;
        EqObjInterpSetBypass(eq, eq->pendingBypass, 1);
    }
}

void PassThrough(int numChannels, float* const in[], float* const out[], uint64_t n)
{
    // Channels processed in place need no copy; memmove also copes with buffers that partly
    // overlap.
    for (int c = 0; c < numChannels; ++c)
        if (in[c] != out[c])
            std::memmove(out[c], in[c], static_cast<size_t>(n) * sizeof(float));
}

bool Finite2(const double* s)
{
    return std::isfinite(s[0]) && std::isfinite(s[1]);
}

// A NaN or infinite input sample leaves the recursion non-finite for good;
// clearing the channel's states lets the filter recover at the next block.
void ClearNonFiniteStates(EqObjInterp* eq)
{
    for (int c = 0; c < eq->numChannels; ++c)
    {
        double* a = eq->statesA + 2 * c;
        double* b = eq->statesB + 2 * c;
        if (Finite2(a) && Finite2(b))
            continue;
        // Both sets are cleared even if only one is bad, so the two filters of a crossfade restart
        // from the same silence.
        a[0] = a[1] = b[0] = b[1] = 0.0;
        if (!eq->stateFaultLogged)
        {
            eq->stateFaultLogged = 1;
            HV_LOG(kHvLogError, kTag, "non-finite input on channel %d; filter state cleared", c);
        }
    }
}
}

EqObjInterp* EqObjInterpCreate(int type, int numChannels)
{
    auto* eq = static_cast<EqObjInterp*>(FxCalloc(sizeof(EqObjInterp)));
    if (eq == nullptr)
    {
        HV_LOG(kHvLogError, kTag, "out of memory for a band record");
        return nullptr;
    }
    if (!EqObjInterpInit(eq, type, numChannels))
    {
        EqObjInterpFree(eq);
        return nullptr;
    }
    return eq;
}

int EqObjInterpInit(EqObjInterp* eq, int type, int numChannels)
{
    if (eq == nullptr)
        return 0;
    // This frees whatever the state pointers hold, so a record with uninitialised memory must be
    // zeroed before it is passed in.
    EqObjInterpDestroy(eq);
    FxZero(eq, sizeof(EqObjInterp));
    eq->currentType = type;
    eq->newType = type;
    eq->numChannels = ClampChannels(numChannels);
    const size_t count = static_cast<size_t>(eq->numChannels) * 2;
    eq->statesA = FxCallocArray<double>(count);
    eq->statesB = FxCallocArray<double>(count);
    if (eq->statesA == nullptr || eq->statesB == nullptr)
    {
        HV_LOG(kHvLogError, kTag, "out of memory for %d channels; the band passes its input", eq->numChannels);
        // numChannels survives this, and EqObjInterpProcess relies on it to know how many channels
        // to pass through.
        EqObjInterpDestroy(eq);
        return 0;
    }
    return 1;
}

void EqObjInterpDestroy(EqObjInterp* eq)
{
    if (eq == nullptr)
        return;
    FxFree(eq->statesA);
    FxFree(eq->statesB);
    // Null pointers make a repeated destroy harmless and are what HasStates tests for.
    eq->statesA = nullptr;
    eq->statesB = nullptr;
}

void EqObjInterpFree(EqObjInterp* eq)
{
    if (eq == nullptr)
        return;
    EqObjInterpDestroy(eq);
    FxFree(eq);
}

void EqObjInterpSetInterpCount(EqObjInterp* eq, uint64_t n)
{
    eq->interpCount = n;
}

void EqObjInterpUpdate(EqObjInterp* eq, const EqBand& band, int type, int interpolate)
{
    // Nothing is deferred here; that is the job of the Set operations. A ramp caught midway is
    // replaced or ended from where it stands.
    if (RampMidway(eq))
        HV_LOG(kHvLogDebug, kTag, "unexpected interpCount %d", static_cast<int>(eq->remaining));

    const bool large = IsLargeUpdate(eq, band, type);
    eq->newType = type;
    eq->newBand = band;
    // During bypass the design is the identity, but newBand and newType still record the request,
    // so leaving bypass returns to the latest settings.
    eq->target = (eq->flags & kEqObjBypassRequested) ? kBiquadIdentity : EqObjDesign(type, band);

    if (interpolate != 0 && eq->interpCount != 0)
    {
        eq->remaining = eq->interpCount;
        if (large)
            StartCrossfade(eq);
        else
            StartCoeffRamp(eq);
        return;
    }

    // At once. A running ramp ends here: its increments or crossfade partner
    // would not match the new design, so it must not continue.
    eq->remaining = 0;
    eq->flags &= ~static_cast<uint32_t>(kEqObjCrossfading);
    eq->coeffs = eq->target;
    AdoptNewBand(eq);
}

// In the Set operations a change that is not deferred also drops a waiting
// change of the same kind, ramped or not: the waiting one is older, and the
// next EqObjInterpProcess would otherwise apply it over the newer value.
void EqObjInterpSetBand(EqObjInterp* eq, const EqBand& band, int interpolate)
{
    if (interpolate != 0 && RampMidway(eq))
    {
        eq->pendingBand = band;
        eq->bandPending = 1;
        return;
    }
    eq->bandPending = 0;
    // EqObjInterpGetType gives the type a set-up ramp leads to, so a type change followed by a
    // band change before any sample is processed ends up as one ramp with both.
    EqObjInterpUpdate(eq, band, EqObjInterpGetType(eq), interpolate);
}

void EqObjInterpSetType(EqObjInterp* eq, int type, int interpolate)
{
    if (interpolate != 0 && RampMidway(eq))
    {
        eq->pendingType = type;
        eq->typePending = 1;
        return;
    }
    eq->typePending = 0;
    EqObjInterpUpdate(eq, EqObjInterpGetBand(eq), type, interpolate);
}

void EqObjInterpSetBypass(EqObjInterp* eq, int bypass, int interpolate)
{
    if (interpolate != 0 && RampMidway(eq))
    {
        eq->pendingBypass = bypass;
        eq->bypassPending = 1;
        return;
    }
    eq->bypassPending = 0;
    // The flags must change before the update, which reads them to choose between the identity and
    // a real design and between the two kinds of ramp.
    ApplyBypassFlags(eq, bypass);
    EqObjInterpUpdate(eq, EqObjInterpGetBand(eq), EqObjInterpGetType(eq), interpolate);
}

int EqObjInterpProcess(EqObjInterp* eq, float* const in[], float* const out[], uint64_t n)
{
    // Waiting changes are looked at only here, once per call. When a ramp ends inside a block, the
    // rest of that block runs with the committed design and the next call starts the waiting ones.
    if (!RampMidway(eq))
        ApplyPendingInterpolated(eq);

    const int numChannels = eq->numChannels;
    if (!HasStates(eq))
    {
        PassThrough(numChannels, in, out, n);
        return 0;
    }

    // The runners advance these copies, not the caller's arrays.
    float* inPtrs[kEqObjInterpMaxChannels];
    float* outPtrs[kEqObjInterpMaxChannels];
    double* statesA[kEqObjInterpMaxChannels];
    double* statesB[kEqObjInterpMaxChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        inPtrs[c] = in[c];
        outPtrs[c] = out[c];
    }
    ChannelStates(eq->statesA, numChannels, statesA);
    ChannelStates(eq->statesB, numChannels, statesB);

    uint64_t left = n;
    while (left > 0)
    {
        if (!RampRunning(eq))
        {
            BiquadRunMulti(numChannels, inPtrs, outPtrs, left, eq->coeffs, statesA);
            break;
        }
        // The block is cut where the ramp ends: with remaining 64 and n 256, 64 samples are
        // ramped, the ramp is committed and the other 192 run with fixed coefficients.
        const uint64_t k = eq->remaining < left ? eq->remaining : left;
        if (eq->flags & kEqObjCrossfading)
            eq->crossfadeWeight = BiquadRunCrossfade(numChannels, inPtrs, outPtrs, k, eq->coeffs, statesA, eq->target,
                                                     statesB, eq->crossfadeWeight, eq->crossfadeStep);
        else
            BiquadRunInterp(numChannels, inPtrs, outPtrs, k, eq->coeffs, eq->target, statesA);
        eq->remaining -= k;
        left -= k;
        if (eq->remaining == 0)
            CommitRamp(eq);
    }

    ClearNonFiniteStates(eq);
    return eq->remaining != 0 ? 1 : 0;
}

void EqObjInterpFlush(EqObjInterp* eq)
{
    if (eq->remaining != 0)
    {
        // Commit first, so that the current fields used by the updates below already hold the
        // values the ramp was leading to.
        CommitRamp(eq);
        eq->remaining = 0;
    }
    if (eq->bandPending)
    {
        eq->bandPending = 0;
        EqObjInterpUpdate(eq, eq->pendingBand, eq->currentType, 0);
    }
    if (eq->typePending)
    {
        eq->typePending = 0;
        EqObjInterpUpdate(eq, eq->currentBand, eq->pendingType, 0);
    }
    if (eq->bypassPending)
    {
        eq->bypassPending = 0;
        ApplyBypassFlags(eq, eq->pendingBypass);
        EqObjInterpUpdate(eq, eq->currentBand, eq->currentType, 0);
    }
}

void EqObjInterpReset(EqObjInterp* eq)
{
    EqObjInterpFlush(eq);
    ClearStates(eq, eq->statesA);
    ClearStates(eq, eq->statesB);
    // Allows the next non-finite state to be logged again.
    eq->stateFaultLogged = 0;
}

int EqObjInterpIsBypassed(const EqObjInterp* eq)
{
    return (eq->flags & kEqObjBypassInEffect) ? 1 : 0;
}

int EqObjInterpIsIdle(const EqObjInterp* eq)
{
    return RampMidway(eq) ? 0 : 1;
}

int EqObjInterpGetType(const EqObjInterp* eq)
{
    return eq->remaining != 0 ? eq->newType : eq->currentType;
}

EqBand EqObjInterpGetBand(const EqObjInterp* eq)
{
    return eq->remaining != 0 ? eq->newBand : eq->currentBand;
}

bool EqObjIsLargeChange(const EqBand& a, const EqBand& b)
{
    // A frequency of 0 marks a band that was never set, as after init. It counts as a small
    // change, so the first update ramps up from zero coefficients, and the division below is
    // avoided.
    if (a.freq == 0.0f || b.freq == 0.0f)
        return false;
    const float ratio = a.freq / b.freq;
    // Taking the larger of the ratio and its inverse makes the test symmetric: 1000 against 400 Hz
    // gives 2.5 either way and is large, while exactly one octave gives 2.0 and is not.
    const float spread = ratio > 1.0f / ratio ? ratio : 1.0f / ratio;
    return spread > 2.0f || std::fabs(a.q - b.q) > 0.5f || std::fabs(a.gainDb - b.gainDb) > 12.0f;
}
