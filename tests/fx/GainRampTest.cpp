/*
 * Checks the gain ramp that fades a signal from one gain to another over a set number of samples.
 * Most cases feed it ones, so that the output is the gain applied to each sample, and then read
 * the ramp's fields. The last test compares it with a per-sample reference for several channel
 * counts, ways of cutting the buffer and changes of target. Setting a length affects the next
 * ramp, while setting a target starts one from the gain reached so far, so the order of those two
 * calls matters.
 */
#include "GainRamp.h"

#include "FxBlockSplits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Plain per-sample reference of the ramp's processing.
struct RefRamp
{
    float gain = 1.0f;
    float increment = 0.0f;
    float target = 0.0f;
    uint64_t remaining = 0;

    // Copies the state in the middle of whatever the ramp is doing, so the reference can take over
    // at any sample.
    explicit RefRamp(const GainRamp& r) : gain(r.gain), increment(r.increment), target(r.target), remaining(r.remaining) {}

    void Process(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int64_t offset, int64_t n)
    {
        for (int64_t i = offset; i < offset + n; ++i) {
            // The channels share the gain of this sample, which moves on after they have been
            // written. The first sample of a ramp therefore still has the old gain.
            for (size_t c = 0; c < in.size(); ++c)
                out[c][i] = gain * in[c][i];
            if (remaining > 0) {
                gain += increment;
                // The last step stores the target itself, which removes the rounding gathered by
                // adding the increment.
                if (--remaining == 0)
                    gain = target;
            }
        }
    }
};

// Runs n ones through a single channel in place and returns the gains that were applied. The ramp
// keeps its state, so calls in a row continue one another.
std::vector<float> RunOnes(GainRamp* r, int64_t n)
{
    std::vector<float> buf(static_cast<size_t>(n), 1.0f);
    float* ch[1] = { buf.data() };
    GainRampProcess(r, ch, ch, n);
    return buf;
}

}  // namespace

TEST(GainRamp, InitialisesToUnityGainWithTheDefaultLength)
{
    GainRamp* r = GainRampCreate(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->numChannels, 2);
    EXPECT_EQ(r->gain, 1.0f);
    EXPECT_EQ(r->increment, 0.0f);
    // The target is 0 while the gain is 1: with no samples remaining the target has no effect.
    EXPECT_EQ(r->target, 0.0f);
    EXPECT_EQ(r->length, 128u);
    EXPECT_EQ(r->remaining, 0u);
    GainRampFree(r);
}

TEST(GainRamp, ChannelCountIsLimitedToEight)
{
    struct Case { int asked; int used; };
    // A request above 8 is cut to 8 and a negative one gives a ramp with no channels, not a
    // failure.
    for (const Case& c : { Case{ 12, 8 }, Case{ 8, 8 }, Case{ 1, 1 }, Case{ -3, 0 } }) {
        GainRamp* r = GainRampCreate(c.asked);
        EXPECT_EQ(r->numChannels, c.used) << c.asked;
        GainRampFree(r);
    }
}

TEST(GainRamp, RampOf128FromOneToZeroLandsExactlyOnZero)
{
    GainRamp r;
    GainRampInit(&r, 1);
    GainRampSetTarget(&r, 0.0f);
    const std::vector<float> y = RunOnes(&r, 200);
    // Exact comparison works because 1/128 is a power of two. Sample 127 still has 1/128, and
    // sample 128 is the first at 0.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(y[i], 1.0f - static_cast<float>(i) / 128.0f) << i;
    for (int i = 128; i < 200; ++i)
        EXPECT_EQ(y[i], 0.0f) << i;
    EXPECT_EQ(r.gain, 0.0f);
    EXPECT_EQ(r.remaining, 0u);
}

TEST(GainRamp, RampEndsExactlyOnTargetWhateverTheIncrementsSum)
{
    GainRamp r;
    GainRampInit(&r, 1);
    // 441 steps from 0.1 to 0.7 have an increment that binary cannot hold exactly, so adding it up
    // need not give 0.7. The runs of 300 and 141 make up the 441 samples, and the gain must then
    // equal the target.
    GainRampSetLength(&r, 441);
    GainRampJump(&r, 0.1f);
    GainRampSetTarget(&r, 0.7f);
    RunOnes(&r, 300);
    EXPECT_NE(r.gain, 0.7f);
    RunOnes(&r, 141);
    EXPECT_EQ(r.gain, 0.7f);
    EXPECT_EQ(RunOnes(&r, 3)[2], 0.7f);
}

// Requests that need no ramp take effect at once, and a running ramp stops so
// that the gain ends at the value asked for last.
TEST(GainRamp, RequestThatNeedsNoRampIsNotLostWhileARampRuns)
{
    struct Case
    {
        const char* what;
        bool ramping;
        uint64_t length;
        float asked;  // NaN: the gain reached halfway
    };
    const Case cases[] = {
        { "steady, same gain", false, 128, 1.0f },
        { "steady, length 0", false, 0, 0.25f },
        { "ramping, length 0", true, 0, 0.25f },
        { "ramping, current gain", true, 128, -1.0f },
    };
    for (const Case& c : cases) {
        GainRamp r;
        GainRampInit(&r, 1);
        if (c.ramping) {
            GainRampSetTarget(&r, 0.0f);
            // Half of the default 128 samples, which leaves the gain at 0.5 with 64 still to go.
            RunOnes(&r, 64);
            ASSERT_GT(r.remaining, 0u);
        }
        GainRampSetLength(&r, c.length);
        // A negative entry in the table stands for the gain the ramp has at this moment, which is
        // 0.5 in that case.
        const float asked = c.asked < 0.0f ? r.gain : c.asked;
        GainRampSetTarget(&r, asked);
        EXPECT_EQ(r.gain, asked) << c.what;
        EXPECT_EQ(r.remaining, 0u) << c.what;
        // 300 samples are more than the 64 that were left, so a ramp still running towards 0 would
        // show in the last sample or in the gain.
        const std::vector<float> y = RunOnes(&r, 300);
        EXPECT_EQ(y.front(), asked) << c.what;
        EXPECT_EQ(y.back(), asked) << c.what;
        EXPECT_EQ(r.gain, asked) << c.what;
    }
}

TEST(GainRamp, InterruptedRampContinuesFromTheGainReachedOverAFullLength)
{
    GainRamp r;
    GainRampInit(&r, 1);
    GainRampSetTarget(&r, 0.0f);
    RunOnes(&r, 64);
    const float reached = r.gain;
    EXPECT_EQ(reached, 0.5f);
    GainRampSetTarget(&r, 1.0f);
    EXPECT_EQ(r.remaining, 128u);
    // The slope is taken afresh from the gain reached: (1 - 0.5) / 128 = 1/256, not what was left
    // of the old one.
    EXPECT_EQ(r.increment, (1.0f - reached) / 128.0f);
    const std::vector<float> y = RunOnes(&r, 129);
    EXPECT_EQ(y[0], reached);
    EXPECT_EQ(y[128], 1.0f);
}

TEST(GainRamp, NewLengthAppliesToTheNextRampOnly)
{
    GainRamp r;
    GainRampInit(&r, 1);
    GainRampSetTarget(&r, 0.0f);
    RunOnes(&r, 28);
    GainRampSetLength(&r, 1000);
    // 28 of 128 samples are done, so 100 remain with the old slope, although the length is already
    // 1000.
    EXPECT_EQ(r.remaining, 100u);
    EXPECT_EQ(r.increment, -1.0f / 128.0f);
    RunOnes(&r, 100);
    EXPECT_EQ(r.gain, 0.0f);
    GainRampSetTarget(&r, 1.0f);
    EXPECT_EQ(r.remaining, 1000u);
}

TEST(GainRamp, JumpStopsARunningRamp)
{
    GainRamp r;
    GainRampInit(&r, 1);
    GainRampSetTarget(&r, 0.0f);
    RunOnes(&r, 10);
    GainRampJump(&r, 0.3f);
    // 118 samples of the ramp were left at the jump; 200 go past them.
    const std::vector<float> y = RunOnes(&r, 200);
    EXPECT_EQ(y[0], 0.3f);
    EXPECT_EQ(y[199], 0.3f);
}

TEST(GainRamp, SetRampsOnlyWhenAsked)
{
    GainRamp r;
    GainRampInit(&r, 1);
    GainRampSet(&r, 0.5f, false);
    EXPECT_EQ(r.gain, 0.5f);
    EXPECT_EQ(r.remaining, 0u);
    GainRampSet(&r, 0.0f, true);
    // Starting a ramp does not move the gain; that happens as samples are processed.
    EXPECT_EQ(r.gain, 0.5f);
    EXPECT_EQ(r.remaining, 128u);
}

TEST(GainRamp, SlopeIgnoresTheRemainingCountAndStoresTheGainReached)
{
    GainRamp r;
    GainRampInit(&r, 1);
    GainRampSetLength(&r, 4);
    GainRampSetTarget(&r, 0.0f);  // increment -0.25
    std::vector<float> buf(6, 1.0f);
    float* ch[1] = { buf.data() };
    GainRampApplySlope(&r, ch, ch, 6);
    // Six samples at -0.25 go past the target of 0 after the fourth, and the gain ends at 1 - 6 *
    // 0.25 = -0.5. This call does not stop at the target or count down.
    EXPECT_EQ(buf, (std::vector<float>{ 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, -0.25f }));
    EXPECT_EQ(r.gain, -0.5f);
    EXPECT_EQ(r.remaining, 4u);
}

TEST(GainRamp, ConstantGainLeavesTheRampAlone)
{
    GainRamp r;
    GainRampInit(&r, 1);
    GainRampJump(&r, 2.0f);
    GainRampSetTarget(&r, 0.0f);
    std::vector<float> buf = { 1.0f, -3.0f };
    float* ch[1] = { buf.data() };
    GainRampApplyConstant(&r, ch, ch, 2);
    // Both samples get the gain of 2, though a ramp to 0 has been set up and is still waiting.
    EXPECT_EQ(buf, (std::vector<float>{ 2.0f, -6.0f }));
    EXPECT_EQ(r.remaining, 128u);
}

// The optimised runner against the per-sample reference, for every way of
// cutting the buffer, in place and out of place, with several ramps.
TEST(GainRamp, MatchesTheReferenceHoweverTheBufferIsSplit)
{
    const int64_t total = 3000;
    for (int numChannels : { 1, 2, 3, 8 }) {
        for (bool inPlace : { false, true }) {
            for (const BlockSplit& split : BlockSplits()) {
                std::vector<std::vector<float>> in, out, refOut;
                for (int c = 0; c < numChannels; ++c)
                    in.push_back(TestSignal(total, static_cast<uint32_t>(c)));
                // In place, out starts as a copy and in keeps the original signal for the
                // reference. Otherwise out is filled with 9, so samples that were never written
                // stand out.
                out = inPlace ? in : std::vector<std::vector<float>>(numChannels, std::vector<float>(total, 9.0f));
                refOut = std::vector<std::vector<float>>(numChannels, std::vector<float>(total));

                GainRamp r;
                GainRampInit(&r, numChannels);
                // Longer than the first segment of 500 samples, so the first new target interrupts
                // a running ramp.
                GainRampSetLength(&r, 777);
                GainRampSetTarget(&r, 0.125f);
                RefRamp ref(r);
                // Segments with a new target at their start; inside a segment the
                // buffer is cut as the split says.
                const struct { int64_t end; float target; uint64_t length; } segments[] = {
                    { 500, 0.9f, 300 }, { 1400, -0.5f, 1000 }, { 2100, 0.0f, 64 }, { total, 1.0f, 1 } };
                int64_t start = 0;
                for (const auto& seg : segments) {
                    ForEachPiece(seg.end - start, split, [&](int64_t off, int64_t len) {
                        auto inP = ChannelPointers(inPlace ? out : in, start + off);
                        auto outP = ChannelPointers(out, start + off);
                        GainRampProcess(&r, inP.data(), outP.data(), len);
                    });
                    // The reference runs the segment in one go, so a difference can come from the
                    // cutting as well as from the arithmetic.
                    ref.Process(in, refOut, start, seg.end - start);
                    ASSERT_EQ(r.gain, ref.gain) << split.name;
                    GainRampSetLength(&r, seg.length);
                    GainRampSetTarget(&r, seg.target);
                    // Loads the slope and count set by the new target. The gains were just found
                    // equal, so this hides no drift.
                    ref = RefRamp(r);
                    start = seg.end;
                }
                for (int c = 0; c < numChannels; ++c)
                    ASSERT_EQ(out[c], refOut[c]) << split.name << ", channel " << c << ", in place " << inPlace;
            }
        }
    }
}
