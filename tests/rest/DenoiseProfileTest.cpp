// The noise profile and its learning: floors, the per-bin profile, the
// octave smoothing and its windows, and learning on real signals, timed and
// manual, alone and through the container's dispatcher.
#include "DenoiseProfile.h"

#include "AllocProbe.h"
#include "Denoise.h"
#include "DenoiseTestUtil.h"
#include "LogCapture.h"
#include "RestParamTable.h"
#include "RestTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace denoise_test;

// DenoiseSetFloor drops an index outside the module's channels or bands without a trace, and
// DenoiseGetFloor answers -160 dB for one, as it does for a floor that was never set or a null
// module. Valid bands run from 0 to 30.
TEST(DenoiseProfile, FloorsAreSetOnlyForExistingChannelsAndBands)
{
    DenoisePtr mono = Make(48000.0f, 1);
    // One processed block clears profileDirty first, so the zeros expected after the refused calls
    // show that those calls did not raise it.
    ProcessOnce(mono.get());
    DenoiseSetFloor(mono.get(), 1, 4, -50.0f);
    EXPECT_EQ(mono->profileDirty, 0) << "the right floor changes nothing on a mono module";
    EXPECT_EQ(DenoiseGetFloor(mono.get(), 1, 4), -160.0f);
    DenoiseSetFloor(mono.get(), 0, 31, -50.0f);
    DenoiseSetFloor(mono.get(), 0, -1, -50.0f);
    DenoiseSetFloor(mono.get(), -1, 0, -50.0f);
    EXPECT_EQ(mono->profileDirty, 0);
    // Band 30 is the last valid index. The accepted call only raises the flag here; the profile
    // itself is rebuilt later.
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
    // Setting floors leaves the profile stale. Processing picks up profileDirty, rebuilds the bins
    // from the floors and clears the flag, which is why the profile is read only after this call.
    ProcessOnce(d.get());
    EXPECT_EQ(d->profileDirty, 0);
    // Floors are on the display scale and profiles are in raw power, so scaleDb is added before
    // leaving decibels. At this size it is about 42.14 dB: -60 + 42.14 = -17.86 dB, a power near
    // 0.0164.
    const float expected = static_cast<float>(std::pow(10.0, (-60.0 + d->scaleDb) / 10.0));
    for (int c = 0; c < 2; ++c)
        for (int k : { 0, 1, 500, 1024 })
            EXPECT_NEAR(d->profiles[c][k], expected, expected * 1e-5);
    EXPECT_NEAR(expected, std::pow(10.0, -1.7856), 1e-5);
}

// The level between two bands is linear in hertz, not in log frequency. Bin 1 lies at 48000 / 2048
// = 23.44 Hz, between 20 and 25.18 Hz, so it is 3.4375 / 5.1785 = 0.664 of the way from -40 to
// -60, which gives -53.276 dB. Interpolating over log frequency would give about -53.8.
TEST(DenoiseProfile, ProfileInterpolatesInDecibelsOverFrequency)
{
    DenoisePtr d = Make(48000.0f, 1);
    DenoiseSetFloor(d.get(), 0, 0, -40.0f);
    DenoiseSetFloor(d.get(), 0, 1, -60.0f);
    // Called directly, so the interpolation is tested without running any audio through the
    // module.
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
    // A value no floor here could produce, so that the later check can tell a rebuilt profile from
    // one left alone.
    d->profiles[0][10] = 123.0f;
    DenoiseSetLearnMode(d.get(), false);
    EXPECT_EQ(d->learnMode, 0);
    EXPECT_EQ(d->isLearning, 0);
    // An unset floor of -160 dB is a power of 1e-16, and 16384 is scaleDb as a plain factor, since
    // 10 log10(16384) = 42.14.
    EXPECT_NEAR(d->profiles[0][10], 1e-16f * 16384.0f, 1e-16f) << "rebuilt from the floors";

    // A manual learning switched off goes on to complete at the next frame.
    DenoiseSetLearnTime(d.get(), true, 0.0f);
    DenoiseSetLearnMode(d.get(), true);
    // Set by hand because no signal has been processed. Switching the request off must leave this
    // flag up: it is what lets the next frame finish the manual learning.
    d->isLearning = 1;
    DenoiseSetLearnMode(d.get(), false);
    EXPECT_EQ(d->learnMode, 0);
    EXPECT_EQ(d->isLearning, 1);
}

TEST(DenoiseProfile, LearnTimeSetsTheFrameTarget)
{
    DenoisePtr d = Make(48000.0f, 1);
    // The target is the time counted in hops of 128 samples: 0.05 s is 2400 samples or 18.75 hops,
    // giving 19, and 0.5 s is 187.5 hops, giving 188. A manual learning has no target, and a
    // negative time is stored as 0.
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
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the user pointer. Nothing is called in this test; only the storing and clearing are
    // checked.
    DenoiseLearnCallback cb = [](void* user) { ++*static_cast<int*>(user); };
    DenoiseSetLearnCallback(d.get(), cb, &calls);
    EXPECT_EQ(d->learnCallback, cb);
    EXPECT_EQ(d->learnUserData, &calls);
    DenoiseSetLearnCallback(d.get(), nullptr, nullptr);
    EXPECT_EQ(d->learnCallback, nullptr);
}

// A flat profile must come back as equal floors, whatever the smoothing does in between. The floor
// is the profile's level less scaleDb, here -40 dB - scaleDb, the reverse of what the rebuild
// adds.
TEST(DenoiseProfile, LearnedFloorsFollowTheSmoothedProfile)
{
    // At this rate the top bin is 512, at 11025 Hz, so the highest bands have no bin to learn from
    // and the -160 dB case can be tested.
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
        // Band 27, near 10024 Hz, falls between the two conditions and is left unchecked: it has a
        // bin, but the smoothing already pulls its level down there.
        if (f < 9000.0f)  // well below the top, where the smoothing window loses taps
        {
            EXPECT_NEAR(DenoiseGetFloor(d.get(), 0, j), expected, 0.05) << f;
        }
        else if (f > 11025.0f)
        {
            EXPECT_EQ(DenoiseGetFloor(d.get(), 0, j), -160.0f) << "above the last usable bin: " << f;
        }
    }
    // DenoiseLearnFloors rebuilds the profile itself, so no stale flag is left for the next
    // processed block.
    EXPECT_EQ(d->profileDirty, 0);
    EXPECT_NEAR(d->profiles[0][100], level, level * 0.02) << "the profile is rebuilt from the learned floors";
}

// Band j lies at 20 x 10^(j / 10) Hz, ten bands to a decade: band 17 is 20 x 50.12 = 1002.4 Hz and
// band 30 is 20 kHz. An index past the last band gives 0.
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
    // The values cycle through 1, 2, 3, so neighbours differ. A wider window at bin 2 would pull
    // its 3 towards the 2 and 1 beside it, and the one-tap check would fail.
    std::vector<float> s(1025);
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = 1.0f + static_cast<float>(k % 3);
    // The result is a new array of size / 2 + 1 values that the caller owns and must release with
    // VecFree. A null input gives null.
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
    // Bin 7 is three bins from the impulse, and a window of three taps reaches only one bin to
    // each side.
    EXPECT_EQ(r[7], 0.0f);
    // Counts the bins whose own window reaches bin 100. Windows widen with the bin, so those above
    // reach back further than those below reach up, and the count need not be exactly 35. Starting
    // at 60 keeps the impulse at bin 10 out of it.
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
    // An even length has no middle tap, so the two centre taps share 0.75 and the window never
    // reaches 1.
    t = SpectWindowTriangle(4);
    const float even[4] = { 0.25f, 0.75f, 0.75f, 0.25f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(t[i], even[i]);
    VecFree(t);
    float* rect = SpectWindowRect(3);
    EXPECT_EQ(rect[2], 1.0f);
    VecFree(rect);

    // The cases fit a comparison of the first eight characters: "triangulated" and "rectangu"
    // agree that far with a known name, "rectangle" differs at the eighth. "hanning" has only
    // seven, so its end counts too and "hanningX" is refused.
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
        // For a refused name w is null, so VecFree has to accept null.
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

namespace {

// Counts completions through the learn callback.
struct Completions
{
    int calls = 0;
    // Static, so that it fits the callback's plain function type; the object comes back through
    // the user pointer and must live as long as the callback can be called.
    static void Count(void* user) { ++static_cast<Completions*>(user)->calls; }
};

const double kLeftRms = 0.01;    // -40 dB
const double kRightRms = 0.002;  // about -54 dB

// Samples of both channels' noise, from a running offset so that every call
// continues the same two noises.
struct NoiseSource
{
    // Eight seconds, 384000 samples. Feed does not check the end, so a test must stay below that
    // in total; the longest, the 5 s learning, uses 9600 + 240000 + 48000 = 297600.
    std::vector<float> left = WhiteNoise(48000 * 8, kLeftRms, 101);
    std::vector<float> right = WhiteNoise(48000 * 8, kRightRms, 102);
    size_t at = 0;

    void Feed(Denoise* d, size_t n)
    {
        std::vector<float> l(left.begin() + static_cast<long>(at), left.begin() + static_cast<long>(at + n));
        std::vector<float> r(right.begin() + static_cast<long>(at), right.begin() + static_cast<long>(at + n));
        at += n;
        Process(d, { l, r }, { 256 });
    }
};

// How far (dB) the learned floors lie from the display level of each
// channel's noise, over the bands from 160 Hz to 12.6 kHz: below, a frame of
// N samples cannot resolve the input high-pass and the DC bin, which bend the
// level by up to 0.8 dB; above, the smoothing window loses taps near the top
// bin. Worst band and mean over both channels.
struct FloorError
{
    // worst is a magnitude while mean keeps its sign: random scatter between bands cancels in the
    // mean, so what is left there points to a bias in the level.
    double worst = 0.0;
    double mean = 0.0;
};

// Needs a stereo module, since the right floors of a mono one read -160 dB. Bands 9 to 28 are 20
// per channel, so the mean is taken over 40 differences.
FloorError FloorErrorOf(const Denoise* d)
{
    const double expected[2] = { WhiteNoiseDisplayDb(d, kLeftRms), WhiteNoiseDisplayDb(d, kRightRms) };
    FloorError e;
    int count = 0;
    for (int c = 0; c < 2; ++c)
        for (int j = 9; j <= 28; ++j, ++count)
        {
            const double diff = DenoiseGetFloor(d, c, j) - expected[c];
            e.worst = std::max(e.worst, std::fabs(diff));
            e.mean += diff;
        }
    e.mean /= count;
    return e;
}

}  // namespace

// A learning over a known noise stores each channel's noise level as its
// floors, timed after its frames and manual when the request ends; the
// owner is called once and the request ends.
TEST(DenoiseLearning, StoresTheFloorsOfAKnownNoise)
{
    const struct
    {
        const char* name;
        bool manual;
        float seconds;
        int frames;       // frames a timed learning averages, or hops before a manual one is stopped
        // The fewer frames are averaged, the more each band scatters, so the tolerance runs from
        // 0.5 dB at 1875 frames to 2.5 dB at 19.
        double tolerance; // dB
    } cases[] = {
        { "timed 0.5 s", false, 0.5f, 188, 1.5 },
        { "timed 50 ms", false, 0.05f, 19, 2.5 },
        { "timed 5 s", false, 5.0f, 1875, 0.5 },
        { "manual, 300 frames", true, 0.0f, 300, 1.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DenoisePtr d = Make(48000.0f, 2);
        Completions completions;
        DenoiseSetLearnCallback(d.get(), Completions::Count, &completions);
        DenoiseSetLearnTime(d.get(), c.manual, c.seconds);
        NoiseSource noise;
        // 9600 samples are exactly 75 hops. The analysis frame is therefore full of noise when
        // learning starts, and the hops fed next line up one to one with learned frames.
        noise.Feed(d.get(), 9600);  // the noise is there before the request
        DenoiseSetLearnMode(d.get(), true);
        const size_t hop = static_cast<size_t>(d->hop);
        // Exactly the target number of hops, so a timed learning must complete on the last of
        // them; one frame too many or too few would show below.
        noise.Feed(d.get(), static_cast<size_t>(c.frames) * hop);
        if (c.manual)
        {
            EXPECT_EQ(d->isLearning, 1) << "a manual learning runs until its request ends";
            EXPECT_EQ(completions.calls, 0);
            DenoiseSetLearnMode(d.get(), false);
            // Ending a manual request only marks it to finish; the next hop carries that out. That
            // hop is not averaged, so learnedFrames stays at 300.
            noise.Feed(d.get(), hop);
        }
        EXPECT_EQ(d->learnedFrames, c.frames);
        EXPECT_EQ(d->isLearning, 0);
        EXPECT_EQ(d->learnMode, 0) << "a completed learning ends the request";
        EXPECT_EQ(completions.calls, 1);
        const FloorError e = FloorErrorOf(d.get());
        std::printf("figure: %s: %d frames, floors 160 Hz-12.6 kHz within %.2f dB of the noise "
                    "(%.2f and %.2f dB), mean error %+.2f dB\n",
                    c.name, d->learnedFrames, e.worst, WhiteNoiseDisplayDb(d.get(), kLeftRms),
                    WhiteNoiseDisplayDb(d.get(), kRightRms), e.mean);
        EXPECT_LT(e.worst, c.tolerance);
        // Much tighter than the worst-band limit, because the scatter averages out over 40 values
        // and only a shift of the whole level remains.
        EXPECT_LT(std::fabs(e.mean), 0.3);
        noise.Feed(d.get(), 48000);
        EXPECT_EQ(completions.calls, 1) << "nothing more is learned without a new request";
    }
}

// Switching the request off after 50 frames: a timed learning is abandoned
// (floors unchanged, profile rebuilt from them, owner not called); a manual
// one completes with the 50 frames averaged.
TEST(DenoiseLearning, RequestEndedAfterFiftyFrames)
{
    for (bool manual : { false, true })
    {
        SCOPED_TRACE(manual ? "manual" : "timed");
        DenoisePtr d = Make(48000.0f, 2);
        Completions completions;
        DenoiseSetLearnCallback(d.get(), Completions::Count, &completions);
        // -90 dB lies far from both the noise levels and the unset -160, so floors that were kept
        // can be told from learned and from cleared ones.
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < kDenoiseBands; ++j)
                DenoiseSetFloor(d.get(), c, j, -90.0f);
        // The timed target is 188 frames, so a stop after 50 falls well inside the learning and
        // cannot meet its normal end.
        DenoiseSetLearnTime(d.get(), manual, manual ? 0.0f : 0.5f);
        NoiseSource noise;
        noise.Feed(d.get(), 9600);
        DenoiseSetLearnMode(d.get(), true);
        noise.Feed(d.get(), 50 * static_cast<size_t>(d->hop));
        ASSERT_EQ(d->learnedFrames, 50);
        DenoiseSetLearnMode(d.get(), false);
        // One more hop gives the manual learning the frame it completes in, and gives the
        // abandoned timed one a chance to go wrong.
        noise.Feed(d.get(), static_cast<size_t>(d->hop));
        EXPECT_EQ(d->isLearning, 0);
        EXPECT_EQ(d->learnedFrames, 50);
        if (manual)
        {
            EXPECT_EQ(completions.calls, 1);
            EXPECT_LT(FloorErrorOf(d.get()).worst, 3.0);
        }
        else
        {
            EXPECT_EQ(completions.calls, 0);
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < kDenoiseBands; ++j)
                    EXPECT_EQ(DenoiseGetFloor(d.get(), c, j), -90.0f);
            EXPECT_NEAR(DisplayDb(d.get(), 0, 300), -90.0, 1e-3) << "the profile comes from the floors again";
        }
    }
}

// A request during silence waits; the first hop with a sample above
// 1.192092896e-07 in magnitude (after the input high-pass) starts it.
TEST(DenoiseLearning, WaitsForSignal)
{
    DenoisePtr d = Make(48000.0f, 1);
    DenoiseSetLearnMode(d.get(), true);
    // 48000 zeros are 375 whole hops, so each 128-sample block that follows is exactly one hop and
    // the learned frame count can be predicted.
    Process(d.get(), { std::vector<float>(48000, 0.0f) });
    EXPECT_EQ(d->isLearning, 0);
    EXPECT_EQ(d->learnMode, 1);
    std::vector<float> faint(128, 0.0f);
    faint[5] = 1.0e-7f;
    Process(d.get(), { faint });
    EXPECT_EQ(d->isLearning, 0) << "below the threshold";
    faint[5] = 1.0e-6f;
    Process(d.get(), { faint });
    EXPECT_EQ(d->isLearning, 1);
    EXPECT_EQ(d->learnedFrames, 1) << "the hop with signal is the first learned frame";
}

// Whatever the learning heard, each floor stays within the floor records'
// range: digital silence would give the guarded logarithm, a loud signal a
// level above 0 dB, non-finite samples NaN.
TEST(DenoiseLearning, LearnedFloorsStayInTheRecordsRange)
{
    const size_t n = 48000;
    std::vector<float> silenceAfterClick(n, 0.0f);
    silenceAfterClick[10] = 2.0e-7f;  // just loud enough to start the learning
    // The square wave has the frequency of bin 1, 23.4 Hz, with a period of 2048 samples, one
    // whole frame. Its strongest component falls among the lowest bands and drives their level
    // above 0 dB, where the floor must be held.
    const double bin1 = 48000.0 / 2048.0;
    std::vector<float> square(n), hotSquare(n);
    for (size_t i = 0; i < n; ++i)
    {
        square[i] = std::sin(2.0 * kPi * bin1 * static_cast<double>(i) / 48000.0) >= 0.0 ? 1.0f : -1.0f;
        hotSquare[i] = 8.0f * square[i];
    }
    std::vector<float> broken = WhiteNoise(n, 0.1, 9);
    // A bad sample every 97, alternately infinity and NaN. As 97 is less than the hop of 128, no
    // hop is free of them.
    for (size_t i = 0; i < n; i += 97)
        broken[i] = (i / 97) % 2 ? NAN : INFINITY;
    const struct
    {
        const char* name;
        const std::vector<float>* signal;
        float expectLowest;   // NaN: no expectation
        float expectHighest;
    } cases[] = {
        { "silence after a click", &silenceAfterClick, -160.0f, -160.0f },
        { "full-scale square", &square, NAN, 0.0f },
        { "square at 8 x full scale", &hotSquare, NAN, 0.0f },
        { "noise with NaN and infinity", &broken, NAN, NAN },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DenoisePtr d = Make(48000.0f, 1);
        // No learning time is set, so the module's initial one applies; it has to fit into the one
        // second of signal, which the assertion after processing confirms.
        DenoiseSetLearnMode(d.get(), true);
        Process(d.get(), { *c.signal });
        ASSERT_EQ(d->learnMode, 0) << "the learning completed";
        float lowest = 1e30f, highest = -1e30f;
        for (int j = 0; j < kDenoiseBands; ++j)
        {
            const float f = DenoiseGetFloor(d.get(), 0, j);
            // Checked before the extremes are updated: std::min and std::max with a NaN as second
            // argument return the first, so a NaN floor would otherwise vanish from the result.
            ASSERT_TRUE(std::isfinite(f)) << j;
            lowest = std::min(lowest, f);
            highest = std::max(highest, f);
        }
        EXPECT_GE(lowest, -160.0f);
        EXPECT_LE(highest, 0.0f);
        // NaN marks a case without an expectation. It has to be tested with isnan, as NaN does not
        // compare equal even to itself.
        if (!std::isnan(c.expectLowest))
        {
            EXPECT_EQ(lowest, c.expectLowest);
        }
        if (!std::isnan(c.expectHighest))
        {
            EXPECT_EQ(highest, c.expectHighest);
        }
        // Even the lowest floor must leave a positive power: -160 dB comes to 1e-16 x 16384, about
        // 1.6e-12, which a float holds easily.
        for (int k = 0; k < d->bins; ++k)
            ASSERT_TRUE(std::isfinite(d->profiles[0][k]) && d->profiles[0][k] > 0.0f) << k;
    }
}

// The conversion alone on profiles that give no usable level.
TEST(DenoiseLearning, FloorsFromDegenerateProfiles)
{
    // Finite extremes are clamped: 1e-30 is -300 dB and goes to -160, 1e30 is +300 dB and goes to
    // 0. Infinity follows the upper limit, but NaN has no order and must land on the lower one.
    const struct
    {
        float value;
        float floor;
    } cases[] = { { 0.0f, -160.0f }, { 1e-30f, -160.0f }, { 1e30f, 0.0f }, { NAN, -160.0f }, { INFINITY, 0.0f } };
    for (const auto& c : cases)
    {
        DenoisePtr d = Make(48000.0f, 1);
        for (int k = 0; k < d->bins; ++k)
            d->profiles[0][k] = c.value;
        DenoiseLearnFloors(d.get());
        for (int j = 0; j < kDenoiseBands; ++j)
            EXPECT_EQ(DenoiseGetFloor(d.get(), 0, j), c.floor) << c.value << " band " << j;
    }
}

// The learning completes inside processing, on the audio thread: from the
// request to the completion nothing is allocated.
TEST(DenoiseLearning, CompletionAllocatesNothing)
{
    for (float rate : { 8000.0f, 48000.0f, 192000.0f })
    {
        DenoisePtr d = Make(rate, 2);
        const std::vector<float> noise = WhiteNoise(static_cast<size_t>(rate), 0.01, 3);
        long allocations = 0;
        {
            const AllocProbe probe;
            DenoiseSetLearnMode(d.get(), true);
            Process(d.get(), { noise, noise });
            // Read into a local while the probe is alive and checked after its scope, so that the
            // assertions are not part of what is counted.
            allocations = probe.count();
        }
        // Without a completed learning, a count of zero would say nothing about the completion.
        EXPECT_EQ(d->learnMode, 0) << rate;
        EXPECT_EQ(allocations, 0) << rate;
    }
}

// The smoothing into the buffers made beforehand gives what the allocating
// form gives.
TEST(SpectSmoothOctave, IntoPreparedBuffersMatchesTheAllocatingForm)
{
    for (int size : { 512, 2048, 8192 })
    {
        const std::vector<float> spectrum = WhiteNoise(static_cast<size_t>(size / 2 + 1), 1.0, 4);
        std::vector<float> positive(spectrum.size());
        // Squared, so the input is non-negative like a power spectrum.
        for (size_t k = 0; k < spectrum.size(); ++k)
            positive[k] = spectrum[k] * spectrum[k];
        float* allocated = SpectSmoothOctave(positive.data(), size, 0.5f);
        ASSERT_NE(allocated, nullptr);
        // The capacity is the length of the longest window, the one at the top bin; the caller
        // provides that much scratch space and the function refuses anything shorter.
        const int capacity = SpectSmoothWindowCapacity(size, 0.5f);
        std::vector<float> result(static_cast<size_t>(size / 2 + 1)), window(static_cast<size_t>(capacity));
        ASSERT_TRUE(SpectSmoothOctaveInto(positive.data(), size, 0.5f, result.data(), window.data(), capacity));
        // Compared for exact equality, so both forms have to do the same arithmetic in the same
        // order.
        EXPECT_EQ(result, std::vector<float>(allocated, allocated + size / 2 + 1)) << size;
        VecFree(allocated);
        EXPECT_FALSE(SpectSmoothOctaveInto(positive.data(), size, 0.5f, result.data(), window.data(), capacity - 2))
            << "a window too small is refused";
    }
    EXPECT_EQ(SpectSmoothWindowCapacity(2048, 0.5f), 357) << "0.348 x 1024 + 1 taps at the top bin";
}

// Through the container: the records start a timed learning, the dispatcher
// reports its completion once and hands out the 62 learned floors and the
// profile they describe.
TEST(DenoiseLearning, ReachesTheDispatcher)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels);
        HvRestCPtr c = MakeContainer(48000.0f, channels);
        c->GetParam(kRestParamNoiseSectionEnable)->SetValue(1.0f);
        c->GetParam(kRestParamNoiseLearnTime)->SetValue(3.0f);  // 500 msec
        NoiseSource noise;
        TestAudio audio(channels, 480);
        // Feeds whole blocks of 480 samples, which do not divide into hops of 128, so hops
        // straddle the calls. It moves the noise offset itself because the container, not a bare
        // module, takes the audio.
        auto play = [&](size_t samples) {
            for (size_t done = 0; done < samples; done += 480)
            {
                for (size_t i = 0; i < 480; ++i)
                {
                    audio.data[0][i] = noise.left[noise.at + i];
                    if (channels == 2)
                        audio.data[1][i] = noise.right[noise.at + i];
                }
                noise.at += 480;
                c->Process(audio.channels(), audio.channels(), 480);
            }
        };
        play(9600);
        c->GetParam(kRestParamNoiseLearn)->SetValue(1.0f);
        // One second, about twice the 188 hops (24064 samples) the learning needs, so the
        // completion is past and must still be waiting to be read.
        play(48000);
        int done = 0;
        c->Dispatcher(kRestTakeLearnDone, 0, 0, &done, nullptr, 0.0f);
        EXPECT_EQ(done, 1);
        c->Dispatcher(kRestTakeLearnDone, 0, 0, &done, nullptr, 0.0f);
        EXPECT_EQ(done, 0) << "the read clears the flag";

        const RestFx* chain = c->GetRestFx();
        ASSERT_NE(chain, nullptr);
        const double expected[2] = { WhiteNoiseDisplayDb(chain->GetDenoise(), kLeftRms),
                                     WhiteNoiseDisplayDb(chain->GetDenoise(), kRightRms) };
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 9; j <= 28; ++j)
            {
                // Starts at 0, a value neither branch accepts, so a call that writes nothing
                // fails.
                float floor = 0.0f;
                // The index runs through the left floors and then the right: channel x 31 + band,
                // so right band 9 is 40 and the last is 61.
                c->Dispatcher(kRestGetLearnedFloor, ch * kDenoiseBands + j, 0, &floor, nullptr, 0.0f);
                if (ch < channels)
                    EXPECT_NEAR(floor, expected[ch], 1.5) << ch << " band " << j;
                else
                    EXPECT_EQ(floor, -160.0f) << "a mono chain has no right floors";
            }
        SpectRows rows(2, 1025, 0.0f);
        ASSERT_EQ(c->Dispatcher(kRestReadNoiseProfileSpectrum, 0, 0, rows.ptrs.data(), nullptr, 0.0f), 1);
        // Bin 213 is 213 x 23.4375 = 4992 Hz. The row is in linear power, hence the conversion to
        // decibels before comparing.
        EXPECT_NEAR(10.0 * std::log10(rows.data[0][213]), expected[0], 1.0) << "5 kHz on the display scale";
    }
}

// At level Info the learning tells its steps under the tag "Denoise".
TEST(DenoiseLearning, LogsItsSteps)
{
    DenoisePtr d = Make(48000.0f, 1);
    const LogCapture log(kHvLogInfo);
    DenoiseSetLearnTime(d.get(), false, 0.05f);
    DenoiseSetLearnMode(d.get(), true);
    // The request is logged before any signal is heard, so isLearning is still 0.
    EXPECT_TRUE(log.Contains("learnMode 1 isLearning 0 manualMode 0 learnTimeSec 0.050")) << log.All();
    // 4800 samples are 37 full hops, more than the 19 needed. The hops left over would start a
    // second learning if the request had not ended, and the counts of 1 rule that out.
    Process(d.get(), { WhiteNoise(4800, 0.01, 1) });
    EXPECT_EQ(log.Count("learning triggered"), 1);
    EXPECT_EQ(log.Count("learning complete"), 1);
    EXPECT_TRUE(log.Contains("Denoise")) << log.All();
}
