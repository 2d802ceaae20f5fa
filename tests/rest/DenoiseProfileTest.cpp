// The noise profile and its learning: floors, the per-bin profile, the
// octave smoothing and its windows, and learning on real signals, timed and
// manual, alone and through the container's dispatcher.
#include "DenoiseProfile.h"

#include "AllocProbe.h"
#include "Denoise.h"
#include "DenoiseTestUtil.h"
#include "RestParamTable.h"
#include "RestTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace denoise_test;

TEST(DenoiseProfile, FloorsAreSetOnlyForExistingChannelsAndBands)
{
    DenoisePtr mono = Make(48000.0f, 1);
    ProcessOnce(mono.get());
    DenoiseSetFloor(mono.get(), 1, 4, -50.0f);
    EXPECT_EQ(mono->profileDirty, 0) << "the right floor changes nothing on a mono module";
    EXPECT_EQ(DenoiseGetFloor(mono.get(), 1, 4), -160.0f);
    DenoiseSetFloor(mono.get(), 0, 31, -50.0f);
    DenoiseSetFloor(mono.get(), 0, -1, -50.0f);
    DenoiseSetFloor(mono.get(), -1, 0, -50.0f);
    EXPECT_EQ(mono->profileDirty, 0);
    DenoiseSetFloor(mono.get(), 0, 30, -50.0f);
    EXPECT_EQ(mono->profileDirty, 1);
    EXPECT_EQ(DenoiseGetFloor(mono.get(), 0, 30), -50.0f);
    EXPECT_EQ(DenoiseGetFloor(mono.get(), 0, 31), -160.0f);
    EXPECT_EQ(DenoiseGetFloor(nullptr, 0, 0), -160.0f);

    DenoisePtr stereo = Make(48000.0f, 2);
    DenoiseSetFloor(stereo.get(), 1, 4, -70.0f);
    EXPECT_EQ(DenoiseGetFloor(stereo.get(), 1, 4), -70.0f);
    EXPECT_EQ(DenoiseGetFloor(stereo.get(), 0, 4), -160.0f);
    EXPECT_EQ(DenoiseGetFloor(stereo.get(), 2, 4), -160.0f);
}

TEST(DenoiseProfile, FlatFloorsGiveAFlatProfile)
{
    DenoisePtr d = Make(48000.0f, 2);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < kDenoiseBands; ++j)
            DenoiseSetFloor(d.get(), c, j, -60.0f);
    ProcessOnce(d.get());
    EXPECT_EQ(d->profileDirty, 0);
    const float expected = static_cast<float>(std::pow(10.0, (-60.0 + d->scaleDb) / 10.0));
    for (int c = 0; c < 2; ++c)
        for (int k : { 0, 1, 500, 1024 })
            EXPECT_NEAR(d->profiles[c][k], expected, expected * 1e-5);
    EXPECT_NEAR(expected, std::pow(10.0, -1.7856), 1e-5);
}

TEST(DenoiseProfile, ProfileInterpolatesInDecibelsOverFrequency)
{
    DenoisePtr d = Make(48000.0f, 1);
    DenoiseSetFloor(d.get(), 0, 0, -40.0f);
    DenoiseSetFloor(d.get(), 0, 1, -60.0f);
    DenoiseRebuildProfile(d.get());
    EXPECT_NEAR(DisplayDb(d.get(), 0, 0), -40.0, 1e-3) << "below 20 Hz the first band's level";
    EXPECT_NEAR(DisplayDb(d.get(), 0, 1), -53.276, 2e-3);
    EXPECT_NEAR(DisplayDb(d.get(), 0, 1024), -160.0, 1e-2) << "above 20 kHz the last band's level";
}

TEST(DenoiseProfile, LearnModeAbandonsTimedLearningOnly)
{
    DenoisePtr d = Make(48000.0f, 1);
    DenoiseSetLearnMode(d.get(), true);
    EXPECT_EQ(d->learnMode, 1);
    EXPECT_EQ(d->isLearning, 0) << "learning waits for signal";

    // A timed learning switched off is abandoned and the profile restored.
    d->isLearning = 1;
    d->profiles[0][10] = 123.0f;
    DenoiseSetLearnMode(d.get(), false);
    EXPECT_EQ(d->learnMode, 0);
    EXPECT_EQ(d->isLearning, 0);
    EXPECT_NEAR(d->profiles[0][10], 1e-16f * 16384.0f, 1e-16f) << "rebuilt from the floors";

    // A manual learning switched off goes on to complete at the next frame.
    DenoiseSetLearnTime(d.get(), true, 0.0f);
    DenoiseSetLearnMode(d.get(), true);
    d->isLearning = 1;
    DenoiseSetLearnMode(d.get(), false);
    EXPECT_EQ(d->learnMode, 0);
    EXPECT_EQ(d->isLearning, 1);
}

TEST(DenoiseProfile, LearnTimeSetsTheFrameTarget)
{
    DenoisePtr d = Make(48000.0f, 1);
    const struct
    {
        bool manual;
        float seconds;
        int frames;
    } cases[] = { { false, 0.05f, 19 }, { false, 0.5f, 188 }, { false, 5.0f, 1875 }, { true, 0.0f, 0 }, { false, -2.0f, 0 } };
    for (const auto& c : cases)
    {
        DenoiseSetLearnTime(d.get(), c.manual, c.seconds);
        EXPECT_EQ(d->manualMode, c.manual ? 1 : 0);
        EXPECT_EQ(d->learnFramesTarget, c.frames) << c.seconds;
        EXPECT_EQ(d->learnTimeSec, c.seconds < 0.0f ? 0.0f : c.seconds);
    }
}

TEST(DenoiseProfile, LearnCallbackIsStored)
{
    DenoisePtr d = Make(48000.0f, 1);
    int calls = 0;
    DenoiseLearnCallback cb = [](void* user) { ++*static_cast<int*>(user); };
    DenoiseSetLearnCallback(d.get(), cb, &calls);
    EXPECT_EQ(d->learnCallback, cb);
    EXPECT_EQ(d->learnUserData, &calls);
    DenoiseSetLearnCallback(d.get(), nullptr, nullptr);
    EXPECT_EQ(d->learnCallback, nullptr);
}

TEST(DenoiseProfile, LearnedFloorsFollowTheSmoothedProfile)
{
    DenoisePtr d = Make(22050.0f, 1);
    ASSERT_EQ(d->fftSize, 1024);
    ASSERT_EQ(d->bins, 513);
    const float level = 1e-4f;
    for (int k = 0; k < d->bins; ++k)
        d->profiles[0][k] = level;
    DenoiseLearnFloors(d.get());
    const float expected = static_cast<float>(10.0 * std::log10(level)) - d->scaleDb;
    for (int j = 0; j < kDenoiseBands; ++j)
    {
        const float f = DenoiseBandFrequency(j);
        if (f < 9000.0f)  // well below the top, where the smoothing window loses taps
        {
            EXPECT_NEAR(DenoiseGetFloor(d.get(), 0, j), expected, 0.05) << f;
        }
        else if (f > 11025.0f)
        {
            EXPECT_EQ(DenoiseGetFloor(d.get(), 0, j), -160.0f) << "above the last usable bin: " << f;
        }
    }
    EXPECT_EQ(d->profileDirty, 0);
    EXPECT_NEAR(d->profiles[0][100], level, level * 0.02) << "the profile is rebuilt from the learned floors";
}

TEST(DenoiseProfile, BandFrequenciesAreThirdOctaves)
{
    EXPECT_FLOAT_EQ(DenoiseBandFrequency(0), 20.0f);
    EXPECT_NEAR(DenoiseBandFrequency(1), 25.2f, 0.05f);
    EXPECT_NEAR(DenoiseBandFrequency(10), 200.0f, 1e-3f);
    EXPECT_NEAR(DenoiseBandFrequency(17), 1002.4f, 0.05f);
    EXPECT_NEAR(DenoiseBandFrequency(30), 20000.0f, 0.05f);
    EXPECT_EQ(DenoiseBandFrequency(31), 0.0f);
}

TEST(SpectSmoothOctave, KeepsFlatSpectraAndLowBins)
{
    std::vector<float> s(1025);
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = 1.0f + static_cast<float>(k % 3);
    float* r = SpectSmoothOctave(s.data(), 2048, 0.5f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], s[0]) << "bin 0 is copied";
    for (int k = 1; k <= 3; ++k)
        EXPECT_FLOAT_EQ(r[k], s[static_cast<size_t>(k)]) << "a one-tap window at bin " << k;
    VecFree(r);

    std::vector<float> flat(1025, 2.0f);
    r = SpectSmoothOctave(flat.data(), 2048, 0.5f);
    for (int k : { 10, 100, 400, 700 })
        EXPECT_NEAR(r[k], 2.0f, 1e-5f) << k;
    EXPECT_LT(r[1024], 2.0f) << "near the top the window loses taps and is not renormalised";
    VecFree(r);
    EXPECT_EQ(SpectSmoothOctave(nullptr, 2048, 0.5f), nullptr);
}

TEST(SpectSmoothOctave, WindowWidthsGrowWithTheBin)
{
    // An impulse spreads over the window of the bins around it: 3 taps at bin
    // 10, 35 at bin 100.
    std::vector<float> s(1025, 0.0f);
    s[10] = 1.0f;
    s[100] = 1.0f;
    float* r = SpectSmoothOctave(s.data(), 2048, 0.5f);
    EXPECT_GT(r[10], 0.0f);
    EXPECT_GT(r[9], 0.0f);
    EXPECT_EQ(r[7], 0.0f);
    int spread = 0;
    for (int k = 60; k < 140; ++k)
        spread += r[k] > 0.0f ? 1 : 0;
    EXPECT_GE(spread, 33);
    EXPECT_LE(spread, 37);
    VecFree(r);
}

TEST(SpectWindows, ShapesAndNames)
{
    float* t = SpectWindowTriangle(5);
    const float odd[5] = { 1.0f / 3, 2.0f / 3, 1.0f, 2.0f / 3, 1.0f / 3 };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(t[i], odd[i]);
    VecFree(t);
    t = SpectWindowTriangle(4);
    const float even[4] = { 0.25f, 0.75f, 0.75f, 0.25f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(t[i], even[i]);
    VecFree(t);
    float* rect = SpectWindowRect(3);
    EXPECT_EQ(rect[2], 1.0f);
    VecFree(rect);

    const struct
    {
        const char* name;
        bool made;
    } names[] = { { "hanning", true }, { "rectangular", true }, { "rectangu", true }, { "triangulated", true },
                  { "hanningX", false }, { "rectangle", false },
                  { "hamming", false }, { "", false } };
    for (const auto& n : names)
    {
        float* w = SpectWindowByNameFor(n.name, 9);
        EXPECT_EQ(w != nullptr, n.made) << n.name;
        VecFree(w);
    }
    float* h = SpectWindowByName(9);
    float* ref = HannWindowCreate(9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(h[i], ref[i]) << "the build's smoothing window is the Hann window";
    VecFree(h);
    VecFree(ref);
    EXPECT_EQ(SpectWindowTriangle(0), nullptr);
}
