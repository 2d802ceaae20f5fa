/*
 * Checks the filter designs and the filters that run them, from fixed table values up to the sound
 * of whole filter pairs. Set and Magnitude give the expected side: a table row, and the response
 * worked out from its coefficients. MeasuredGain gives the other side by sending sines through a
 * process function and reading the level that comes out, while Program supplies a repeatable
 * signal for sample-exact comparisons. Filters keep their state and crossfade counters between
 * process calls, so the order of requests and the block lengths are part of what those tests
 * check.
 */
#include "BwFilter.h"

#include "AllocProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

const BwDesignSet* Set(int i)
{
    return kBwFilterDesignTable[i].set;
}

// The analytic magnitude of a design at a normalised frequency (1 = Nyquist).
double Magnitude(const BwDesign& d, double w)
{
    // z1 is one sample of delay at frequency w, a turn of -pi * w radians: w = 1 gives z1 = -1, w
    // = 0 gives z1 = 1.
    const std::complex<double> z1 = std::polar(1.0, -kPi * w);
    const std::complex<double> z2 = z1 * z1;
    // The gain is applied once for the whole cascade. A section stores only b1, b2 and a1, a2,
    // since its b0 and a0 are 1.
    std::complex<double> h = d.gain;
    for (int k = 0; k < d.numSections; ++k)
        h *= (1.0 + d.num[2 * k] * z1 + d.num[2 * k + 1] * z2) / (1.0 + d.den[2 * k] * z1 + d.den[2 * k + 1] * z2);
    return std::abs(h);
}

double Db(double m)
{
    // The tiny offset keeps the logarithm finite for a magnitude of zero, which reads as -6000 dB,
    // and is far too small to alter a real level.
    return 20.0 * std::log10(m + 1e-300);
}

// Steady amplitude of a sine through a process function: from the RMS of the
// last tenth of two seconds (the sharpest sections ring for a fifth of one);
// sample peaks would read low at frequencies such as fs / 6.
template <typename Process>
double MeasuredGain(double freq, float fs, Process process)
{
    const size_t n = static_cast<size_t>(fs * 2.0);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(2.0 * kPi * freq * static_cast<double>(i) / fs));
    std::vector<float> y(n);
    // The signal goes through in blocks of 480, so the process function has to carry its state
    // from call to call for the reading to be right.
    for (size_t at = 0; at < n; at += 480)
    {
        const size_t len = std::min<size_t>(480, n - at);
        process(x.data() + at, y.data() + at, len);
    }
    double sum = 0.0;
    for (size_t i = n * 9 / 10; i < n; ++i)
        sum += static_cast<double>(y[i]) * y[i];
    // A sine of amplitude A has a mean square of A * A / 2, hence the factor 2. The input
    // amplitude is 1, so the result is the gain itself. At 48000 Hz the sum covers samples 86400
    // to 95999, or 0.2 s, which holds whole cycles of any multiple of 5 Hz; other frequencies
    // would leave a small error from the cut cycle.
    return std::sqrt(2.0 * sum / static_cast<double>(n - n * 9 / 10));
}

// One deleter serves the three handle types: overload resolution picks the Free function that
// belongs to the pointer. A test that leaves early through an ASSERT still releases its objects
// this way.
struct PairDeleter
{
    void operator()(BwFilterPair* p) const { BwFilterPairFree(p); }
    void operator()(BwMonitorPair* p) const { BwMonitorPairFree(p); }
    void operator()(BwFilter* f) const { BwFilterFree(f); }
};
using PairPtr = std::unique_ptr<BwFilterPair, PairDeleter>;
using MonitorPtr = std::unique_ptr<BwMonitorPair, PairDeleter>;
using FilterPtr = std::unique_ptr<BwFilter, PairDeleter>;

// A sine of amplitude 0.5 plus noise within 0.1 either way. The same seed gives the same samples
// on each run, and different seeds give two channels that can be told apart.
std::vector<float> Program(size_t n, uint32_t seed)
{
    std::vector<float> x(n);
    uint32_t s = seed;
    for (size_t i = 0; i < n; ++i)
    {
        // The unsigned multiplication wraps modulo 2^32 by definition, which the generator relies
        // on. The shift below drops the low 8 bits and keeps 24, so the quotient lies in [0, 1).
        s = s * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(s >> 8) / 16777216.0 - 0.5) * 0.2;
        x[i] = static_cast<float>(0.5 * std::sin(0.031 * static_cast<double>(i)) + noise);
    }
    return x;
}

}  // namespace

// ---------------------------------------------------------------------------
// The design table

TEST(BwFilterDesigns, RowFrequenciesAreSemitonesFromOneIn4800)
{
    for (int s = 0; s < kBwNumDesignSets; ++s)
    {
        EXPECT_EQ(Set(s)->count, 147);
        EXPECT_EQ(Set(s)->freqs, Set(0)->freqs) << "all sets share one array";
    }
    // Twelve rows make an octave, so row r is 2^(r / 12) / 4800. Row 24 is two octaves up, 4 /
    // 4800 = 0.000833, and row 144 is twelve octaves up, 4096 / 4800 = 0.8533.
    const float* f = Set(0)->freqs;
    EXPECT_FLOAT_EQ(f[0], 0.00020833333f);
    EXPECT_FLOAT_EQ(f[24], 0.00083333335f);
    EXPECT_FLOAT_EQ(f[144], 0.85333335f);
    EXPECT_FLOAT_EQ(f[146], 0.9578343f);
    EXPECT_STREQ(kBwFilterDesignTable[0].name, "60 dB/oct, 10th order elliptical");
    EXPECT_STREQ(kBwFilterDesignTable[3].name, "24 dB/oct, 4th order Butterworth");
    // Five second-order sections make the 10th order of set 0, the longest cascade. The tests
    // below pass this 5 to BwFilterCreate so that any row fits.
    EXPECT_EQ(BwDesignCapacity(), 5);
}

TEST(BwFilterDesigns, SectionCountsFollowTheSetAndRow)
{
    // The rows sit on both sides of each change in section count: 15/16 and 31/32 in set 0, 47/48
    // and 83/84 in set 1, 47/48 in set 2. In sets 1 and 2 only the low-pass gets shorter at low
    // rows; the high-pass keeps its length.
    const struct
    {
        int set;
        int row;
        int low;
        int high;
    } cases[] = {
        { 0, 0, 3, 3 },    { 0, 15, 3, 3 },   { 0, 16, 4, 4 },   { 0, 31, 4, 4 },   { 0, 32, 5, 5 },
        { 0, 146, 5, 5 },  { 1, 47, 2, 4 },   { 1, 48, 3, 4 },   { 1, 83, 3, 4 },   { 1, 84, 4, 4 },
        { 2, 47, 2, 3 },   { 2, 48, 3, 3 },   { 2, 146, 3, 3 },  { 3, 0, 2, 2 },    { 3, 146, 2, 2 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Set(c.set)->lowpass[c.row]->numSections, c.low) << c.set << "/" << c.row;
        EXPECT_EQ(Set(c.set)->highpass[c.row]->numSections, c.high) << c.set << "/" << c.row;
    }
}

TEST(BwFilterDesigns, EverySectionIsStableWithItsZerosOnTheUnitCircle)
{
    for (int s = 0; s < kBwNumDesignSets; ++s)
        for (int r = 0; r < kBwDesignRows; ++r)
            for (const BwDesign* d : { Set(s)->lowpass[r], Set(s)->highpass[r] })
                for (int k = 0; k < d->numSections; ++k)
                {
                    // den holds a1, a2 pairs, section after section, so section k starts at index
                    // 2 * k.
                    const double a1 = d->den[2 * k], a2 = d->den[2 * k + 1];
                    // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
                    ASSERT_LT(std::fabs(a2), 1.0) << s << "/" << r << "/" << k;
                    ASSERT_LT(std::fabs(a1), 1.0 + a2) << s << "/" << r << "/" << k;
                    // b2 is the product of a section's two zeros. For a conjugate pair that is the
                    // squared radius, so 1 places both on the circle.
                    ASSERT_NEAR(d->num[2 * k + 1], 1.0, 1e-12) << s << "/" << r << "/" << k;
                }
}

// Row 100 of the elliptic set as the design routine gives it, to single
// precision: the gain, and b1, a1, a2 of the first and the last section
// (their b2 is 1).
TEST(BwFilterDesigns, RowHundredOfTheEllipticSetMatchesTheReference)
{
    const struct
    {
        const char* what;
        const BwDesign* design;
        double gain;
        double first[3];
        double last[3];
    } cases[] = {
        { "low-pass", Set(0)->lowpass[100], 4.16623229e-05, { -1.931306138, -1.945317057, 0.990615581 },
          { -0.785318567, -1.863736970, 0.870222093 } },
        { "high-pass", Set(0)->highpass[100], 0.51653467, { -1.971366479, -1.947727633, 0.990841597 },
          { -1.998844785, -1.218924984, 0.409593123 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const BwDesign& d = *c.design;
        // This has to stop the test on a mismatch, because the indices below reach into the fifth
        // section.
        ASSERT_EQ(d.numSections, 5);
        EXPECT_FLOAT_EQ(static_cast<float>(d.gain), static_cast<float>(c.gain));
        // With five sections last is 8, so the last section's values are num[8], den[8] and
        // den[9].
        const int last = 2 * (d.numSections - 1);
        const double got[2][3] = { { d.num[0], d.den[0], d.den[1] }, { d.num[last], d.den[last], d.den[last + 1] } };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(static_cast<float>(got[0][i]), static_cast<float>(c.first[i])) << "first section " << i;
            EXPECT_FLOAT_EQ(static_cast<float>(got[1][i]), static_cast<float>(c.last[i])) << "last section " << i;
        }
        for (int k = 0; k < d.numSections; ++k)
            EXPECT_FLOAT_EQ(static_cast<float>(d.num[2 * k + 1]), 1.0f) << "b2 of section " << k + 1;
    }
}

// The elliptic set's responses: -0.1 dB at the edge, within 0.1 dB below it
// (above it for the high-pass), and the stopband each row count promises.
TEST(BwFilterDesigns, EllipticRowsHoldTheirPassbandAndStopband)
{
    for (int r = 0; r < kBwDesignRows; ++r)
    {
        const double f = Set(0)->freqs[r];
        // Equiripple stopbands touch their figure: allow a hundredth of a dB.
        const double stop = r >= 32 ? 89.99 : (r >= 16 ? 41.99 : 18.99);
        const BwDesign& lp = *Set(0)->lowpass[r];
        const BwDesign& hp = *Set(0)->highpass[r];
        // 0.9886 is -0.1 dB: 10^(-0.1 / 20) = 0.98855. Both designs of a row meet this level at
        // the same frequency.
        ASSERT_NEAR(Magnitude(lp, f), 0.9886, 0.001) << r;
        ASSERT_NEAR(Magnitude(hp, f), 0.9886, 0.001) << r;
        for (int i = 1; i <= 40; ++i)
        {
            // The low-pass grid runs from f / 40 up to f itself. The limit of -0.101 leaves a
            // thousandth of a dB for rounding at the edge.
            const double below = f * i / 40.0;
            ASSERT_GT(Db(Magnitude(lp, below)), -0.101) << r << " at " << below;
            const double above = f + (1.0 - f) * (i - 1) / 40.0;
            ASSERT_GT(Db(Magnitude(hp, above)), -0.101) << r << " at " << above;
            // The low-pass stopband is probed from just above 1.3 * f up to Nyquist. From row 143
            // on (f = 0.805, 1.3 * f = 1.047) it would begin beyond Nyquist, so those rows skip
            // the check.
            const double lpStop = 1.3 * f + (1.0 - 1.3 * f) * i / 40.0;
            if (1.3 * f < 1.0)
            {
                ASSERT_LT(Db(Magnitude(lp, lpStop)), -stop) << r << " at " << lpStop;
            }
            // The high-pass mirror of that check, from near zero up to 0.78 * f. It fits below f
            // in any row and needs no condition.
            ASSERT_LT(Db(Magnitude(hp, 0.78 * f * i / 40.0)), -stop) << r;
        }
    }
}

// Set 0 is left out because its edge lies at -0.1 dB. Here the row frequency is the half-power
// point, 1 / sqrt(2) = 0.7071. Every seventh row is sampled, 0 to 140.
TEST(BwFilterDesigns, ButterworthRowsAreThreeDecibelsDownAtTheRowFrequency)
{
    for (int s = 1; s < kBwNumDesignSets; ++s)
        for (int r = 0; r < kBwDesignRows; r += 7)
        {
            const double f = Set(s)->freqs[r];
            EXPECT_NEAR(Magnitude(*Set(s)->lowpass[r], f), 0.7071, 0.001) << s << "/" << r;
            EXPECT_NEAR(Magnitude(*Set(s)->highpass[r], f), 0.7071, 0.001) << s << "/" << r;
        }
}

TEST(BwFilterDesigns, DesignIndexFindsTheNearestRow)
{
    // The row is chosen by 2 * f / fs: 20 Hz at 48000 Hz is 0.000833, row 24, while at 192000 Hz
    // it is 0.000208, row 0. Frequencies outside the table end at its first or last row, and a NaN
    // gives row 0 instead of an index out of range.
    const struct
    {
        float f;
        float fs;
        int row;
    } cases[] = {
        { 20.0f, 48000.0f, 24 },   { 20000.0f, 48000.0f, 144 }, { 8000.0f, 44100.0f, 129 },
        { 8000.0f, 48000.0f, 128 }, { 8010.0f, 48000.0f, 128 },  { 1.0f, 48000.0f, 0 },
        { 0.0f, 48000.0f, 0 },      { 23990.0f, 48000.0f, 146 }, { 96000.0f, 48000.0f, 146 },
        { 40.0f, 48000.0f, 36 },    { 20.0f, 192000.0f, 0 },     { 20000.0f, 192000.0f, 120 },
        { std::nanf(""), 48000.0f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BwFilterDesignIndex(Set(0), c.f, c.fs), c.row) << c.f << " Hz at " << c.fs;
    // A tie between two rows goes to the lower one.
    const float* freqs = Set(0)->freqs;
    // Multiplying by fs / 2 turns the normalised midpoint back into hertz. Float rounding on that
    // way may move it to either side, so either neighbour is accepted.
    const float mid = 0.5f * (freqs[60] + freqs[61]);
    const float fs = 48000.0f;
    const int row = BwFilterDesignIndex(Set(0), mid * fs / 2.0f, fs);
    EXPECT_TRUE(row == 60 || row == 61);
    // A row's own frequency must come back as that row, even after the trip through hertz.
    EXPECT_EQ(BwFilterDesignIndex(Set(0), freqs[61] * fs / 2.0f, fs), 61);
}

// ---------------------------------------------------------------------------
// Filters and crossfades

// The signal path as measured on sines against the design's own response.
TEST(BwFilterPair, MeasuredResponsesFollowTheDesignTable)
{
    const float fs = 48000.0f;
    PairPtr pair(BwFilterPairCreate(1, fs));
    BwFilterPairSetLoFreq(pair.get(), 8000.0f, false);
    BwFilterPairSetHiFreq(pair.get(), 100.0f, false);
    BwFilterPairSetLoEnable(pair.get(), true, false);
    BwFilterPairSetHiEnable(pair.get(), true, false);
    // "Lo" is the low-pass and "Hi" the high-pass. The expected response uses the rows the pair
    // picked, not the requested cutoffs: 8000 Hz lands on row 128, whose edge is near 8127 Hz, and
    // 100 Hz on row 52, near 100.8 Hz.
    const BwDesign& lp = *Set(0)->lowpass[pair->loIndex];
    const BwDesign& hp = *Set(0)->highpass[pair->hiIndex];
    for (const double freq : { 30.0, 70.0, 100.0, 150.0, 1000.0, 5000.0, 7900.0, 8500.0, 11000.0, 16000.0 })
    {
        // The two filters run in series, so their magnitudes multiply. The pair keeps its state
        // from one frequency to the next, and the settling time in MeasuredGain lets the previous
        // tone die away.
        const double expected = Magnitude(lp, 2.0 * freq / fs) * Magnitude(hp, 2.0 * freq / fs);
        const double measured = MeasuredGain(freq, fs, [&](const float* x, float* y, size_t n) {
            const float* in[1] = { x };
            float* out[1] = { y };
            BwFilterPairProcess(pair.get(), in, out, n);
        });
        // Above -60 dB the measurement must follow the design closely. Deeper in the stopband only
        // an upper bound is asked, not a match within 0.05 dB.
        if (expected > 1e-3)
            EXPECT_NEAR(Db(measured), Db(expected), 0.05) << freq << " Hz";
        else
            EXPECT_LT(Db(measured), -60.0) << freq << " Hz";
    }
}

TEST(BwFilterPair, BothOffPassesTheInputAndTheMonitorIsSilent)
{
    PairPtr pair(BwFilterPairCreate(2, 44100.0f));
    MonitorPtr mon(BwMonitorPairCreate(2, 44100.0f));
    BwMonitorPairSetHiEnable(mon.get(), false, false);
    BwMonitorPairSetLoEnable(mon.get(), false, false);
    const std::vector<float> x = Program(3000, 1), y = Program(3000, 2);
    // 9.0 lies outside the range of Program, so a sample that the process call left unwritten
    // would show. The monitor then runs over the same buffers, which hold the input by that time
    // and must be cleared to zero.
    std::vector<float> a(3000, 9.0f), b(3000, 9.0f);
    const float* in[2] = { x.data(), y.data() };
    float* out[2] = { a.data(), b.data() };
    BwFilterPairProcess(pair.get(), in, out, 3000);
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
    BwMonitorPairProcess(mon.get(), in, out, 3000);
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_TRUE(a[i] == 0.0f && b[i] == 0.0f) << i;
}

TEST(BwFilter, OneLongCallEqualsPiecesOfTheScratchSize)
{
    FilterPtr a(BwFilterCreate(1, 5)), b(BwFilterCreate(1, 5));
    BwFilterRequest(a.get(), Set(0)->lowpass[90], false);
    BwFilterRequest(b.get(), Set(0)->lowpass[90], false);
    const std::vector<float> x = Program(2048, 3);
    std::vector<float> ya(2048), yb(2048);
    const float* in[1] = { x.data() };
    float* outA[1] = { ya.data() };
    BwFilterProcess(a.get(), in, outA, 2048);
    for (int half = 0; half < 2; ++half)
    {
        const float* inB[1] = { x.data() + 1024 * half };
        float* outB[1] = { yb.data() + 1024 * half };
        BwFilterProcess(b.get(), inB, outB, 1024);
    }
    // The samples must be equal bit for bit, not just close: splitting the call may not change
    // state or the order of the arithmetic.
    EXPECT_EQ(ya, yb);
}

// A crossfade of 441 samples starting in a call of 1000 ends after 441; the
// rest comes from the new design alone, as a cascade started at the fade.
TEST(BwFilter, ACrossfadeEndsAfterItsLengthAndLeavesTheNewDesignAlone)
{
    FilterPtr f(BwFilterCreate(1, 5));
    // The length is set before the request, which loads the counter with it: 441 remain before any
    // sample of the fade has been processed.
    BwFilterSetCrossfadeLength(f.get(), 441);
    const std::vector<float> x = Program(3000, 4);
    std::vector<float> y(3000);
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    BwFilterProcess(f.get(), in, out, 1000);
    BwFilterRequest(f.get(), Set(0)->highpass[60], true);
    EXPECT_EQ(f->crossfadeRemaining, 441);
    const float* in2[1] = { x.data() + 1000 };
    float* out2[1] = { y.data() + 1000 };
    BwFilterProcess(f.get(), in2, out2, 1000);
    EXPECT_EQ(f->crossfadeRemaining, 0);

    // The reference starts with empty state on the same input as the second call, in2. Equality
    // after the fade therefore shows that the new design also began from empty state at the fade's
    // first sample.
    SosCascade* alone = SosCascadeCreate(1, 5);
    SosCascadeLoad(alone, *Set(0)->highpass[60]);
    std::vector<float> ref(1000);
    float* refOut[1] = { ref.data() };
    SosCascadeProcess(alone, in2, refOut, 1000);
    // Freed before the comparisons, since a failing ASSERT returns from the test at once and this
    // raw pointer has no smart pointer to release it.
    SosCascadeFree(alone);
    for (size_t i = 441; i < 1000; ++i)
        ASSERT_EQ(y[1000 + i], ref[i]) << i;
    EXPECT_NE(y[1000 + 100], ref[100]) << "inside the crossfade both designs are heard";
}

// One request can wait behind a running fade. The design field already names the latest choice,
// row 100, while the fade towards row 120 goes on.
TEST(BwFilter, ASelectionDuringACrossfadeWaitsForItsEnd)
{
    FilterPtr f(BwFilterCreate(1, 5));
    BwFilterSetCrossfadeLength(f.get(), 300);
    BwFilterRequest(f.get(), Set(0)->lowpass[120], true);
    BwFilterRequest(f.get(), Set(0)->lowpass[100], true);
    EXPECT_EQ(f->selectPending, 1);
    EXPECT_EQ(f->design, Set(0)->lowpass[100]);
    const std::vector<float> x = Program(1000, 5);
    std::vector<float> y(1000);
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    BwFilterProcess(f.get(), in, out, 200);
    EXPECT_EQ(f->crossfadeRemaining, 100);
    EXPECT_EQ(f->selectPending, 1);
    // The first piece after the end starts the waiting one, from row 120.
    const float* in2[1] = { x.data() + 200 };
    float* out2[1] = { y.data() + 200 };
    // These 100 samples use up the first fade exactly. The waiting request is taken up only by the
    // next call, whose single sample leaves 299 of 300. Feeding in2 twice does no harm, as only
    // the counters are checked.
    BwFilterProcess(f.get(), in2, out2, 100);
    EXPECT_EQ(f->crossfadeRemaining, 0);
    BwFilterProcess(f.get(), in2, out2, 1);
    EXPECT_EQ(f->selectPending, 0);
    EXPECT_EQ(f->crossfadeRemaining, 299);
}

TEST(BwFilterPair, CutoffsOnTheSameRowSelectNothing)
{
    PairPtr pair(BwFilterPairCreate(1, 48000.0f));
    BwFilterPairSetLoFreq(pair.get(), 8000.0f, true);
    BwFilterPairSetLoEnable(pair.get(), true, true);
    const std::vector<float> x = Program(2000, 6);
    std::vector<float> y(2000);
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    // 2000 samples let the fades started by the setup run out, so that a counter above zero later
    // can only come from a new cutoff.
    BwFilterPairProcess(pair.get(), in, out, 2000);
    ASSERT_EQ(pair->lo->crossfadeRemaining, 0);
    // 8000 and 8010 Hz both give row 128, so no fade starts, yet the exact value is kept in
    // loFreq. 9000 Hz gives row 130 and starts one of 480 samples, 10 ms at this rate.
    BwFilterPairSetLoFreq(pair.get(), 8010.0f, true);
    EXPECT_EQ(pair->lo->selectPending, 0);
    EXPECT_EQ(pair->lo->crossfadeRemaining, 0);
    EXPECT_EQ(pair->loFreq, 8010.0f);
    BwFilterPairSetLoFreq(pair.get(), 9000.0f, true);
    EXPECT_EQ(pair->lo->crossfadeRemaining, 480);
}

// Switching a filter on, moving its cutoff and switching it off while a
// signal runs never steps the output more than the signal itself does.
TEST(BwFilterPair, SwitchesAndCutoffChangesCrossfadeWithoutAClick)
{
    const float fs = 48000.0f;
    PairPtr pair(BwFilterPairCreate(1, fs));
    // With the low-pass at 2000 Hz the 5000 Hz tone is removed, and at 6000 Hz it passes again;
    // the 440 Hz tone lies in both passbands throughout. The switches thus change the output
    // clearly.
    BwFilterPairSetLoFreq(pair.get(), 2000.0f, false);
    BwFilterPairSetHiFreq(pair.get(), 200.0f, false);
    std::vector<float> x(256 * 180);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * static_cast<double>(i) / fs) +
                                  0.3 * std::sin(2.0 * kPi * 5000.0 * static_cast<double>(i) / fs));
    double inputStep = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
        inputStep = std::max(inputStep, static_cast<double>(std::fabs(x[i] - x[i - 1])));
    std::vector<float> y(x.size());
    for (size_t at = 0; at < x.size(); at += 256)
    {
        // The switch points must be multiples of the block length 256 (4096 is block 16), or the
        // comparison would never be true. They lie 8192 samples apart, which leaves room for each
        // fade to end.
        if (at == 4096)
            BwFilterPairSetLoEnable(pair.get(), true, true);
        if (at == 12288)
            BwFilterPairSetHiEnable(pair.get(), true, true);
        if (at == 20480)
            BwFilterPairSetLoFreq(pair.get(), 6000.0f, true);
        if (at == 28672)
            BwFilterPairSetLoEnable(pair.get(), false, true);
        const float* in[1] = { x.data() + at };
        float* out[1] = { y.data() + at };
        BwFilterPairProcess(pair.get(), in, out, 256);
    }
    double step = 0.0;
    for (size_t i = 1; i < y.size(); ++i)
        step = std::max(step, static_cast<double>(std::fabs(y[i] - y[i - 1])));
    EXPECT_LT(step, inputStep * 1.05);
}

TEST(BwMonitorPair, HearsWhatEachFilterRemoves)
{
    const float fs = 48000.0f;
    MonitorPtr mon(BwMonitorPairCreate(1, fs));
    BwMonitorPairSetHiFreq(mon.get(), 200.0f, false);
    BwMonitorPairSetLoFreq(mon.get(), 4000.0f, false);
    // The "Lo" gate opens the part above the low-pass cutoff, the "Hi" gate the part below the
    // high-pass cutoff. The 1000 Hz tone lies between 200 and 4000 Hz, which neither filter
    // removes, so it stays silent whichever gates are open.
    BwMonitorPairSetLoEnable(mon.get(), false, false);  // as its owner starts it: both gates shut
    BwMonitorPairSetHiEnable(mon.get(), true, false);
    const auto through = [&](double freq) {
        return MeasuredGain(freq, fs, [&](const float* x, float* y, size_t n) {
            const float* in[1] = { x };
            float* out[1] = { y };
            BwMonitorPairProcess(mon.get(), in, out, n);
        });
    };
    EXPECT_NEAR(Db(through(60.0)), 0.0, 0.15) << "below the high-pass cutoff";
    EXPECT_LT(Db(through(1000.0)), -80.0);
    EXPECT_LT(Db(through(8000.0)), -80.0) << "the low-pass part is gated off";
    BwMonitorPairSetLoEnable(mon.get(), true, false);
    EXPECT_NEAR(Db(through(8000.0)), 0.0, 0.15);
    EXPECT_LT(Db(through(1000.0)), -80.0);
}

// A pair is built from several objects, so a creation that stops halfway has earlier parts to give
// back. Two channels are used here.
TEST(BwFilter, CreationsThatFailLeaveNothingAllocated)
{
    ExpectCleanFailures([] { return BwFilterPairCreate(2, 48000.0f); }, [](BwFilterPair* p) { BwFilterPairFree(p); });
    ExpectCleanFailures([] { return BwMonitorPairCreate(2, 48000.0f); },
                        [](BwMonitorPair* p) { BwMonitorPairFree(p); });
}
