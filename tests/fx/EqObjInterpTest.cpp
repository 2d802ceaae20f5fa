/*
 * Tests how an equaliser band moves from one setting to another: at once, by stepping its
 * coefficients, or by crossfading to a second filter. The fixture supplies a band already settled
 * at 1000 Hz with a ramp of 64 samples, and collects log lines while a test runs. Changes made
 * while a ramp runs wait in the record, and processing takes them up after the ramp ends, so the
 * order of setter and process calls is what many tests vary. Results are checked through the
 * record's fields and by comparing the audio with scalar RefBiquad filters.
 */
#include "EqObjInterp.h"
#include "BiquadTestUtil.h"
#include "FxAlloc.h"
#include "FxBlockSplits.h"
#include "HvLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
const float kFs = 48000.0f;
const int kPeak = 3;
const int kBandpass = 5;

// The defaults are the fixture's starting setting: q 1, 9 dB and output gain 1. A case that raises
// the gain by 12 dB therefore passes 21.
EqBand Band(float freq, float q = 1.0f, float gainDb = 9.0f, float gain = 1.0f)
{
    return { kFs, freq, q, gainDb, gain };
}

using Channels = std::vector<std::vector<float>>;

Channels Signals(int numChannels, int64_t n, uint32_t seed)
{
    Channels x;
    for (int c = 0; c < numChannels; ++c)
        x.push_back(TestSignal(static_cast<size_t>(n), seed + static_cast<uint32_t>(c)));
    return x;
}

bool AllFinite(const std::vector<float>& v)
{
    for (float s : v)
        if (!std::isfinite(s))
            return false;
    return true;
}

// A sample out of tolerance ends this helper but not the calling test, which goes on to its next
// channel or check.
void ExpectNearRef(const std::vector<float>& got, const std::vector<float>& ref, const std::string& what)
{
    ASSERT_EQ(got.size(), ref.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], ref[i], 2e-5f * (1.0f + std::fabs(ref[i]))) << what << " at sample " << i;
}
}

// Owns one band for the test and redirects the process-wide log writer and level for its duration.
// The static helpers also serve bands that a test makes for itself; those have to be freed by that
// test.
class EqObjInterpTest : public ::testing::Test
{
protected:
    static constexpr int kChannels = 2;
    // A power of two, so 1/64 is exact in float and summing crossfade steps brings no rounding
    // error.
    static constexpr uint64_t kRamp = 64;

    EqObjInterp* eq = nullptr;
    std::vector<std::string> logLines;
    int savedLevel = 0;

    void SetUp() override
    {
        savedLevel = HvLogGetLevel();
        HvLogSetLevel(kHvLogDebug);
        // Installed before the band is made, so messages from its creation are captured as well.
        HvLogSetWriter(&EqObjInterpTest::Capture, this);
        eq = MakeBand();
    }

    void TearDown() override
    {
        // The band goes first, while its messages can still be collected. The writer must then be
        // removed, since it holds a pointer to this fixture, which is about to be destroyed.
        EqObjInterpFree(eq);
        HvLogSetWriter(nullptr, nullptr);
        HvLogSetLevel(savedLevel);
    }

    // Static so that it can be passed as a plain function pointer; the fixture comes back through
    // arg.
    static void Capture(void* arg, int, const char* line)
    {
        static_cast<EqObjInterpTest*>(arg)->logLines.push_back(line);
    }

    // Counts lines that contain both the text and the name EqObjInterp, so messages from other
    // modules captured in the same test are left out.
    int LogCount(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : logLines)
            if (line.find(text) != std::string::npos && line.find("EqObjInterp") != std::string::npos)
                ++n;
        return n;
    }

    static EqObjInterp* MakeBand()
    {
        EqObjInterp* band = EqObjInterpCreate(kPeak, kChannels);
        EqObjInterpSetInterpCount(band, kRamp);
        // The last argument 0 asks for no interpolation, so the band is settled on its design
        // before the first sample is processed.
        EqObjInterpUpdate(band, Band(1000), kPeak, 0);
        return band;
    }

    // Processes samples offset to offset + n of buf in place. The result is 1 while a ramp is
    // still under way after the call and 0 once it has ended.
    static int Run(EqObjInterp* band, Channels& buf, int64_t offset, int64_t n)
    {
        std::vector<float*> p = ChannelPointers(buf, offset);
        return EqObjInterpProcess(band, p.data(), p.data(), static_cast<uint64_t>(n));
    }

    int Run(Channels& buf, int64_t offset, int64_t n) { return Run(eq, buf, offset, n); }

    // Processes n samples of a fresh signal and returns them.
    Channels RunSignal(int64_t n, uint32_t seed)
    {
        Channels buf = Signals(kChannels, n, seed);
        Run(buf, 0, n);
        return buf;
    }

    // The ramp must be over and the coefficients bit-equal to a fresh design. Of the band itself
    // just the frequency is compared; q and gain are covered through the coefficients. A change
    // still waiting does not fail this check.
    void ExpectIdleWith(int type, const EqBand& band)
    {
        EXPECT_TRUE(EqObjInterpIsIdle(eq));
        EXPECT_EQ(eq->remaining, 0u);
        EXPECT_EQ(EqObjInterpGetType(eq), type);
        EXPECT_EQ(EqObjInterpGetBand(eq).freq, band.freq);
        EXPECT_TRUE(SameCoeffs(eq->coeffs, EqObjDesign(type, band)));
    }
};

TEST_F(EqObjInterpTest, FreshBandIsSilentUntilItsFirstUpdate)
{
    EqObjInterp* fresh = EqObjInterpCreate(kPeak, 2);
    ASSERT_NE(fresh, nullptr);
    const Channels silent = Signals(2, 300, 1);
    Channels buf = silent;
    // No design has been set and no ramp runs, hence the result 0 and the silent output.
    EXPECT_EQ(Run(fresh, buf, 0, 300), 0);
    for (const auto& ch : buf)
        for (float s : ch)
            ASSERT_EQ(s, 0.0f);

    EqObjInterpUpdate(fresh, Band(1000), kPeak, 1);  // interpCount 0: at once
    const Channels x = Signals(2, 300, 2);
    buf = x;
    Run(fresh, buf, 0, 300);
    for (int c = 0; c < 2; ++c)
    {
        // All-zero coefficients still run the recursion: the states hold the
        // last two input samples.
        RefBiquad ref;
        for (float s : silent[c])
            ref.Step(BiquadCoeffs {}, s);
        std::vector<float> expected(300);
        for (int i = 0; i < 300; ++i)
            expected[i] = static_cast<float>(ref.Step(EqObjDesign(kPeak, Band(1000)), x[c][i]));
        ExpectNearRef(buf[c], expected, "first update");
    }
    EqObjInterpFree(fresh);
}

struct LargeChangeCase
{
    const char* name;
    EqBand from;
    EqBand to;
    bool large;
};

// A change is large when the frequency more than doubles or halves, q moves by more than 0.5, or
// the gain by more than 12 dB. The limits themselves still count as small. A frequency of 0 on
// either side makes the change small whatever q and gain do, and output gain has no say.
TEST(EqObjIsLargeChange, FrequencyQAndGainThresholds)
{
    const LargeChangeCase cases[] = {
        { "freq x1.9", Band(1000), Band(1900), false },
        { "freq x2.1", Band(1000), Band(2100), true },
        { "freq /2.1", Band(2100), Band(1000), true },
        { "freq x2 exactly", Band(1000), Band(2000), false },
        { "q +0.5", Band(1000, 1.0f), Band(1000, 1.5f), false },
        { "q +0.51", Band(1000, 1.0f), Band(1000, 1.51f), true },
        { "q -0.51", Band(1000, 1.51f), Band(1000, 1.0f), true },
        { "gain +12 dB", Band(1000, 1, 0), Band(1000, 1, 12), false },
        { "gain +12.1 dB", Band(1000, 1, 0), Band(1000, 1, 12.1f), true },
        { "gain -12.1 dB", Band(1000, 1, 6), Band(1000, 1, -6.1f), true },
        { "from 0 Hz", Band(0), Band(10000, 5, 30), false },
        { "to 0 Hz", Band(10000, 5, 30), Band(0), false },
        { "output gain only", Band(1000, 1, 0, 1), Band(1000, 1, 0, 0.01f), false },
    };
    for (const LargeChangeCase& c : cases)
        EXPECT_EQ(EqObjIsLargeChange(c.from, c.to), c.large) << c.name;
}

// One change applied to a band standing at 1000 Hz, q 1 and 9 dB, with the kind of ramp it must
// start.
struct RampKindCase
{
    const char* name;
    std::function<void(EqObjInterp*)> change;
    bool crossfade;
};

// Looks at the record straight after the setter, before processing: the ramp length, the crossfade
// flag, and for a crossfade its weight, step and second set of states.
TEST_F(EqObjInterpTest, SmallChangesRampAndLargeOnesCrossfadeFromZeroedStates)
{
    const RampKindCase cases[] = {
        { "freq 1000 -> 1900", [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1900), 1); }, false },
        { "freq 1000 -> 2100", [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(2100), 1); }, true },
        { "q +0.5", [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1000, 1.5f), 1); }, false },
        { "q +0.51", [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1000, 1.51f), 1); }, true },
        { "gain +12 dB", [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1000, 1, 21), 1); }, false },
        { "gain +12.1 dB", [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1000, 1, 21.1f), 1); }, true },
        { "type change", [](EqObjInterp* e) { EqObjInterpSetType(e, kBandpass, 1); }, true },
        { "bypass on", [](EqObjInterp* e) { EqObjInterpSetBypass(e, 1, 1); }, true },
    };
    for (const RampKindCase& c : cases)
    {
        EqObjInterp* band = MakeBand();
        // Gives the running filter a history first, so the change is not made on a band that has
        // yet to process a sample.
        Channels warm = Signals(kChannels, 50, 4);
        Run(band, warm, 0, 50);
        // The second states are filled with a marker. A crossfade must zero them when it starts,
        // or the new filter would begin with a burst from someone else's history.
        for (int i = 0; i < 2 * kChannels; ++i)
            band->statesB[i] = 123.0;  // must not leak into a crossfade
        c.change(band);
        EXPECT_EQ(band->remaining, kRamp) << c.name;
        EXPECT_EQ((band->flags & kEqObjCrossfading) != 0, c.crossfade) << c.name;
        if (c.crossfade)
        {
            EXPECT_EQ(band->crossfadeWeight, 0.0f) << c.name;
            EXPECT_EQ(band->crossfadeStep, 1.0f / kRamp) << c.name;
            for (int i = 0; i < 2 * kChannels; ++i)
                EXPECT_EQ(band->statesB[i], 0.0) << c.name;
        }
        EqObjInterpFree(band);
    }
}

// The audio of a ramp, however the caller cuts the buffer, against a scalar
// model of the same ramp.
class EqObjInterpSplits : public EqObjInterpTest, public ::testing::WithParamInterface<BlockSplit>
{
protected:
    static constexpr int64_t kWarm = 100;
    static constexpr int64_t kRest = 400;

    // Warms the band up, applies the change, then runs the rest in pieces.
    Channels RunScenario(EqObjInterp* band, const std::function<void(EqObjInterp*)>& change, const BlockSplit& split,
                         std::vector<int>* results = nullptr)
    {
        // The seed is fixed, so the baseline run, the split run and the model in
        // CheckAgainstWholeAndModel work on the same input.
        Channels buf = Signals(kChannels, kWarm + kRest, 7);
        Run(band, buf, 0, kWarm);
        change(band);
        ForEachPiece(kRest, split, [&](int64_t offset, int64_t n) {
            std::vector<float*> p = ChannelPointers(buf, kWarm + offset);
            // Kept for comparison after the call. Unlike the biquad runners, which move the
            // pointers on, this function must leave the caller's arrays unchanged.
            const std::vector<float*> before = p;
            const int running = EqObjInterpProcess(band, p.data(), p.data(), static_cast<uint64_t>(n));
            EXPECT_EQ(p, before);  // the caller's arrays stay as they were
            // The count starts at the change: a piece ending at sample 63 of the ramp reports 1,
            // one ending at 64 reports 0.
            EXPECT_EQ(running, static_cast<uint64_t>(offset + n) < kRamp ? 1 : 0) << "after " << offset + n;
            if (results != nullptr)
                results->push_back(running);
        });
        return buf;
    }

    // Runs one change twice, on a separate band with the first split and on the fixture's band
    // with the split under test, and demands equal output. It then rebuilds the audio sample by
    // sample from the two designs. The 400 samples after the change outlast the 64 of the ramp, so
    // the model also covers the settled filter.
    void CheckAgainstWholeAndModel(const std::function<void(EqObjInterp*)>& change, const EqBand& to, int toType,
                                   bool crossfade)
    {
        EqObjInterp* whole = MakeBand();
        const Channels wholeOut = RunScenario(whole, change, BlockSplits()[0]);
        EqObjInterpFree(whole);

        const Channels out = RunScenario(eq, change, GetParam());
        ExpectIdleWith(toType, to);
        EXPECT_EQ(out, wholeOut) << GetParam().name;

        const BiquadCoeffs from = EqObjDesign(kPeak, Band(1000));
        const BiquadCoeffs target = EqObjDesign(toType, to);
        const Channels x = Signals(kChannels, kWarm + kRest, 7);
        for (int c = 0; c < kChannels; ++c)
        {
            std::vector<float> ref(x[c].size());
            // Two histories: running has been filtering since the warm-up, while fresh stays at
            // zero until a crossfade begins to feed it.
            RefBiquad running;
            RefBiquad fresh;
            BiquadCoeffs stepped = from;
            // One 64th of the distance between the designs. After 64 steps the sum may differ from
            // the target by rounding, so the model uses the target itself from then on, as the
            // band must.
            const BiquadCoeffs inc = { (target.b0 - from.b0) / kRamp, (target.b1 - from.b1) / kRamp,
                                       (target.b2 - from.b2) / kRamp, (target.a1 - from.a1) / kRamp,
                                       (target.a2 - from.a2) / kRamp };
            float weight = 0.0f;
            for (int64_t i = 0; i < kWarm + kRest; ++i)
            {
                // Negative during the warm-up: with 100 warm samples, i = 99 gives -1 and i = 100
                // is sample 0 of the ramp.
                const int64_t k = i - kWarm;  // sample index within the ramp
                double y;
                if (k < 0)
                    y = running.Step(from, x[c][i]);
                else if (crossfade && k < static_cast<int64_t>(kRamp))
                {
                    const float yo = static_cast<float>(running.Step(from, x[c][i]));
                    const float yn = static_cast<float>(fresh.Step(target, x[c][i]));
                    // The weight is read before it rises, so sample 0 is purely the old filter and
                    // sample 63 is 63/64 new. From sample 64 the new filter runs alone.
                    y = (1.0f - weight) * yo + weight * yn;
                    weight += 1.0f / kRamp;
                }
                else if (crossfade)
                    y = fresh.Step(target, x[c][i]);  // the new filter carries on with its states
                else if (k < static_cast<int64_t>(kRamp))
                {
                    // Stepped before use, so the first ramp sample is already 1/64 of the way and
                    // the last one has arrived. The running filter keeps its history throughout.
                    StepCoeffsBy(stepped, inc);
                    y = running.Step(stepped, x[c][i]);
                }
                else
                    y = running.Step(target, x[c][i]);
                ref[i] = static_cast<float>(y);
            }
            ExpectNearRef(out[c], ref, std::string(GetParam().name) + ", channel " + std::to_string(c));
        }
    }
};

TEST_P(EqObjInterpSplits, CoefficientRampEndsExactlyOnTheDesign)
{
    CheckAgainstWholeAndModel([](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1900), 1); }, Band(1900), kPeak, false);
}

TEST_P(EqObjInterpSplits, TypeChangeCrossfadesToAFreshFilter)
{
    // The band stays at 1000 Hz and just the type changes, which crossfades however close the two
    // designs are.
    CheckAgainstWholeAndModel([](EqObjInterp* e) { EqObjInterpSetType(e, kBandpass, 1); }, Band(1000), kBandpass,
                              true);
}

TEST_P(EqObjInterpSplits, LargeJumpCrossfades)
{
    // 2100 Hz is more than twice the 1000 Hz of the fixture, which makes this a crossfade without
    // a change of type.
    CheckAgainstWholeAndModel([](EqObjInterp* e) { EqObjInterpSetBand(e, Band(2100, 1.2f), 1); }, Band(2100, 1.2f),
                              kPeak, true);
}

INSTANTIATE_TEST_SUITE_P(Splits, EqObjInterpSplits, ::testing::ValuesIn(BlockSplits()),
                         [](const ::testing::TestParamInfo<BlockSplit>& param) {
                             std::string name = param.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST_F(EqObjInterpTest, WithoutInterpolationAChangeTakesEffectAtTheNextSample)
{
    // interpolate = 0
    EqObjInterpSetBand(eq, Band(5000, 2, -6), 0);
    // Checked before any processing: the setter alone must put the new design in place.
    ExpectIdleWith(kPeak, Band(5000, 2, -6));
    // interpCount = 0
    EqObjInterpSetInterpCount(eq, 0);
    EqObjInterpSetType(eq, kBandpass, 1);
    ExpectIdleWith(kBandpass, Band(5000, 2, -6));
    Channels buf = Signals(kChannels, 10, 1);
    EXPECT_EQ(Run(buf, 0, 10), 0);
}

TEST_F(EqObjInterpTest, OnlyTheLastBandSetDuringARampIsApplied)
{
    EqObjInterpSetBand(eq, Band(1500), 1);
    RunSignal(10, 1);  // mid-way now
    EXPECT_FALSE(EqObjInterpIsIdle(eq));
    EqObjInterpSetBand(eq, Band(1200), 1);
    // There is room for one waiting band, so this replaces the 1200 Hz one, which is never heard.
    EqObjInterpSetBand(eq, Band(1700, 1.2f), 1);
    EXPECT_EQ(EqObjInterpGetBand(eq).freq, 1500.0f);  // still the running ramp's band

    RunSignal(kRamp - 10, 2);  // the first ramp ends exactly here
    // Still at 1500 Hz: the waiting band does not start when the ramp ends but with the next
    // process call, and the band reports idle in between.
    ExpectIdleWith(kPeak, Band(1500));
    EXPECT_EQ(RunSignal(kRamp + 5, 3)[0].size(), kRamp + 5);  // the waiting band ramps in one go
    ExpectIdleWith(kPeak, Band(1700, 1.2f));
    // Waiting for a ramp is the normal course and must not be logged as an interrupted one.
    EXPECT_EQ(LogCount("unexpected interpCount"), 0);
}

TEST_F(EqObjInterpTest, WaitingBandTypeAndBypassEndInOneRamp)
{
    EqObjInterpSetBand(eq, Band(1500), 1);
    RunSignal(20, 1);
    EqObjInterpSetBand(eq, Band(800), 1);
    // Band and type wait side by side; neither setter replaces what the other has filed.
    EqObjInterpSetType(eq, kBandpass, 1);
    RunSignal(kRamp - 20, 2);
    ExpectIdleWith(kPeak, Band(1500));

    Channels buf = Signals(kChannels, kRamp, 3);
    // Both waiting changes have to go into the same ramp. Taken one after the other they would
    // need 128 samples, and this call would return 1.
    EXPECT_EQ(Run(buf, 0, kRamp), 0);  // one ramp of interpCount, not two
    ExpectIdleWith(kBandpass, Band(800));
}

TEST_F(EqObjInterpTest, WaitingBandKeepsATypeChangeMadeBetweenRamps)
{
    EqObjInterpSetBand(eq, Band(1500), 1);
    RunSignal(10, 1);
    EqObjInterpSetBand(eq, Band(800), 1);  // waits
    RunSignal(kRamp - 10, 2);              // the ramp ends
    EqObjInterpSetType(eq, kBandpass, 1);  // not mid-way: sets up a ramp at once
    Channels buf = Signals(kChannels, kRamp, 3);
    // The ramp set up by the type change has to take the waiting 800 Hz along. Both must be in
    // place after 64 samples, with neither undoing the other.
    EXPECT_EQ(Run(buf, 0, kRamp), 0);
    ExpectIdleWith(kBandpass, Band(800));
}

TEST_F(EqObjInterpTest, BypassCrossfadesToThePlainSignalAndRampsBack)
{
    EqObjInterpSetBypass(eq, 1, 1);
    // Bypass is reported once the crossfade has finished, not when it is requested, since the
    // filter is still heard until then.
    EXPECT_FALSE(EqObjInterpIsBypassed(eq));
    RunSignal(kRamp, 1);
    EXPECT_TRUE(EqObjInterpIsBypassed(eq));
    EXPECT_TRUE(SameCoeffs(eq->coeffs, kBiquadIdentity));
    const Channels x = Signals(kChannels, 200, 2);
    Channels buf = x;
    Run(buf, 0, 200);
    // Equality without tolerance: with the identity in place, even the history left by the earlier
    // signal must not colour the output.
    EXPECT_EQ(buf, x);

    // A band change while bypassed keeps the identity.
    EqObjInterpSetBand(eq, Band(3000), 1);
    // Enough samples for a full ramp, so one started by the band change would have finished and
    // altered the coefficients.
    RunSignal(kRamp, 3);
    EXPECT_TRUE(SameCoeffs(eq->coeffs, kBiquadIdentity));

    EqObjInterpSetBypass(eq, 0, 1);
    // Reported at once, the reverse of switching on: as soon as the ramp back begins, the output
    // is no longer the plain signal.
    EXPECT_FALSE(EqObjInterpIsBypassed(eq));
    EXPECT_EQ(eq->flags & kEqObjCrossfading, 0u);  // a coefficient ramp from the identity
    RunSignal(kRamp, 4);
    // The band set during bypass was remembered, so the ramp ends at 3000 Hz and not at the
    // earlier 1000.
    ExpectIdleWith(kPeak, Band(3000));
}

// An update without interpolation while a ramp runs: the ramp stops at once
// and the new design runs on the running filter's states.
class EqObjInterpImmediateMidRamp : public EqObjInterpTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(EqObjInterpImmediateMidRamp, EndsTheRampCleanly)
{
    const bool crossfade = GetParam();
    // 4000 Hz is beyond the doubling limit and crossfades; 1500 Hz is within it and steps the
    // coefficients.
    EqObjInterpSetBand(eq, crossfade ? Band(4000) : Band(1500), 1);
    RunSignal(20, 1);
    ASSERT_FALSE(EqObjInterpIsIdle(eq));

    EqObjInterpUpdate(eq, Band(600, 2, -4), kPeak, 0);
    // 20 of the 64 samples have run, so the interrupted ramp had 44 left, and this is the number
    // logged.
    EXPECT_EQ(LogCount("unexpected interpCount 44"), 1);
    ExpectIdleWith(kPeak, Band(600, 2, -4));
    EXPECT_EQ(eq->flags & kEqObjCrossfading, 0u);

    // From here on a plain filter with the new design, starting from states A.
    const BiquadCoeffs design = EqObjDesign(kPeak, Band(600, 2, -4));
    std::vector<RefBiquad> refs(kChannels);
    for (int c = 0; c < kChannels; ++c)
    {
        // Each channel has two consecutive values in the record, newest first, in the same order
        // as w1 and w2. They must be copied before the next process call moves them on.
        refs[c].w1 = eq->statesA[2 * c];
        refs[c].w2 = eq->statesA[2 * c + 1];
    }
    const Channels x = Signals(kChannels, 300, 2);
    Channels buf = x;
    EXPECT_EQ(Run(buf, 0, 300), 0);
    for (int c = 0; c < kChannels; ++c)
    {
        std::vector<float> ref(300);
        for (int i = 0; i < 300; ++i)
            ref[i] = static_cast<float>(refs[c].Step(design, x[c][i]));
        ExpectNearRef(buf[c], ref, crossfade ? "after a crossfade" : "after a coefficient ramp");
    }
    ExpectIdleWith(kPeak, Band(600, 2, -4));
}

INSTANTIATE_TEST_SUITE_P(RampKinds, EqObjInterpImmediateMidRamp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Crossfade" : "CoefficientRamp");
                         });

TEST_F(EqObjInterpTest, ImmediateSetOverridesAnOlderWaitingChangeOfTheSameKind)
{
    EqObjInterpSetBand(eq, Band(1500), 1);
    RunSignal(10, 1);
    EqObjInterpSetBand(eq, Band(1200), 1);  // waits
    EqObjInterpSetType(eq, kBandpass, 1);   // waits
    // Discards the 1200 Hz band and stops the ramp, but leaves the waiting type alone. That is why
    // the type is still kPeak in the check that follows.
    EqObjInterpSetBand(eq, Band(900), 0);   // at once: the waiting band is older
    ExpectIdleWith(kPeak, Band(900));
    Channels buf = Signals(kChannels, 2 * kRamp, 2);
    // Two ramp lengths, so the waiting type has time to be taken up and to finish.
    Run(buf, 0, 2 * kRamp);
    ExpectIdleWith(kBandpass, Band(900));  // the waiting type still applies
}

// A change left waiting by a ramp that has since ended, then a newer change of
// the same kind made before the next block: the newer one must win, whether it
// ramps or not.
struct NewerChangeCase
{
    const char* name;
    std::function<void(EqObjInterp*)> older;  // made mid-way, waits
    std::function<void(EqObjInterp*)> newer;  // made after the ramp ended
    int type;
    EqBand band;
    bool bypassed;
};

TEST_F(EqObjInterpTest, NewerChangeMadeAfterTheRampWinsOverTheWaitingOne)
{
    // In the last two cases the older request asks for the opposite bypass state, so letting it
    // win would flip the final result.
    const NewerChangeCase cases[] = {
        { "band", [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1200), 1); },
          [](EqObjInterp* e) { EqObjInterpSetBand(e, Band(1700, 1.2f), 1); }, kPeak, Band(1700, 1.2f), false },
        { "type", [](EqObjInterp* e) { EqObjInterpSetType(e, kBandpass, 1); },
          [](EqObjInterp* e) { EqObjInterpSetType(e, 4, 1); }, 4, Band(1500), false },
        { "bypass", [](EqObjInterp* e) { EqObjInterpSetBypass(e, 1, 1); },
          [](EqObjInterp* e) { EqObjInterpSetBypass(e, 0, 1); }, kPeak, Band(1500), false },
        { "bypass on", [](EqObjInterp* e) { EqObjInterpSetBypass(e, 0, 1); },
          [](EqObjInterp* e) { EqObjInterpSetBypass(e, 1, 1); }, kPeak, Band(1500), true },
    };
    for (const NewerChangeCase& c : cases)
    {
        EqObjInterp* band = MakeBand();
        EqObjInterpSetBand(band, Band(1500), 1);
        Channels buf = Signals(kChannels, 3 * kRamp, 1);
        Run(band, buf, 0, 10);  // mid-way
        c.older(band);
        // Ends exactly on the last ramp sample. One more call would take up the older change
        // before the newer one is made.
        Run(band, buf, 10, kRamp - 10);  // the ramp ends; the older change still waits
        ASSERT_EQ(band->remaining, 0u) << c.name;
        c.newer(band);
        // 128 samples hold two ramps in a row. An outdated change that started after the newer one
        // would have time to finish and show in the checks below.
        Run(band, buf, kRamp, 2 * kRamp);
        EXPECT_EQ(band->remaining, 0u) << c.name;
        EXPECT_EQ(EqObjInterpGetType(band), c.type) << c.name;
        EXPECT_EQ(EqObjInterpGetBand(band).freq, c.band.freq) << c.name;
        EXPECT_EQ(EqObjInterpIsBypassed(band), c.bypassed ? 1 : 0) << c.name;
        const BiquadCoeffs expected = c.bypassed ? kBiquadIdentity : EqObjDesign(c.type, c.band);
        EXPECT_TRUE(SameCoeffs(band->coeffs, expected)) << c.name;
        // Nothing may be left waiting, otherwise the older change could still come through in a
        // later block.
        EXPECT_FALSE(band->bandPending || band->typePending || band->bypassPending) << c.name;
        EqObjInterpFree(band);
    }
}

TEST_F(EqObjInterpTest, FlushCommitsTheRampAndAppliesWaitingChangesAtOnce)
{
    EqObjInterpSetBand(eq, Band(4000), 1);  // crossfade
    RunSignal(10, 1);
    EqObjInterpSetBand(eq, Band(2500, 0.5f), 1);
    EqObjInterpSetBypass(eq, 1, 1);
    // Stops the crossfade with 54 samples to go and applies the waiting band and bypass together,
    // without needing a process call.
    EqObjInterpFlush(eq);
    EXPECT_TRUE(EqObjInterpIsIdle(eq));
    EXPECT_EQ(eq->remaining, 0u);
    // The band is recorded although bypass holds the coefficients at the identity, so it is there
    // when bypass ends.
    EXPECT_EQ(EqObjInterpGetBand(eq).freq, 2500.0f);
    EXPECT_TRUE(EqObjInterpIsBypassed(eq));
    EXPECT_TRUE(SameCoeffs(eq->coeffs, kBiquadIdentity));
    EXPECT_FALSE(eq->bandPending || eq->typePending || eq->bypassPending);
    // An intended early end, unlike an immediate update in mid-ramp, which logs the samples left.
    EXPECT_EQ(LogCount("unexpected interpCount"), 0);
}

TEST_F(EqObjInterpTest, ResetClearsTheFilterHistory)
{
    EqObjInterpSetBand(eq, Band(1900), 1);
    RunSignal(30, 1);
    // Called with 34 ramp samples left: the band must land on the 1900 Hz target and forget its
    // history. The comparison below relies on both, because RefFilter starts from zero.
    EqObjInterpReset(eq);
    ExpectIdleWith(kPeak, Band(1900));
    const Channels x = Signals(kChannels, 200, 2);
    Channels buf = x;
    Run(buf, 0, 200);
    for (int c = 0; c < kChannels; ++c)
        ExpectNearRef(buf[c], RefFilter(EqObjDesign(kPeak, Band(1900)), x[c]), "after reset");
}

TEST_F(EqObjInterpTest, NonFiniteInputSpoilsOnlyItsOwnBlock)
{
    Channels bad = Signals(kChannels, 64, 1);
    // In a recursive filter a NaN would feed back into each later output, so the band has to drop
    // the affected history after the block.
    bad[1][10] = std::numeric_limits<float>::quiet_NaN();
    Run(bad, 0, 64);
    EXPECT_TRUE(AllFinite(bad[0]));
    EXPECT_EQ(LogCount("non-finite input on channel 1"), 1);

    const Channels x = Signals(kChannels, 200, 2);
    Channels buf = x;
    Run(buf, 0, 200);
    EXPECT_TRUE(AllFinite(buf[1]));
    // Matches a filter started from zero, which shows that channel 1 had its states cleared and
    // not just its output patched.
    ExpectNearRef(buf[1], RefFilter(EqObjDesign(kPeak, Band(1000)), x[1]), "the block after");

    bad[0][3] = std::numeric_limits<float>::infinity();
    Run(bad, 0, 64);
    // The shorter text also matches the earlier line for channel 1, so a total of 1 means that the
    // infinity on channel 0 added no second message.
    EXPECT_EQ(LogCount("non-finite input"), 1);  // reported once until the next reset
}

TEST_F(EqObjInterpTest, ChannelCountOutsideTheRangeIsClampedAndLogged)
{
    EqObjInterp* none = EqObjInterpCreate(kPeak, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->numChannels, 1);
    EqObjInterpFree(none);
    EqObjInterp* many = EqObjInterpCreate(kPeak, 12);
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->numChannels, kEqObjInterpMaxChannels);
    EqObjInterpFree(many);
    // The log gives the count that was asked for, not the one it was clamped to.
    EXPECT_EQ(LogCount("numChannels 0 out of range"), 1);
    EXPECT_EQ(LogCount("numChannels 12 out of range"), 1);
}

TEST_F(EqObjInterpTest, EightChannelsRunIndependently)
{
    EqObjInterp* band = EqObjInterpCreate(kPeak, 8);
    EqObjInterpUpdate(band, Band(700, 0.7f, 12), kPeak, 0);
    const Channels x = Signals(8, 300, 9);
    Channels out(8, std::vector<float>(300));
    // ChannelPointers wants a mutable buffer, hence the cast. The input must remain as it was,
    // since the references below are computed from x after the run.
    std::vector<float*> in = ChannelPointers(const_cast<Channels&>(x), 0);
    std::vector<float*> o = ChannelPointers(out, 0);
    EqObjInterpProcess(band, in.data(), o.data(), 300);
    for (int c = 0; c < 8; ++c)
        ExpectNearRef(out[c], RefFilter(EqObjDesign(kPeak, Band(700, 0.7f, 12)), x[c]), "channel " + std::to_string(c));
    EqObjInterpFree(band);
}

TEST_F(EqObjInterpTest, InitOnAUsedRecordStartsOver)
{
    EqObjInterpSetBand(eq, Band(4000), 1);
    RunSignal(10, 1);
    // Done in the middle of a crossfade with another type and channel count. Ramp, interpolation
    // length and design must all be gone, leaving zero coefficients as in a newly created band.
    ASSERT_EQ(EqObjInterpInit(eq, kBandpass, 3), 1);
    EXPECT_EQ(eq->numChannels, 3);
    EXPECT_EQ(eq->interpCount, 0u);
    EXPECT_EQ(EqObjInterpGetType(eq), kBandpass);
    EXPECT_TRUE(EqObjInterpIsIdle(eq));
    EXPECT_TRUE(SameCoeffs(eq->coeffs, BiquadCoeffs {}));
}

TEST_F(EqObjInterpTest, WithoutMemoryTheBandPassesItsInput)
{
    gFxAllocHooks.alloc = [](size_t) -> void* { return nullptr; };
    EqObjInterp* none = EqObjInterpCreate(kPeak, 2);
    EqObjInterp record {};
    const int ok = EqObjInterpInit(&record, kPeak, 2);
    // The hook is global, so it is put back right after the two calls that are meant to fail;
    // later allocations in this and other tests then work again.
    gFxAllocHooks = {};
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ok, 0);
    // One line from the failed create and one from the failed init.
    EXPECT_EQ(LogCount("out of memory"), 2);

    EqObjInterpSetInterpCount(&record, kRamp);
    EqObjInterpUpdate(&record, Band(1000), kPeak, 0);
    EqObjInterpSetType(&record, kBandpass, 1);  // a crossfade with no states to run it on
    const Channels x = Signals(2, 100, 1);
    Channels out(2, std::vector<float>(100));
    std::vector<float*> in = ChannelPointers(const_cast<Channels&>(x), 0);
    std::vector<float*> o = ChannelPointers(out, 0);
    // With no memory for filter states no ramp can run, so the result is 0 and the input is copied
    // to the separate output buffer.
    EXPECT_EQ(EqObjInterpProcess(&record, in.data(), o.data(), 100), 0);
    EXPECT_EQ(out, x);
    // These have no result to check; they must simply cope with a record whose initialisation
    // failed.
    EqObjInterpFlush(&record);
    EqObjInterpReset(&record);
    EqObjInterpDestroy(&record);
}
