#include "Denoise.h"

#include "AllocProbe.h"
#include "Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct DenoiseDeleter
{
    void operator()(Denoise* d) const { DenoiseDestroy(d); }
};
using DenoisePtr = std::unique_ptr<Denoise, DenoiseDeleter>;

DenoisePtr Make(float rate, int channels = 2)
{
    DenoisePtr d(DenoiseCreate(rate, channels));
    EXPECT_NE(d, nullptr);
    return d;
}

// Rows for reading a module's spectra.
struct SpectRows
{
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    SpectRows(int rows, int bins, float fill) : data(static_cast<size_t>(rows), std::vector<float>(static_cast<size_t>(bins), fill))
    {
        for (auto& r : data)
            ptrs.push_back(r.data());
    }
};

// Runs the stand-in processing once, which applies pending settings.
void ProcessOnce(Denoise* d)
{
    std::vector<float> l(16, 0.0f), r(16, 0.0f);
    float* io[2] = { l.data(), r.data() };
    DenoiseProcess(d, io, io, nullptr, 16);
}

double DisplayDb(const Denoise* d, int channel, int bin)
{
    return 10.0 * std::log10(d->profiles[channel][bin]) - d->scaleDb;
}

}  // namespace

TEST(Denoise, SizesAndLatencyFollowTheRateClass)
{
    const struct
    {
        float rate;
        int frame;
        int latency;
    } cases[] = {
        { 8000.0f, 128, 160 },   { 44100.0f, 512, 640 },   { 48000.0f, 512, 640 },
        { 96000.0f, 1024, 1280 }, { 192000.0f, 2048, 2560 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        DenoisePtr d = Make(c.rate);
        EXPECT_EQ(d->frame, c.frame);
        EXPECT_EQ(d->hop, c.frame / 4);
        EXPECT_EQ(d->fftSize, 4 * c.frame);
        EXPECT_EQ(d->bins, 2 * c.frame + 1);
        EXPECT_EQ(d->inputRingSize, c.frame + c.frame / 4);
        EXPECT_EQ(d->outputRingSize, c.frame + c.frame / 2);
        EXPECT_EQ(DenoiseLatency(d.get()), c.latency);
        EXPECT_FLOAT_EQ(d->scale, 4.0f / static_cast<float>(c.frame));
        const SpectDims f = DenoiseGetSpectFormat(d.get());
        EXPECT_EQ(f.frameSize, 4 * c.frame);
        EXPECT_EQ(f.numChannels, 2);
    }
}

TEST(Denoise, InitialSettingsAtFortyEightKilohertz)
{
    DenoisePtr d = Make(48000.0f, 1);
    EXPECT_EQ(d->numChannels, 1);
    EXPECT_FLOAT_EQ(d->frameRate, 375.0f);
    EXPECT_NEAR(d->scaleDb, 42.1442, 1e-3);
    EXPECT_EQ(d->learnFramesTarget, 188);
    EXPECT_FLOAT_EQ(d->learnTimeSec, 0.5f);
    EXPECT_EQ(d->manualMode, 0);
    EXPECT_EQ(d->learnMode, 0);
    EXPECT_EQ(d->isLearning, 0);
    EXPECT_EQ(d->autoAttack, 1);
    EXPECT_NEAR(d->holdDecay, 0.8460634f, 1e-6);
    EXPECT_EQ(d->kneeTable, DenoiseKneeTable(kDenoiseKneeSoft));
    EXPECT_EQ(d->transform, nullptr);
    const int expectedBins[kDenoiseScalePoints] = { 1, 2, 3, 7, 14, 27, 54, 107, 214, 428, 853 };
    for (int k = 0; k < kDenoiseScalePoints; ++k)
        EXPECT_EQ(d->scalePointBins[k], expectedBins[k]) << k;
    const float values[kDenoiseNumCurves] = { 9.0f, 24.0f, 10.0f, 100.0f };
    for (int id = 0; id < kDenoiseNumCurves; ++id)
    {
        EXPECT_EQ(d->curves[id].value, values[id]);
        EXPECT_EQ(d->curves[id].dirty, 1);
        EXPECT_EQ(d->curves[id].points[10], 1.0f);
    }
    const double p = OnePoleCoeff(48000.0f, 10.0f);
    EXPECT_DOUBLE_EQ(d->hpB0, (1.0 + p) / 2.0);
    EXPECT_DOUBLE_EQ(d->hpB1, -(1.0 + p) / 2.0);
    EXPECT_DOUBLE_EQ(d->hpA1, -p);
    for (int j = 0; j < kDenoiseBands; ++j)
        EXPECT_EQ(DenoiseGetFloor(d.get(), 0, j), -160.0f);
}

TEST(Denoise, AttackAndReleaseCurvesGiveFrameCoefficients)
{
    const struct
    {
        float rate;
        float attack;
        float release;
    } cases[] = { { 48000.0f, 0.2666667f, 0.02666667f }, { 44100.0f, 0.29024944f, 0.029024944f } };
    for (const auto& c : cases)
    {
        DenoisePtr d = Make(c.rate, 1);
        ProcessOnce(d.get());
        for (int id = 0; id < kDenoiseNumCurves; ++id)
            EXPECT_EQ(d->curves[id].dirty, 0);
        for (int bin : { 0, 100, d->bins - 1 })
        {
            EXPECT_NEAR(d->curves[kDenoiseAttack].curve[bin], c.attack, 1e-6) << c.rate;
            EXPECT_NEAR(d->curves[kDenoiseRelease].curve[bin], c.release, 1e-7) << c.rate;
        }
        EXPECT_NEAR(d->curves[kDenoiseThreshold].curve[5], std::pow(10.0, 0.9), 1e-5);
        EXPECT_NEAR(d->curves[kDenoiseAmount].curve[5], std::pow(10.0, -24.0 / 20.0), 1e-7);
    }
}

TEST(Denoise, ScalePointShapesTheCurveBetweenItsNeighbours)
{
    DenoisePtr d = Make(48000.0f, 1);
    DenoiseSetThreshold(d.get(), 10.0f);
    DenoiseSetThresholdPoint(d.get(), 5, 2.0f);  // 632.5 Hz, bin 27
    ProcessOnce(d.get());
    const float* t = d->curves[kDenoiseThreshold].curve;
    const float base = static_cast<float>(std::pow(10.0, 1.0));
    const float peak = static_cast<float>(std::pow(10.0, 2.0));
    EXPECT_FLOAT_EQ(t[27], peak) << "the threshold in dB doubles at the point's bin";
    EXPECT_FLOAT_EQ(t[14], base);
    EXPECT_FLOAT_EQ(t[54], base);
    EXPECT_FLOAT_EQ(t[20], base + (20.0f - 14.0f) / (27.0f - 14.0f) * (peak - base));
    EXPECT_FLOAT_EQ(t[40], peak + (40.0f - 27.0f) / (54.0f - 27.0f) * (base - peak));
    EXPECT_FLOAT_EQ(t[0], base);
    EXPECT_FLOAT_EQ(t[1024], base);
}

TEST(Denoise, SettersStoreAndMarkDirty)
{
    DenoisePtr d = Make(48000.0f);
    ProcessOnce(d.get());
    DenoiseSetAmount(d.get(), 40.0f);
    EXPECT_EQ(d->curves[kDenoiseAmount].value, 40.0f);
    EXPECT_EQ(d->curves[kDenoiseAmount].dirty, 1);
    EXPECT_EQ(d->curves[kDenoiseAttack].dirty, 0);
    DenoiseSetAttack(d.get(), 0.0f);
    DenoiseSetRelease(d.get(), 1000.0f);
    EXPECT_EQ(d->curves[kDenoiseAttack].value, 0.0f);
    EXPECT_EQ(d->curves[kDenoiseRelease].value, 1000.0f);
    ProcessOnce(d.get());
    EXPECT_FLOAT_EQ(d->curves[kDenoiseAttack].curve[3], 1.0f) << "no attack time: the gain follows at once";
    EXPECT_NEAR(d->curves[kDenoiseAmount].curve[3], 0.01f, 1e-8);

    for (int index : { -1, 11, 100 })
    {
        DenoiseSetAmountPoint(d.get(), index, 2.0f);
        DenoiseSetAttackPoint(d.get(), index, 2.0f);
        DenoiseSetReleasePoint(d.get(), index, 2.0f);
    }
    for (int id = 0; id < kDenoiseNumCurves; ++id)
        EXPECT_EQ(d->curves[id].dirty, 0) << "a point outside 0..10 is ignored";
    DenoiseSetReleasePoint(d.get(), 10, 0.5f);
    EXPECT_EQ(d->curves[kDenoiseRelease].points[10], 0.5f);
    EXPECT_EQ(d->curves[kDenoiseRelease].dirty, 1);
    DenoiseSetThreshold(d.get(), NAN);
    EXPECT_EQ(d->curves[kDenoiseThreshold].value, 9.0f) << "NaN keeps the last value";
}

TEST(Denoise, KneeIndexIsClamped)
{
    DenoisePtr d = Make(48000.0f, 1);
    const struct
    {
        int index;
        int table;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { -3, 0 }, { 7, 2 } };
    for (const auto& c : cases)
    {
        DenoiseSetKnee(d.get(), c.index);
        EXPECT_EQ(d->kneeTable, DenoiseKneeTable(c.table)) << c.index;
    }
}

TEST(Denoise, KneeTablesGiveTheirGainRule)
{
    const struct
    {
        int knee;
        float r;
        float gain;
    } cases[] = {
        { kDenoiseKneeMedium, 0.5f, 0.495f }, { kDenoiseKneeSoft, 0.5f, 0.2894f }, { kDenoiseKneeHard, 0.5f, 0.7036f },
        { kDenoiseKneeSoft, 0.0f, 1.0f },     { kDenoiseKneeMedium, 1.0f, 0.0f },  { kDenoiseKneeHard, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LinearTableLookup(*DenoiseKneeTable(c.knee), c.r * 1.0f), c.gain, 1e-4) << c.knee << " " << c.r;
    EXPECT_EQ(DenoiseKneeTable(0)->count, 101);
    EXPECT_EQ(DenoiseKneeTable(0)->invStep, 101.0f);
}

TEST(Denoise, FloorsAreSetOnlyForExistingChannelsAndBands)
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

TEST(Denoise, FlatFloorsGiveAFlatProfile)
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

TEST(Denoise, ProfileInterpolatesInDecibelsOverFrequency)
{
    DenoisePtr d = Make(48000.0f, 1);
    DenoiseSetFloor(d.get(), 0, 0, -40.0f);
    DenoiseSetFloor(d.get(), 0, 1, -60.0f);
    DenoiseRebuildProfile(d.get());
    EXPECT_NEAR(DisplayDb(d.get(), 0, 0), -40.0, 1e-3) << "below 20 Hz the first band's level";
    EXPECT_NEAR(DisplayDb(d.get(), 0, 1), -53.276, 2e-3);
    EXPECT_NEAR(DisplayDb(d.get(), 0, 1024), -160.0, 1e-2) << "above 20 kHz the last band's level";
}

TEST(Denoise, SpectraHaveNothingButTheInitialProfile)
{
    DenoisePtr d = Make(48000.0f, 2);
    SpectRows rows(2, 1025, -1.0f);
    EXPECT_FALSE(DenoiseReadInputSpectrum(d.get(), rows.ptrs.data()));
    EXPECT_FALSE(DenoiseReadOutputSpectrum(d.get(), rows.ptrs.data()));
    EXPECT_EQ(rows.data[0][0], -1.0f) << "nothing copied without a frame";

    // Initialisation builds the profile from the -160 dB floors and publishes it.
    ASSERT_TRUE(DenoiseReadProfileSpectrum(d.get(), rows.ptrs.data()));
    for (int c = 0; c < 2; ++c)
        for (int k : { 0, 512, 1024 })
            EXPECT_NEAR(rows.data[static_cast<size_t>(c)][static_cast<size_t>(k)], 1e-16f, 1e-20f);
    EXPECT_FALSE(DenoiseReadProfileSpectrum(d.get(), rows.ptrs.data()));

    // Stand-in processing analyses no frame, so input and output stay empty.
    std::vector<float> l(4096, 0.5f), r(4096, -0.5f);
    float* io[2] = { l.data(), r.data() };
    DenoiseProcess(d.get(), io, io, nullptr, 4096);
    EXPECT_FALSE(DenoiseReadInputSpectrum(d.get(), rows.ptrs.data()));
    EXPECT_FALSE(DenoiseReadOutputSpectrum(d.get(), rows.ptrs.data()));
    EXPECT_FALSE(DenoiseReadProfileSpectrum(d.get(), rows.ptrs.data()));

    // A floor change republishes the profile at the next call.
    DenoiseSetFloor(d.get(), 0, 3, -80.0f);
    DenoiseProcess(d.get(), io, io, nullptr, 16);
    EXPECT_TRUE(DenoiseReadProfileSpectrum(d.get(), rows.ptrs.data()));
}

TEST(Denoise, LearnModeAbandonsTimedLearningOnly)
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

TEST(Denoise, LearnTimeSetsTheFrameTarget)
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

TEST(Denoise, LearnCallbackIsStored)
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

TEST(Denoise, AutoAttackSwitchedOnClearsTheTransientHistory)
{
    DenoisePtr d = Make(48000.0f, 1);
    d->hopPowers[0][1] = 1.0f;
    d->heldPowers[0][2] = 1.0f;
    DenoiseSetAutoAttack(d.get(), true);
    EXPECT_EQ(d->hopPowers[0][1], 1.0f) << "already on: nothing switched";
    DenoiseSetAutoAttack(d.get(), false);
    EXPECT_EQ(d->autoAttack, 0);
    DenoiseSetAutoAttack(d.get(), true);
    EXPECT_EQ(d->autoAttack, 1);
    EXPECT_EQ(d->hopPowers[0][1], 0.0f);
    EXPECT_EQ(d->heldPowers[0][2], 0.0f);
}

TEST(Denoise, ResetClearsRingsAndPositionsOnly)
{
    DenoisePtr d = Make(48000.0f, 2);
    DenoiseSetFloor(d.get(), 0, 0, -30.0f);
    DenoiseSetAmount(d.get(), 33.0f);
    d->inputRings[1][5] = 1.0f;
    d->outputRings[0][700] = 1.0f;
    d->hpState[0] = d->hpState[1] = 0.5;
    d->inputPosition = 11;
    d->hopPosition = 12;
    d->outputPosition = 13;
    d->gainStates[0][3] = 0.7f;
    d->heldPowers[1][0] = 2.0f;
    DenoiseReset(d.get());
    EXPECT_EQ(d->inputRings[1][5], 0.0f);
    EXPECT_EQ(d->outputRings[0][700], 0.0f);
    EXPECT_EQ(d->hpState[0] + d->hpState[1], 0.0);
    EXPECT_EQ(d->inputPosition + d->hopPosition + d->outputPosition, 0);
    EXPECT_EQ(d->gainStates[0][3], 0.7f);
    EXPECT_EQ(d->heldPowers[1][0], 2.0f);
    EXPECT_EQ(DenoiseGetFloor(d.get(), 0, 0), -30.0f);
    EXPECT_EQ(d->curves[kDenoiseAmount].value, 33.0f);
}

TEST(Denoise, ProcessPassesInputAndRemovesNothing)
{
    DenoisePtr d = Make(48000.0f, 2);
    std::vector<float> l(300), r(300), ol(300), orr(300), rl(300, 1.0f), rr(300, 1.0f);
    for (int i = 0; i < 300; ++i)
    {
        l[static_cast<size_t>(i)] = std::sin(0.01f * i);
        r[static_cast<size_t>(i)] = 0.25f;
    }
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    float* removed[2] = { rl.data(), rr.data() };
    DenoiseProcess(d.get(), in, out, removed, 300);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    EXPECT_EQ(rl, std::vector<float>(300, 0.0f));
    EXPECT_EQ(rr, std::vector<float>(300, 0.0f));
}

TEST(Denoise, LearnedFloorsFollowTheSmoothedProfile)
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

TEST(Denoise, BandFrequenciesAreThirdOctaves)
{
    EXPECT_FLOAT_EQ(DenoiseBandFrequency(0), 20.0f);
    EXPECT_NEAR(DenoiseBandFrequency(1), 25.2f, 0.05f);
    EXPECT_NEAR(DenoiseBandFrequency(10), 200.0f, 1e-3f);
    EXPECT_NEAR(DenoiseBandFrequency(17), 1002.4f, 0.05f);
    EXPECT_NEAR(DenoiseBandFrequency(30), 20000.0f, 0.05f);
    EXPECT_EQ(DenoiseBandFrequency(31), 0.0f);
}

TEST(Denoise, CreateDestroyFreesEverythingAndFailuresCleanUp)
{
    for (int channels : { 1, 2 })
        ExpectCleanFailures([&] { return DenoiseCreate(48000.0f, channels); }, [](Denoise* d) { DenoiseDestroy(d); });
    DenoiseDestroy(nullptr);
    DenoisePtr limited = Make(44100.0f, 5);
    EXPECT_EQ(limited->numChannels, 2);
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

TEST(SpectWindows, RiseAndFallCoverAHop)
{
    const int hop = 128;
    float* rise = SpectWindowRise(hop);
    float* fall = SpectWindowFall(hop);
    for (int i = 0; i < hop; ++i)
    {
        EXPECT_NEAR(rise[i], 0.5 * (1.0 - std::cos(2.0 * M_PI * (i + 1) / (2.0 * hop + 1))), 1e-7);
        EXPECT_NEAR(fall[i], 0.5 * (1.0 - std::cos(2.0 * M_PI * (hop + i + 1) / (2.0 * hop + 1))), 1e-7);
        if (i > 0)
        {
            EXPECT_GT(rise[i], rise[i - 1]);
            EXPECT_LT(fall[i], fall[i - 1]);
        }
    }
    VecFree(rise);
    VecFree(fall);
}
