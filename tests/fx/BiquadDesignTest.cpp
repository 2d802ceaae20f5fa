/*
 * Designs EQ filters from band settings and compares their measured response, or their
 * coefficients, with what each filter type should give. A band built by Band goes through
 * EqObjDesign, or its values go straight to one design function, and the resulting BiquadCoeffs
 * are probed with BiquadMagnitude and BiquadResponse or matched with SameCoeffs. Settings without
 * a usable filter have two distinct outcomes that the tests keep apart: the identity, which
 * ignores the band's gain, and a plain gain. The last tests cover the type name table and the
 * one-pole smoothing coefficient.
 */
#include "Biquad.h"
#include "BiquadTestUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
const float kFs = 48000.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Amplitude ratio, not power: 6 dB gives about 1.995 and -6 dB about 0.501.
double DbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The sample rate comes last here so it can default, while EqBand takes it first. The q value is a
// bandwidth in octaves for types 3, 4 and 5, and a Q for types 8 to 11; the other types ignore it.
EqBand Band(float freq, float q, float gainDb, float gain, float fs = kFs)
{
    return { fs, freq, q, gainDb, gain };
}

// gtest case names: letters, digits and underscores only.
std::string CaseName(const char* text)
{
    std::string name;
    // gtest needs the resulting names to be unique within a suite, so two cases must differ in
    // more than punctuation. "low-pass, one zero" becomes low_pass__one_zero. The cast matters
    // because isalnum is undefined for negative char values.
    for (const char* p = text; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The sweep over extreme parameters runs thousands of combinations in one test, so this text is
// what identifies the failing one.
std::string Describe(int type, const EqBand& b)
{
    return "type " + std::to_string(type) + " fs " + std::to_string(b.sampleRate) + " f " + std::to_string(b.freq)
        + " q " + std::to_string(b.q) + " dB " + std::to_string(b.gainDb) + " gain " + std::to_string(b.gain);
}
}

// |H| at DC, at the cut-off or centre and at Nyquist against what each design
// is meant to do there.
struct ResponseCase
{
    const char* name;
    int type;
    EqBand band;
    // The three expected values are linear magnitudes with the band's output gain already
    // multiplied in, not decibels.
    double dc;
    double atFreq;
    double nyquist;
    double tolerance;  // relative, or absolute where the expected value is 0
};

class BiquadDesignResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(BiquadDesignResponse, MatchesTheIntendedGains)
{
    const ResponseCase& c = GetParam();
    const BiquadCoeffs k = EqObjDesign(c.type, c.band);
    // A magnitude on the unit circle describes the steady output only if the filter is stable, so
    // an unstable design ends the case here.
    ASSERT_TRUE(BiquadStable(k));
    const double fs = c.band.sampleRate;
    const auto expectGain = [&](double freq, double expected, const char* where) {
        const double got = BiquadMagnitude(k, freq, fs);
        // A relative tolerance would shrink to zero for an expected zero. With an expected gain of
        // 0.5 and a tolerance of 1e-3 the allowed error is 0.0005; with an expected 0 it is 0.001.
        const double tol = expected == 0.0 ? c.tolerance : c.tolerance * expected;
        EXPECT_NEAR(got, expected, tol) << c.name << " at " << where << " (" << freq << " Hz)";
    };
    expectGain(0.0, c.dc, "DC");
    expectGain(c.band.freq, c.atFreq, "the band frequency");
    expectGain(fs / 2.0, c.nyquist, "Nyquist");
}

// About 0.7071, the amplitude at which the power is halved (-3.01 dB).
const double kHalfPower = std::sqrt(0.5);

// Types 0 to 2 and the plain shelves take no q, so their rows pass 0. In "high shelf with gain",
// 12 dB and an output gain of 0.5 give 0.5 at DC, 0.5 * 1.995 = 0.998 at the corner and 0.5 *
// 3.981 = 1.991 at Nyquist. The "none" row has a gain of 0.5 yet expects 1.0 throughout, because
// type 12 yields the identity.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, BiquadDesignResponse,
    ::testing::Values(
        // Low- and high-pass: the gain at one end, -3 dB at the cut-off, a zero at the other end.
        ResponseCase { "low-pass, one zero", 0, Band(1000, 0, 0, 0.5f), 0.5, 0.5 * kHalfPower, 0.0, 1e-3 },
        ResponseCase { "low-pass, one zero, low", 0, Band(50, 0, 0, 1), 1.0, kHalfPower, 0.0, 1e-3 },
        ResponseCase { "low-pass, double zero", 1, Band(500, 0, 0, 2), 2.0, 2 * kHalfPower, 0.0, 1e-3 },
        ResponseCase { "high-pass", 2, Band(1000, 0, 0, 0.8f), 0.0, 0.8 * kHalfPower, 0.8, 1e-3 },
        ResponseCase { "high-pass at 44.1k", 2, Band(120, 0, 0, 1, 44100), 0.0, kHalfPower, 1.0, 1e-3 },
        // Peak: the boost or cut at the centre, the plain gain far from it.
        ResponseCase { "peak boost", 3, Band(1000, 1, 6, 1), 1.0, DbToGain(6), 1.0, 1e-9 },
        ResponseCase { "peak cut with gain", 3, Band(3000, 0.3f, -18, 0.5f), 0.5, 0.5 * DbToGain(-18), 0.5, 1e-9 },
        ResponseCase { "peak at 96k", 3, Band(8000, 2, 9, 1, 96000), 1.0, DbToGain(9), 1.0, 1e-9 },
        // Notch: the gain away from the centre, nothing at it.
        ResponseCase { "notch", 4, Band(1000, 1, 0, 0.75f), 0.75, 0.0, 0.75, 1e-9 },
        ResponseCase { "notch, narrow", 4, Band(60, 0.05f, 0, 1), 1.0, 0.0, 1.0, 1e-9 },
        // Band-pass: the gain at the centre, zeros at both ends.
        ResponseCase { "band-pass", 5, Band(1000, 1, 0, 0.625f), 0.0, 0.625, 0.0, 1e-9 },
        ResponseCase { "band-pass, wide", 5, Band(5000, 3, 0, 1), 0.0, 1.0, 0.0, 1e-9 },
        // Shelves: the shelf gain at one end, the plain gain at the other, half the dB at the corner.
        ResponseCase { "low shelf +6 dB", 6, Band(1000, 0, 6, 1), DbToGain(6), DbToGain(3), 1.0, 1e-6 },
        ResponseCase { "high shelf -9 dB", 7, Band(2000, 0, -9, 1), 1.0, DbToGain(-4.5), DbToGain(-9), 1e-6 },
        ResponseCase { "high shelf with gain", 7, Band(5000, 0, 12, 0.5f), 0.5, 0.5 * DbToGain(6), 0.5 * DbToGain(12), 1e-6 },
        ResponseCase { "resonant low shelf", 10, Band(500, 2, 10, 1), DbToGain(10), DbToGain(5), 1.0, 1e-6 },
        ResponseCase { "resonant high shelf", 11, Band(4000, 3, -6, 1), 1.0, DbToGain(-3), DbToGain(-6), 1e-6 },
        ResponseCase { "none", 12, Band(1000, 1, 6, 0.5f), 1.0, 1.0, 1.0, 1e-12 }),
    [](const ::testing::TestParamInfo<ResponseCase>& param) { return CaseName(param.param.name); });

TEST(BiquadDesign, VintageShelvesReachTheShelfGainAtTheirEnd)
{
    // 0.3 and 4.0 lie outside the Q range of the vintage shelves and must still reach the full
    // shelf gain. Only the two ends are checked, since the corner itself moves with q.
    for (float q : { 0.3f, 0.70710677f, 1.0f, 1.3f, 1.4142135f, 4.0f })
        for (float db : { -15.0f, -3.0f, 6.0f, 12.0f })
        {
            // The output gain scales the whole curve: at 12 dB the low shelf has 0.5 * 3.981 =
            // 1.991 at DC and 0.5 at Nyquist, and the high shelf has the same values swapped.
            const BiquadCoeffs lo = EqObjDesign(8, Band(400, q, db, 0.5f));
            const BiquadCoeffs hi = EqObjDesign(9, Band(4000, q, db, 0.5f));
            EXPECT_NEAR(BiquadMagnitude(lo, 0, kFs), 0.5 * DbToGain(db), 1e-6) << "q " << q << " dB " << db;
            EXPECT_NEAR(BiquadMagnitude(lo, kFs / 2, kFs), 0.5, 1e-6) << "q " << q << " dB " << db;
            EXPECT_NEAR(BiquadMagnitude(hi, 0, kFs), 0.5, 1e-6) << "q " << q << " dB " << db;
            EXPECT_NEAR(BiquadMagnitude(hi, kFs / 2, kFs), 0.5 * DbToGain(db), 1e-6) << "q " << q << " dB " << db;
        }
}

// The vintage shelves move the corner by the table's frequency scale (down for
// the low shelf, up for the high one) and skew the two Qs with the gain: on a
// boost the zeros take the broader Q, on a cut the poles. q = 1 sits on a table
// point (scale 0.66), so the expected shelf follows from the design's numbers.
TEST(BiquadDesign, VintageShelfScalesTheCornerAndSkewsTheQs)
{
    const double q = 1.0;
    // Position of q between the range ends 0.7071 and 1.4142, 0 at the lower and 1 at the upper.
    // For q = 1 it is about 0.414, and it blends the two slopes below.
    const double r = (q - 0.70710677) / 0.70710677;
    for (float db : { 9.0f, -9.0f })
    {
        const double g = std::fabs(db);
        // The slopes apply per dB of boost or cut. At 9 dB this gives about 1 + 9 * 0.04553 =
        // 1.410, and the next line about 1 - 9 * 0.01801 = 0.838. A boost gives the zeros 1.410
        // and the poles 0.838; a cut swaps them.
        const float wide = static_cast<float>(q + g * (0.032944 * (1.0 - r) + 0.063333 * r));
        const float narrow = static_cast<float>(q + g * (-0.027222 * r - 0.0115 * (1.0 - r)));
        const float qZero = db >= 0.0f ? wide : narrow;
        const float qPole = db >= 0.0f ? narrow : wide;
        struct Side { int type; float f; float shifted; bool high; };
        // The low shelf's corner goes from 1000 to about 1515 Hz and the high shelf's from 3000 to
        // 1980 Hz. The probe frequencies below include points at or near both the nominal and the
        // shifted corners.
        for (const Side& s : { Side { 8, 1000.0f, 1000.0f / 0.66f, false }, Side { 9, 3000.0f, 3000.0f * 0.66f, true } })
        {
            const BiquadCoeffs got = EqObjDesign(s.type, Band(s.f, 1.0f, db, 0.5f));
            // The reference is the general shelf design with separate Qs, fed the values worked
            // out above. It shares that formula with the code under test, so this test pins the
            // corner shift and the Q skew rather than the shelf formula.
            const BiquadCoeffs want = BiquadDesignShelf2Q(kFs, s.shifted, db, qZero, qPole, 0.5f, s.high);
            for (double f : { 30.0, 300.0, 1000.0, 1515.0, 2000.0, 3000.0, 6000.0, 20000.0 })
                EXPECT_NEAR(BiquadMagnitude(got, f, kFs), BiquadMagnitude(want, f, kFs),
                            1e-6 * BiquadMagnitude(want, f, kFs))
                    << "type " << s.type << " dB " << db << " at " << f;
        }
    }
}

// A cut mirrors the boost of the same size: A and 1/A swap the numerator and
// the denominator, and the vintage shelves also swap their two Qs.
TEST(BiquadDesign, ShelfCutIsTheExactInverseOfTheBoost)
{
    for (int type : { 6, 7, 8, 9, 10, 11 })
        for (float db : { 3.0f, 12.0f, 24.0f })
        {
            // The output gain has to be 1 here: any other gain would appear in both filters and
            // make the product its square instead of 1.
            const BiquadCoeffs boost = EqObjDesign(type, Band(800, 1.2f, db, 1));
            const BiquadCoeffs cut = EqObjDesign(type, Band(800, 1.2f, -db, 1));
            for (double f : { 20.0, 200.0, 800.0, 3000.0, 15000.0 })
                EXPECT_NEAR(BiquadMagnitude(boost, f, kFs) * BiquadMagnitude(cut, f, kFs), 1.0, 1e-9)
                    << "type " << type << " dB " << db << " at " << f;
        }
}

TEST(BiquadDesign, ShelfAtZeroDbIsFlatWithTheOutputGain)
{
    for (int type : { 6, 7, 8, 9, 10, 11 })
    {
        // At 0 dB the zeros fall on the poles, so each numerator coefficient is 0.25 times its
        // denominator partner, the leading one being 1. The response is flat although a1 and a2
        // need not be zero, which is why the coefficients are not compared with a plain gain.
        const BiquadCoeffs k = EqObjDesign(type, Band(1000, 0.9f, 0, 0.25f));
        EXPECT_NEAR(k.b0, 0.25, 1e-12) << type;
        EXPECT_NEAR(k.b1, 0.25 * k.a1, 1e-12) << type;
        EXPECT_NEAR(k.b2, 0.25 * k.a2, 1e-12) << type;
    }
}

TEST(BiquadDesign, VintageShelfQOutsideItsRangeActsAsTheNearerEnd)
{
    for (int type : { 8, 9 })
    {
        // The range runs from 0.7071 to 1.4142, so 0.2 acts as the lower end and 9 as the upper.
        // The last check shows that q does matter inside the range; without it, a design that
        // ignored q would pass.
        EXPECT_TRUE(SameCoeffs(EqObjDesign(type, Band(900, 0.2f, 8, 1)), EqObjDesign(type, Band(900, 0.70710677f, 8, 1))));
        EXPECT_TRUE(SameCoeffs(EqObjDesign(type, Band(900, 9.0f, -8, 1)), EqObjDesign(type, Band(900, 1.4142135f, -8, 1))));
        EXPECT_FALSE(SameCoeffs(EqObjDesign(type, Band(900, 1.0f, 8, 1)), EqObjDesign(type, Band(900, 1.4142135f, 8, 1))));
    }
}

TEST(BiquadDesign, BandPassIsInvertedAtItsCentre)
{
    // A magnitude would read 0.5 with either sign, so the complex response is needed to see the
    // 180 degree phase at the centre.
    const std::complex<double> h = BiquadResponse(BiquadDesignBandpass(kFs, 2000, 1, 0.5f), 2000, kFs);
    EXPECT_NEAR(h.real(), -0.5, 1e-9);
    EXPECT_NEAR(h.imag(), 0.0, 1e-9);
}

// Band-pass and notch: the -3 dB points lie w*F - w/F apart (w the centre in
// radians, F = 2^(bw/2)), measured by bisection on the response.
TEST(BiquadDesign, BandPassAndNotchWidthFollowsTheBandwidthInOctaves)
{
    for (float bw : { 0.25f, 1.0f, 2.0f })
    {
        const double fc = 1500.0;
        const double w = 2.0 * M_PI * fc / kFs;
        const double factor = std::pow(2.0, bw / 2.0);
        // For one octave at 1500 Hz, w is about 0.19635 and the factor 1.4142, so the width is
        // 0.19635 * 0.7071 = 0.1388 radians per sample, or about 1061 Hz.
        const double expectedWidth = w * factor - w / factor;
        for (int type : { 4, 5 })
        {
            const BiquadCoeffs k = EqObjDesign(type, Band(static_cast<float>(fc), bw, 0, 1));
            // Distance from the -3 dB level, positive inside the band.
            const auto inside = [&](double f) {
                // A band-pass is above the -3 dB level near its centre and a notch is below it, so
                // the sign flips with the type. Both are then positive at the centre, which the
                // bisection relies on.
                const double m = BiquadMagnitude(k, f, kFs);
                return type == 5 ? m - kHalfPower : kHalfPower - m;
            };
            // The first argument must lie inside the band and the second outside. Their order in
            // frequency does not matter, so one routine finds both edges. A hundred halvings
            // shrink the interval to the limits of double precision.
            const auto edge = [&](double inF, double outF) {
                for (int i = 0; i < 100; ++i)
                {
                    const double mid = 0.5 * (inF + outF);
                    (inside(mid) > 0 ? inF : outF) = mid;
                }
                return 0.5 * (inF + outF);
            };
            // The outer points stop 1 Hz short of DC and of Nyquist, where both filter types are
            // already well outside their band even at two octaves.
            const double lower = edge(fc, 1.0);
            const double upper = edge(fc, kFs / 2.0 - 1.0);
            EXPECT_NEAR(2.0 * M_PI * (upper - lower) / kFs, expectedWidth, 1e-9 * expectedWidth + 1e-12)
                << "type " << type << " bw " << bw;
        }
    }
}

TEST(BiquadDesign, PeakBandwidthIsMeasuredInOctavesAtHalfTheGain)
{
    for (float bw : { 0.5f, 1.0f, 2.0f })
    {
        const double fc = 500.0;
        // A 12 dB peak with unit gain, so half the gain in decibels is the 6 dB tested below.
        const BiquadCoeffs k = BiquadDesignPeak(kFs, static_cast<float>(fc), bw, 12, 1);
        const auto aboveHalf = [&](double f) { return 20.0 * std::log10(BiquadMagnitude(k, f, kFs)) > 6.0; };
        const auto edge = [&](double inF, double outF) {
            for (int i = 0; i < 100; ++i)
            {
                const double mid = 0.5 * (inF + outF);
                (aboveHalf(mid) ? inF : outF) = mid;
            }
            return 0.5 * (inF + outF);
        };
        // The width is the ratio of the edge frequencies as a power of two: for a bandwidth of 1
        // the upper edge should be about twice the lower one, within one percent of the bandwidth.
        const double octaves = std::log2(edge(fc, kFs / 2.0) / edge(fc, 1.0));
        EXPECT_NEAR(octaves, bw, 0.01 * bw) << "bw " << bw;
    }
}

TEST(BiquadDesign, PeakBandwidthNeverReachesPastNyquist)
{
    const float f = 15000.0f;
    const double w = 2.0 * M_PI * f / kFs;
    // The bandwidth whose upper edge, f * 2^(cap/2), falls exactly on Nyquist. For 15 kHz at 48
    // kHz that is 2 * log2(1.6), about 1.36 octaves; a 6 octave band would reach up to 120 kHz.
    const float cap = static_cast<float>(2.0 * std::log2(M_PI / w));
    const BiquadCoeffs wide = BiquadDesignPeak(kFs, f, 6.0f, 10, 1);
    const BiquadCoeffs capped = BiquadDesignPeak(kFs, f, cap, 10, 1);
    // The cap is rounded to float before it is passed in, so the coefficients are compared with a
    // small tolerance.
    EXPECT_NEAR(wide.b0, capped.b0, 1e-6);
    EXPECT_NEAR(wide.a1, capped.a1, 1e-6);
    EXPECT_NEAR(wide.a2, capped.a2, 1e-6);
    // Half the cap must give another filter; otherwise the matches above could come from a design
    // that ignores the bandwidth.
    EXPECT_FALSE(SameCoeffs(capped, BiquadDesignPeak(kFs, f, cap * 0.5f, 10, 1)));
}

TEST(BiquadDesign, NotchNarrowerThanOneCentUsesOneCent)
{
    // One cent is 1/1200 of an octave, about 0.000833. Zero and negative widths are raised to it
    // as well, so a notch still cuts at its centre, whereas a peak or band-pass without bandwidth
    // falls back to the identity.
    const BiquadCoeffs oneCent = BiquadDesignNotch(kFs, 1000, 0.00083333335f, 1);
    EXPECT_TRUE(SameCoeffs(BiquadDesignNotch(kFs, 1000, 0.0f, 1), oneCent));
    EXPECT_TRUE(SameCoeffs(BiquadDesignNotch(kFs, 1000, -2.0f, 1), oneCent));
    EXPECT_TRUE(BiquadStable(oneCent));
    EXPECT_NEAR(BiquadMagnitude(oneCent, 1000, kFs), 0.0, 1e-9);
}

// The cases that have no filter to design. Where the poles would sit on or
// outside the unit circle, or a value is not a number, the result is the
// identity: b0 = 1, not the band's gain.
struct IdentityCase
{
    const char* name;
    int type;
    EqBand band;
};

class BiquadDesignIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

TEST_P(BiquadDesignIdentity, FallsBackToTheIdentity)
{
    const IdentityCase& c = GetParam();
    // The design runs through EqObjDesign, so unknown type numbers are covered along with bad band
    // values.
    const BiquadCoeffs k = EqObjDesign(c.type, c.band);
    EXPECT_TRUE(SameCoeffs(k, kBiquadIdentity)) << c.name << ": " << Describe(c.type, c.band) << " gives " << k.b0
                                                << " " << k.b1 << " " << k.b2 << " " << k.a1 << " " << k.a2;
}

// Many rows use a gain of 0.5 or 2, so a result that merely passed the gain through would not
// match the identity. The row at 1e-4 Hz has a cut-off of only about 1.3e-8 radians per sample. A
// low-pass at or above Nyquist and a high-pass at or below 0 Hz are absent because they keep the
// gain, as the next test checks.
INSTANTIATE_TEST_SUITE_P(
    Degenerate, BiquadDesignIdentity,
    ::testing::Values(
        IdentityCase { "low-pass at 0 Hz", 0, Band(0, 0, 0, 0.5f) },
        IdentityCase { "low-pass below 0 Hz", 0, Band(-100, 0, 0, 0.5f) },
        IdentityCase { "low-pass so low the poles round onto the circle", 0, Band(1e-4f, 0, 0, 0.5f) },
        IdentityCase { "double-zero low-pass at 0 Hz", 1, Band(0, 0, 0, 2) },
        IdentityCase { "double-zero low-pass below 0 Hz", 1, Band(-5, 0, 0, 2) },
        IdentityCase { "peak with no bandwidth", 3, Band(1000, 0, 6, 0.5f) },
        IdentityCase { "peak with negative bandwidth", 3, Band(1000, -1, 6, 0.5f) },
        IdentityCase { "peak at 0 Hz", 3, Band(0, 1, 6, 0.5f) },
        IdentityCase { "peak at Nyquist (no room for a band)", 3, Band(24000, 1, 6, 0.5f) },
        IdentityCase { "peak above Nyquist", 3, Band(30000, 1, 6, 0.5f) },
        IdentityCase { "peak of infinite boost", 3, Band(1000, 1, kInf, 1) },
        IdentityCase { "notch at 0 Hz", 4, Band(0, 1, 0, 0.5f) },
        IdentityCase { "notch at Nyquist", 4, Band(24000, 1, 0, 0.5f) },
        IdentityCase { "notch above Nyquist", 4, Band(40000, 1, 0, 0.5f) },
        IdentityCase { "band-pass with no bandwidth", 5, Band(1000, 0, 0, 0.5f) },
        IdentityCase { "band-pass with negative bandwidth", 5, Band(1000, -0.5f, 0, 0.5f) },
        IdentityCase { "band-pass at 0 Hz", 5, Band(0, 1, 0, 0.5f) },
        IdentityCase { "band-pass at Nyquist", 5, Band(24000, 1, 0, 0.5f) },
        IdentityCase { "low-pass of NaN frequency", 0, Band(kNaN, 0, 0, 1) },
        IdentityCase { "high-pass of NaN frequency", 2, Band(kNaN, 0, 0, 1) },
        IdentityCase { "high-pass of NaN gain", 2, Band(1000, 0, 0, kNaN) },
        IdentityCase { "high-pass of infinite gain", 2, Band(1000, 0, 0, kInf) },
        IdentityCase { "peak of NaN bandwidth", 3, Band(1000, kNaN, 6, 1) },
        IdentityCase { "notch of NaN bandwidth", 4, Band(1000, kNaN, 0, 1) },
        IdentityCase { "band-pass of NaN sample rate", 5, Band(1000, 1, 0, 1, kNaN) },
        IdentityCase { "low shelf of NaN gain", 6, Band(1000, 0, kNaN, 1) },
        IdentityCase { "low shelf of infinite gain", 6, Band(1000, 0, kInf, 1) },
        IdentityCase { "resonant shelf of NaN Q", 10, Band(1000, kNaN, 6, 1) },
        IdentityCase { "vintage shelf of NaN Q", 9, Band(1000, kNaN, 6, 1) },
        IdentityCase { "type 12", 12, Band(1000, 1, 6, 0.5f) },
        IdentityCase { "type 13", 13, Band(1000, 1, 6, 0.5f) },
        IdentityCase { "type -1", -1, Band(1000, 1, 6, 0.5f) }),
    [](const ::testing::TestParamInfo<IdentityCase>& param) { return CaseName(param.param.name); });

TEST(BiquadDesign, LowAndHighPassOutsideTheirRangePassWithTheGain)
{
    // Here every frequency lies in the pass band, so the filter reduces to its gain: b0 is 0.5 and
    // not the identity's 1. A low-pass at 0 Hz is the opposite limit and gives the identity.
    const BiquadCoeffs gainOnly = { 0.5, 0, 0, 0, 0 };
    EXPECT_TRUE(SameCoeffs(BiquadDesignLowpass(kFs, 24000, 0.5f), gainOnly));
    EXPECT_TRUE(SameCoeffs(BiquadDesignLowpass(kFs, 90000, 0.5f), gainOnly));
    EXPECT_TRUE(SameCoeffs(BiquadDesignLowpass2(kFs, 24000, 0.5f), gainOnly));
    EXPECT_TRUE(SameCoeffs(BiquadDesignHighpass2(kFs, 0, 0.5f), gainOnly));
    EXPECT_TRUE(SameCoeffs(BiquadDesignHighpass2(kFs, -3, 0.5f), gainOnly));
    // A high-pass at Nyquist is still a filter: the gain at fs/2, nothing at DC.
    const BiquadCoeffs hp = BiquadDesignHighpass2(kFs, 24000, 0.5f);
    EXPECT_TRUE(BiquadStable(hp));
    EXPECT_NEAR(BiquadMagnitude(hp, kFs / 2, kFs), 0.5, 1e-9);
    EXPECT_NEAR(BiquadMagnitude(hp, 0, kFs), 0.0, 1e-9);
}

// Whatever the parameters, every design is finite and strictly stable.
TEST(BiquadDesign, EveryTypeStaysStableOverExtremeParameters)
{
    const float rates[] = { 0.0f, 8000.0f, 44100.0f, 192000.0f };
    const float freqFactors[] = { -1.0f, 0.0f, 1e-7f, 1e-3f, 0.1f, 0.25f, 0.4999f, 0.5f, 0.75f, 3.0f };
    const float qs[] = { -1.0f, 0.0f, 0.01f, 0.5f, 0.70710677f, 2.0f, 12.0f, 200.0f };
    const float gains[] = { -200.0f, -60.0f, -12.0f, 0.0f, 12.0f, 40.0f, 200.0f };
    // Counts the combinations, 4 * 10 * 8 * 7 * 13 = 29120, so that an emptied list cannot let the
    // test pass without checking anything.
    int checked = 0;
    for (float fs : rates)
        for (float ff : freqFactors)
            for (float q : qs)
                for (float db : gains)
                    for (int type = 0; type <= 12; ++type)
                    {
                        // Frequencies scale with the sample rate, so a factor of 0.5 is Nyquist at
                        // every rate. At a rate of 0 that product would always be 0, so the factor
                        // counts in kHz there and still gives varied frequencies.
                        const EqBand band = { fs, fs == 0.0f ? ff * 1000.0f : ff * fs, q, db, 0.7f };
                        const BiquadCoeffs k = EqObjDesign(type, band);
                        // Finiteness is asserted on its own first, so that a NaN or infinite
                        // coefficient is reported as such and not as instability.
                        ASSERT_TRUE(BiquadFinite(k)) << Describe(type, band);
                        ASSERT_TRUE(BiquadStable(k)) << Describe(type, band);
                        ++checked;
                    }
    EXPECT_GT(checked, 0);
}

TEST(BiquadDesign, EqObjDesignRoutesEachTypeToItsDesign)
{
    // The four values all differ, so swapped arguments would show. The argument order is not
    // uniform: the peak takes its bandwidth before the dB value, the shelves take dB before Q.
    // Types 6 and 7 must use the fixed Q 0.7071 instead of the band's 1.3.
    const EqBand b = Band(1234, 1.3f, -7.5f, 0.6f);
    EXPECT_TRUE(SameCoeffs(EqObjDesign(0, b), BiquadDesignLowpass(kFs, 1234, 0.6f)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(1, b), BiquadDesignLowpass2(kFs, 1234, 0.6f)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(2, b), BiquadDesignHighpass2(kFs, 1234, 0.6f)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(3, b), BiquadDesignPeak(kFs, 1234, 1.3f, -7.5f, 0.6f)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(4, b), BiquadDesignNotch(kFs, 1234, 1.3f, 0.6f)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(5, b), BiquadDesignBandpass(kFs, 1234, 1.3f, 0.6f)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(6, b), BiquadDesignShelf(kFs, 1234, -7.5f, 0.70710677f, 0.6f, false)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(7, b), BiquadDesignShelf(kFs, 1234, -7.5f, 0.70710677f, 0.6f, true)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(8, b), BiquadDesignVintageShelf(kFs, 1234, -7.5f, 1.3f, 0.6f, false)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(9, b), BiquadDesignVintageShelf(kFs, 1234, -7.5f, 1.3f, 0.6f, true)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(10, b), BiquadDesignShelf(kFs, 1234, -7.5f, 1.3f, 0.6f, false)));
    EXPECT_TRUE(SameCoeffs(EqObjDesign(11, b), BiquadDesignShelf(kFs, 1234, -7.5f, 1.3f, 0.6f, true)));
}

TEST(BiquadDesign, TypeNamesAreInMenuOrder)
{
    const char* names[] = { "P-metric", "Lo Shelf", "Hi Shelf", "Vint LS", "Vint HS", "Lopass",
                            "Hipass",   "Notch",    "Bandp",    "Res LS",  "Res HS" };
    // The type code for each name at the same index: the first entry, "P-metric", is type 3. Codes
    // 1 and 12 have no name in the table. The loop bound comes from the table itself, so a new
    // entry there needs one in both arrays here.
    const int codes[] = { 3, 6, 7, 8, 9, 0, 2, 4, 5, 10, 11 };
    for (int i = 0; i < kEqTypeNameCount; ++i)
    {
        EXPECT_STREQ(EqTypeNames[i].name, names[i]) << i;
        EXPECT_EQ(EqTypeNames[i].code, codes[i]) << i;
    }
}

// y += (1 - p)(x - y) is 3 dB down at the cut-off.
TEST(OnePoleCoeff, SmootherIsThreeDbDownAtTheCutoff)
{
    for (float f : { 1.0f, 30.0f, 1000.0f, 10000.0f, 20000.0f })
    {
        const double p = OnePoleCoeff(kFs, f);
        ASSERT_GT(p, 0.0);
        ASSERT_LT(p, 1.0);
        // The one-sample delay at frequency f, a point on the unit circle. The smoother's response
        // is then (1 - p) / (1 - p * z1).
        const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / kFs);
        EXPECT_NEAR(std::abs((1.0 - p) / (1.0 - p * z1)), kHalfPower, 1e-6) << f;
    }
    // With a pole of exactly 1 the input weight 1 - p is zero, so a smoother at 0 Hz holds its
    // value.
    EXPECT_EQ(OnePoleCoeff(kFs, 0.0f), 1.0);
}

TEST(OnePoleCoeff, DegenerateInputsGiveAUsablePole)
{
    for (float f : { 100.0f, -100.0f, 0.0f })
    {
        // A zero sample rate must still give a pole from 0 to 1, so the smoothed value stays
        // between its old value and the input.
        const double p = OnePoleCoeff(0.0f, f);
        EXPECT_GE(p, 0.0) << f;
        EXPECT_LE(p, 1.0) << f;
    }
    // Non-finite input gives a pole of 0, with which the smoother follows its input at once
    // instead of spreading NaN into its state.
    EXPECT_EQ(OnePoleCoeff(kFs, kNaN), 0.0);
    EXPECT_EQ(OnePoleCoeff(kNaN, 100.0f), 0.0);
    EXPECT_EQ(OnePoleCoeff(kFs, kInf), 0.0);
}
