// The noise reduction's sizes, settings and processing: the frame path and
// its delay, the gain rule on real signals, transients, the display spectra.
#include "Denoise.h"

#include "AllocProbe.h"
#include "Biquad.h"
#include "DenoiseTestUtil.h"
#include "LogCapture.h"
#include "RestParamTable.h"
#include "RestTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace denoise_test;

// Each size derives from the frame length, which follows a class of rates rather than the exact
// rate: 44.1 and 48 kHz share 512. For 512 the hop is 128, the transform 2048 points, giving 1025
// bins, and the latency 640 samples, one frame plus one hop. Code that changes one of these sizes
// has to keep the ratios, since they are checked at every rate listed.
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
        // The input ring holds a frame and one hop, 640 samples at 48 kHz; the output ring holds a
        // frame and two hops, 768.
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
    // 48000 / 128 = 375 frames a second. The learning target follows from it: 0.5 s x 375 = 187.5,
    // taken up to 188 frames.
    EXPECT_FLOAT_EQ(d->frameRate, 375.0f);
    // This is the frame scale 4 / 512 expressed in dB with its sign turned: 20 log10(128) =
    // 42.1442.
    EXPECT_NEAR(d->scaleDb, 42.1442, 1e-3);
    EXPECT_EQ(d->learnFramesTarget, 188);
    EXPECT_FLOAT_EQ(d->learnTimeSec, 0.5f);
    EXPECT_EQ(d->manualMode, 0);
    EXPECT_EQ(d->learnMode, 0);
    EXPECT_EQ(d->isLearning, 0);
    EXPECT_EQ(d->autoAttack, 1);
    EXPECT_NEAR(d->holdDecay, 0.8460634f, 1e-6);
    EXPECT_EQ(d->kneeTable, DenoiseKneeTable(kDenoiseKneeSoft));
    EXPECT_NE(d->transform, nullptr);
    // The points lie evenly on a logarithmic axis from 20 Hz to 20 kHz, each rounded to its
    // nearest bin of 23.4375 Hz. The first, 20 Hz, is 0.85 of a bin and becomes 1; the sixth,
    // 632.5 Hz, is 26.98 and becomes 27; the last is 853.3 and becomes 853.
    const int expectedBins[kDenoiseScalePoints] = { 1, 2, 3, 7, 14, 27, 54, 107, 214, 428, 853 };
    for (int k = 0; k < kDenoiseScalePoints; ++k)
        EXPECT_EQ(d->scalePointBins[k], expectedBins[k]) << k;
    // In order of curve id: threshold in dB, amount in dB, attack in ms, release in ms. A new
    // instance has every curve dirty, so the per-bin values are first built when audio is
    // processed.
    const float values[kDenoiseNumCurves] = { 9.0f, 24.0f, 10.0f, 100.0f };
    for (int id = 0; id < kDenoiseNumCurves; ++id)
    {
        EXPECT_EQ(d->curves[id].value, values[id]);
        EXPECT_EQ(d->curves[id].dirty, 1);
        EXPECT_EQ(d->curves[id].points[10], 1.0f);
    }
    // A first-order high-pass with its pole at p. The two feed-forward coefficients cancel, which
    // blocks DC, while the gain at half the sample rate is (1 + p) / (1 + p) = 1.
    const double p = OnePoleCoeff(48000.0f, 10.0f);
    EXPECT_DOUBLE_EQ(d->hpB0, (1.0 + p) / 2.0);
    EXPECT_DOUBLE_EQ(d->hpB1, -(1.0 + p) / 2.0);
    EXPECT_DOUBLE_EQ(d->hpA1, -p);
    for (int j = 0; j < kDenoiseBands; ++j)
        EXPECT_EQ(DenoiseGetFloor(d.get(), 0, j), -160.0f);
}

// A time in ms becomes a step per frame, 1000 / (ms x frame rate). At 48 kHz the default 10 ms
// attack gives 1000 / (10 x 375) = 0.2667. At 44.1 kHz the hop is still 128 samples, so there are
// only 344.5 frames a second and the step grows to 0.2902.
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
        // Processing is what turns the settings into per-bin curves and clears the dirty flags;
        // before this call the curves must not be relied on.
        ProcessOnce(d.get());
        for (int id = 0; id < kDenoiseNumCurves; ++id)
            EXPECT_EQ(d->curves[id].dirty, 0);
        // With all scale points at 1 the curve is flat, so the first, a middle and the last bin
        // must agree.
        for (int bin : { 0, 100, d->bins - 1 })
        {
            EXPECT_NEAR(d->curves[kDenoiseAttack].curve[bin], c.attack, 1e-6) << c.rate;
            EXPECT_NEAR(d->curves[kDenoiseRelease].curve[bin], c.release, 1e-7) << c.rate;
        }
        // The two dB settings convert differently. The threshold is a power ratio, 10^(9/10) =
        // 7.94, while the amount is an amplitude gain, 10^(-24/20) = 0.063.
        EXPECT_NEAR(d->curves[kDenoiseThreshold].curve[5], std::pow(10.0, 0.9), 1e-5);
        EXPECT_NEAR(d->curves[kDenoiseAmount].curve[5], std::pow(10.0, -24.0 / 20.0), 1e-7);
    }
}

TEST(Denoise, ScalePointShapesTheCurveBetweenItsNeighbours)
{
    DenoisePtr d = Make(48000.0f, 1);
    DenoiseSetThreshold(d.get(), 10.0f);
    // A point multiplies the setting in its own unit, here dB: 10 dB x 2 = 20 dB, a power ratio of
    // 100 against the base of 10.
    DenoiseSetThresholdPoint(d.get(), 5, 2.0f);  // 632.5 Hz, bin 27
    ProcessOnce(d.get());
    const float* t = d->curves[kDenoiseThreshold].curve;
    const float base = static_cast<float>(std::pow(10.0, 1.0));
    const float peak = static_cast<float>(std::pow(10.0, 2.0));
    EXPECT_FLOAT_EQ(t[27], peak) << "the threshold in dB doubles at the point's bin";
    EXPECT_FLOAT_EQ(t[14], base);
    EXPECT_FLOAT_EQ(t[54], base);
    // Between points the line is drawn through the converted values, not through the dB values.
    // Bin 20 is 6/13 of the way from bin 14 to bin 27, so it gets 10 + 6/13 x 90 = 51.5;
    // interpolating in dB would give about 29.
    EXPECT_FLOAT_EQ(t[20], base + (20.0f - 14.0f) / (27.0f - 14.0f) * (peak - base));
    EXPECT_FLOAT_EQ(t[40], peak + (40.0f - 27.0f) / (54.0f - 27.0f) * (base - peak));
    // Bins 0 and 1024 lie outside the outermost points, at bins 1 and 853, and must be filled as
    // well.
    EXPECT_FLOAT_EQ(t[0], base);
    EXPECT_FLOAT_EQ(t[1024], base);
}

TEST(Denoise, SettersStoreAndMarkDirty)
{
    DenoisePtr d = Make(48000.0f);
    // Clears the dirty flags that creation sets, so that a flag seen later comes from the setter
    // under test.
    ProcessOnce(d.get());
    DenoiseSetAmount(d.get(), 40.0f);
    EXPECT_EQ(d->curves[kDenoiseAmount].value, 40.0f);
    EXPECT_EQ(d->curves[kDenoiseAmount].dirty, 1);
    EXPECT_EQ(d->curves[kDenoiseAttack].dirty, 0);
    DenoiseSetAttack(d.get(), 0.0f);
    DenoiseSetRelease(d.get(), 1000.0f);
    EXPECT_EQ(d->curves[kDenoiseAttack].value, 0.0f);
    EXPECT_EQ(d->curves[kDenoiseRelease].value, 1000.0f);
    // Rebuilds the curves from the new settings and clears the flags again, which the check after
    // the out-of-range points depends on.
    ProcessOnce(d.get());
    EXPECT_FLOAT_EQ(d->curves[kDenoiseAttack].curve[3], 1.0f) << "no attack time: the gain follows at once";
    // 40 dB of reduction is a gain of 10^(-40/20) = 0.01.
    EXPECT_NEAR(d->curves[kDenoiseAmount].curve[3], 0.01f, 1e-8);

    // The eleven points have indices 0 to 10, so -1 and 11 are the nearest invalid values on
    // either side.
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
    // The threshold has not been set in this test, so the last value is the default of 9 dB.
    DenoiseSetThreshold(d.get(), NAN);
    EXPECT_EQ(d->curves[kDenoiseThreshold].value, 9.0f) << "NaN keeps the last value";
}

// Indices below 0 select table 0 and those above 2 select table 2. The comparison is on the
// table's address: the instance points at the table DenoiseKneeTable returns and holds no copy of
// its own.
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

// The gain falls from 1 at r = 0 to 0 at r = 1, and the knee decides the path between. Halfway,
// soft has already dropped to 0.29, medium is near one half and hard still passes 0.70.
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
    // With 101 as inverse step, r = 0.5 lands at position 50.5. A straight ramp from 1 at entry 0
    // to 0 at entry 100 reads 0.495 there, which is the medium figure above.
    EXPECT_EQ(DenoiseKneeTable(0)->invStep, 101.0f);
}

// Only the change from off to on clears the history. Repeating the current setting must leave it
// alone, or a host that resends its parameters would keep wiping the powers that transient
// detection works from.
TEST(Denoise, AutoAttackSwitchedOnClearsTheTransientHistory)
{
    DenoisePtr d = Make(48000.0f, 1);
    // Marker values written straight into the state, one in each history, show whether a call
    // cleared it.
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

// A reset drops the audio in flight: both rings, the high-pass state and the three positions.
// Learned floors, settings, gain states and held powers survive, so the reduction carries on
// without learning again.
TEST(Denoise, ResetClearsRingsAndPositionsOnly)
{
    DenoisePtr d = Make(48000.0f, 2);
    DenoiseSetFloor(d.get(), 0, 0, -30.0f);
    DenoiseSetAmount(d.get(), 33.0f);
    d->inputRings[1][5] = 1.0f;
    d->outputRings[0][700] = 1.0f;
    d->hpState[0] = d->hpState[1] = 0.5;
    d->inputPosition = 11;
    // The three positions get different non-zero values, so any one left uncleared shows up in
    // their sum.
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

TEST(Denoise, CreateDestroyFreesEverythingAndFailuresCleanUp)
{
    // Mono and stereo are both tried, as the channel count may change what is created and has to
    // be released.
    for (int channels : { 1, 2 })
        ExpectCleanFailures([&] { return DenoiseCreate(48000.0f, channels); }, [](Denoise* d) { DenoiseDestroy(d); });
    // Destroying null must be accepted and do nothing.
    DenoiseDestroy(nullptr);
    // More channels than supported are not an error: a request for 5 gives an instance with 2.
    DenoisePtr limited = Make(44100.0f, 5);
    EXPECT_EQ(limited->numChannels, 2);
}

// The two halves form one Hann window of 2 x hop samples whose zero end points are left out. For a
// hop of 128 the rise starts at 0.00015 and ends at 0.99996, and the fall mirrors it, so neither
// half reaches exactly 0 or 1.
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
    // The window functions hand over ownership of the arrays, and the caller releases them with
    // VecFree.
    VecFree(rise);
    VecFree(fall);
}

// The overlap sum of the analysis window x 0.5 for a sample at this position
// within a hop: the gain of the frame path when every bin's gain is 1.
double OverlapGain(const Denoise* d, size_t sample)
{
    // Only the position within the hop matters, because the frames repeat every hop. Sample 3000
    // with a hop of 128 has phase 56.
    const int phase = static_cast<int>(sample % static_cast<size_t>(d->hop));
    double sum = 0.0;
    // Frames are four hops long, so four of them cover each sample, each weighting it at a place
    // one hop further on. Phase 56 adds the window at 56, 184, 312 and 440.
    for (int q = 0; q < 4; ++q)
        sum += d->analysisWindow[phase + q * d->hop];
    return 0.5 * sum;
}

TEST(DenoiseProcess, OverlapGainAtFortyEightKilohertz)
{
    DenoisePtr d = Make(48000.0f, 1);
    // Both start beyond the expected range on the far side, so the first phase replaces them.
    double lo = 2.0, hi = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(d->hop); ++i)
    {
        lo = std::min(lo, OverlapGain(d.get(), i));
        hi = std::max(hi, OverlapGain(d.get(), i));
    }
    // The overlap sum is slightly above 1 and ripples with the phase. This is why the tests below
    // multiply by OverlapGain rather than expect unity.
    EXPECT_GE(lo, 1.0015);
    EXPECT_LE(hi, 1.0022);
}

// With nothing learned (every floor at -160 dB) every gain rises to 1: the
// output is the high-passed input N + hop later, times the overlap gain, and
// output plus removed signal is exactly the delayed high-passed input.
TEST(DenoiseProcess, NothingLearnedGivesTheHighPassedInputAfterTheLatency)
{
    for (float rate : { 8000.0f, 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE(rate);
        DenoisePtr d = Make(rate, 2);
        const size_t n = static_cast<size_t>(rate);
        const std::vector<float> tone = Tone(n, rate, 440.0, 0.5);
        const std::vector<float> noise = WhiteNoise(n, 0.1, 7);
        // The mix of block sizes, from one sample to several frames, makes blocks end at many
        // positions within a hop.
        const Outputs r = Process(d.get(), { tone, noise }, { 100, 1, 4096, 640, 33 });
        const size_t latency = static_cast<size_t>(DenoiseLatency(d.get()));
        const std::vector<float>* in[2] = { &tone, &noise };
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<double> ref = HighPassed(d.get(), *in[c]);
            double worstGain = 0.0, worstSum = 0.0;
            for (size_t t = 0; t < n; ++t)
            {
                // Before the latency has passed the reference is 0, so the sum check also demands
                // that nothing comes out early.
                const double delayed = t >= latency ? ref[t - latency] : 0.0;
                // Output and removed signal must add up whatever the frame gain is, so this sum
                // needs no overlap factor and has a tolerance ten times tighter than the output
                // alone.
                worstSum = std::max(worstSum, std::fabs(r.out[c][t] + r.removed[c][t] - delayed));
                if (t >= latency)
                    worstGain = std::max(worstGain,
                                         std::fabs(r.out[c][t] - OverlapGain(d.get(), t - latency) * delayed));
            }
            EXPECT_LT(worstSum, 2e-6) << "removed + output = delayed high-passed input, channel " << c;
            EXPECT_LT(worstGain, 2e-5) << "output = overlap gain x delayed high-passed input, channel " << c;
        }
    }
}

TEST(DenoiseProcess, AnImpulseComesOutAfterTheLatency)
{
    const struct
    {
        float rate;
        size_t latency;
    } cases[] = { { 8000.0f, 160 }, { 48000.0f, 640 }, { 96000.0f, 1280 }, { 192000.0f, 2560 } };
    for (const auto& c : cases)
    {
        DenoisePtr d = Make(c.rate, 1);
        // Long enough for the slowest case: at 192 kHz the impulse at 3000 appears at 3000 + 2560
        // = 5560.
        std::vector<float> x(8192, 0.0f);
        const size_t at = 3000;
        x[at] = 1.0f;
        const Outputs r = Process(d.get(), { x }, { 1, 64, 4096, 17 });
        // Compared by magnitude, so that a large negative sample would also be found.
        const auto peak = std::max_element(r.out[0].begin(), r.out[0].end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(static_cast<size_t>(peak - r.out[0].begin()), at + c.latency) << c.rate;
        // The high-pass answers an impulse with hpB0 first and then a much smaller tail of
        // opposite sign, so the peak is that first value times the overlap gain at the impulse's
        // position.
        EXPECT_NEAR(*peak, OverlapGain(d.get(), at) * d->hpB0, 1e-5) << c.rate;
    }
}

// The host's block sizes and in-place processing change nothing: frames fall
// on the same samples whatever the segmentation.
TEST(DenoiseProcess, BlockSizesAndInPlaceGiveTheSameOutput)
{
    const size_t n = 48000;
    const std::vector<float> a = Sum(Tone(n, 48000.0, 1000.0, 0.3), WhiteNoise(n, 0.01, 3));
    const std::vector<float> b = WhiteNoise(n, 0.02, 4);
    // Floors and amount are set so that the gains depend on the signal. With nothing learned they
    // would all go to 1, and a frame taken at the wrong sample could pass more easily.
    auto prepared = [] {
        DenoisePtr d = Make(48000.0f, 2);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < kDenoiseBands; ++j)
                DenoiseSetFloor(d.get(), c, j, -75.0f);
        DenoiseSetAmount(d.get(), 30.0f);
        return d;
    };
    DenoisePtr reference = prepared();
    const Outputs whole = Process(reference.get(), { a, b }, { 4096 });
    // Single samples, sizes just beside the hop of 128, and sizes unrelated to it make blocks end
    // before, on and after frame boundaries.
    for (const std::vector<int>& blocks : { std::vector<int> { 1 }, std::vector<int> { 127, 1, 129, 4096 },
                                            std::vector<int> { 333, 64 } })
    {
        DenoisePtr d = prepared();
        const Outputs r = Process(d.get(), { a, b }, blocks);
        // Compared exactly, without tolerance: the same frames must go through the same
        // arithmetic, whichever calls delivered their samples.
        EXPECT_EQ(r.out, whole.out) << blocks[0];
        EXPECT_EQ(r.removed, whole.removed) << blocks[0];
    }
    DenoisePtr inPlace = prepared();
    std::vector<float> l = a, rr = b;
    {
        const MxcsrFlushScope flush;
        for (size_t at = 0; at < n; at += 1000)
        {
            // The same pointers serve as input and output, so each input sample has to be read
            // before its place is overwritten. Blocks of 1000 also cut across the hops.
            float* io[2] = { l.data() + at, rr.data() + at };
            DenoiseProcess(inPlace.get(), io, io, nullptr, std::min<uint64_t>(1000, n - at));
        }
    }
    EXPECT_EQ(l, whole.out[0]);
    EXPECT_EQ(rr, whole.out[1]);
}

// A noisy tone after the noise was learned: the noise floor goes down by the
// amount asked for, the tone keeps its level.
TEST(DenoiseProcess, LowersTheLearnedNoiseByTheAmountAndKeepsTheTone)
{
    const double fs = 48000.0;
    const double noiseRms = 0.01;  // -40 dB
    const double toneAmplitude = 0.25;
    const struct
    {
        float amount;
        float threshold;
        double tolerance;
    } cases[] = { { 12.0f, 9.0f, 1.0 }, { 24.0f, 9.0f, 1.5 }, { 40.0f, 12.0f, 3.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amount);
        DenoisePtr d = Make(static_cast<float>(fs), 2);
        DenoiseSetAmount(d.get(), c.amount);
        DenoiseSetThreshold(d.get(), c.threshold);
        // The amount and threshold are set first, then learning is switched on and given noise
        // alone. It switches itself off when its time is up, and the reduction measured afterwards
        // uses the floors it found.
        DenoiseSetLearnMode(d.get(), true);
        // One second is well over the default learning time of 0.5 s, so learning ends inside this
        // stretch.
        const size_t learnLength = static_cast<size_t>(fs);
        Process(d.get(), { WhiteNoise(learnLength, noiseRms, 11), WhiteNoise(learnLength, noiseRms, 12) });
        ASSERT_EQ(d->learnMode, 0) << "the timed learning has completed";

        const size_t n = static_cast<size_t>(3 * fs);
        // Other seeds than during learning: the floors must fit noise of the same level, not one
        // particular sequence.
        const std::vector<float> noise[2] = { WhiteNoise(n, noiseRms, 21), WhiteNoise(n, noiseRms, 22) };
        const std::vector<float> tone = Tone(n, fs, 1000.0, toneAmplitude);
        const std::vector<float> in[2] = { Sum(tone, noise[0]), Sum(tone, noise[1]) };
        const Outputs r = Process(d.get(), { in[0], in[1] });
        const size_t latency = static_cast<size_t>(DenoiseLatency(d.get()));
        const size_t from = static_cast<size_t>(fs);  // after a second of settling
        for (int ch = 0; ch < 2; ++ch)
        {
            // The output lags by the latency; the measured stretches line up.
            std::vector<float> aligned(r.out[ch].begin() + static_cast<long>(latency), r.out[ch].end());
            const size_t to = aligned.size();
            // The band starts well above the 1 kHz tone, so the difference reflects the noise
            // only.
            const double reduction = BandPowerDb(in[ch], from, to, fs, 2500.0, 15000.0) -
                                     BandPowerDb(aligned, from, to, fs, 2500.0, 15000.0);
            const double toneIn = ToneAmplitude(in[ch], from, to, fs, 1000.0);
            const double toneOut = ToneAmplitude(aligned, from, to, fs, 1000.0);
            std::printf("figure: amount %.0f dB threshold %.0f dB channel %d: noise floor 2.5-15 kHz lowered by "
                        "%.2f dB, tone %.4f -> %.4f (%+.3f dB)\n",
                        static_cast<double>(c.amount), static_cast<double>(c.threshold), ch, reduction, toneIn,
                        toneOut, Db(toneOut / toneIn));
            // The allowed error grows with the amount: the deeper the noise is held down, the more
            // any bin left open adds to what remains.
            EXPECT_NEAR(reduction, c.amount, c.tolerance);
            EXPECT_NEAR(Db(toneOut / toneIn), 0.0, 0.1);
        }
    }
}

// A steady noise that rises suddenly by 20 dB sets fast attack: the gains
// jump to their targets instead of moving by the attack coefficient.
TEST(DenoiseProcess, ASuddenRiseJumpsTheGainsOnlyWithAutoAttack)
{
    for (bool autoAttack : { true, false })
    {
        SCOPED_TRACE(autoAttack);
        DenoisePtr d = Make(48000.0f, 1);
        const double rms = 0.001;
        // The floor is placed exactly at the noise's own level on the display scale, so the steady
        // part stays below the 9 dB threshold and the rise of 20 dB goes well above it.
        const float floor = static_cast<float>(WhiteNoiseDisplayDb(d.get(), rms));
        for (int j = 0; j < kDenoiseBands; ++j)
            DenoiseSetFloor(d.get(), 0, j, floor);
        DenoiseSetAmount(d.get(), 40.0f);
        DenoiseSetAttack(d.get(), 100.0f);  // 0.0267 a frame
        DenoiseSetAutoAttack(d.get(), autoAttack);
        // One second is 375 whole hops, so the next stretch begins on a frame boundary.
        Process(d.get(), { WhiteNoise(48000, rms, 5) }, { 128 });
        double before = 0.0;
        // The mean over 700 bins evens out the randomness of single bins. Fully held down, a gain
        // is 10^(-40/20) = 0.01, below the limit of 0.05.
        for (int k = 100; k < 800; ++k)
            before += d->gainStates[0][k] / 700.0;
        EXPECT_LT(before, 0.05) << "steady noise at its floor is held down";

        // Three hops of the louder noise: three frames analysed after the rise.
        std::vector<float> loud = WhiteNoise(384, rms * 10.0, 6);
        Process(d.get(), { loud }, { 128 });
        double after = 0.0;
        for (int k = 100; k < 800; ++k)
            after += d->gainStates[0][k] / 700.0;
        if (autoAttack)
            EXPECT_GT(after, 0.5) << "fast attack: the gains are at their targets";
        else
            EXPECT_LT(after, 0.12) << "the attack coefficient moves them 2.7 % a frame";
    }
}

// The three display spectra through the container's dispatcher while the
// section runs: a tone's input spectrum peaks at its bin with the tone's
// power on the display scale (a sine of amplitude A shows A^2), a read takes
// the frame, and the profile shows the floors set through the records.
TEST(DenoiseProcess, SpectraReachTheDispatcher)
{
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    c->GetParam(kRestParamNoiseSectionEnable)->SetValue(1.0f);
    for (int k = 0; k < kDenoiseBands; ++k)
    {
        // Left and right get different floors, so rows that were swapped or shared between
        // channels would show.
        c->GetParam(kRestParamFloorL + k)->SetValue(-70.0f);
        c->GetParam(kRestParamFloorR + k)->SetValue(-50.0f);
    }
    HvRestSpectFormat format {};
    c->Dispatcher(kRestGetNoiseSpectrumFormat, 0, 0, &format, nullptr, 0.0f);
    ASSERT_EQ(format.frameSize, 2048);
    ASSERT_EQ(format.numRows, 2);
    // A real transform of 2048 points has 1025 distinct bins, and each row must have room for all
    // of them.
    const int bins = format.frameSize / 2 + 1;
    SpectRows rows(2, bins, 0.0f);
    // Drain what creation published.
    c->Dispatcher(kRestReadNoiseProfileSpectrum, 0, 0, rows.ptrs.data(), nullptr, 0.0f);

    // 984.375 Hz falls exactly on a bin centre, so the peak shows the full power instead of losing
    // part of it between two bins.
    const double hz = 42 * 48000.0 / 2048.0;  // on bin 42
    TestAudio audio(2, 4800);
    std::vector<float> tone = Tone(48000, 48000.0, hz, 0.5);
    for (size_t at = 0; at < tone.size(); at += 4800)
    {
        std::copy(tone.begin() + static_cast<long>(at), tone.begin() + static_cast<long>(at + 4800),
                  audio.data[0].begin());
        std::copy(tone.begin() + static_cast<long>(at), tone.begin() + static_cast<long>(at + 4800),
                  audio.data[1].begin());
        c->Process(audio.channels(), audio.channels(), 4800);
    }
    ASSERT_EQ(c->Dispatcher(kRestReadNoiseInputSpectrum, 0, 0, rows.ptrs.data(), nullptr, 0.0f), 1);
    for (int ch = 0; ch < 2; ++ch)
    {
        const std::vector<float>& row = rows.data[static_cast<size_t>(ch)];
        EXPECT_EQ(std::max_element(row.begin(), row.end()) - row.begin(), 42);
        // The amplitude is 0.5, so the bin shows 0.5^2 = 0.25, here within 2 %.
        EXPECT_NEAR(row[42], 0.25, 0.25 * 0.02);
    }
    EXPECT_EQ(c->Dispatcher(kRestReadNoiseInputSpectrum, 0, 0, rows.ptrs.data(), nullptr, 0.0f), 0)
        << "a read takes the frame";
    ASSERT_EQ(c->Dispatcher(kRestReadNoiseOutputSpectrum, 0, 0, rows.ptrs.data(), nullptr, 0.0f), 1);
    EXPECT_NEAR(rows.data[0][42], 0.25, 0.25 * 0.03) << "the tone is far above the floor and passes";
    ASSERT_EQ(c->Dispatcher(kRestReadNoiseProfileSpectrum, 0, 0, rows.ptrs.data(), nullptr, 0.0f), 1);
    // The rows hold powers, hence 10 log10. Every band of a channel has the same floor, so any bin
    // would do; 500 is simply far from the tone.
    EXPECT_NEAR(10.0 * std::log10(rows.data[0][500]), -70.0, 0.01);
    EXPECT_NEAR(10.0 * std::log10(rows.data[1][500]), -50.0, 0.01);
}

// Non-finite input neither sticks in the module nor leaves its output.
TEST(DenoiseProcess, NonFiniteInputIsTakenAsSilence)
{
    DenoisePtr d = Make(48000.0f, 2);
    std::vector<float> x = Tone(20000, 48000.0, 500.0, 0.5);
    // The bad samples fall into two separate blocks of 300 and reach both channels, yet the
    // message is expected only once.
    x[1000] = NAN;
    x[1001] = INFINITY;
    x[5000] = -INFINITY;
    // The capture has to exist before processing starts, or the message would be missed.
    const LogCapture log(kHvLogError);
    const Outputs r = Process(d.get(), { x, x }, { 300 });
    EXPECT_EQ(log.Count("non-finite input samples taken as 0"), 1) << log.All();
    for (const auto& ch : r.out)
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
    // The high-pass is recursive: a single NaN in its state would feed back into every later
    // sample, so bad input must be replaced before it gets there.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::isfinite(d->hpState[c]));
}
