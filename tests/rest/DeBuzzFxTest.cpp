/*
 * Checks the comb filter against buzz and the bank of hum filters, by their derived settings and
 * by the samples they give. Comb parameters are set as pending and taken up when the effect runs,
 * so those tests push a few silent samples through RunMono before they read the getters. The
 * bank's setters are followed by HumNotchBankUpdate in the same way. Program supplies a fixed
 * signal for the bypass and block-splitting tests, which compare samples exactly.
 */
#include "DeBuzzFx.h"
#include "HumNotchBank.h"

#include "AllocProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{

// Deletes through the base class pointer, so Fx must have a virtual destructor for the derived
// part to be destroyed.
struct FxDeleter
{
    void operator()(Fx* fx) const { delete fx; }
};
using CombPtr = std::unique_ptr<DeBuzzFx, FxDeleter>;

struct BankDeleter
{
    void operator()(HumNotchBank* b) const { HumNotchBankFree(b); }
};
using BankPtr = std::unique_ptr<HumNotchBank, BankDeleter>;

// Runs a mono effect over x in calls of len samples.
std::vector<float> RunMono(Fx* fx, const std::vector<float>& x, size_t len)
{
    std::vector<float> y(x.size());
    for (size_t at = 0; at < x.size(); at += len)
    {
        // Run takes pointers to non-const samples, hence the cast. The effect must not write to
        // its input here, because callers compare the result with x afterwards.
        float* in[1] = { const_cast<float*>(x.data()) + at };
        float* out[1] = { y.data() + at };
        // The last call takes what is left: 3000 samples in calls of 256 make eleven full calls
        // and one of 184.
        fx->Run(in, out, static_cast<int64_t>(std::min(len, x.size() - at)));
    }
    return y;
}

// Three fixed sines whose amplitudes add up to 0.6 at most. Without any random part, each call
// with the same n gives the same samples.
std::vector<float> Program(size_t n)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(0.3 * std::sin(0.013 * i) + 0.2 * std::sin(0.21 * i) + 0.1 * std::sin(1.7 * i));
    return x;
}

}  // namespace

// ---------------------------------------------------------------------------
// DeBuzzFx

TEST(DeBuzzFx, TheLineHoldsOnePeriodOfTwentyHertzAndTheDelayIsOnePeriod)
{
    // maxDelay is fs / 20 and lineSize the next power of two that holds it: 44100 / 20 = 2205 in a
    // line of 4096. The delay is fs / freq, 44100 / 60 = 735.
    const struct
    {
        float fs;
        float freq;
        int32_t maxDelay;
        int32_t lineSize;
        int32_t delay;
    } cases[] = {
        { 48000.0f, 20.0f, 2400, 4096, 2400 }, { 48000.0f, 60.0f, 2400, 4096, 800 },
        { 48000.0f, 200.0f, 2400, 4096, 240 }, { 44100.0f, 60.0f, 2205, 4096, 735 },
        { 192000.0f, 20.0f, 9600, 16384, 9600 }, { 96000.0f, 50.0f, 4800, 8192, 1920 },
    };
    for (const auto& c : cases)
    {
        CombPtr comb(new DeBuzzFx(c.fs, 1, kDeBuzzRemove));
        FxParamSetPending(&comb->freqParam, c.freq);
        // The new frequency is still pending until the effect runs; 16 samples of silence are
        // enough to make GetDelay show it.
        RunMono(comb.get(), std::vector<float>(16, 0.0f), 16);
        EXPECT_EQ(comb->GetMaxDelay(), c.maxDelay) << c.fs;
        EXPECT_EQ(comb->GetLineSize(), c.lineSize) << c.fs;
        EXPECT_EQ(comb->GetDelay(), c.delay) << c.fs << " Hz, " << c.freq;
    }
}

// Rounded to the nearest sample, one period of 20 Hz can be a sample longer
// than a line that holds exactly trunc(fs / 20) when that is a power of two
// (20490 Hz: 1024.5 rounds to 1025 in a line of 1024). At every rate the
// container accepts, the comb's echo comes exactly one clamped delay later.
TEST(DeBuzzFx, TheDelayStaysWithinItsLineAtEveryRate)
{
    for (const float fs : { 100.0f, 8000.0f, 11025.0f, 20480.0f, 20490.0f, 20499.0f, 40980.0f, 44101.0f, 47999.0f,
                            88200.0f, 176400.0f, 191999.0f, 192000.0f })
        for (const float freq : { 20.0f, 20.001f, 33.3f, 60.0f, 200.0f })
        {
            SCOPED_TRACE(::testing::Message() << fs << " Hz, buzz " << freq);
            CombPtr comb(new DeBuzzFx(fs, 1, kDeBuzzRemove));
            FxParamSetPending(&comb->freqParam, freq);
            FxParamSetPending(&comb->widthParam, 100.0f);
            const int32_t d = comb->DelayFor(freq);
            // The lower bound matters at 100 Hz with a buzz of 200 Hz: 0.5 + 0.5 truncates to 1. A
            // delay of 0 would have the comb read the sample it is working on.
            ASSERT_GE(d, 1);
            ASSERT_LE(d, comb->GetLineSize());
            const double exact = std::trunc(static_cast<double>(fs / freq) + 0.5);
            // At 20490 Hz and 20 Hz the rounded period is 1025, and the line of 1024 limits it to
            // 1024.
            EXPECT_EQ(d, std::min<int32_t>(static_cast<int32_t>(exact), comb->GetLineSize()));
            // An impulse: y[0] = g, then the comb's first echo at d. (At
            // 100 Hz a width of 100 Hz is the whole band: a degenerate comb.)
            if (fs < 1000.0f)
                continue;
            // Eight samples more than the delay, so that the first echo at index d falls inside
            // the buffer.
            std::vector<float> x(static_cast<size_t>(d) + 8, 0.0f);
            x[0] = 1.0f;
            const std::vector<float> y = RunMono(comb.get(), x, x.size());
            ASSERT_EQ(comb->GetDelay(), d);
            for (int32_t i = 1; i < d; ++i)
                ASSERT_EQ(y[static_cast<size_t>(i)], 0.0f) << "early echo at " << i;
            EXPECT_NE(y[static_cast<size_t>(d)], 0.0f);
        }
}

TEST(DeBuzzFx, BypassedRemovingPassesAndBypassedIsolatingIsSilent)
{
    const std::vector<float> x = Program(3000);
    for (const int mode : { kDeBuzzRemove, kDeBuzzIsolate })
    {
        CombPtr comb(new DeBuzzFx(48000.0f, 1, mode));
        // Bypass is set before the first run and must hold from the first sample, with no ramp
        // into it. The comparison is exact.
        FxParamSetPending(&comb->bypassParam, 1.0f);
        const std::vector<float> y = RunMono(comb.get(), x, 256);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(y[i], mode == kDeBuzzRemove ? x[i] : 0.0f) << i;
    }
}

// Removing: zeros at every multiple of the buzz frequency, unit gain midway;
// isolating: unit gain at the multiples.
TEST(DeBuzzFx, CoefficientsGiveTheirCombs)
{
    for (const int mode : { kDeBuzzRemove, kDeBuzzIsolate })
    {
        CombPtr comb(new DeBuzzFx(48000.0f, 1, mode));
        FxParamSetPending(&comb->freqParam, 100.0f);
        FxParamSetPending(&comb->widthParam, 40.0f);
        RunMono(comb.get(), std::vector<float>(8, 0.0f), 8);
        const double a = comb->GetFeedback(), b = comb->GetFeedforward(), g = comb->GetOutGain();
        const int d = comb->GetDelay();
        ASSERT_EQ(d, 480);
        // The comb's response g * (1 + b * zd) / (1 - a * zd), where zd is the delay's turn. With
        // d = 480, 300 Hz makes 3 full turns, zd = 1, and 350 Hz makes 3.5, zd = -1. This is why
        // the delay is asserted first.
        const auto gain = [&](double f) {
            const std::complex<double> zd = std::polar(1.0, -2.0 * 3.14159265358979 * f * d / 48000.0);
            return std::abs(g * (1.0 + b * zd) / (1.0 - a * zd));
        };
        const double atMultiple = gain(300.0), midway = gain(350.0);
        if (mode == kDeBuzzRemove)
        {
            // A zero at zd = 1 needs b = -1. Midway the gain is then 2 * g / (1 + a), which is 1
            // when g = (a + 1) / 2.
            EXPECT_LT(atMultiple, 1e-6);
            EXPECT_NEAR(midway, 1.0, 1e-6);
            EXPECT_NEAR(g, (a + 1.0) / 2.0, 1e-7);
        }
        else
        {
            // Unit gain at zd = 1 and (1 - a) / (1 + a) midway fit b = 0 and g = 1 - a. The bound
            // of 0.6 asks for a feedback above 0.25.
            EXPECT_NEAR(atMultiple, 1.0, 1e-6);
            EXPECT_NEAR(midway, (1.0 - a) / (1.0 + a), 1e-6);
            EXPECT_LT(midway, 0.6);
        }
    }
}

// Once it has run, a width change ramps over 10 ms, a frequency change fades
// the comb out, moves it and fades it back in.
TEST(DeBuzzFx, ChangesAfterTheFirstRunRamp)
{
    CombPtr comb(new DeBuzzFx(48000.0f, 1, kDeBuzzRemove));
    // The first run takes the starting values at once; only changes after it ramp. The delay of
    // 800 seen below means a starting frequency of 60 Hz.
    RunMono(comb.get(), std::vector<float>(64, 0.0f), 64);
    const float a0 = comb->GetFeedback();
    FxParamSetPending(&comb->freqParam, 100.0f);
    RunMono(comb.get(), std::vector<float>(240, 0.0f), 240);
    EXPECT_EQ(comb->GetDelay(), 800) << "the move waits for the fade-out";
    // 240 samples are half of the 480 in 10 ms, so the feedback is halfway to zero. The old delay
    // must stay until the fade-out ends, as moving it earlier would be heard as a jump.
    EXPECT_NEAR(comb->GetFeedback(), a0 * 0.5f, 1e-4f);
    RunMono(comb.get(), std::vector<float>(240, 0.0f), 240);
    // The fade-out has used its 480 samples by now, and one more sample lets the move to 48000 /
    // 100 = 480 happen.
    RunMono(comb.get(), std::vector<float>(1, 0.0f), 1);
    EXPECT_EQ(comb->GetDelay(), 480);
    // 960 samples are twice the fade-in. The feedback returns to a0 because the width has not
    // changed.
    RunMono(comb.get(), std::vector<float>(960, 0.0f), 960);
    EXPECT_NEAR(comb->GetFeedback(), a0, 1e-4f) << "faded back in";
    EXPECT_EQ(comb->GetRampRemaining(), 0u);
}

// ---------------------------------------------------------------------------
// HumNotchBank

TEST(HumNotchBank, ThreeHarmonicsRunThreeNotchesAndSumThreeBandPasses)
{
    BankPtr notch(HumNotchBankCreate(48000.0f, 1, kHumBankNotch));
    BankPtr band(HumNotchBankCreate(48000.0f, 1, kHumBankBandPass));
    for (HumNotchBank* b : { notch.get(), band.get() })
    {
        // The count is cut down to a whole number, not rounded: 3.9 gives 3. The field is read
        // only after the update has applied it.
        HumNotchBankSetHarmonics(b, 3.9f);
        HumNotchBankUpdate(b, 0);
        EXPECT_EQ(b->harmonics, 3);
    }
    for (int k = 1; k <= kHumBands; ++k)
    {
        EXPECT_EQ(EqObjInterpIsBypassed(notch->bands[k - 1]), k > 3 ? 1 : 0) << k;
        // In the band-pass bank the unused bands stay switched on with gain 0: they are summed, so
        // they must add nothing. An unused notch is bypassed instead and lets the signal through.
        EXPECT_EQ(EqObjInterpIsBypassed(band->bands[k - 1]), 0) << k;
        EXPECT_FLOAT_EQ(EqObjInterpGetBand(band->bands[k - 1]).gain, k <= 3 ? 1.0f : 0.0f) << k;
        EXPECT_FLOAT_EQ(EqObjInterpGetBand(notch->bands[k - 1]).freq, 60.0f * k) << k;
    }
}

TEST(HumNotchBank, BypassedTheNotchesPassAndTheBandPassesAreSilent)
{
    BankPtr notch(HumNotchBankCreate(48000.0f, 2, kHumBankNotch));
    BankPtr band(HumNotchBankCreate(48000.0f, 2, kHumBankBandPass));
    const std::vector<float> x = Program(2000);
    for (HumNotchBank* b : { notch.get(), band.get() })
    {
        HumNotchBankSetHarmonics(b, 10.0f);
        HumNotchBankSetBypass(b, 1);
        HumNotchBankUpdate(b, 0);
        std::vector<float> l = x, r = x;
        // The same buffers serve as input and output, so this also covers processing in place. x
        // keeps the untouched signal for the comparison.
        float* io[2] = { l.data(), r.data() };
        HumNotchBankProcess(b, io, io, x.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(l[i], b->kind == kHumBankNotch ? x[i] : 0.0f) << i;
    }
}

// A band-pass call of 1000 samples goes as 512 and 488 with every band's state
// carried: the same as any other split.
TEST(HumNotchBank, BandPassPiecesCarryTheirState)
{
    BankPtr a(HumNotchBankCreate(44100.0f, 1, kHumBankBandPass));
    BankPtr b(HumNotchBankCreate(44100.0f, 1, kHumBankBandPass));
    for (HumNotchBank* bank : { a.get(), b.get() })
    {
        HumNotchBankSetHarmonics(bank, 10.0f);
        HumNotchBankUpdate(bank, 0);
    }
    std::vector<float> x = Program(1000), ya(1000), yb(1000);
    float* in[1] = { x.data() };
    float* outA[1] = { ya.data() };
    HumNotchBankProcess(a.get(), in, outA, 1000);
    // The second bank gets 300 and then 700 samples, and the 700 exceed one piece of 512 again.
    // Its pieces are 300, 512 and 188 against 512 and 488, so state lost at any border would break
    // the exact match.
    for (const size_t at : { 0, 300 })
    {
        float* inB[1] = { x.data() + at };
        float* outB[1] = { yb.data() + at };
        HumNotchBankProcess(b.get(), inB, outB, at == 0 ? 300 : 700);
    }
    EXPECT_EQ(ya, yb);
}

// The band-pass kind with two channels is used here; its band objects are what a creation that
// stops partway has to give back.
TEST(HumNotchBank, FailedCreationsLeaveNothingAllocated)
{
    ExpectCleanFailures([] { return HumNotchBankCreate(48000.0f, 2, kHumBankBandPass); },
                        [](HumNotchBank* b) { HumNotchBankFree(b); });
}
