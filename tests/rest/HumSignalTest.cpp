// The hum and buzz section on signals, driven through the container's engine
// records as a product with those controls would drive it: measured hum and
// buzz reductions, the program material around them, the band limits, and
// switches that never click.
#include "HumBuzz.h"
#include "LogCapture.h"
#include "RestTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

struct Tone
{
    double freq;
    double amp;
};

// The amplitude of one frequency over a stretch of a signal (a single-bin
// DFT); exact for tones on the stretch's bin grid.
double Amplitude(const std::vector<float>& x, size_t from, size_t n, double freq, double fs)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * kPi * freq / fs;
    for (size_t i = 0; i < n; ++i)
    {
        const double v = x[from + i];
        re += v * std::cos(w * static_cast<double>(i));
        im -= v * std::sin(w * static_cast<double>(i));
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

std::vector<float> Tones(const std::vector<Tone>& tones, size_t n, double fs)
{
    std::vector<float> x(n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (const Tone& t : tones)
            v += t.amp * std::sin(2.0 * kPi * t.freq * static_cast<double>(i) / fs + t.freq * 0.001);
        x[i] = static_cast<float>(v);
    }
    return x;
}

// Music-like program material: tones on a 0.5 Hz grid between the hum's and
// the buzz's harmonics, at levels from -14 to -32 dBFS.
const std::vector<Tone> kProgram = {
    { 73.0, 0.05 }, { 137.0, 0.06 }, { 325.0, 0.08 }, { 1234.0, 0.2 }, { 2345.0, 0.12 },
    { 3456.5, 0.08 }, { 5432.0, 0.05 }, { 7777.0, 0.025 },
};

// How far each program tone may move under ten notches 0.1 octave wide:
// the closer a tone sits to a notch, the more its skirt takes (325 Hz lies
// 0.11 octave from 300 and 350 Hz, 137 Hz 0.13 octave from 150 Hz).
double ProgramTolerance(double freq)
{
    if (freq > 1000.0)
        return 0.03;
    if (freq == 325.0)
        return 2.5;
    if (freq == 137.0)
        return 1.0;
    return 0.3;
}

std::vector<Tone> Hum(double fundamental, int harmonics)
{
    std::vector<Tone> hum;
    for (int k = 1; k <= harmonics; ++k)
        hum.push_back({ fundamental * k, 0.1 / k });  // -20 dBFS down to -40
    return hum;
}

double Db(double ratio)
{
    return 20.0 * std::log10(ratio + 1e-300);
}

void SetRecord(HvRestC& c, const char* name, float value)
{
    for (int i = 0; i < c.GetNumParams(); ++i)
    {
        FxUIParam* p = c.GetParam(i);
        if (std::string(p->GetNameText()) == name)
        {
            p->SetValue(value);
            return;
        }
    }
    ADD_FAILURE() << "no record " << name;
}

// Runs a stereo container over x (both channels) in host buffers of len
// samples, calling between(position) before each buffer.
template <typename Between>
std::vector<float> Render(HvRestC& c, const std::vector<float>& x, int len, Between between)
{
    std::vector<float> l = x, r = x;
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(len))
    {
        between(at);
        const int64_t n = static_cast<int64_t>(std::min<size_t>(static_cast<size_t>(len), x.size() - at));
        float* io[2] = { l.data() + at, r.data() + at };
        c.Process(io, io, n);
    }
    EXPECT_EQ(l, r) << "both channels are processed alike";
    return l;
}

std::vector<float> Render(HvRestC& c, const std::vector<float>& x, int len)
{
    return Render(c, x, len, [](size_t) {});
}

std::vector<float> Sum(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> s(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        s[i] = a[i] + b[i];
    return s;
}

double LargestStep(const std::vector<float>& y, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t i = from + 1; i < to; ++i)
        step = std::max(step, static_cast<double>(std::fabs(y[i] - y[i - 1])));
    return step;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hum

struct HumCase
{
    double fundamental;  // the section's setting
    float fs;
    double actual;       // the hum's own fundamental: mains drift a little
    double least;        // the reduction every harmonic must reach, dB
};

class HumReductionTest : public ::testing::TestWithParam<HumCase>
{
};

// Hum at 50 or 60 Hz with nine harmonics on program material: every harmonic
// drops by at least 50 dB on the notches (at least 15 dB when the mains run
// 0.5 % off, a quarter of the notches' half width), and every program tone
// stays within its tolerance (0.03 dB above 1 kHz, far from the notches).
TEST_P(HumReductionTest, EveryHarmonicIsRemovedAndTheProgramStays)
{
    const HumCase hc = GetParam();
    const double fs = hc.fs;
    HvRestCPtr c = MakeContainer(hc.fs, 2);
    SetRecord(*c, "Drennic Enable", 1);
    SetRecord(*c, "Hum enable", 1);
    SetRecord(*c, "Hum freq", static_cast<float>(hc.fundamental));
    SetRecord(*c, "Hum #harm", 10);
    SetRecord(*c, "Hum width", 0.1f);

    // Four seconds: every tone and harmonic lies on the window's 0.25 Hz grid.
    const size_t settle = static_cast<size_t>(fs), window = static_cast<size_t>(4 * fs);
    const std::vector<Tone> hum = Hum(hc.actual, 10);
    const std::vector<float> program = Tones(kProgram, settle + window, fs);
    const std::vector<float> x = Sum(program, Tones(hum, settle + window, fs));
    const std::vector<float> y = Render(*c, x, 512);

    std::string figures;
    for (const Tone& h : hum)
    {
        const double before = Amplitude(x, settle, window, h.freq, fs);
        const double after = Amplitude(y, settle, window, h.freq, fs);
        const double reduction = Db(before / after);
        EXPECT_GT(reduction, hc.least) << h.freq << " Hz";
        char text[48];
        std::snprintf(text, sizeof text, " %.0f Hz %.1f dB;", h.freq, reduction);
        figures += text;
    }
    double worstLow = 0.0, worstHigh = 0.0;
    for (const Tone& t : kProgram)
    {
        const double change = Db(Amplitude(y, settle, window, t.freq, fs) / Amplitude(x, settle, window, t.freq, fs));
        (t.freq < 1000.0 ? worstLow : worstHigh) = std::max(t.freq < 1000.0 ? worstLow : worstHigh, std::fabs(change));
        EXPECT_LT(std::fabs(change), ProgramTolerance(t.freq)) << t.freq << " Hz";
    }
    std::printf("hum %.2f Hz (notches at %.0f Hz) at %.0f Hz, reduction:%s program within %.3f dB below 1 kHz,"
                " %.4f dB above\n",
                hc.actual, hc.fundamental, fs, figures.c_str(), worstLow, worstHigh);
}

INSTANTIATE_TEST_SUITE_P(Mains, HumReductionTest,
                         ::testing::Values(HumCase { 50.0, 48000.0f, 50.0, 50.0 }, HumCase { 60.0, 48000.0f, 60.0, 50.0 },
                                           HumCase { 50.0, 44100.0f, 50.0, 50.0 }, HumCase { 60.0, 96000.0f, 60.0, 50.0 },
                                           HumCase { 50.0, 48000.0f, 50.25, 15.0 },
                                           HumCase { 60.0, 48000.0f, 59.75, 15.0 }),
                         [](const ::testing::TestParamInfo<HumCase>& p) {
                             return std::to_string(static_cast<int>(p.param.actual * 100)) + "cHzAt" +
                                    std::to_string(static_cast<int>(p.param.fs));
                         });

// The monitor carries what the notches take: the hum, with little program.
TEST(HumSection, TheMonitorCarriesTheHumItRemoves)
{
    const double fs = 48000.0;
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    SetRecord(*c, "Drennic Enable", 1);
    SetRecord(*c, "Hum enable", 1);
    SetRecord(*c, "Hum freq", 50);
    SetRecord(*c, "Hum #harm", 4);
    SetRecord(*c, "Drennic mon", 1);
    const size_t settle = 48000, window = 96000;
    const std::vector<Tone> hum = Hum(50.0, 4);
    const std::vector<float> x = Sum(Tones(kProgram, settle + window, fs), Tones(hum, settle + window, fs));
    const std::vector<float> y = Render(*c, x, 256);
    for (const Tone& h : hum)
        EXPECT_NEAR(Db(Amplitude(y, settle, window, h.freq, fs) / h.amp), 0.0, 0.5) << h.freq << " Hz";
    EXPECT_LT(Db(Amplitude(y, settle, window, 1234.0, fs) / 0.2), -25.0);
    EXPECT_LT(Db(Amplitude(y, settle, window, 250.0, fs)), -100.0) << "the fifth harmonic is not in the signal";
}

// ---------------------------------------------------------------------------
// Buzz

TEST(HumSection, TheBuzzCombRemovesEveryHarmonicAndKeepsWhatLiesBetween)
{
    const double fs = 48000.0;
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    SetRecord(*c, "Drennic Enable", 1);
    SetRecord(*c, "Buzz enable", 1);
    SetRecord(*c, "Buzz freq", 100);
    SetRecord(*c, "Buzz width", 40);
    std::vector<Tone> buzz;
    for (int k = 1; k <= 60; ++k)
        buzz.push_back({ 100.0 * k, 0.08 / k });
    const std::vector<Tone> between = { { 150.0, 0.1 }, { 1250.0, 0.1 }, { 3350.0, 0.05 }, { 7050.0, 0.05 } };
    const size_t settle = 48000, window = 96000;
    const std::vector<float> x = Sum(Tones(buzz, settle + window, fs), Tones(between, settle + window, fs));
    const std::vector<float> y = Render(*c, x, 480);
    double least = 1e9;
    for (const Tone& b : buzz)
    {
        const double reduction = Db(Amplitude(x, settle, window, b.freq, fs) / Amplitude(y, settle, window, b.freq, fs));
        least = std::min(least, reduction);
        EXPECT_GT(reduction, 50.0) << b.freq << " Hz";
    }
    double worst = 0.0;
    for (const Tone& t : between)
    {
        const double change = Db(Amplitude(y, settle, window, t.freq, fs) / t.amp);
        worst = std::max(worst, std::fabs(change));
        EXPECT_LT(std::fabs(change), 0.05) << t.freq << " Hz, midway between harmonics";
    }
    std::printf("buzz 100 Hz, 60 harmonics: least reduction %.1f dB; tones midway within %.3f dB\n", least, worst);
}

// ---------------------------------------------------------------------------
// Band limits through the section

TEST(HumSection, TheBandLimitsMeasureAsTheirDesigns)
{
    const double fs = 48000.0;
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    SetRecord(*c, "Drennic Enable", 1);
    SetRecord(*c, "BW Lo Freq", 6000);
    SetRecord(*c, "BW Lo Enable", 1);
    SetRecord(*c, "BW Hi Freq", 120);
    SetRecord(*c, "BW Hi Enable", 1);
    const BwDesignSet* set = kBwFilterDesignTable[0].set;
    const BwDesign& lo = *set->lowpass[BwFilterDesignIndex(set, 6000.0f, 48000.0f)];
    const BwDesign& hi = *set->highpass[BwFilterDesignIndex(set, 120.0f, 48000.0f)];
    const auto designDb = [&](double f) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs), z2 = z1 * z1;
        std::complex<double> h = lo.gain * hi.gain;
        for (const BwDesign* d : { &lo, &hi })
            for (int k = 0; k < d->numSections; ++k)
                h *= (1.0 + d->num[2 * k] * z1 + d->num[2 * k + 1] * z2) /
                     (1.0 + d->den[2 * k] * z1 + d->den[2 * k + 1] * z2);
        return Db(std::abs(h));
    };
    const std::vector<Tone> tones = { { 60.0, 0.1 },   { 80.0, 0.1 },    { 125.0, 0.1 },  { 1000.0, 0.1 },
                                      { 5900.0, 0.1 }, { 8500.0, 0.1 },  { 15000.0, 0.1 } };
    const size_t settle = 48000, window = 96000;
    const std::vector<float> x = Tones(tones, settle + window, fs);
    const std::vector<float> y = Render(*c, x, 333);
    for (const Tone& t : tones)
    {
        const double measured = Db(Amplitude(y, settle, window, t.freq, fs) / t.amp);
        const double expected = designDb(t.freq);
        if (expected > -60.0)
            EXPECT_NEAR(measured, expected, 0.01) << t.freq << " Hz";
        else
            EXPECT_LT(measured, -89.9) << t.freq << " Hz (design " << expected << " dB)";
    }
}

// ---------------------------------------------------------------------------
// Switching without clicks

// Every switch of the section, thrown while hum and program play: the largest
// sample-to-sample step of the output never exceeds the input's own.
TEST(HumSection, SwitchingOnAndOffMidSignalNeverClicks)
{
    const double fs = 48000.0;
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    const size_t n = 48000 * 5;
    const std::vector<float> x = Sum(Tones(kProgram, n, fs), Tones(Hum(50.0, 6), n, fs));
    struct Switch
    {
        size_t at;
        const char* record;
        float value;
    };
    const Switch switches[] = {
        { 12000, "Drennic Enable", 1 }, { 24000, "Hum enable", 1 },     { 36000, "Hum freq", 60 },
        { 48000, "Hum #harm", 6 },      { 60000, "Buzz enable", 1 },    { 72000, "Buzz freq", 120 },
        { 84000, "BW Hi Enable", 1 },   { 96000, "BW Lo Enable", 1 },   { 108000, "BW Lo Freq", 3000 },
        { 120000, "Drennic mon", 1 },   { 132000, "Hum enable", 0 },    { 144000, "Drennic mon", 0 },
        { 156000, "Buzz enable", 0 },   { 168000, "BW Hi Enable", 0 },  { 180000, "Drennic gain", -12 },
        { 192000, "Drennic Enable", 0 },
    };
    const std::vector<float> y = Render(*c, x, 200, [&](size_t at) {
        for (const Switch& s : switches)
            if (s.at == at)
                SetRecord(*c, s.record, s.value);
    });
    const double inputStep = LargestStep(x, 0, n);
    for (const Switch& s : switches)
    {
        const double step = LargestStep(y, s.at - 200, s.at + 4800);
        EXPECT_LT(step, inputStep * 1.02) << s.record << " to " << s.value << " at " << s.at;
    }
    std::printf("largest step across the switches %.4f, of the input %.4f\n", LargestStep(y, 11800, 196800),
                inputStep);
}

// The monitor switch inside the section: its outputs rise from silence and
// fall back to exact silence; the main outputs do not change.
TEST(HumSection, TheMonitorOutputsFadeInFromSilenceAndOutToExactSilence)
{
    HumBuzz h(48000.0f, 1);
    const double fs = 48000.0;
    FxParamSetPending(&h.humEnableParam, 1);
    FxParamSetPending(&h.humFreqParam, 50);
    const size_t n = 48000;
    const std::vector<float> x = Sum(Tones(kProgram, n, fs), Tones(Hum(50.0, 1), n, fs));
    std::vector<float> main(n), mon(n), ref(n);
    HumBuzz same(48000.0f, 1);
    FxParamSetPending(&same.humEnableParam, 1);
    FxParamSetPending(&same.humFreqParam, 50);
    for (size_t at = 0; at < n; at += 240)
    {
        if (at == 9600)
            FxParamSetNow(&h.monitorParam, 1);
        if (at == 28800)
            FxParamSetNow(&h.monitorParam, 0);
        float* in[1] = { const_cast<float*>(x.data()) + at };
        float* out[2] = { main.data() + at, mon.data() + at };
        h.Run(in, out, 240);
        std::vector<float> unused(240);
        float* outRef[2] = { ref.data() + at, unused.data() };
        same.Run(in, outRef, 240);
    }
    EXPECT_EQ(main, ref) << "the monitor switch leaves the main outputs alone";
    for (size_t i = 0; i < 9600; ++i)
        ASSERT_EQ(mon[i], 0.0f) << i;
    EXPECT_LT(std::fabs(mon[9600]), 0.001f) << "the monitor path starts from cleared filters, faded in from 0";
    EXPECT_LT(LargestStep(mon, 9600, 28800 + 480), LargestStep(x, 0, n));
    EXPECT_GT(Amplitude(mon, 19200, 9600, 50.0, fs), 0.095) << "once its band-pass has settled";
    for (size_t i = 28800 + 480; i < n; ++i)
        ASSERT_EQ(mon[i], 0.0f) << i;
}

// ---------------------------------------------------------------------------
// Non-finite input

// One NaN or infinite input sample: the band limits and the buzz comb clear
// what it leaves in their state and say so once, so that at most the rest of
// the section's block that carried it is spoilt, and within their settling
// time they give what a clean run gives.
TEST(HumSection, OneNonFiniteSampleSpoilsOnlyItsBlockAndTheFiltersRecover)
{
    const double fs = 48000.0;
    const size_t n = 48000, at = 10, block = 512, settled = at + 12000;
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> records;
        std::vector<const char*> cleared;  // the lines that say what was cleared
    };
    const char* const cascadeLine = "SosCascadeProcess: non-finite state cleared";
    const char* const combLine = "DeBuzzFx: non-finite comb state cleared";
    const Case cases[] = {
        { "band-limit low-pass (row 100)", { { "BW Lo Freq", 1613 }, { "BW Lo Enable", 1 } }, { cascadeLine } },
        { "band-limit high-pass", { { "BW Hi Freq", 400 }, { "BW Hi Enable", 1 } }, { cascadeLine } },
        { "buzz comb", { { "Buzz freq", 60 }, { "Buzz enable", 1 } }, { combLine } },
        { "band limits and buzz, monitored",
          { { "BW Lo Freq", 1613 }, { "BW Lo Enable", 1 }, { "BW Hi Freq", 400 }, { "BW Hi Enable", 1 },
            { "Buzz freq", 60 }, { "Buzz enable", 1 }, { "Drennic mon", 1 } },
          { cascadeLine, combLine } },
    };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    const std::vector<float> clean = Tones(kProgram, n, fs);
    // Both channels, in host buffers of 480; the non-finite output samples
    // counted, the last one's index kept.
    struct Played
    {
        std::vector<float> left;
        size_t nonFinite = 0;
        size_t last = 0;
    };
    const auto play = [&](const Case& c, const std::vector<float>& x) {
        HvRestCPtr container = MakeContainer(48000.0f, 2);
        SetRecord(*container, "Drennic Enable", 1);
        for (const auto& r : c.records)
            SetRecord(*container, r.first, r.second);
        Played p;
        std::vector<float> l = x, r = x;
        for (size_t from = 0; from < n; from += 480)
        {
            float* io[2] = { l.data() + from, r.data() + from };
            container->Process(io, io, static_cast<int64_t>(std::min<size_t>(480, n - from)));
        }
        for (size_t i = 0; i < n; ++i)
            for (float v : { l[i], r[i] })
                if (!std::isfinite(v))
                {
                    ++p.nonFinite;
                    p.last = i;
                }
        p.left = l;
        return p;
    };
    for (const Case& c : cases)
    {
        const Played reference = play(c, clean);
        ASSERT_EQ(reference.nonFinite, 0u) << c.what;
        for (const float sample : bad)
        {
            SCOPED_TRACE(std::string(c.what) + ", input " + std::to_string(sample));
            std::vector<float> x = clean;
            x[at] = sample;
            const LogCapture log(kHvLogError);
            const Played p = play(c, x);
            EXPECT_LT(p.last, block) << p.nonFinite << " non-finite samples of " << 2 * n;
            double worst = 0.0;
            for (size_t i = settled; i < n; ++i)
            {
                const double d = std::fabs(static_cast<double>(p.left[i]) - reference.left[i]);
                if (!std::isnan(worst) && !(d <= worst))
                    worst = d;  // a NaN difference stays
            }
            EXPECT_LT(worst, 1e-5) << "a quarter of a second after the sample, the clean run's output";
            std::printf("%s, input %g: %zu non-finite samples of %zu, the last at %zu; a quarter of a second on,"
                        " within %.2g of the clean run\n",
                        c.what, static_cast<double>(sample), p.nonFinite, 2 * n, p.last, worst);
            for (const char* line : c.cleared)
                EXPECT_EQ(log.Count(line), 1) << log.All();
        }
    }
}
