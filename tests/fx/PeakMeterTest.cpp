/*
 * Checks the peak meter against fixed values and a plain loop. Processing raises one held peak per
 * channel and also overwrites tiny samples in the caller's buffer with zero; taking a peak returns
 * it and clears it. The tests therefore look at both the peaks and the buffers, and copy a signal
 * before metering it when they need it again.
 */
#include "PeakMeter.h"

#include "FxBlockSplits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Plain reference: float max of |x|, NaN ignored, tiny samples zeroed.
float RefMeter(std::vector<float>& x, float peak)
{
    for (float& v : x) {
        const float a = std::fabs(v);
        if (a > peak)
            peak = a;
        if (a < 1e-10f)
            v = 0.0f;
    }
    return peak;
}

}  // namespace

TEST(PeakMeter, ReportsPeaksPerChannelAndClearsTinySamples)
{
    PeakMeter* m = PeakMeterCreate(3);
    ASSERT_NE(m, nullptr);
    std::vector<float> a = { 0.5f, 0.1f }, b = { -0.8f, 0.2f }, c = { 1e-12f, -1e-12f };
    float* ch[3] = { a.data(), b.data(), c.data() };
    PeakMeterProcess(m, ch, 2);
    EXPECT_EQ(PeakMeterTakeChannel(m, 0), 0.5f);
    EXPECT_EQ(PeakMeterTakeChannel(m, 1), 0.8f);
    // The peak comes from the sample before it is zeroed, so 1e-12 is reported although the buffer
    // now holds 0.
    EXPECT_EQ(PeakMeterTakeChannel(m, 2), 1e-12f);
    EXPECT_EQ(c, (std::vector<float>{ 0.0f, 0.0f }));
    EXPECT_EQ(a, (std::vector<float>{ 0.5f, 0.1f }));
    EXPECT_EQ(b, (std::vector<float>{ -0.8f, 0.2f }));
    EXPECT_EQ(PeakMeterTakeChannel(m, 0), 0.0f);  // taken
    PeakMeterFree(m);
}

TEST(PeakMeter, MetersAtMostEightChannels)
{
    PeakMeter* m = PeakMeterCreate(12);
    EXPECT_EQ(m->numChannels, 8);
    // Tiny samples show which buffers were visited: a metered one turns to 0.
    std::vector<std::vector<float>> bufs(12, std::vector<float>{ 1e-20f });
    auto ch = ChannelPointers(bufs, 0);
    PeakMeterProcess(m, ch.data(), 1);
    EXPECT_EQ(bufs[7][0], 0.0f);
    EXPECT_EQ(bufs[8][0], 1e-20f);  // not metered, not touched
    EXPECT_EQ(PeakMeterTakeChannel(m, 8), 0.0f);
    EXPECT_EQ(PeakMeterTakeChannel(m, -1), 0.0f);
    PeakMeterFree(m);
}

TEST(PeakMeter, TakeMaxReturnsTheLargestAndClearsAll)
{
    PeakMeter m;
    PeakMeterInit(&m, 2);
    std::vector<float> a = { 0.25f }, b = { -0.75f };
    float* ch[2] = { a.data(), b.data() };
    PeakMeterProcess(&m, ch, 1);
    EXPECT_EQ(PeakMeterTakeMax(&m), 0.75f);
    EXPECT_EQ(PeakMeterTakeMax(&m), 0.0f);
    // Metered again so that the reset has peaks to clear.
    PeakMeterProcess(&m, ch, 1);
    PeakMeterReset(&m);
    EXPECT_EQ(PeakMeterTakeChannel(&m, 1), 0.0f);
}

TEST(PeakMeter, ActivityTellsWhetherAnythingWasMeteredSinceTheLastCall)
{
    PeakMeter m;
    PeakMeterInit(&m, 1);
    EXPECT_FALSE(PeakMeterTakeActivity(&m));
    std::vector<float> a(5, 0.0f);
    float* ch[1] = { a.data() };
    PeakMeterProcess(&m, ch, 5);
    // Silence counts as activity: five zero samples set the flag, while a call of length 0 does
    // not.
    EXPECT_TRUE(PeakMeterTakeActivity(&m));
    EXPECT_FALSE(PeakMeterTakeActivity(&m));
    PeakMeterProcess(&m, ch, 0);
    EXPECT_FALSE(PeakMeterTakeActivity(&m));
}

TEST(PeakMeter, NanLeavesThePeakAloneAndInfinityIsTheLargestFinitePeak)
{
    struct Case { float sample; float peak; };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    for (const Case& c : { Case{ nan, 0.5f }, Case{ -nan, 0.5f }, Case{ -inf, largest }, Case{ inf, largest },
                           Case{ -0.0f, 0.5f } }) {
        PeakMeter m;
        PeakMeterInit(&m, 1);
        // The 0.5 around the special samples must survive as the peak, so a NaN may not replace a
        // peak found before it.
        std::vector<float> x(40, 0.5f);
        x[21] = c.sample;
        x[39] = c.sample;  // in the scalar tail too
        float* ch[1] = { x.data() };
        PeakMeterProcess(&m, ch, 40);
        EXPECT_EQ(PeakMeterTakeChannel(&m, 0), c.peak) << c.sample;
    }
}

// The vectorised meter against the plain reference for lengths around the
// block size, with tiny, denormal and signed values.
TEST(PeakMeter, MatchesTheReferenceForEveryLength)
{
    for (int64_t n = 0; n <= 70; ++n) {
        std::vector<float> x = TestSignal(static_cast<size_t>(n), static_cast<uint32_t>(n));
        // Every third sample is shrunk, by 1e-11 at odd indexes and by 1e-38 at even ones, which
        // takes samples of ordinary size below the 1e-10 limit or into the denormals.
        for (size_t i = 0; i < x.size(); i += 3)
            x[i] *= (i % 2 ? 1e-11f : 1e-38f);
        // A peak next to the end shifts against the block edges as n grows, and its sign
        // alternates.
        if (n > 4)
            x[static_cast<size_t>(n) - 2] = (n % 2 ? -1.5f : 1.5f);
        std::vector<float> ref = x;
        const float refPeak = RefMeter(ref, 0.0f);
        PeakMeter m;
        PeakMeterInit(&m, 1);
        float* ch[1] = { x.data() };
        PeakMeterProcess(&m, ch, n);
        EXPECT_EQ(PeakMeterTakeChannel(&m, 0), refPeak) << n;
        EXPECT_EQ(x, ref) << n;
    }
}

TEST(PeakMeter, PeakIsTheSameHoweverTheBufferIsSplit)
{
    const int64_t total = 2000;
    std::vector<std::vector<float>> src = { TestSignal(total, 1), TestSignal(total, 2) };
    src[1][1234] = -3.0f;
    for (const BlockSplit& split : BlockSplits()) {
        // Each split gets a fresh copy, because metering writes zeros into the buffers.
        auto bufs = src;
        PeakMeter m;
        PeakMeterInit(&m, 2);
        ForEachPiece(total, split, [&](int64_t off, int64_t len) {
            auto ch = ChannelPointers(bufs, off);
            PeakMeterProcess(&m, ch.data(), len);
        });
        auto ref = src;
        EXPECT_EQ(PeakMeterTakeChannel(&m, 0), RefMeter(ref[0], 0.0f)) << split.name;
        EXPECT_EQ(PeakMeterTakeChannel(&m, 1), 3.0f) << split.name;
        EXPECT_EQ(bufs[0], ref[0]) << split.name;
    }
}
