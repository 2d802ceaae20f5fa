// The dynamics core: smoothing coefficients, the control-block cycle (the
// double block end after a reset, chunks that stay inside a block), the gain
// range read-out with the makeup taken out, the event pair every four blocks,
// and the steady gains of the factory gate settings.
#include "DynCore.h"

#include "GainRamp.h"
#include "GateReference.h"
#include "MeterFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct CoreDeleter
{
    void operator()(DynCore* c) const { DynCoreDestroy(c); }
};
using CorePtr = std::unique_ptr<DynCore, CoreDeleter>;

struct FifoDeleter
{
    void operator()(MeterFifo* f) const { MeterFifoFree(f); }
};
using FifoPtr = std::unique_ptr<MeterFifo, FifoDeleter>;

// A gate core as the processor sets it up: peak detection, stored ratio 1/R.
CorePtr MakeGateCore(float rate, float thresh, float ratio, float knee, float gainDb, float attMs, float relMs)
{
    CorePtr core(DynCoreCreate(rate, 1, 1.5f, nullptr));
    if (!core)
        return core;
    LevelDetectorSetRms(core->detector, 0);
    DynCoreSetThreshold(core.get(), thresh);
    DynCoreSetRatio(core.get(), float(1.0 / double(ratio)));
    DynCoreSetKnee(core.get(), knee);
    DynCoreSetGain(core.get(), gainDb);
    DynCoreSetAttack(core.get(), attMs);
    DynCoreSetRelease(core.get(), relMs);
    DynCoreReset(core.get());
    return core;
}

// Feeds the detector with a chunk, then gates it, as the processor does.
void FeedAndProcess(DynCore* core, const float* x, float* gated, float* removed, uint64_t n)
{
    const float* in[1] = { x };
    float* out[2] = { gated, removed };
    LevelDetectorFeed(core->detector, in, n);
    DynCoreProcess(core, in, out, n);
}

struct CoeffCase
{
    float rate;
    float ms;
    float expected;
};

TEST(DynCore, AttackAndReleaseCoefficients)
{
    const CoeffCase cases[] = {
        { 48000, 2, 0.24102850f },  { 48000, 5, 0.56601423f }, { 48000, 20, 0.86737490f },
        { 48000, 80, 0.96505421f }, { 44100, 2, 0.24180742f },
    };
    for (const CoeffCase& c : cases)
    {
        CorePtr core(DynCoreCreate(c.rate, 2, 1.5f, nullptr));
        ASSERT_TRUE(core);
        EXPECT_EQ(core->controlBlock, c.rate == 48000 ? 72 : 66);
        DynCoreSetAttack(core.get(), c.ms);
        DynCoreSetRelease(core.get(), c.ms);
        EXPECT_NEAR(core->attackCoeff, c.expected, 2e-7f) << c.rate << " Hz, " << c.ms << " ms";
        EXPECT_EQ(core->attackCoeff, core->releaseCoeff);
    }
    // Initialised with 20 and 80 ms.
    CorePtr core(DynCoreCreate(48000, 1, 1.5f, nullptr));
    EXPECT_NEAR(core->attackCoeff, 0.86737490f, 2e-7f);
    EXPECT_NEAR(core->releaseCoeff, 0.96505421f, 2e-7f);
}

TEST(DynCore, GateOpensWithAttackAndClosesWithRelease)
{
    CorePtr core = MakeGateCore(48000, -30, 2.5f, 0, 0, 2, 5);
    // From a gain of 0.1 to an open gate: 24.1 % of the way is left.
    core->smoothedGain = 0.1f;
    DynCoreComputeGain(core.get(), 0.0f);  // open: target 1
    EXPECT_NEAR((1.0f - core->smoothedGain) / 0.9f, 0.241f, 1e-3f);
    core->smoothedGain = 1.0f;
    DynCoreComputeGain(core.get(), -40.0f);  // closing to 10^(-15/20): 56.6 % left
    const float target = std::pow(10.0f, -15.0f / 20.0f);
    EXPECT_NEAR((core->smoothedGain - target) / (1.0f - target), 0.566f, 1e-3f);
    EXPECT_NEAR(core->targetGain, target, 1e-6f);
    EXPECT_NEAR(core->gainReduction, -15.0f, 1e-4f);
}

TEST(DynCore, ReductionIsLimitedTo144Db)
{
    CorePtr core = MakeGateCore(48000, -40, 50, 12, 0, 0.1f, 30);
    DynCoreComputeGain(core.get(), -45.0f);
    EXPECT_EQ(core->gainReduction, -144.0f);
    EXPECT_NEAR(core->targetGain, std::pow(10.0f, -144.0f / 20.0f), 1e-12f);
}

TEST(DynCore, FirstChunkAfterResetRunsTwoBlockEndsWhenItFillsTheBlock)
{
    const std::vector<float> quiet(200, 0.01f);  // -40 dB: target 10^(-15/20)
    std::vector<float> gated(200), removed(200);
    const float target = std::pow(10.0f, -15.0f / 20.0f);

    CorePtr whole = MakeGateCore(48000, -30, 2.5f, 0, 0, 2, 5);
    const float r = whole->releaseCoeff;
    FeedAndProcess(whole.get(), quiet.data(), gated.data(), removed.data(), 72);
    EXPECT_NEAR(whole->smoothedGain, target + (1.0f - target) * r * r, 1e-6f);
    EXPECT_EQ(DynCoreBlockRemaining(whole.get()), 72u);

    CorePtr part = MakeGateCore(48000, -30, 2.5f, 0, 0, 2, 5);
    FeedAndProcess(part.get(), quiet.data(), gated.data(), removed.data(), 28);
    EXPECT_NEAR(part->smoothedGain, target + (1.0f - target) * r, 1e-6f);
    EXPECT_EQ(DynCoreBlockRemaining(part.get()), 44u);
    // The rest of the block runs the next block end before its samples.
    FeedAndProcess(part.get(), quiet.data(), gated.data(), removed.data(), 44);
    EXPECT_NEAR(part->smoothedGain, target + (1.0f - target) * r * r, 1e-6f);
    EXPECT_EQ(DynCoreBlockRemaining(part.get()), 72u);
}

TEST(DynCore, GainRampsAcrossTheBlockAndGatedPlusRemovedIsTheInput)
{
    CorePtr core = MakeGateCore(48000, -30, 2.5f, 0, 0, 2, 5);
    const std::vector<float> x(72 * 3, 0.01f);
    std::vector<float> gated(x.size()), removed(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 72)
        FeedAndProcess(core.get(), x.data() + pos, gated.data() + pos, removed.data() + pos, 72);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(gated[i] + removed[i], x[i], 1e-7f) << i;
    // Linear within a block, the last sample one step short of the smoothed gain.
    const double step = (double(gated[201]) - gated[200]) / x.back();
    EXPECT_NEAR((double(gated[202]) - gated[201]) / x.back(), step, 1e-6);
    EXPECT_NEAR(gated.back() / x.back() + step, core->smoothedGain, 1e-5);
}

TEST(DynCore, GainRangeLeavesOutTheMakeupWhateverTheKnee)
{
    // A fully open gate reports 0 dB, with and without a knee, whatever the makeup.
    for (float knee : { 0.0f, 6.0f, 12.0f })
        for (float makeup : { 0.0f, 6.0f, -6.0f })
        {
            CorePtr core = MakeGateCore(48000, -40, 50, knee, makeup, 0.1f, 30);
            float lo = 1, hi = 1;
            // The reset leaves the gain at 1, not at the makeup: let it settle first.
            for (int i = 0; i < 200; ++i)
                DynCoreComputeGain(core.get(), -6.0f);
            DynCoreTakeGainRange(core.get(), &lo, &hi);
            for (int i = 0; i < 10; ++i)
                DynCoreComputeGain(core.get(), -6.0f);
            DynCoreTakeGainRange(core.get(), &lo, &hi);
            EXPECT_NEAR(lo, 0.0f, 1e-3f);
            EXPECT_NEAR(hi, 0.0f, 1e-3f) << "knee " << knee << " makeup " << makeup;
            EXPECT_NEAR(core->smoothedGain, std::pow(10.0f, makeup / 20.0f), 1e-4f);
        }
}

TEST(DynCore, GainRangeIsReadAndReset)
{
    CorePtr core = MakeGateCore(48000, -30, 2.5f, 0, 0, 2, 5);
    std::vector<float> x(72 * 4, 0.01f), gated(x.size()), removed(x.size());
    float lo = 7, hi = 7;
    EXPECT_EQ(DynCoreTakeGainRange(core.get(), &lo, &hi), 0u);
    EXPECT_EQ(lo, 0.0f);        // 1 as dB
    EXPECT_LT(hi, -190.0f);     // 1e-10 as dB
    for (size_t pos = 0; pos < x.size(); pos += 72)
        FeedAndProcess(core.get(), x.data() + pos, gated.data() + pos, removed.data() + pos, 72);
    EXPECT_EQ(DynCoreTakeGainRange(core.get(), &lo, &hi), x.size());
    EXPECT_NEAR(lo, 20.0f * std::log10(core->smoothedGain), 1e-4f);
    EXPECT_LT(lo, hi);
    EXPECT_LT(hi, 0.0f);
}

TEST(DynCore, EventPairEveryFourControlBlocks)
{
    CorePtr core = MakeGateCore(48000, -30, 2.5f, 0, 0, 2, 5);
    FifoPtr fifo(MeterFifoCreate(48000, 1, 64));
    core->gateEvents = fifo.get();

    // After the reset the first whole block runs two block ends, so 11
    // blocks give 12 block ends: three pairs.
    const std::vector<float> x(72 * 11, 0.01f);
    std::vector<float> gated(x.size()), removed(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 72)
        FeedAndProcess(core.get(), x.data() + pos, gated.data() + pos, removed.data() + pos, 72);

    MeterEvent events[16];
    int count = 16;
    MeterFifoPop(fifo.get(), 0, events, &count);
    ASSERT_EQ(count, 6);
    for (int pair = 0; pair < 3; ++pair)
    {
        const MeterEvent& level = events[2 * pair];
        const MeterEvent& gain = events[2 * pair + 1];
        EXPECT_EQ(level.type, kEventLevel);
        EXPECT_EQ(gain.type, kEventGain);
        EXPECT_NEAR(level.value, -40.0f, 1e-3f);
        EXPECT_LT(gain.value, 0.0f);
        EXPECT_EQ(level.time, gain.time);
        EXPECT_FLOAT_EQ(level.time, float(pair * 4 * 72) / 48000.0f);
    }
    // The gain falls, so each pair reports a lower gain than the one before.
    EXPECT_LT(events[3].value, events[1].value);
    EXPECT_LT(events[5].value, events[3].value);
    EXPECT_EQ(fifo->sampleCounter, 3u * 4u * 72u);
}

TEST(DynCore, ChunksSplitAtOtherPlacesGiveTheSameSteadyGain)
{
    const std::vector<float> x(48000, 0.003f);  // about -50 dB
    std::vector<float> gatedA(x.size()), gatedB(x.size()), removed(x.size());
    CorePtr a = MakeGateCore(48000, -40, 4, 6, 0, 2, 20);
    CorePtr b = MakeGateCore(48000, -40, 4, 6, 0, 2, 20);
    for (size_t pos = 0; pos < x.size();)
    {
        const uint64_t k = DynCoreBlockRemaining(a.get()) == 0 ? 72 : DynCoreBlockRemaining(a.get());
        const uint64_t n = std::min<uint64_t>(k, x.size() - pos);
        FeedAndProcess(a.get(), x.data() + pos, gatedA.data() + pos, removed.data() + pos, n);
        pos += n;
    }
    // b sees chunks of 30 samples cut to stay inside its blocks.
    for (size_t pos = 0; pos < x.size();)
    {
        const uint64_t k = DynCoreBlockRemaining(b.get()) == 0 ? 72 : DynCoreBlockRemaining(b.get());
        const uint64_t n = std::min<uint64_t>({ k, uint64_t(30), x.size() - pos });
        FeedAndProcess(b.get(), x.data() + pos, gatedB.data() + pos, removed.data() + pos, n);
        pos += n;
    }
    const double expected = gateref::SteadyGain(4, -40, 6, 0, 20.0 * std::log10(0.003));
    EXPECT_NEAR(gatedA.back() / x.back(), expected, 1e-4);
    EXPECT_NEAR(gatedB.back() / x.back(), expected, 1e-4);
}

TEST(DynCore, FactoryGateSettingsSettleOnTheCurvesGain)
{
    const float levels[] = { -70, -44, -40, -36, -26, -20, -12, -3 };
    for (const gateref::Preset& p : gateref::kPresets)
        for (float makeup : { 0.0f, 6.0f, -12.0f })
            for (float level : levels)
            {
                const float knee = gateref::KneeDb(p.kneeIndex);
                CorePtr core = MakeGateCore(48000, p.threshold, p.ratio, knee, makeup, p.attackMs, p.releaseMs);
                const double expected = gateref::SteadyGain(p.ratio, p.threshold, knee, makeup, level);
                // From open and from closed: both must reach the same gain.
                for (float start : { 1.0f, 1e-7f })
                {
                    core->smoothedGain = start;
                    for (int i = 0; i < 5000; ++i)
                        DynCoreComputeGain(core.get(), level);
                    EXPECT_NEAR(core->smoothedGain, expected, 2e-4 * expected + 1e-9)
                        << p.name << " at " << level << " dB, makeup " << makeup << ", from " << start;
                }
            }
}

TEST(DynCore, ResetReturnsToTheOpenState)
{
    CorePtr core = MakeGateCore(48000, -30, 2.5f, 0, 0, 2, 5);
    std::vector<float> x(72 * 10, 0.001f), gated(x.size()), removed(x.size());
    FeedAndProcess(core.get(), x.data(), gated.data(), removed.data(), 72);
    FeedAndProcess(core.get(), x.data(), gated.data(), removed.data(), 30);
    DynCoreReset(core.get());
    EXPECT_EQ(core->smoothedGain, 1.0f);
    EXPECT_EQ(DynCoreBlockRemaining(core.get()), 0u);
    EXPECT_EQ(core->gatedRamp->gain, 1.0f);
    EXPECT_EQ(core->removedRamp->gain, 0.0f);
    EXPECT_EQ(LevelDetectorLevel(core->detector), -144.0f);
    // Settings stay.
    EXPECT_EQ(core->threshold, -30.0f);
    EXPECT_NEAR(core->releaseCoeff, 0.56601423f, 2e-7f);
}

TEST(DynCore, SharedDetectorIsNotFreedWithTheCore)
{
    LevelDetector* shared = LevelDetectorCreate(2, 72);
    ASSERT_NE(shared, nullptr);
    DynCore* core = DynCoreCreate(48000, 2, 1.5f, shared);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->detector, shared);
    EXPECT_NE(core->flags & kDynCoreSharedDetector, 0u);
    EXPECT_EQ(shared->rms, 1);  // the core switches it to RMS
    DynCoreDestroy(core);
    // Still usable.
    const float x[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    const float* ch[2] = { x, x };
    LevelDetectorFeed(shared, ch, 4);
    EXPECT_NEAR(LevelDetectorLevel(shared), -6.02f, 0.01f);
    LevelDetectorFree(shared);
}
}  // namespace
