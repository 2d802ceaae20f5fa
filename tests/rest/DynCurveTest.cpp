// The static gain curve: reference points of gate (expander) and compressor
// curves, and the factory gate settings checked against a curve built here
// independently from the geometry (two lines, an arc tangent to both at a
// distance of one knee from the corner).
#include "DynCurve.h"

#include "GateReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Builds a curve from the stored form of the ratio: below 1 it is an expander, so a 2.5:1 gate
// passes 1/2.5 = 0.4, while a 4:1 compressor passes 4 as it is. All five parameters are assigned,
// since p is declared without initial values.
DynCurve Design(float storedRatio, float threshold, float knee, float gain = 0.0f, int autoMakeup = 0)
{
    DynCurveParams p;
    p.autoMakeup = autoMakeup;
    p.ratio = storedRatio;
    p.threshold = threshold;
    p.gain = gain;
    p.knee = knee;
    DynCurve c;
    DynCurveDesign(p, c);
    return c;
}

// One point on one curve. A hard gate of 2.5:1 at -30 dB puts an input of -40 at -30 - 10 * 2.5 =
// -55, a gain of -15. The 4:1 compressor at -20 puts 0 at -20 + 20 / 4 = -15, and auto makeup
// lifts exactly that point back to 0.
struct CurvePoint
{
    const char* what;
    float storedRatio;
    float threshold;
    float knee;
    float gain;
    int autoMakeup;
    float input;
    float expectedGainDb;  // output - input
    // Wider for points on a knee, whose expected gains are rounded to three decimals.
    float tolerance;
};

const CurvePoint kCurvePoints[] = {
    { "gate 2.5:1 hard, below", 0.4f, -30, 0, 0, 0, -40, -15.0f, 1e-4f },
    { "gate 2.5:1 hard, near", 0.4f, -30, 0, 0, 0, -32, -3.0f, 1e-4f },
    { "gate 2.5:1 hard, at threshold", 0.4f, -30, 0, 0, 0, -30, 0.0f, 1e-4f },
    { "gate 2.5:1 hard, above", 0.4f, -30, 0, 0, 0, -5, 0.0f, 1e-4f },
    { "gate 2.5:1 knee 6, threshold", 0.4f, -30, 6, 0, 0, -30, -1.135f, 2e-3f },
    { "gate 2.5:1 knee 6, -28", 0.4f, -30, 6, 0, 0, -28, -0.275f, 2e-3f },
    { "gate 2.5:1 knee 6, above knee", 0.4f, -30, 6, 0, 0, -20, 0.0f, 1e-4f },
    { "gate 50:1 knee 12, threshold", 0.02f, -40, 12, 0, 0, -40, -8.773f, 2e-3f },
    { "gate 50:1 knee 12, -35", 0.02f, -40, 12, 0, 0, -35, -0.705f, 2e-3f },
    { "gate 50:1 knee 12, -30", 0.02f, -40, 12, 0, 0, -30, 0.0f, 1e-4f },
    { "ratio 1 knee 12, far below", 1.0f, -20, 12, 3, 0, -50, 3.0f, 1e-4f },
    { "ratio 1 knee 12, at threshold", 1.0f, -20, 12, 3, 0, -20, 3.0f, 1e-4f },
    { "ratio 1 knee 12, above", 1.0f, -20, 12, 3, 0, 0, 3.0f, 1e-4f },
    { "compressor 4:1 hard, -10", 4.0f, -20, 0, 0, 0, -10, -7.5f, 1e-4f },
    { "compressor 4:1 hard, 0", 4.0f, -20, 0, 0, 0, 0, -15.0f, 1e-4f },
    { "compressor 4:1 hard, below", 4.0f, -20, 0, 0, 0, -40, 0.0f, 1e-4f },
    { "compressor 4:1 auto makeup, 0", 4.0f, -20, 0, 0, 1, 0, 0.0f, 1e-4f },
    { "gate makeup +6 raises the open line", 0.4f, -30, 0, 6, 0, -10, 6.0f, 1e-4f },
};

TEST(DynCurve, ReferencePoints)
{
    for (const CurvePoint& p : kCurvePoints)
    {
        const DynCurve c = Design(p.storedRatio, p.threshold, p.knee, p.gain, p.autoMakeup);
        EXPECT_NEAR(DynCurveApply(c, p.input) - p.input, p.expectedGainDb, p.tolerance) << p.what;
    }
}

TEST(DynCurve, KneeRunsAlongEachLineFromTheCorner)
{
    // The knee is measured along the lines, not along the input axis. The lower line has direction
    // (1, 2.5) / 2.693, so 6 dB along it reaches -30 - 2.228 and -30 - 5.571; the upper one gives
    // -30 + 6 * 0.7071 on both axes.
    const DynCurve soft = Design(0.4f, -30, 6);
    EXPECT_NEAR(soft.kneeStartX, -32.228f, 1e-3f);
    EXPECT_NEAR(soft.kneeStartY, -35.571f, 1e-3f);
    EXPECT_NEAR(soft.kneeEndX, -25.757f, 1e-3f);
    EXPECT_NEAR(soft.kneeEndY, -25.757f, 1e-3f);

    const DynCurve steep = Design(0.02f, -40, 12);
    EXPECT_NEAR(steep.kneeStartX, -40.24f, 1e-2f);
    EXPECT_NEAR(steep.kneeEndX, -31.515f, 1e-3f);
    // The arc meets the lines at its ends: no step in the curve.
    EXPECT_NEAR(DynCurveApply(steep, steep.kneeStartX - 1e-3f), DynCurveApply(steep, steep.kneeStartX), 0.06f);
    // The slope is near 1 here but near 50 at the lower end, where a step of 0.001 dB already
    // moves the output by 0.05.
    EXPECT_NEAR(DynCurveApply(steep, steep.kneeEndX - 1e-4f), DynCurveApply(steep, steep.kneeEndX), 1e-3f);
}

TEST(DynCurve, ParallelLinesHaveNoArcAndTheCornerIsTheThresholdOutput)
{
    const DynCurve c = Design(1.0f, -20, 12, 3);
    EXPECT_EQ(c.kneeStartX, -20.0f);
    EXPECT_EQ(c.kneeEndX, -20.0f);
    EXPECT_EQ(c.thresholdOut, -17.0f);
    // With a knee the curve at the threshold lies below the corner.
    const DynCurve knee = Design(0.02f, -40, 12, 3);
    // The makeup is included: -40 + 3. The arc passes about 8.77 dB below this corner.
    EXPECT_EQ(knee.thresholdOut, -37.0f);
    EXPECT_LT(DynCurveApply(knee, -40.0f), -37.0f - 8.0f);
}

TEST(DynCurve, ZeroRatioExpanderShutsBelowTheKnee)
{
    const DynCurve c = Design(0.0f, -30, 0);
    // An output level, not a gain: one dB under the threshold is enough to reach it.
    EXPECT_EQ(DynCurveApply(c, -31.0f), -96.0f);
    EXPECT_FLOAT_EQ(DynCurveApply(c, -10.0f), -10.0f);
}

TEST(DynCurve, FactoryGateSettingsMatchTheGeometry)
{
    const float levels[] = { -60, -45, -40.5f, -40, -36, -30, -24, -20, -18, -14, -6, 0 };
    for (const gateref::Preset& p : gateref::kPresets)
    {
        const float knee = gateref::KneeDb(p.kneeIndex);
        const DynCurve c = Design(float(1.0 / double(p.ratio)), p.threshold, knee);
        for (float x : levels)
        {
            const double expected = gateref::GateOutput(p.ratio, p.threshold, knee, x);
            // The tolerance grows with the gain: at 50:1, -60 dB comes out at -1040, a gain of
            // -980, which allows about 1.96 dB.
            EXPECT_NEAR(DynCurveApply(c, x), expected, 2e-3 * (1.0 + std::fabs(expected - x)))
                << p.name << " at " << x << " dB";
        }
    }
}
}  // namespace
