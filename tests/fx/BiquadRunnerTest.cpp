/*
 * Runs the biquad runners over seeded test signals and holds them to two standards: bit-equal
 * output however the buffer is cut or aliased, and closeness to a scalar reference recursion. The
 * parameterised tests cut the buffer with ForEachPiece and carry the filter states from piece to
 * piece, along with the pointers, coefficients or fade weight where the runner moves those on. The
 * result is then compared with one call over the whole buffer and with the reference helpers. Two
 * plain tests at the end use identity coefficients, where the expected output is the input itself.
 */
#include "Biquad.h"
#include "BiquadTestUtil.h"
#include "FxBlockSplits.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Doubles as the ramp length: the coefficient increments and the crossfade step are fractions of
// this count, so both ramps end with the last sample of the buffer.
const int64_t kLength = 1500;
const float kFs = 48000.0f;

// A resonant peak and a low shelf: different enough that a mix-up of old and
// new coefficients shows.
BiquadCoeffs Resonant()
{
    return BiquadDesignPeak(kFs, 700, 0.2f, 15, 0.9f);
}

BiquadCoeffs Shelf()
{
    return BiquadDesignLowShelf(kFs, 3000, -9, 1.1f);
}

// Seeds differ per channel (11, 12, 13 and so on), so a runner that swapped channels or their
// states would not match its reference.
std::vector<std::vector<float>> Signals(int numChannels)
{
    std::vector<std::vector<float>> x;
    for (int c = 0; c < numChannels; ++c)
        x.push_back(TestSignal(kLength, 11 + c));
    return x;
}

// Filter memory for a multi-channel run: two doubles per channel in one block, with one pointer
// per channel into it. For 3 channels the pointers sit at offsets 0, 2 and 4. A copy would still
// point into the block it was copied from, so hand it over through ptrs and don't copy or resize
// it.
struct States
{
    std::vector<double> data;
    std::vector<double*> ptrs;

    explicit States(int numChannels) : data(2 * numChannels, 0.0)
    {
        for (int c = 0; c < numChannels; ++c)
            ptrs.push_back(data.data() + 2 * c);
    }
};

// The reference: per channel and per sample, the textbook recursion.
std::vector<float> RefInterp(const std::vector<float>& x, BiquadCoeffs c, const BiquadCoeffs& inc)
{
    RefBiquad f;
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Stepping comes before filtering: sample 0 already runs on c + inc, and sample N - 1 on c
        // + N * inc, which is the end of the ramp. The other order would lag one increment behind
        // the runner.
        StepCoeffsBy(c, inc);
        y[i] = static_cast<float>(f.Step(c, x[i]));
    }
    return y;
}

// Two filters with separate histories, both starting from zero, see the same input. The weight is
// used before it moves, so with weight 0 and step 1/1500 the first sample is the old filter alone
// and the last one is 1499/1500 new.
std::vector<float> RefCrossfade(const std::vector<float>& x, const BiquadCoeffs& oldC, const BiquadCoeffs& newC,
                                float weight, float step)
{
    RefBiquad fo;
    RefBiquad fn;
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Rounded to float before mixing, so the mix itself is single-precision arithmetic on two
        // float outputs.
        const float yo = static_cast<float>(fo.Step(oldC, x[i]));
        const float yn = static_cast<float>(fn.Step(newC, x[i]));
        y[i] = (1.0f - weight) * yo + weight * yn;
        weight += step;
    }
    return y;
}

// The runners may group operations differently from the reference; they agree
// far below anything audible.
void ExpectNearRef(const std::vector<float>& got, const std::vector<float>& ref, const std::string& what)
{
    ASSERT_EQ(got.size(), ref.size());
    // The tolerance is absolute near zero and relative for large values: 2e-5 for a reference of
    // 0, 8e-5 for a reference of 3.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], ref[i], 2e-5f * (1.0f + std::fabs(ref[i]))) << what << " at sample " << i;
}

const int kChannelCounts[] = { 1, 2, 3, 5 };
}

class BiquadRunnerSplits : public ::testing::TestWithParam<BlockSplit>
{
};

TEST_P(BiquadRunnerSplits, SingleChannelMatchesTheReference)
{
    const BiquadCoeffs c = Resonant();
    const std::vector<float> x = TestSignal(kLength, 3);
    std::vector<float> y(kLength);
    // Lives outside the lambda so that the history carries across pieces; zeroing it per piece
    // would restart the filter at each cut.
    double state[2] = { 0.0, 0.0 };
    ForEachPiece(kLength, GetParam(), [&](int64_t offset, int64_t n) {
        BiquadRun(x.data() + offset, y.data() + offset, static_cast<uint64_t>(n), c, state);
    });
    ExpectNearRef(y, RefFilter(c, x), GetParam().name);

    // In place, whole: the same samples bit for bit.
    std::vector<float> inPlace = x;
    // A second zeroed state, because the first now holds the history of the finished run.
    double state2[2] = { 0.0, 0.0 };
    BiquadRun(inPlace.data(), inPlace.data(), kLength, c, state2);
    EXPECT_EQ(inPlace, y);
}

TEST_P(BiquadRunnerSplits, MultiChannelMatchesTheReferenceAndTheWholeBuffer)
{
    const BiquadCoeffs c = Resonant();
    for (int numChannels : kChannelCounts)
    {
        const auto x = Signals(numChannels);
        auto whole = x;
        // The whole run works in place and the pieces below work from one buffer to another, so
        // the later equality covers aliasing as well as cutting.
        States sw(numChannels);
        auto pw = ChannelPointers(whole, 0);
        BiquadRunMulti(numChannels, pw.data(), pw.data(), kLength, c, sw.ptrs.data());

        auto out = x;  // overwritten
        auto in = x;
        States s(numChannels);
        // One pair of pointer arrays for the whole buffer: the runner moves them on.
        auto pin = ChannelPointers(in, 0);
        auto pout = ChannelPointers(out, 0);
        ForEachPiece(kLength, GetParam(), [&](int64_t offset, int64_t n) {
            // Before a piece of n samples the input pointer must already stand at the sum of the
            // pieces before it; after pieces of 10 and 20 samples it is at sample 30.
            ASSERT_EQ(pin[0], in[0].data() + offset);
            BiquadRunMulti(numChannels, pin.data(), pout.data(), static_cast<uint64_t>(n), c, s.ptrs.data());
        });
        for (int ch = 0; ch < numChannels; ++ch)
        {
            EXPECT_EQ(pin[ch], in[ch].data() + kLength);
            EXPECT_EQ(pout[ch], out[ch].data() + kLength);
            EXPECT_EQ(out[ch], whole[ch]) << numChannels << " channels, channel " << ch;
            ExpectNearRef(out[ch], RefFilter(c, x[ch]), GetParam().name);
            // Every channel runs as a mono filter would.
            std::vector<float> mono(kLength);
            double ms[2] = { 0.0, 0.0 };
            BiquadRun(x[ch].data(), mono.data(), kLength, c, ms);
            EXPECT_EQ(out[ch], mono) << numChannels << " channels, channel " << ch;
        }
        // The states must agree exactly too, otherwise the buffer after this one would differ
        // between the two runs.
        EXPECT_EQ(s.data, sw.data);
    }
}

TEST_P(BiquadRunnerSplits, InterpStepsTheCoefficientsEverySample)
{
    const BiquadCoeffs from = Resonant();
    const BiquadCoeffs to = Shelf();
    const double steps = static_cast<double>(kLength);
    const BiquadCoeffs inc = { (to.b0 - from.b0) / steps, (to.b1 - from.b1) / steps, (to.b2 - from.b2) / steps,
                               (to.a1 - from.a1) / steps, (to.a2 - from.a2) / steps };
    for (int numChannels : kChannelCounts)
    {
        const auto x = Signals(numChannels);
        auto whole = x;
        States sw(numChannels);
        // The runner writes the stepped coefficients back, so the two runs need separate copies of
        // the starting point.
        BiquadCoeffs cw = from;
        auto pw = ChannelPointers(whole, 0);
        BiquadRunInterp(numChannels, pw.data(), pw.data(), kLength, cw, inc, sw.ptrs.data());

        auto buf = x;
        States s(numChannels);
        BiquadCoeffs c = from;
        auto p = ChannelPointers(buf, 0);
        ForEachPiece(kLength, GetParam(), [&](int64_t, int64_t n) {
            BiquadRunInterp(numChannels, p.data(), p.data(), static_cast<uint64_t>(n), c, inc, s.ptrs.data());
        });
        // The end point is found by repeating the same 1500 additions, not by comparing with the
        // shelf design: rounding in the sums may leave the ramp a little off it.
        BiquadCoeffs expected = from;
        for (int64_t i = 0; i < kLength; ++i)
            StepCoeffsBy(expected, inc);
        EXPECT_TRUE(SameCoeffs(c, expected));
        EXPECT_TRUE(SameCoeffs(cw, expected));
        for (int ch = 0; ch < numChannels; ++ch)
        {
            EXPECT_EQ(p[ch], buf[ch].data() + kLength);
            EXPECT_EQ(buf[ch], whole[ch]) << numChannels << " channels, channel " << ch;
            ExpectNearRef(buf[ch], RefInterp(x[ch], from, inc), GetParam().name);
        }
    }
}

TEST_P(BiquadRunnerSplits, CrossfadeMixesBothFiltersWithARisingWeight)
{
    const BiquadCoeffs oldC = Resonant();
    const BiquadCoeffs newC = Shelf();
    const float step = 1.0f / static_cast<float>(kLength);
    for (int numChannels : kChannelCounts)
    {
        const auto x = Signals(numChannels);
        auto whole = x;
        States owS(numChannels), nwS(numChannels);
        auto pw = ChannelPointers(whole, 0);
        const float wholeWeight = BiquadRunCrossfade(numChannels, pw.data(), pw.data(), kLength, oldC, owS.ptrs.data(),
                                                     newC, nwS.ptrs.data(), 0.0f, step);

        auto buf = x;
        States os(numChannels), ns(numChannels);
        auto p = ChannelPointers(buf, 0);
        float weight = 0.0f;
        ForEachPiece(kLength, GetParam(), [&](int64_t, int64_t n) {
            weight = BiquadRunCrossfade(numChannels, p.data(), p.data(), static_cast<uint64_t>(n), oldC, os.ptrs.data(),
                                        newC, ns.ptrs.data(), weight, step);
        });
        // Exact, because the weight returned by one piece is the start of the next and must take
        // the same additions as in the single call. The check against 1 needs a tolerance, as
        // 1/1500 has no exact float value.
        EXPECT_EQ(weight, wholeWeight);
        EXPECT_NEAR(weight, 1.0f, 1e-4f);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            EXPECT_EQ(p[ch], buf[ch].data() + kLength);
            EXPECT_EQ(buf[ch], whole[ch]) << numChannels << " channels, channel " << ch;
            ExpectNearRef(buf[ch], RefCrossfade(x[ch], oldC, newC, 0.0f, step), GetParam().name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Splits, BiquadRunnerSplits, ::testing::ValuesIn(BlockSplits()),
                         [](const ::testing::TestParamInfo<BlockSplit>& param) {
                             // GoogleTest takes letters, digits and underscores in parameter
                             // names, so spaces are replaced. Names must also stay distinct after
                             // the replacement.
                             std::string name = param.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(BiquadRunner, IdentityPassesTheSignalUnchanged)
{
    const std::vector<float> x = TestSignal(257, 5);
    std::vector<float> y(x.size());
    double state[2] = { 0.0, 0.0 };
    BiquadRun(x.data(), y.data(), x.size(), kBiquadIdentity, state);
    EXPECT_EQ(y, x);
}

TEST(BiquadRunner, CrossfadeWeightEndsAtOneAfterNSteps)
{
    for (int n : { 1, 4, 64, 480, 4800 })
    {
        std::vector<float> x(n, 0.25f);
        // The same pointer array serves as input and output. The runner may move it on, so the
        // result is read back through x.
        float* in[] = { x.data() };
        double os[2] = {}, ns[2] = {};
        double* o[] = { os };
        double* nw[] = { ns };
        const float w = BiquadRunCrossfade(1, in, in, n, kBiquadIdentity, o, kBiquadIdentity, nw, 0.0f, 1.0f / n);
        // The tolerance grows with n because each addition of the step can round: 1e-5 for one
        // step, 0.0048 for 480.
        EXPECT_NEAR(w, 1.0f, 1e-5f * n) << n;
        EXPECT_FLOAT_EQ(x.back(), 0.25f) << n;  // two identities mix to the input
    }
}
