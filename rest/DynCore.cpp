/*
 * Turns a detector level into a smoothed gain once per control block and multiplies the audio by
 * it. Both process functions cut their input at block edges. When a block fills up, BlockEnd reads
 * the detector, has DynCoreComputeGain step the gain and gives the ramps new targets. The setters
 * redo the curve or coefficient that depends on their value at once, so the block step reads
 * finished numbers. The gain range and sample count are atomics that the audio side writes and
 * DynCoreTakeGainRange swaps out.
 */
#include "DynCore.h"

#include "FxAlloc.h"
#include "GainRamp.h"
#include "MeterFifo.h"

#include <cmath>
#include <limits>
#include <new>

namespace
{
// Lowest reduction in force; it leaves a gain of about 6.3e-8, not 0.
const float kFloorDb = -144.0f;
const float kSettle = 0.85f;
const int kEventPeriod = 4;
const float kEventFloorDb = -160.0f;
const float kGainRangeLowReset = 1.0f;
const float kGainRangeHighReset = 1e-10f;

// Guarded decibels: a gain that is not positive gives -1e10.
double GainToDb(double g)
{
    return g > 0.0 ? 20.0 * std::log10(g) : -1e10;
}

int ControlBlockSamples(float sampleRate, float controlMs)
{
    const int n = int(sampleRate * controlMs / 1000.0f);
    // A block of 0 samples would keep the process loops from ever advancing.
    return n > 0 ? n : 1;
}

int ClampChannels(int n)
{
    if (n < 1)
        return 1;
    return n > kLevelDetectorMaxChannels ? kLevelDetectorMaxChannels : n;
}

// Single writer: the audio thread keeps the range with plain loads and stores;
// the message thread swaps the values out.
void StoreMin(std::atomic<float>& v, float x)
{
    if (x < v.load(std::memory_order_relaxed))
        v.store(x, std::memory_order_relaxed);
}

void StoreMax(std::atomic<float>& v, float x)
{
    if (x > v.load(std::memory_order_relaxed))
        v.store(x, std::memory_order_relaxed);
}

void ReleaseMembers(DynCore* core)
{
    GainRampFree(core->gatedRamp);
    GainRampFree(core->removedRamp);
    core->gatedRamp = nullptr;
    core->removedRamp = nullptr;
    if ((core->flags & kDynCoreSharedDetector) == 0)
        LevelDetectorFree(core->detector);
    core->detector = nullptr;
}

// 10^(reduction / 20), computed in double; repeated arguments reuse the
// last result.
float TargetGain(DynCore* core, float reduction)
{
    // The kept argument starts as NaN, which compares unequal to everything, so the first call
    // always computes.
    if (reduction != core->lastReduction)
    {
        core->lastReduction = reduction;
        core->lastTargetGain = float(std::pow(10.0, double(reduction) / 20.0));
    }
    return core->lastTargetGain;
}

float EventGainDb(DynCore* core)
{
    if (core->eventLowestGain != core->lastEventGain)
    {
        core->lastEventGain = core->eventLowestGain;
        core->lastEventGainDb = float(GainToDb(core->eventLowestGain));
    }
    return core->lastEventGainDb;
}

// Control-block end: measure, compute the gain, start the ramps over the
// coming block, and every fourth block emit an event pair.
void BlockEnd(DynCore* core, bool withRemoved)
{
    core->blockRemaining = uint64_t(core->controlBlock);
    const float level = LevelDetectorLevel(core->detector);
    core->level = level;
    DynCoreComputeGain(core, level);
    // The gain-only path ends here and leaves the removed ramp and the events alone.
    if (!withRemoved)
        return;
    GainRampSetTarget(core->removedRamp, 1.0f - core->smoothedGain);
    MeterFifo* ring = core->gateEvents;
    if (ring == nullptr)
        return;
    // Starts from 1 after each event pair, so the reported gain is at most 0 dB. Unlike the range
    // in DynCoreComputeGain, it still contains the makeup.
    if (core->smoothedGain < core->eventLowestGain)
        core->eventLowestGain = core->smoothedGain;
    if (level > core->eventHighestLevel)
        core->eventHighestLevel = level;
    if (++core->eventCount < core->eventPeriod)
        return;
    MeterFifoPush(ring, 0, kEventLevel, LevelDetectorReportedDb(core->eventHighestLevel));
    MeterFifoPush(ring, 0, kEventGain, EventGainDb(core));
    // The ring moves on, after both pushes, by the span they cover: 4 blocks of 72 samples are 288
    // at 48 kHz.
    MeterFifoAdvance(ring, int64_t(core->eventPeriod) * core->controlBlock);
    core->eventCount = 0;
    core->eventLowestGain = 1.0f;
    core->eventHighestLevel = kEventFloorDb;
}

void AddProcessed(DynCore* core, uint64_t k)
{
    core->processedSamples.store(core->processedSamples.load(std::memory_order_relaxed) + k,
                                 std::memory_order_relaxed);
}
}  // namespace

bool DynCoreInit(DynCore* core, float sampleRate, int numChannels, float controlMs, LevelDetector* shared)
{
    new (core) DynCore();  // zeroed
    numChannels = ClampChannels(numChannels);
    core->sampleRate = sampleRate;
    core->numChannels = numChannels;
    core->settle = kSettle;
    core->ratio = 1.0f;
    core->smoothedGain = 1.0f;
    core->controlBlock = ControlBlockSamples(sampleRate, controlMs);
    core->gatedRamp = GainRampCreate(numChannels);
    core->removedRamp = GainRampCreate(numChannels);
    if (shared != nullptr)
    {
        // Set before the check below, or ReleaseMembers would free the caller's detector when a
        // ramp could not be created.
        core->flags |= kDynCoreSharedDetector;
        core->detector = shared;
    }
    else
        core->detector = LevelDetectorCreate(numChannels, core->controlBlock);
    if (core->gatedRamp == nullptr || core->removedRamp == nullptr || core->detector == nullptr)
    {
        ReleaseMembers(core);
        return false;
    }
    GainRampSetLength(core->gatedRamp, uint64_t(core->controlBlock));
    GainRampSetLength(core->removedRamp, uint64_t(core->controlBlock));
    // The coefficients are computed from settle, sampleRate and controlBlock, which therefore have
    // to be set above. With settle still 0 the coefficient would be 1 and the gain would never
    // move.
    DynCoreSetAttack(core, 20.0f);
    DynCoreSetRelease(core, 80.0f);
    DynCoreUpdateCurve(core);
    // This reaches a shared detector too and replaces the mode its owner chose before.
    LevelDetectorSetRms(core->detector, 1);
    core->eventPeriod = kEventPeriod;
    // The reading and event state as after a reset, so that a core used
    // before its first reset reports sensible ranges.
    core->lowestGain.store(kGainRangeLowReset, std::memory_order_relaxed);
    core->highestGain.store(kGainRangeHighReset, std::memory_order_relaxed);
    core->eventLowestGain = 1.0f;
    core->eventHighestLevel = kEventFloorDb;
    core->lastReduction = std::numeric_limits<float>::quiet_NaN();
    core->lastEventGain = std::numeric_limits<float>::quiet_NaN();
    return true;
}

DynCore* DynCoreCreate(float sampleRate, int numChannels, float controlMs, LevelDetector* shared)
{
    DynCore* core = static_cast<DynCore*>(FxCalloc(sizeof(DynCore)));
    if (core == nullptr)
        return nullptr;
    if (!DynCoreInit(core, sampleRate, numChannels, controlMs, shared))
    {
        FxFree(core);
        return nullptr;
    }
    return core;
}

void DynCoreDestroy(DynCore* core)
{
    if (core == nullptr)
        return;
    ReleaseMembers(core);
    // The record was built by placement new in FxCalloc memory, so it is destroyed by hand and
    // then given to FxFree.
    core->~DynCore();
    FxFree(core);
}

float DynCoreTimeCoeff(const DynCore* core, float ms)
{
    // The share of a step still left after the set time, 0.15, is spread over the blocks in that
    // time. For 20 ms at 48 kHz with 72-sample blocks the exponent is 72000 / 960000 = 0.075, and
    // 0.15^0.075 keeps about 0.867 per block.
    const float base = 1.0f - core->settle;
    const float exponent = float(double(core->controlBlock) * 1000.0) / (ms * core->sampleRate);
    if (!(exponent > 0.0f))  // a time of 0 (never reached through the parameters): no smoothing
        return 0.0f;
    return float(std::pow(double(base), double(exponent)));
}

void DynCoreSetAttack(DynCore* core, float ms)
{
    core->attack = ms;
    core->attackCoeff = DynCoreTimeCoeff(core, ms);
}

void DynCoreSetRelease(DynCore* core, float ms)
{
    core->release = ms;
    core->releaseCoeff = DynCoreTimeCoeff(core, ms);
}

void DynCoreSetRatio(DynCore* core, float ratio)
{
    core->ratio = ratio;
    DynCoreUpdateCurve(core);
}

void DynCoreSetThreshold(DynCore* core, float db)
{
    core->threshold = db;
    DynCoreUpdateCurve(core);
}

void DynCoreSetGain(DynCore* core, float db)
{
    core->gain = db;
    DynCoreUpdateCurve(core);
}

void DynCoreSetKnee(DynCore* core, float db)
{
    core->knee = db;
    DynCoreUpdateCurve(core);
}

void DynCoreUpdateCurve(DynCore* core)
{
    DynCurveParams params;
    params.autoMakeup = (core->flags & kDynCoreAutoMakeup) != 0;
    params.ratio = core->ratio;
    params.threshold = core->threshold;
    params.gain = core->gain;
    params.knee = core->knee;
    DynCurveDesign(params, core->curve);
    // The makeup is read at the corner of the curve (the threshold before the
    // knee rounds it): a knee lowers the curve at the threshold itself, and
    // reading it there would make a fully open gate report a gain above 0 dB.
    core->makeupFactor = float(std::pow(10.0, (double(core->curve.thresholdOut) - core->curve.threshold) / 20.0));
}

void DynCoreComputeGain(DynCore* core, float level)
{
    // The curve gives an output level, so taking off the input level leaves the gain in dB: -50 in
    // and -80 out is -30.
    float reduction = DynCurveApply(core->curve, level) - level;
    if (!(reduction >= kFloorDb))  // a NaN level closes rather than poisons the gain
        reduction = kFloorDb;
    core->gainReduction = reduction;
    const float target = TargetGain(core, reduction);
    core->targetGain = target;
    const bool rising = target > core->smoothedGain;
    // In a gate a rising gain means opening and takes the attack; in a compressor it means
    // recovery and takes the release. With a ratio of 0.4 compressor is false, so the inequality
    // below holds just when the gain rises.
    const bool compressor = core->ratio > 1.0f;
    const float coeff = compressor != rising ? core->attackCoeff : core->releaseCoeff;
    // coeff is the share of the distance that remains. From 1 towards 0.5 with 0.867 the step ends
    // at 0.5 + 0.5 * 0.867 = 0.9335.
    core->smoothedGain = target - (target - core->smoothedGain) * coeff;
    // Without the makeup a fully open gate reads 1, that is 0 dB, whatever gain is set.
    const float g = core->smoothedGain / core->makeupFactor;
    StoreMin(core->lowestGain, g);
    StoreMax(core->highestGain, g);
    GainRampSetTarget(core->gatedRamp, core->smoothedGain);
}

void DynCoreProcess(DynCore* core, const float* const in[], float* const out[], uint64_t n)
{
    const int nc = core->numChannels;
    uint64_t done = 0;
    while (done < n)
    {
        const uint64_t k = n - done < core->blockRemaining ? n - done : core->blockRemaining;
        core->blockRemaining -= k;
        // Runs before the ramps handle this piece. The detector has been fed it already, so the
        // new gain starts to act on the very samples that complete the block.
        if (core->blockRemaining == 0)
            BlockEnd(core, true);
        if (k == 0)
            continue;
        // Both ramps read the same input: one pass writes both outputs. The
        // caller's pointers serve the first piece as they are.
        if (done == 0)
            GainRampProcessPair(core->gatedRamp, core->removedRamp, in, out, out + nc, int64_t(k));
        else
        {
            const float* src[kLevelDetectorMaxChannels];
            float* gated[kLevelDetectorMaxChannels];
            float* removed[kLevelDetectorMaxChannels];
            // Removed channels follow the gated ones: in stereo, channel 0 has its removed signal
            // in out[2] and channel 1 in out[3].
            for (int c = 0; c < nc; ++c)
            {
                src[c] = in[c] + done;
                gated[c] = out[c] + done;
                removed[c] = out[nc + c] + done;
            }
            GainRampProcessPair(core->gatedRamp, core->removedRamp, src, gated, removed, int64_t(k));
        }
        done += k;
        AddProcessed(core, k);
    }
}

void DynCoreProcessGainOnly(DynCore* core, float* const io[], uint64_t n)
{
    const int nc = core->numChannels;
    float* ch[kLevelDetectorMaxChannels];
    for (int c = 0; c < nc; ++c)
        ch[c] = io[c];
    while (n > 0)
    {
        // After a reset blockRemaining is 0, so the first pass has k = 0: BlockEnd computes a gain
        // and refills the count, and the loop goes round again with n untouched.
        const uint64_t k = n < core->blockRemaining ? n : core->blockRemaining;
        core->blockRemaining -= k;
        if (core->blockRemaining == 0)
            BlockEnd(core, false);
        if (k == 0)
            continue;
        GainRampProcess(core->gatedRamp, ch, ch, int64_t(k));
        for (int c = 0; c < nc; ++c)
            ch[c] += k;
        n -= k;
        AddProcessed(core, k);
    }
}

void DynCoreReset(DynCore* core)
{
    LevelDetectorReset(core->detector);
    core->lowestGain.store(kGainRangeLowReset, std::memory_order_relaxed);
    core->highestGain.store(kGainRangeHighReset, std::memory_order_relaxed);
    core->eventCount = 0;
    core->eventLowestGain = 1.0f;
    core->eventHighestLevel = kEventFloorDb;
    core->blockRemaining = 0;
    // The gate restarts open. The smoothed gain and both ramps have to agree, 1 for the gated and
    // 1 - 1 = 0 for the removed signal, or the next block would ramp from a stale value.
    core->smoothedGain = 1.0f;
    GainRampJump(core->gatedRamp, 1.0f);
    GainRampJump(core->removedRamp, 0.0f);
}

uint64_t DynCoreTakeGainRange(DynCore* core, float* minDb, float* maxDb)
{
    // Each exchange reads a value and restores its start mark in one step. If no block has ended
    // since the last read, the marks themselves come out, as 0 dB and about -200 dB.
    const float lowest = core->lowestGain.exchange(kGainRangeLowReset, std::memory_order_relaxed);
    const float highest = core->highestGain.exchange(kGainRangeHighReset, std::memory_order_relaxed);
    *minDb = float(GainToDb(lowest));
    *maxDb = float(GainToDb(highest));
    return core->processedSamples.exchange(0, std::memory_order_relaxed);
}
