// The level detector: peak and RMS levels of sines and silence, how the input
// is cut into half-cycle segments and slots, the measuring window, and the
// read-and-reset of the level range.
#include "LevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct DetectorDeleter
{
    void operator()(LevelDetector* d) const { LevelDetectorFree(d); }
};
using DetectorPtr = std::unique_ptr<LevelDetector, DetectorDeleter>;

DetectorPtr MakeDetector(int channels, int unit, bool rms)
{
    DetectorPtr d(LevelDetectorCreate(channels, unit));
    if (d)
        LevelDetectorSetRms(d.get(), rms ? 1 : 0);
    return d;
}

std::vector<float> Sine(double freq, double rate, float amplitude, int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = float(amplitude * std::sin(2.0 * M_PI * freq * i / rate));
    return v;
}

void FeedMono(LevelDetector* d, const std::vector<float>& x, size_t from = 0, size_t n = size_t(-1))
{
    if (n == size_t(-1))
        n = x.size() - from;
    const float* ch[1] = { x.data() + from };
    LevelDetectorFeed(d, ch, n);
}

struct SineCase
{
    bool rms;
    float amplitude;
    float expectedDb;
};

TEST(LevelDetector, SineLevelsOnceTheWindowIsFilled)
{
    const SineCase cases[] = {
        { false, 0.5f, -6.0206f },
        { true, 0.5f, -9.0309f },
        { false, 1.0f, 0.0f },
        { true, 1.0f, -3.0103f },
        { false, 0.01f, -40.0f },
    };
    for (const SineCase& c : cases)
    {
        DetectorPtr d = MakeDetector(1, 72, c.rms);
        ASSERT_TRUE(d);
        const std::vector<float> x = Sine(1000.0, 48000.0, c.amplitude, 48000 / 10);
        // Fed in control blocks, as the gate does; the level must hold from
        // block to block once the window is full.
        for (size_t pos = 0; pos + 72 <= x.size(); pos += 72)
        {
            FeedMono(d.get(), x, pos, 72);
            const float level = LevelDetectorLevel(d.get());
            if (pos < 72 * 8)
                continue;
            ASSERT_NEAR(level, c.expectedDb, 0.05f) << (c.rms ? "rms" : "peak") << " at sample " << pos;
        }
    }
}

TEST(LevelDetector, StereoPeakIsTheLouderChannelAndRmsPoolsBoth)
{
    const std::vector<float> loud = Sine(1000.0, 48000.0, 0.5f, 4800);
    const std::vector<float> quiet = Sine(1000.0, 48000.0, 0.25f, 4800);
    const float* ch[2] = { quiet.data(), loud.data() };

    DetectorPtr peak = MakeDetector(2, 72, false);
    LevelDetectorFeed(peak.get(), ch, 4800);
    EXPECT_NEAR(LevelDetectorLevel(peak.get()), -6.0206f, 0.05f);

    // RMS pools the squares and samples of both channels.
    DetectorPtr rms = MakeDetector(2, 72, true);
    LevelDetectorFeed(rms.get(), ch, 4800);
    EXPECT_NEAR(LevelDetectorLevel(rms.get()), 10.0f * std::log10((0.125f + 0.03125f) / 2.0f), 0.05f);
}

TEST(LevelDetector, SilenceReadsFloorAndLeavesTheLowestLevelAlone)
{
    for (bool rms : { false, true })
    {
        DetectorPtr d = MakeDetector(1, 72, rms);
        const std::vector<float> silence(1000, 0.0f);
        FeedMono(d.get(), silence);
        EXPECT_EQ(LevelDetectorLevel(d.get()), -144.0f);
        float lo = 1, hi = 1;
        EXPECT_EQ(LevelDetectorTakeRange(d.get(), &lo, &hi), 1000u);
        EXPECT_EQ(lo, 0.0f);
        EXPECT_EQ(hi, -144.0f);

        // A real level then becomes both the lowest and the highest.
        FeedMono(d.get(), Sine(1000.0, 48000.0, 0.1f, 1000));
        const float level = LevelDetectorLevel(d.get());
        EXPECT_LT(level, -15.0f);
        EXPECT_EQ(LevelDetectorTakeRange(d.get(), &lo, &hi), 1000u);
        EXPECT_EQ(lo, level);
        EXPECT_EQ(hi, level);
        // The read reset everything.
        EXPECT_EQ(LevelDetectorTakeRange(d.get(), &lo, &hi), 0u);
        EXPECT_EQ(lo, 0.0f);
        EXPECT_EQ(hi, -144.0f);
    }
}

TEST(LevelDetector, LevelIsComputedOncePerFeed)
{
    DetectorPtr d = MakeDetector(1, 8, false);
    const std::vector<float> x = { 0.5f, 0.25f };
    FeedMono(d.get(), x);
    EXPECT_NEAR(LevelDetectorLevel(d.get()), -6.0206f, 1e-3f);
    // Changing the state behind the detector's back shows the cached value.
    d->channels[0]->accumulator = 0.9f;
    EXPECT_NEAR(LevelDetectorLevel(d.get()), -6.0206f, 1e-3f);
    const float none[1] = { 0.0f };
    const float* ch[1] = { none };
    LevelDetectorFeed(d.get(), ch, 0);
    EXPECT_NEAR(LevelDetectorLevel(d.get()), 20.0f * std::log10(0.9f), 1e-3f);
}

TEST(LevelDetector, SegmentsEndAtSignChangesButNotAtZero)
{
    DetectorPtr d = MakeDetector(1, 100, false);
    LevelChannel* ch = d->channels[0];

    FeedMono(d.get(), { 0.2f, 0.5f, 0.0f, 0.3f });
    EXPECT_EQ(ch->count, 4);
    EXPECT_EQ(ch->accumulator, 0.5f);
    EXPECT_EQ(ch->slots[0].count, 0);

    // A negative sample ends the segment and opens one in the negative state.
    FeedMono(d.get(), { -0.1f, 0.0f, -0.7f });
    EXPECT_EQ(ch->slots[0].count, 4);
    EXPECT_EQ(ch->slots[0].value, 0.5f);
    EXPECT_EQ(ch->count, 3);
    EXPECT_EQ(ch->accumulator, 0.7f);

    // The state survives between feeds: the last sample was negative, so a
    // positive first sample ends the segment at once.
    FeedMono(d.get(), { 0.05f });
    EXPECT_EQ(ch->slots[0].count, 7);
    EXPECT_EQ(ch->slots[0].value, 0.7f);
    EXPECT_EQ(ch->count, 1);
    EXPECT_EQ(ch->accumulator, 0.05f);
}

TEST(LevelDetector, RmsSegmentsCommitSumsOfSquares)
{
    DetectorPtr d = MakeDetector(1, 100, true);
    LevelChannel* ch = d->channels[0];
    FeedMono(d.get(), { 0.5f, 0.5f, -0.25f });
    EXPECT_EQ(ch->slots[0].count, 2);
    EXPECT_FLOAT_EQ(ch->slots[0].value, 0.5f);
    EXPECT_FLOAT_EQ(ch->accumulator, 0.0625f);
    // Mean square over everything fed: (0.25 + 0.25 + 0.0625) / 3.
    EXPECT_NEAR(LevelDetectorLevel(d.get()), 10.0f * std::log10(0.5625f / 3.0f), 1e-4f);
}

TEST(LevelDetector, ASegmentLongerThan33UnitsIsCut)
{
    DetectorPtr d = MakeDetector(1, 1, false);
    LevelChannel* ch = d->channels[0];
    const std::vector<float> dc(34, 0.25f);
    FeedMono(d.get(), dc);
    EXPECT_EQ(ch->count, 34);  // 34 samples held: one more than 33 units
    FeedMono(d.get(), { 0.25f });
    EXPECT_EQ(ch->count, 1);
    // The 34 samples went to slot 0, which then held more than one unit.
    EXPECT_EQ(ch->slots[0].count, 34);
    EXPECT_EQ(ch->currentSlot, 1);
}

TEST(LevelDetector, SlotMovesOnOnceItHoldsMoreThanOneUnit)
{
    DetectorPtr d = MakeDetector(1, 4, false);
    LevelChannel* ch = d->channels[0];
    // Segments of 2 samples with alternating sign.
    FeedMono(d.get(), { 0.1f, 0.1f, -0.1f, -0.1f, 0.1f });
    EXPECT_EQ(ch->slots[0].count, 4);  // exactly one unit: not full yet
    EXPECT_EQ(ch->currentSlot, 0);
    FeedMono(d.get(), { 0.1f, -0.1f });
    EXPECT_EQ(ch->slots[0].count, 6);
    EXPECT_EQ(ch->currentSlot, 1);
    EXPECT_EQ(ch->slots[1].count, 0);
}

TEST(LevelDetector, AnOldPeakLeavesOnceTheWindowIsCoveredByNewerSlots)
{
    // Unit 8, window 32. One loud half-cycle of 4 samples, then quiet
    // half-cycles of 4; every slot closes at 12 samples.
    DetectorPtr d = MakeDetector(1, 8, false);
    std::vector<float> x(4, 0.9f);
    float sign = -1.0f;
    for (int seg = 0; seg < 20; ++seg, sign = -sign)
        for (int i = 0; i < 4; ++i)
            x.push_back(0.1f * sign);
    const float loudDb = 20.0f * std::log10(0.9f);
    const float quietDb = -20.0f;

    // Loud slot 0 (closed with 12 samples), slots 1 and 2 full, slot 3 with
    // 8: 8 + 12 + 12 = 32 samples do not exceed the window, so slot 0 counts.
    FeedMono(d.get(), x, 0, 4 + 4 * 11);
    EXPECT_NEAR(LevelDetectorLevel(d.get()), loudDb, 1e-3f);
    // One more half-cycle closes slot 3: 0 + 12 + 12 + 12 > 32 without slot 0.
    FeedMono(d.get(), x, 48, 4);
    EXPECT_NEAR(LevelDetectorLevel(d.get()), quietDb, 1e-3f);
}

TEST(LevelDetector, ResetClearsTheStateButKeepsTheSampleCount)
{
    DetectorPtr d = MakeDetector(1, 72, false);
    FeedMono(d.get(), Sine(1000.0, 48000.0, 0.5f, 500));
    EXPECT_GT(LevelDetectorLevel(d.get()), -7.0f);
    LevelDetectorReset(d.get());
    EXPECT_EQ(LevelDetectorLevel(d.get()), -144.0f);
    float lo, hi;
    EXPECT_EQ(LevelDetectorTakeRange(d.get(), &lo, &hi), 500u);
    EXPECT_EQ(hi, -144.0f);

    // Switching the mode clears the state too.
    FeedMono(d.get(), Sine(1000.0, 48000.0, 0.5f, 500));
    LevelDetectorSetRms(d.get(), 1);
    EXPECT_EQ(d->channels[0]->rms, 1);
    EXPECT_EQ(LevelDetectorLevel(d.get()), -144.0f);
}

TEST(LevelDetector, BadInputNeverGivesALevelBelowTheFloorOrNaN)
{
    DetectorPtr d = MakeDetector(1, 8, true);
    FeedMono(d.get(), { NAN, 0.5f, NAN });
    const float level = LevelDetectorLevel(d.get());
    EXPECT_FALSE(std::isnan(level));
    EXPECT_GE(level, -144.0f);
}
}  // namespace
