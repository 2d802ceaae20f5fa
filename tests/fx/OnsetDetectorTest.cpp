/*
 * Feeds silence, steps and bursts to the peak envelope and the onset detector and checks the
 * sample indexes reported through the callback. The detector sums its channels, follows the peaks
 * of the sum and switches on when the envelope is above both a floor and a ratio to its smoothed
 * version. Only switching on is reported. Envelope, smoothing and sample counter carry over from
 * call to call, so the indexes count from the first sample processed.
 */
#include "OnsetDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct DetectorDeleter
{
    void operator()(OnsetDetector* od) const { OnsetDetectorFree(od); }
};
using DetectorPtr = std::unique_ptr<OnsetDetector, DetectorDeleter>;

// Collects the reported sample indexes.
struct Reports
{
    std::vector<uint32_t> at;
    static void Note(void* user, uint32_t index) { static_cast<Reports*>(user)->at.push_back(index); }
};

// The detector keeps the address of the reports, so they must outlive its process calls; the tests
// declare them before the detector.
DetectorPtr MakeDetector(Reports* reports, int numChannels = 1, float fs = 48000.0f)
{
    DetectorPtr od(OnsetDetectorCreate(fs));
    od->numChannels = numChannels;
    od->callback = &Reports::Note;
    od->user = reports;
    return od;
}

// Silence, then a constant level from the step on.
std::vector<float> Step(size_t silence, size_t total, float level)
{
    std::vector<float> x(total, 0.0f);
    for (size_t i = silence; i < total; ++i)
        x[i] = level;
    return x;
}

}  // namespace

TEST(PeakEnvelope, JumpsToEachPeakAndDecaysByItsOnePoleFactor)
{
    PeakEnvelope* e = PeakEnvelopeCreate(48000.0f, 0.1f);
    ASSERT_NE(e, nullptr);
    // The time of 0.1 goes into the factor as its reciprocal, 10.
    EXPECT_FLOAT_EQ(e->decay, static_cast<float>(OnePoleCoeff(48000.0f, 10.0f)));
    std::vector<float> x(6, 0.0f), y(6);
    x[0] = 1.0f;
    PeakEnvelopeProcess(e, x.data(), y.data(), 6);
    double expected = 1.0;
    EXPECT_EQ(y[0], 1.0f);
    for (int i = 1; i < 6; ++i)
    {
        expected *= e->decay;
        EXPECT_FLOAT_EQ(y[static_cast<size_t>(i)], static_cast<float>(expected)) << i;
    }
    // A negative peak counts by its magnitude; a smaller one leaves the decay alone.
    const float more[3] = { -2.0f, 0.5f, 0.0f };
    // The state left by the first call is below 1, so -2 jumps to 2. Then 2 times the decay is
    // still above 0.5, and the envelope keeps falling instead of following the sample.
    PeakEnvelopeProcess(e, more, y.data(), 3);
    EXPECT_EQ(y[0], 2.0f);
    EXPECT_FLOAT_EQ(y[1], 2.0f * e->decay);
    PeakEnvelopeFree(e);
}

TEST(OnsetDetector, AStepFarAboveTheFloorReportsOnceAtItsFirstSample)
{
    Reports reports;
    DetectorPtr od = MakeDetector(&reports);
    const std::vector<float> x = Step(1000, 20000, 0.5f);
    const float* in[1] = { x.data() };
    OnsetDetectorProcess(od.get(), in, x.size());
    ASSERT_EQ(reports.at.size(), 1u);
    EXPECT_EQ(reports.at[0], 1000u);
    EXPECT_EQ(od->sampleCounter, 20000u);
}

TEST(OnsetDetector, ASignalThatNeverReachesTheFloorNeverReports)
{
    // At -20 dB the ratio alone would let through an envelope well below its smoothed version, so
    // the floor has to hold the detector back.
    for (const float onDb : { 9.0f, 0.0f, -20.0f })
    {
        Reports reports;
        DetectorPtr od = MakeDetector(&reports);
        OnsetParams p = OnsetParamsDefault();
        p.onRatioDb = onDb;
        OnsetDetectorSetParams(od.get(), p);
        std::vector<float> x(9000, 0.0f);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i / 700) % 2 ? 0.0099f : 0.0f;  // bursts just below 0.01 (-40 dB)
        const float* in[1] = { x.data() };
        OnsetDetectorProcess(od.get(), in, x.size());
        EXPECT_TRUE(reports.at.empty()) << "on ratio " << onDb << " dB";
    }
}

// Channels are added before the magnitude is taken: 0.8 and -0.8 give 0, whereas adding magnitudes
// would give 1.6 and a report.
TEST(OnsetDetector, OppositeChannelsSumToSilenceAndReportNothing)
{
    Reports reports;
    DetectorPtr od = MakeDetector(&reports, 2);
    const std::vector<float> x = Step(100, 3000, 0.8f);
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = -x[i];
    const float* in[2] = { x.data(), y.data() };
    OnsetDetectorProcess(od.get(), in, x.size());
    EXPECT_TRUE(reports.at.empty());
    // The same channels in phase sum, and the step is reported.
    DetectorPtr same = MakeDetector(&reports, 2);
    const float* both[2] = { x.data(), x.data() };
    OnsetDetectorProcess(same.get(), both, x.size());
    // Both detectors write to the same reports, so a single entry also shows that the first added
    // none.
    ASSERT_EQ(reports.at.size(), 1u);
    EXPECT_EQ(reports.at[0], 100u);
}

// 1300 samples in one call (chunks of 512, 512 and 276) or in odd calls give
// the same reports, counter and states: nothing resets at a chunk edge.
TEST(OnsetDetector, ChunksAndCallsCarryTheirStateAndCounter)
{
    std::vector<float> x(1300 * 4, 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 1300) >= 600 && (i % 1300) < 900 ? 0.6f * static_cast<float>(std::sin(0.05 * i)) : 0.0f;

    Reports whole, pieces;
    DetectorPtr a = MakeDetector(&whole);
    DetectorPtr b = MakeDetector(&pieces);
    for (int round = 0; round < 4; ++round)
    {
        const float* in[1] = { x.data() + round * 1300 };
        OnsetDetectorProcess(a.get(), in, 1300);
    }
    // The lengths add up to 5200, the four rounds of 1300. The first two end exactly at sample
    // 512, and 513 is one more than a chunk.
    const size_t cuts[] = { 1, 511, 513, 1000, 276, 3, 1300, 1596 };
    size_t pos = 0;
    for (const size_t len : cuts)
    {
        const float* in[1] = { x.data() + pos };
        OnsetDetectorProcess(b.get(), in, len);
        pos += len;
    }
    ASSERT_EQ(pos, x.size());
    EXPECT_EQ(whole.at, pieces.at);
    EXPECT_FALSE(whole.at.empty());
    EXPECT_EQ(a->sampleCounter, 5200u);
    EXPECT_EQ(b->sampleCounter, 5200u);
    // Exact equality holds because both runs must do the same float steps for each sample,
    // wherever a call ends.
    EXPECT_EQ(a->envelope->state, b->envelope->state);
    EXPECT_EQ(a->smoothingState[0], b->smoothingState[0]);
    EXPECT_EQ(a->on, b->on);
}

// Hysteresis: the detector stays on while the envelope holds near its
// smoothed version and reports again only after it fell below it.
TEST(OnsetDetector, OnlySwitchOnsAreReportedAndTheDetectorFallsBackBelowTheOffRatio)
{
    Reports reports;
    DetectorPtr od = MakeDetector(&reports);
    // Loud from 1000 to 11999 and again from 30000. The 18000 silent samples between give the
    // envelope time to fall below the off ratio, without which the second step would go
    // unreported.
    std::vector<float> x(48000, 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i >= 1000 && i < 12000) || (i >= 30000) ? 0.5f : 0.0f;
    const float* in[1] = { x.data() };
    OnsetDetectorProcess(od.get(), in, x.size());
    ASSERT_EQ(reports.at.size(), 2u);
    EXPECT_EQ(reports.at[0], 1000u);
    EXPECT_EQ(reports.at[1], 30000u);
}

TEST(OnsetDetector, WithoutACallbackItStillTracksItsState)
{
    // Built without MakeDetector, so that no callback is set.
    DetectorPtr od(OnsetDetectorCreate(44100.0f));
    const std::vector<float> x = Step(10, 600, 0.5f);
    const float* in[1] = { x.data() };
    OnsetDetectorProcess(od.get(), in, x.size());
    EXPECT_EQ(od->on, 1);
    EXPECT_EQ(od->sampleCounter, 600u);
}
