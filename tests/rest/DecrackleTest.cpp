/*
 * Tests the crackle remover, first its filters, lengths and settings as stored in the channel
 * structs, then its audio, and last the FIR filter and onset detector it is built on. A burst is
 * detected by a fast energy average rising above a slow one, and the output then crossfades from
 * the delayed input to a low-passed copy. With onset bypass on, bursts shortly after a note's
 * start are left alone. The removed signal is 0 wherever no repair runs, and the audio tests use
 * that to tell repaired samples from untouched ones.
 */
#include "Decrackle.h"

#include "AllocProbe.h"
#include "FirFilter.h"
#include "FracDelay.h"
#include "FxTiming.h"
#include "MeterFifo.h"
#include "OnsetDetector.h"
#include "RepairSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Frees the module when the pointer leaves scope, also when a failed ASSERT returns early.
struct DecrackleDeleter
{
    void operator()(Decrackle* d) const { DecrackleDestroy(d); }
};
using DecracklePtr = std::unique_ptr<Decrackle, DecrackleDeleter>;

// Only EXPECT is possible here, as ASSERT cannot be used in a function that returns a value; the
// test goes on after a failure.
DecracklePtr Make(float rate, int channels = 2)
{
    DecracklePtr d(DecrackleCreate(rate, channels));
    EXPECT_NE(d, nullptr);
    return d;
}

// Magnitude in dB of a FIR filter at f Hz.
double ResponseDb(const float* c, int n, double fs, double f)
{
    // Evaluates the sum of c[k] * exp(-2 pi i f k / fs) directly. At 0 Hz this is the plain sum of
    // the coefficients, so { 0.25, 0.5, 0.25 } gives 1, or 0 dB.
    std::complex<double> h = 0.0;
    for (int k = 0; k < n; ++k)
        h += static_cast<double>(c[k]) * std::polar(1.0, -2.0 * M_PI * f / fs * k);
    return 20.0 * std::log10(std::abs(h));
}

}  // namespace

// The latency is 3 ms, the fade a quarter of a millisecond and the onset hold 25 ms, each rounded
// to whole samples: at 44.1 kHz the hold is 1102.5 and becomes 1103.
TEST(Decrackle, LatencyAndLengthsFollowTheRate)
{
    const struct
    {
        float rate;
        int latency;
        int fade;
        int firTaps;
        int repairDelay;
        int lineSize;
        int hold;
    } cases[] = {
        { 44100.0f, 132, 11, 40, 112, 256, 1103 },
        { 48000.0f, 144, 12, 44, 122, 256, 1200 },
        { 96000.0f, 288, 24, 86, 245, 512, 2400 },
        { 192000.0f, 576, 48, 170, 491, 1024, 4800 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        DecracklePtr d = Make(c.rate);
        EXPECT_EQ(DecrackleGetLatency(d.get()), c.latency);
        for (int ch = 0; ch < 2; ++ch)
        {
            const DecrackleChannel* k = d->channels[ch];
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->latency, c.latency);
            EXPECT_EQ(k->fadeLen, c.fade);
            EXPECT_EQ(k->holdExtra, c.fade);
            // At 48 kHz 144 - 24 = 120. A sample is examined 24 samples before it is output, which
            // leaves time for a fade of 12 samples that is complete 12 samples ahead of it.
            EXPECT_EQ(k->tap, c.latency - 2 * c.fade) << "the detector reads 2f samples before the output";
            // A symmetric filter of n taps delays by (n - 1) / 2 samples, and the rest is made up
            // here so that the repair signal lines up with the dry one. At 48 kHz 144 - 21.5 =
            // 122.5. The tap counts are even, so half a sample remains beyond the whole delay.
            EXPECT_EQ(k->repairDelayLen, c.repairDelay);
            EXPECT_EQ(k->onsetDelayLen, 0);
            EXPECT_EQ(k->lineSize, c.lineSize);
            EXPECT_EQ(k->lineMask, c.lineSize - 1);
            EXPECT_EQ(k->onsetHoldLen, c.hold);
            ASSERT_NE(k->repairFilter, nullptr);
            // The order is one less than the number of taps.
            EXPECT_EQ(k->repairFilter->order, c.firTaps - 1);
            ASSERT_NE(k->repairDelay, nullptr);
            EXPECT_EQ(k->repairDelay->wholeDelay, c.repairDelay);
        }
    }
}

TEST(Decrackle, ChannelStartsQuietWithTheDefaultCoefficients)
{
    DecracklePtr d = Make(48000.0f, 1);
    const DecrackleChannel* k = d->channels[0];
    // The ratio is 10^(dB / 20), so the initial 10^0.9 corresponds to a threshold of 18 dB.
    EXPECT_FLOAT_EQ(k->ratio, static_cast<float>(std::pow(10.0, 0.9)));
    EXPECT_EQ(k->onsetBypass, 0);
    EXPECT_FLOAT_EQ(k->shortCoef, static_cast<float>(OnePoleCoeff(48000.0f, 1000.0f)));
    // Were the long average slow from the first sample, it would lag behind any signal at the
    // start and the ordinary beginning of a sound would look like a burst. It changes to the slow
    // coefficient later.
    EXPECT_EQ(k->longCoef, k->shortCoef) << "the long average starts fast";
    EXPECT_FLOAT_EQ(k->longCoefSlow, static_cast<float>(OnePoleCoeff(48000.0f, 4.0f)));
    const BiquadCoeffs low = BiquadDesignLowpass(48000.0f, 500.0f, 1.0f);
    EXPECT_EQ(k->lowBand.b0, low.b0);
    EXPECT_EQ(k->lowBand.a1, low.a1);
    EXPECT_EQ(k->mix, 0.0f);
    EXPECT_EQ(k->repairState, 0);
    EXPECT_EQ(k->processed, 0u);
    ASSERT_NE(k->onsetDetector, nullptr);
    // The callback receives this pointer and stores the onset through it, so it must be the
    // channel itself and not the module.
    EXPECT_EQ(k->onsetDetector->user, k);
    EXPECT_NE(k->onsetDetector->callback, nullptr);
}

// The kernel is k0 * (1, -2, 1). At a fixed frequency the response of a second difference falls by
// about 12 dB with each doubling of the rate, and the gain makes up for that.
TEST(Decrackle, SecondDifferenceGainRisesTwelveDecibelsPerOctave)
{
    const struct
    {
        float rate;
        double gainDb;
    } cases[] = { { 44100.0f, 0.0 }, { 88200.0f, 12.0 }, { 22050.0f, -12.0 }, { 48000.0f, 12.0 * std::log2(48000.0 / 44100.0) } };
    for (const auto& c : cases)
    {
        DecracklePtr d = Make(c.rate, 1);
        const DecrackleChannel* k = d->channels[0];
        // The tolerance tells 12 dB per octave from the square of the rate ratio: at 88.2 kHz the
        // gain is 10^0.6 = 3.981, while a factor of 4 would be 12.04 dB and fail.
        EXPECT_NEAR(20.0 * std::log10(k->k0), c.gainDb, 1e-4) << c.rate;
        EXPECT_EQ(k->k2, k->k0);
        EXPECT_EQ(k->k1, -2.0f * k->k0);
    }
}

// One row for each rate class, with the largest stop-band level allowed from 2 kHz upwards. The
// number of taps grows with the rate so that the transition stays about equally wide in Hz.
TEST(Decrackle, RepairFiltersMeetTheirResponse)
{
    const struct
    {
        float rate;
        int taps;
        double stopDb;
    } classes[] = {
        { 8000.0f, 6, -32.6 },    { 16000.0f, 14, -39.6 },  { 22050.0f, 20, -41.8 },  { 32000.0f, 30, -42.0 },
        { 44100.0f, 40, -42.0 },  { 48000.0f, 44, -42.0 },  { 88200.0f, 80, -42.0 },  { 96000.0f, 86, -42.0 },
        { 176400.0f, 156, -42.0 }, { 192000.0f, 170, -42.0 },
    };
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c.rate);
        const int n = DecrackleFirLength(c.rate);
        const float* k = DecrackleFirCoeffs(c.rate);
        ASSERT_EQ(n, c.taps);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(k[i], k[n - 1 - i]) << "symmetric, so linear phase";
        // Six taps at 8 kHz cannot reach the common limits, so this class is checked against its
        // own figures.
        if (c.rate == 8000.0f)
        {
            EXPECT_NEAR(ResponseDb(k, n, c.rate, 0.0), -0.47, 0.03);
            EXPECT_NEAR(ResponseDb(k, n, c.rate, 1000.0), -5.6, 0.1);
        }
        else
        {
            EXPECT_LE(ResponseDb(k, n, c.rate, 0.0), -0.1);
            EXPECT_GE(ResponseDb(k, n, c.rate, 0.0), -0.2);
            EXPECT_NEAR(ResponseDb(k, n, c.rate, 500.0), -1.6, 0.1);
            EXPECT_LE(ResponseDb(k, n, c.rate, 1000.0), -6.25);
            EXPECT_GE(ResponseDb(k, n, c.rate, 1000.0), -6.7);
        }
        // Scans in 5 Hz steps up to half the rate. A symmetric filter with an even number of taps
        // has a zero there, where the level may come out as minus infinity; std::max copes with
        // that.
        double worst = -1000.0;
        for (double f = 2000.0; f <= c.rate / 2.0; f += 5.0)
            worst = std::max(worst, ResponseDb(k, n, c.rate, f));
        EXPECT_LE(worst, c.stopDb);
    }
}

// The border lies halfway between neighbouring classes. Between 44100 and 48000 it is 46050, which
// still takes 40 taps, while 46051 takes 44. Rates beyond either end use the outermost class.
TEST(Decrackle, RateClassIsTheNearestWithTiesGoingDown)
{
    const struct
    {
        float rate;
        int taps;
    } cases[] = {
        { 4000.0f, 6 },    { 11025.0f, 6 },   { 12000.0f, 6 },  { 12001.0f, 14 },  { 44100.0f, 40 },
        { 46050.0f, 40 },  { 46051.0f, 44 },  { 50000.0f, 44 }, { 384000.0f, 170 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecrackleFirLength(c.rate), c.taps) << c.rate;
}

TEST(Decrackle, SettersReachEveryChannel)
{
    // Three channels rather than two, so a setter that stops after a stereo pair is caught.
    DecracklePtr d = Make(48000.0f, 3);
    ASSERT_EQ(d->numChannels, 3);
    DecrackleSetThresh(d.get(), 24.0f);
    DecrackleSetOnsetBypass(d.get(), true);
    DecrackleSetOnsetThresh(d.get(), 12.0f);
    MeterFifo* fifo = MeterFifoCreate(48000.0f, 3, 8);
    DecrackleSetFifo(d.get(), fifo);
    EXPECT_EQ(d->fifo, fifo);
    for (int ch = 0; ch < 3; ++ch)
    {
        const DecrackleChannel* k = d->channels[ch];
        // 24 dB gives 10^(24 / 20) = 10^1.2, about 15.8.
        EXPECT_FLOAT_EQ(k->ratio, static_cast<float>(std::pow(10.0, 1.2)));
        EXPECT_EQ(k->onsetBypass, 1);
        EXPECT_EQ(k->fifo, fifo);
        EXPECT_EQ(k->channel, ch);
        const OnsetParams& p = k->onsetDetector->params;
        // Only the on ratio may change. The parameters checked after it must keep their values,
        // because the setter passes a whole parameter set to the detector.
        EXPECT_EQ(p.onRatioDb, 12.0f);
        EXPECT_EQ(p.envelopeTime, 0.1f);
        EXPECT_EQ(p.smoothingTime, 0.1f);
        EXPECT_EQ(p.offRatioDb, -1.0f);
        EXPECT_EQ(p.floorDb, -40.0f);
        // The detector works with the derived ratio, 10^0.6 or about 3.98, so checking params
        // alone would not show that the new threshold takes effect.
        EXPECT_FLOAT_EQ(k->onsetDetector->onRatio, static_cast<float>(std::pow(10.0, 12.0 / 20.0)));
    }
    DecrackleSetOnsetBypass(d.get(), false);
    EXPECT_EQ(d->channels[2]->onsetBypass, 0);
    DecrackleSetThresh(d.get(), NAN);
    EXPECT_FLOAT_EQ(d->channels[0]->ratio, static_cast<float>(std::pow(10.0, 1.2))) << "NaN keeps the last value";
    MeterFifoFree(fifo);
}

TEST(Decrackle, ChannelCountIsLimitedToOneToEight)
{
    // Each pair is the number asked for and the number made: nine is cut to eight and zero raised
    // to one.
    for (const auto& c : { std::pair<int, int> { 8, 8 }, { 9, 8 }, { 0, 1 } })
    {
        DecracklePtr d = Make(44100.0f, c.first);
        EXPECT_EQ(d->numChannels, c.second);
        EXPECT_NE(d->channels[c.second - 1], nullptr);
    }
}

TEST(Decrackle, OnsetReportsAreStoredForTheChannel)
{
    DecracklePtr d = Make(48000.0f, 1);
    DecrackleChannel* k = d->channels[0];
    // Calls the callback by hand in place of the detector, with the user pointer it was given.
    // There is a single slot per channel, so a second report before the first is used overwrites
    // it.
    k->onsetDetector->callback(k->onsetDetector->user, 77);
    EXPECT_EQ(k->onsetPending, 1u);
    EXPECT_EQ(k->onsetIndex, 77u);
    k->onsetDetector->callback(k->onsetDetector->user, 90);
    EXPECT_EQ(k->onsetIndex, 90u) << "a later onset replaces an earlier one";
}

TEST(Decrackle, ResetClearsStateAndKeepsCountersAndSettings)
{
    DecracklePtr d = Make(48000.0f, 1);
    DecrackleSetThresh(d.get(), 30.0f);
    DecrackleSetOnsetBypass(d.get(), true);
    DecrackleChannel* k = d->channels[0];
    // Puts the channel in the middle of a repair with every filter, delay and average loaded, so
    // whatever the reset misses stays visible.
    k->shortEnergy = k->longEnergy = 1.0f;
    k->repairState = 4;
    k->burstActive = k->onsetActive = k->skipBurst = 1;
    k->onsetHold = 12;
    k->mix = 0.5f;
    k->line[3] = 1.0f;
    k->writeIndex = 9;
    k->prev1 = k->prev2 = 1.0f;
    k->lowBandState[0] = k->lowBandState[1] = 1.0;
    k->repairFilter->history[2] = 1.0f;
    k->repairFilter->position = 5;
    k->repairDelay->buffer[1] = 1.0f;
    // Together with the warm-up count this imitates a channel that has been running for a while
    // and has gone over to the slow average.
    k->longCoef = k->longCoefSlow;
    k->warmup = 700;
    k->processed = 1234;
    k->onsetPending = 1;
    k->onsetIndex = 1300;

    // Two kinds of values are told apart from here on: signal state, which must be cleared, and
    // settings and counters, which must survive.
    DecrackleReset(d.get());
    EXPECT_EQ(k->shortEnergy, 0.0f);
    EXPECT_EQ(k->longEnergy, 0.0f);
    EXPECT_EQ(k->repairState, 0);
    EXPECT_EQ(k->burstActive + k->onsetActive + k->skipBurst + k->onsetHold, 0);
    EXPECT_EQ(k->mix, 0.0f);
    EXPECT_EQ(k->line[3], 0.0f);
    EXPECT_EQ(k->writeIndex, 0);
    EXPECT_EQ(k->prev1 + k->prev2, 0.0f);
    EXPECT_EQ(k->lowBandState[0] + k->lowBandState[1], 0.0);
    EXPECT_EQ(k->repairFilter->history[2], 0.0f);
    EXPECT_EQ(k->repairFilter->position, 0);
    EXPECT_EQ(k->repairDelay->buffer[1], 0.0f);
    // Going back to the fast coefficient matters as much as clearing the averages: a slow average
    // starting from 0 would make the next sound look like a burst.
    EXPECT_EQ(k->longCoef, k->shortCoef);
    EXPECT_EQ(k->warmup, 0u);
    // The onset detector's counter runs on, so these stay comparable with it.
    EXPECT_EQ(k->processed, 1234u);
    EXPECT_EQ(k->onsetPending, 1u);
    EXPECT_EQ(k->onsetIndex, 1300u);
    EXPECT_FLOAT_EQ(k->ratio, static_cast<float>(std::pow(10.0, 1.5)));
    EXPECT_EQ(k->onsetBypass, 1);
    EXPECT_NE(k->repairFilter->coefficients[0], 0.0f) << "the repair filter keeps its coefficients";
}

namespace {

using repair_test::MonoRun;

// Passes this module's FIFO setter and process function to the shared runner; block is the length
// of each call.
MonoRun RunMono(Decrackle* d, const std::vector<float>& in, int64_t block = 256)
{
    return repair_test::RunMono(d, in, block, DecrackleSetFifo, DecrackleProcess);
}

// The phase counts from the first sounding sample, so the tone starts at a zero crossing wherever
// it begins. The samples before it are 0.
std::vector<float> Sine(float rate, int64_t n, double hz, float amp, int64_t from = 0)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int64_t i = from; i < n; ++i)
        x[static_cast<size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * M_PI * hz * (i - from) / rate));
    return x;
}

// The module as the chain sets it up.
DecracklePtr MakeSet(float rate, bool onsetBypass, int channels = 1)
{
    // Shared by the audio tests. The thresholds give an energy ratio of 10^1.2, about 15.8, and an
    // onset ratio of 10^0.6, about 3.98.
    DecracklePtr d = Make(rate, channels);
    DecrackleSetThresh(d.get(), 24.0f);
    DecrackleSetOnsetBypass(d.get(), onsetBypass);
    DecrackleSetOnsetThresh(d.get(), 12.0f);
    return d;
}

// The largest change of the 5 ms level after each onset between a and b.
double WorstOnsetLevelChange(const std::vector<float>& a, const std::vector<float>& b, const std::vector<int64_t>& onsets,
                             float rate)
{
    // Both signals are read at the same index, so the caller has to remove the latency from a
    // processed one first. The sign is dropped, so a louder attack counts like a softer one.
    double worst = 0.0;
    for (int64_t at : onsets)
        worst = std::max(worst, std::fabs(repair_test::LevelDb(b, at, rate, 5.0) - repair_test::LevelDb(a, at, rate, 5.0)));
    return worst;
}

bool AnyRemoved(const MonoRun& r, size_t from = 0)
{
    // The start index is a position in the output, which runs later than the input by the latency,
    // and must not exceed the length of the run.
    return std::any_of(r.removed.begin() + static_cast<std::ptrdiff_t>(from), r.removed.end(),
                       [](float v) { return v != 0.0f; });
}

}  // namespace

TEST(Decrackle, SilenceStaysSilentWithoutEvents)
{
    for (float rate : { 8000.0f, 44100.0f, 48000.0f, 192000.0f })
    {
        // In silence both averages are 0, and dividing one by the other would give NaN. No event
        // may come from that case, and the filters must return exact zeros.
        DecracklePtr d = MakeSet(rate, true);
        const MonoRun r = RunMono(d.get(), std::vector<float>(20000, 0.0f), 300);
        EXPECT_TRUE(r.events.empty()) << rate;
        for (size_t i = 0; i < r.out.size(); ++i)
            ASSERT_TRUE(r.out[i] == 0.0f && r.removed[i] == 0.0f) << rate << " Hz at " << i;
    }
}

// A steady tone: once the long average has settled the short one stays level
// with it, so nothing is detected and the output is the delayed input.
TEST(Decrackle, SteadySineIsNotCrackle)
{
    const struct
    {
        float rate;
        double hz;
        float amp;
    } cases[] = { { 48000.0f, 1000.0, 0.5f }, { 44100.0f, 5000.0, 0.9f }, { 96000.0f, 200.0, 0.1f }, { 48000.0f, 15000.0, 0.3f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, tone " << c.hz);
        DecracklePtr d = MakeSet(c.rate, true);
        const std::vector<float> in = Sine(c.rate, static_cast<int64_t>(c.rate), c.hz, c.amp);
        const MonoRun r = RunMono(d.get(), in, 512);
        // Counts crackle starts only, as the tone begins with the first sample and that may
        // properly be reported as an onset.
        EXPECT_EQ(repair_test::CountType(r.events, kEventCrackleStart), 0);
        EXPECT_FALSE(AnyRemoved(r));
        repair_test::ExpectDelayedWhereUnrepaired(r, in, DecrackleGetLatency(d.get()));
    }
}

// A tone that starts at once is an onset; crackle 5 ms into it falls inside
// the onset hold. With "Onset bypass" on the bursts are announced but left
// alone, with it off they are repaired.
TEST(Decrackle, BurstsInTheOnsetHoldAreSparedOnlyWithOnsetBypass)
{
    const float rate = 48000.0f;
    std::vector<float> in = Sine(rate, 24000, 120.0, 0.5f, 4800);
    repair_test::Noise noise;
    // The crackle covers samples 5040 to 5520. The hold lasts 1200 samples from an onset near
    // 4800, to about 6000, so the whole crackle falls inside it.
    repair_test::AddCrackle(in, 4800 + 240, 480, rate, 0.05f, noise);
    for (bool bypass : { true, false })
    {
        SCOPED_TRACE(bypass ? "onset bypass on" : "onset bypass off");
        DecracklePtr d = MakeSet(rate, bypass);
        const MonoRun r = RunMono(d.get(), in, 128);
        EXPECT_EQ(repair_test::CountType(r.events, kEventOnset), 1);
        EXPECT_GE(repair_test::CountType(r.events, kEventCrackleStart), 1);
        // Detection itself does not depend on the bypass: the burst is reported in both runs, and
        // only the repair differs.
        EXPECT_EQ(AnyRemoved(r), !bypass);
        repair_test::ExpectDelayedWhereUnrepaired(r, in, DecrackleGetLatency(d.get()));
    }
}

// The repair fades to the low-passed signal over f samples, complete f
// samples before the burst's first detected sample is output, holds, and
// fades back; the output is exactly the delayed input again afterwards.
TEST(Decrackle, IsolatedBurstIsCrossfadedToTheRepairSignal)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE(rate);
        const int64_t n = static_cast<int64_t>(rate);
        std::vector<float> in = Sine(rate, n, 150.0, 0.3f);
        // Half a second into the tone, the hold after its own start is long over, so the bypass
        // does not spare this burst.
        const int64_t at = n / 2;
        repair_test::Noise noise;
        repair_test::AddCrackle(in, at, static_cast<int64_t>(rate * 0.005), rate, 0.05f, noise);
        DecracklePtr d = MakeSet(rate, true);
        const MonoRun r = RunMono(d.get(), in, 64);
        const int latency = DecrackleGetLatency(d.get());
        const int f = d->channels[0]->fadeLen;
        EXPECT_GE(repair_test::CountType(r.events, kEventCrackleStart), 1);
        for (const MeterEvent& e : r.events)
            if (e.type == kEventCrackleStart)
            {
                EXPECT_TRUE(std::isfinite(e.value));
            }
        // Nothing before the fade, which starts 2f samples before the burst
        // is output; repaired across the burst.
        const size_t fadeStart = static_cast<size_t>(at + latency - 2 * f);
        for (size_t i = 0; i < fadeStart; ++i)
            ASSERT_EQ(r.removed[i], 0.0f) << i;
        EXPECT_NE(r.removed[fadeStart], 0.0f) << "the fade starts as the first tick reaches the detector";
        // One sample after the fade should be complete, so the output is already the repair signal
        // alone.
        EXPECT_NE(r.removed[fadeStart + static_cast<size_t>(f) + 1], 0.0f);
        repair_test::ExpectDelayedWhereUnrepaired(r, in, latency);
        // The signal goes on for almost half a second after the burst, far longer than hold and
        // fade need, so the channel must be at rest again.
        EXPECT_EQ(d->channels[0]->repairState, kDecrackleIdle);
        EXPECT_EQ(d->channels[0]->mix, 0.0f);
    }
}

// The mix is 0 at rest and 1 while holding; every fade ends exactly there,
// so the removed signal is exactly 0 whenever no repair runs, and the weight
// never leaves 0..1 while bursts come and go.
TEST(Decrackle, MixOnlyRestsOnItsTwoValues)
{
    // One sample per call makes the weight visible after every step. With larger blocks a value
    // out of range inside a block would go unseen.
    const float rate = 48000.0f;
    const MxcsrFlushScope audioThreadMode;
    repair_test::Music m = repair_test::MakeMusic(rate, 1.0);
    repair_test::Noise noise;
    for (size_t k = 0; k < m.noteStarts.size(); ++k)
        repair_test::AddCrackle(m.samples, m.noteStarts[k] + 3000, 200 + 300 * static_cast<int64_t>(k), rate, 0.04f, noise);
    DecracklePtr d = MakeSet(rate, false);
    DecrackleChannel* k = d->channels[0];
    int repairs = 0;
    int previous = kDecrackleIdle;
    for (size_t i = 0; i < m.samples.size(); ++i)
    {
        const float* in[1] = { &m.samples[i] };
        float out = 0.0f;
        float removed = 0.0f;
        float* outs[1] = { &out };
        float* rem[1] = { &removed };
        DecrackleProcess(d.get(), in, outs, rem, 1);
        ASSERT_GE(k->mix, 0.0f) << i;
        ASSERT_LE(k->mix, 1.0f) << i;
        if (k->repairState == kDecrackleIdle)
        {
            ASSERT_EQ(k->mix, 0.0f) << i;
            ASSERT_EQ(removed, 0.0f) << i;
        }
        if (k->repairState == kDecrackleHoldBurst || k->repairState == kDecrackleHoldOver)
        {
            ASSERT_EQ(k->mix, 1.0f) << i;
        }
        // Counts the moments of leaving idle, not the samples under repair, so one long repair
        // counts once. Without this count the test could pass with no repair at all.
        if (previous == kDecrackleIdle && k->repairState != kDecrackleIdle)
            ++repairs;
        previous = k->repairState;
    }
    EXPECT_GE(repairs, 4);
}

// A weight that is not one of the resting values (left by a fault, or a fade
// cut short) is taken back to the state's value, never used outside 0..1.
TEST(Decrackle, StrayMixIsTakenBackToTheStatesValue)
{
    // Every row forces a state and a weight that do not belong together. NaN is among them because
    // it passes clamps written with plain comparisons, and 9 is no known state and is expected to
    // end up like idle.
    const struct
    {
        int state;
        float mix;
        float expected;
    } cases[] = {
        { kDecrackleIdle, 0.4f, 0.0f },        { kDecrackleIdle, -0.5f, 0.0f },    { kDecrackleIdle, 1.7f, 0.0f },
        { kDecrackleIdle, NAN, 0.0f },         { kDecrackleHoldBurst, 0.6f, 1.0f }, { kDecrackleHoldBurst, 3.0f, 1.0f },
        { kDecrackleHoldOver, -2.0f, 1.0f },   { 9, 0.5f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", mix " << c.mix);
        DecracklePtr d = MakeSet(48000.0f, false);
        DecrackleChannel* k = d->channels[0];
        k->repairState = c.state;
        k->repairCount = 100;
        k->mix = c.mix;
        const std::vector<float> in = Sine(48000.0f, 64, 500.0, 0.5f);
        const MonoRun r = RunMono(d.get(), in, 64);
        EXPECT_EQ(k->mix, c.expected);
        for (size_t i = 0; i < r.out.size(); ++i)
            ASSERT_TRUE(std::isfinite(r.out[i]) && std::fabs(r.out[i]) <= 0.5f) << i;
    }
    // A fade in that starts from a stray weight starts from the nearer end.
    DecracklePtr d = MakeSet(48000.0f, false);
    DecrackleChannel* k = d->channels[0];
    // This case is a running fade out. One step of -0.1 from 1.5 would leave 1.4, so the weight
    // has to be brought into range within this single sample.
    k->repairState = kDecrackleFadeOut;
    k->repairCount = 5;
    k->mix = 1.5f;
    k->mixStep = -0.1f;
    RunMono(d.get(), Sine(48000.0f, 1, 500.0, 0.5f), 1);
    EXPECT_LE(k->mix, 1.0f);
}

TEST(Decrackle, CallOf1300IsThreePiecesLikeThreeCalls)
{
    repair_test::Music m = repair_test::MakeMusic(44100.0f, 0.2);
    repair_test::Noise noise;
    repair_test::AddCrackle(m.samples, 600, 500, 44100.0f, 0.05f, noise);
    // Exactly two rounds of 1300, so the second begins with the state left by an uneven piece.
    m.samples.resize(2600);
    DecracklePtr one = MakeSet(44100.0f, true, 2);
    DecracklePtr three = MakeSet(44100.0f, true, 2);
    std::vector<float> a(1300), b(1300), ra(1300), rb(1300);
    for (int round = 0; round < 2; ++round)
    {
        const float* src = m.samples.data() + 1300 * round;
        const float* in[2] = { src, src };
        float* outA[2] = { a.data(), a.data() };
        float* remA[2] = { ra.data(), nullptr };
        // Takes the second channel's output, which is not compared, so that it does not overwrite
        // the first channel's.
        std::vector<float> scratch(1300);
        float* outA2[2] = { a.data(), scratch.data() };
        DecrackleProcess(one.get(), in, outA2, remA, 1300);
        (void)outA;
        int64_t pos = 0;
        // 512 + 512 + 276 = 1300. The two modules agree bit for bit only if a long call is cut at
        // the same places as these shorter ones.
        for (int64_t len : { 512, 512, 276 })
        {
            const float* inB[2] = { src + pos, src + pos };
            float* outB[2] = { b.data() + pos, scratch.data() + pos };
            float* remB[2] = { rb.data() + pos, nullptr };
            DecrackleProcess(three.get(), inB, outB, remB, len);
            pos += len;
        }
        EXPECT_EQ(a, b) << "round " << round;
        EXPECT_EQ(ra, rb) << "round " << round;
    }
    EXPECT_EQ(one->channels[0]->processed, 2600u);
    // The change from the fast to the slow average has to happen at the same point in both, or
    // later bursts would be judged differently.
    EXPECT_EQ(one->channels[0]->longCoef, three->channels[0]->longCoef);
}

TEST(Decrackle, AfterResetSilenceForTheLatencyThenTheDelayedInput)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE(rate);
        DecracklePtr d = MakeSet(rate, true);
        repair_test::Music m = repair_test::MakeMusic(rate, 0.5);
        repair_test::Noise noise;
        // Leaves the averages, filters and delays full, and a repair possibly only just over,
        // before the reset.
        repair_test::AddCrackle(m.samples, 9000, 2000, rate, 0.05f, noise);
        RunMono(d.get(), m.samples, 100);
        DecrackleReset(d.get());
        // Right after a reset both averages are fast and equal, so a tone
        // from the first sample on is no burst.
        const std::vector<float> in = Sine(rate, 6000, 700.0, 0.5f);
        const MonoRun r = RunMono(d.get(), in, 100);
        EXPECT_FALSE(AnyRemoved(r));
        repair_test::ExpectDelayedWhereUnrepaired(r, in, DecrackleGetLatency(d.get()));
    }
}

// The detector's 32-bit report is widened against the channel's 64-bit count,
// so an onset stays comparable with it past 2^32 samples.
TEST(Decrackle, OnsetIndexIsWidenedAgainstTheSampleCount)
{
    // Widening adds the distance from the low 32 bits of the count to the report, taken modulo
    // 2^32. With a count of 2^32 - 10 and a report of 5 the distance is 15, which gives 2^32 + 5.
    const uint64_t k32 = uint64_t(1) << 32;
    const struct
    {
        uint64_t processed;
        uint32_t reported;
        uint64_t expected;
    } cases[] = {
        { 0, 77, 77 },
        { 5 * k32 + 100, 150, 5 * k32 + 150 },
        { k32 - 10, 5, k32 + 5 },  // the detector's counter wrapped inside the piece
        { (uint64_t(1) << 31) + 3, (uint32_t(1) << 31) + 3, (uint64_t(1) << 31) + 3 },
    };
    for (const auto& c : cases)
    {
        DecracklePtr d = Make(48000.0f, 1);
        DecrackleChannel* k = d->channels[0];
        k->processed = c.processed;
        k->onsetDetector->callback(k->onsetDetector->user, c.reported);
        EXPECT_EQ(k->onsetIndex, c.expected) << c.processed;
        EXPECT_EQ(k->onsetPending, 1u);
    }
    // Reached by processing after the wrap: the onset event comes.
    DecracklePtr d = MakeSet(48000.0f, true);
    DecrackleChannel* k = d->channels[0];
    // Both counters must be set together, since the report is read relative to the sample count.
    // The tone begins 300 samples in, 100 after the 32-bit counter has wrapped.
    k->processed = 3 * k32 - 200;
    k->onsetDetector->sampleCounter = static_cast<uint32_t>(k->processed);
    const MonoRun r = RunMono(d.get(), Sine(48000.0f, 2000, 120.0, 0.5f, 300), 512);
    EXPECT_EQ(repair_test::CountType(r.events, kEventOnset), 1);
    // Cleared once processing has reached the onset's index. Had the index been widened wrongly,
    // the report would be handled at the wrong time or stay pending.
    EXPECT_EQ(k->onsetPending, 0u);
}

// Any block size from 1 to 4096 at every rate: no allocation while
// processing, finite output that is the delayed input wherever nothing was
// repaired, and the bursts still repaired.
TEST(Decrackle, BlockSizesRatesAndNoAllocationWhileProcessing)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE(rate);
        const MxcsrFlushScope audioThreadMode;
        repair_test::Music m = repair_test::MakeMusic(rate, 0.5);
        repair_test::Noise noise;
        // The burst starts 80 ms after the second note, well past the 25 ms hold, so it must be
        // repaired although the bypass is on.
        repair_test::AddCrackle(m.samples, m.noteStarts[1] + static_cast<int64_t>(rate * 0.08), static_cast<int64_t>(rate * 0.004), rate, 0.08f, noise);
        for (int64_t block : { 1, 7, 64, 511, 512, 513, 4096 })
        {
            SCOPED_TRACE(block);
            AllocProbe probe;
            DecracklePtr d = MakeSet(rate, true, 2);
            MeterFifo* fifo = MeterFifoCreate(rate, 2, 1600);
            DecrackleSetFifo(d.get(), fifo);
            // Taken after the last setup call. The vectors that follow are outside this reading,
            // so the later equality depends on the probe leaving std::vector storage out.
            const long made = probe.count();
            const size_t n = m.samples.size();
            MonoRun r;
            r.out.resize(n);
            r.removed.resize(n);
            std::vector<float> right(n);
            for (size_t pos = 0; pos < n; pos += static_cast<size_t>(block))
            {
                const int64_t len = std::min<int64_t>(block, static_cast<int64_t>(n - pos));
                const float* in[2] = { m.samples.data() + pos, m.samples.data() + pos };
                float* out[2] = { r.out.data() + pos, right.data() + pos };
                float* rem[2] = { r.removed.data() + pos, nullptr };
                DecrackleProcess(d.get(), in, out, rem, len);
                // Emptied after each call, so events do not pile up over hundreds of small blocks.
                repair_test::DrainEvents(fifo, 0);
                repair_test::DrainEvents(fifo, 1);
            }
            EXPECT_EQ(probe.count(), made) << "allocated while processing";
            // Both channels get the same input but only the first has a removed buffer, so this
            // also shows that asking for the removed signal does not alter the output.
            EXPECT_EQ(right, r.out) << "both channels alike";
            for (float v : r.out)
                ASSERT_TRUE(std::isfinite(v));
            EXPECT_TRUE(AnyRemoved(r));
            repair_test::ExpectDelayedWhereUnrepaired(r, m.samples, DecrackleGetLatency(d.get()));
            // The module is destroyed before the FIFO it points to, and the live count is read
            // after both.
            d.reset();
            MeterFifoFree(fifo);
            EXPECT_EQ(probe.live(), 0);
        }
    }
}

// Rates far outside the engine's (which runs from 8000 Hz) still give a
// working module.
TEST(Decrackle, OddRatesGiveFiniteDelayedOutput)
{
    // At 100 Hz the 3 ms latency would be 0.3 of a sample and the fade far less, so the smallest
    // lengths are exercised here; 384 kHz is above the largest rate class.
    for (float rate : { 100.0f, 1000.0f, 3000.0f, 11025.0f, 384000.0f })
    {
        DecracklePtr d = MakeSet(rate, true);
        const std::vector<float> in = repair_test::NoiseWithImpulse(20000);
        SCOPED_TRACE(rate);
        repair_test::ExpectDelayedWhereUnrepaired(RunMono(d.get(), in, 300), in, DecrackleGetLatency(d.get()));
    }
}

// NaN, infinities and absurd values give finite output, and crackle on clean
// audio a little later is still found and repaired.
TEST(Decrackle, BadInputNeverPoisonsTheDetectors)
{
    // 1e30 is finite, but its square does not fit in a float. A single infinity in a recursive
    // average would stay there, as would a NaN.
    const float bad[] = { NAN, INFINITY, -INFINITY, 1e30f, -3e38f };
    for (float b : bad)
    {
        SCOPED_TRACE(b);
        const float rate = 48000.0f;
        std::vector<float> in = Sine(rate, 3 * 48000, 150.0, 0.2f);
        // Fifteen bad samples, at 2000, 2007 and so on to 2098, leave good ones between them. The
        // crackle follows almost two seconds later.
        for (size_t i = 2000; i < 2100; i += 7)
            in[i] = b;
        repair_test::Noise noise;
        repair_test::AddCrackle(in, 2 * 48000, 480, rate, 0.05f, noise);
        DecracklePtr d = MakeSet(rate, true);
        const MonoRun r = RunMono(d.get(), in, 512);
        for (size_t i = 0; i < r.out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(r.out[i])) << i;
            ASSERT_TRUE(std::isfinite(r.removed[i])) << i;
        }
        for (const MeterEvent& e : r.events)
            ASSERT_TRUE(std::isfinite(e.value));
        // Starting the search at two seconds keeps repairs around the bad samples from counting as
        // success.
        EXPECT_TRUE(AnyRemoved(r, 2 * 48000)) << "the later crackle is repaired";
    }
}

// Crackle bursts in the decays of plucked notes: every burst is repaired, the
// error against the clean signal over the bursts falls, and the notes'
// onsets come through with their count and level.
TEST(Decrackle, CrackleOnMusicIsRepairedAndOnsetsAreKept)
{
    const float rate = 48000.0f;
    const MxcsrFlushScope audioThreadMode;
    const repair_test::Music clean = repair_test::MakeMusic(rate, 3.0);
    std::vector<float> damaged = clean.samples;
    repair_test::Noise noise;
    std::vector<repair_test::Range> bursts;
    for (size_t k = 0; k < clean.noteStarts.size(); ++k)
    {
        // The offsets run from 60 to 140 ms after the note and the lengths from 2 to 6 ms. All
        // starts lie beyond the 25 ms hold, so no burst is spared as part of an attack.
        const int64_t start = clean.noteStarts[k] + static_cast<int64_t>(rate * (0.06 + 0.02 * static_cast<double>(k % 5)));
        const int64_t len = static_cast<int64_t>(rate * (0.002 + 0.001 * static_cast<double>(k % 5)));
        const float level = 0.06f + 0.02f * static_cast<float>(k % 3);
        repair_test::AddCrackle(damaged, start, len, rate, level, noise);
        bursts.push_back({ start, start + len });
    }
    DecracklePtr d = MakeSet(rate, true);
    const MonoRun r = RunMono(d.get(), damaged, 512);
    const int latency = DecrackleGetLatency(d.get());

    int found = 0;
    int64_t repairedSamples = 0;
    int64_t burstSamples = 0;
    for (const repair_test::Range& b : bursts)
    {
        int64_t repaired = 0;
        for (int64_t i = b.begin; i < b.end; ++i)
            repaired += r.removed[static_cast<size_t>(i + latency)] != 0.0f;
        // The long average rises during a long burst, so its end may go
        // unrepaired; most of it must be.
        found += repaired * 2 >= b.end - b.begin;
        // Summed over all bursts besides the count, because half of a burst is enough to be
        // counted as found, while the coverage must exceed 90 percent.
        repairedSamples += repaired;
        burstSamples += b.end - b.begin;
    }
    const double coverage = 100.0 * static_cast<double>(repairedSamples) / static_cast<double>(burstSamples);
    const double before = repair_test::ErrorDb(damaged, 0, clean.samples, bursts);
    const double after = repair_test::ErrorDb(r.out, latency, clean.samples, bursts);

    const std::vector<int64_t> cleanOnsets = repair_test::FindOnsets(rate, clean.samples);
    // Drops the leading latency samples so that onsets and levels can be compared with the clean
    // signal at equal indices.
    std::vector<float> aligned(r.out.begin() + latency, r.out.end());
    const std::vector<int64_t> outOnsets = repair_test::FindOnsets(rate, aligned);
    const double worstLevelChange = WorstOnsetLevelChange(clean.samples, aligned, cleanOnsets, rate);
    // The same without the sparing, to show what it keeps.
    DecracklePtr unsparing = MakeSet(rate, false);
    // Repeats the run with the same damaged input and thresholds; the bypass is the only
    // difference, so any additional level change at the onsets comes from it.
    const MonoRun u = RunMono(unsparing.get(), damaged, 512);
    const std::vector<float> alignedUnspared(u.out.begin() + latency, u.out.end());
    const double unsparedChange = WorstOnsetLevelChange(clean.samples, alignedUnspared, cleanOnsets, rate);
    std::printf("[ figures  ] without onset bypass: onsets %zu after, worst 5 ms level change %.2f dB\n",
                repair_test::FindOnsets(rate, alignedUnspared).size(), unsparedChange);
    std::printf("[ figures  ] crackle bursts added %zu, repaired %d (%.0f %% of their samples), burst starts reported %d; "
                "error over the bursts %.1f dB before, %.1f dB after; onsets %zu clean, %zu after, worst 5 ms level "
                "change %.2f dB\n",
                bursts.size(), found, coverage, repair_test::CountType(r.events, kEventCrackleStart), before, after,
                cleanOnsets.size(), outOnsets.size(), worstLevelChange);
    EXPECT_EQ(found, static_cast<int>(bursts.size()));
    EXPECT_GT(coverage, 90.0);
    EXPECT_LT(after, before - 10.0);
    // Crackle left in the signal could add onsets and a repair over an attack could remove one, so
    // the counts must agree exactly.
    EXPECT_EQ(outOnsets.size(), cleanOnsets.size());
    EXPECT_EQ(cleanOnsets.size(), clean.noteStarts.size());
    EXPECT_LT(worstLevelChange, 0.5);
    // Without this comparison the level check would also pass on material whose attacks were never
    // in danger.
    EXPECT_GT(unsparedChange, worstLevelChange + 0.5) << "the sparing is what keeps the attacks";
    EXPECT_EQ(repair_test::CountType(r.events, kEventOnset), static_cast<int>(clean.noteStarts.size()));
}

TEST(Decrackle, CreateDestroyFreesEverythingAndFailuresCleanUp)
{
    // Each of the two channels owns a filter, a delay and an onset detector besides its own
    // struct, so a count of 10 or less would mean that part of the construction was not reached.
    const long needed = ExpectCleanFailures([] { return DecrackleCreate(48000.0f, 2); },
                                            [](Decrackle* d) { DecrackleDestroy(d); });
    EXPECT_GT(needed, 10);
    DecrackleDestroy(nullptr);
}

TEST(FirFilter, CreateResetAndCoefficientChecks)
{
    const float c[3] = { 0.25f, 0.5f, 0.25f };
    // The first argument is the order, so 2 goes with three coefficients.
    FirFilter* f = FirFilterCreate(2, c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->order, 2);
    EXPECT_EQ(f->newOrder, 2);
    EXPECT_EQ(f->capacity, 2);
    EXPECT_EQ(f->rampRemaining, 0u);
    EXPECT_EQ(f->coefficients[1], 0.5f);
    // Dirties the history and the position only, so the checks after the reset show that it clears
    // these and leaves the coefficients.
    f->history[1] = 1.0f;
    f->position = 1;
    FirFilterReset(f);
    EXPECT_EQ(f->history[1], 0.0f);
    EXPECT_EQ(f->position, 0);
    EXPECT_EQ(f->coefficients[2], 0.25f) << "reset keeps the coefficients";
    // A null on either side must be ignored: the first call keeps the filter as it is and the
    // second must not touch memory.
    FirFilterSetCoeff(f, nullptr);
    FirFilterSetCoeff(nullptr, c);
    EXPECT_EQ(f->coefficients[0], 0.25f);
    FirFilterFree(f);
    FirFilterFree(nullptr);
    const float* taps = DecrackleFirCoeffs(48000.0f);
    // Order 43 matches the 44 taps of the 48 kHz class. Passing the tap count instead would read
    // one coefficient past the table.
    ExpectCleanFailures([&] { return FirFilterCreate(43, taps); }, [](FirFilter* x) { FirFilterFree(x); });
}

// Shows that creation already turns the parameters into working values: 9 dB gives an on ratio of
// about 2.82, -1 dB an off ratio of about 0.89 and a floor of 0.01 is -40 dB. The decrackler
// raises the on ratio to 12 dB only through its setter.
TEST(OnsetDetector, CreateAppliesTheDefaultParameters)
{
    OnsetDetector* od = OnsetDetectorCreate(48000.0f);
    ASSERT_NE(od, nullptr);
    EXPECT_EQ(od->numChannels, 1);
    EXPECT_EQ(od->on, 0);
    EXPECT_EQ(od->callback, nullptr);
    EXPECT_EQ(od->params.onRatioDb, 9.0f);
    EXPECT_FLOAT_EQ(od->onRatio, static_cast<float>(std::pow(10.0, 9.0 / 20.0)));
    EXPECT_FLOAT_EQ(od->offRatio, static_cast<float>(std::pow(10.0, -1.0 / 20.0)));
    EXPECT_FLOAT_EQ(od->floor, 0.01f);
    // The decay must be computed for the rate the detector was created with, so the expected value
    // is derived from 48000 and a corner of 10 Hz.
    EXPECT_FLOAT_EQ(od->envelope->decay, static_cast<float>(OnePoleCoeff(48000.0f, 10.0f)));
    const BiquadCoeffs smoothing = BiquadDesignLowpass(48000.0f, 10.0f, 1.0f);
    EXPECT_EQ(od->smoothing.b0, smoothing.b0);
    OnsetDetectorFree(od);
    ExpectCleanFailures([] { return OnsetDetectorCreate(44100.0f); },
                        [](OnsetDetector* x) { OnsetDetectorFree(x); });
}
