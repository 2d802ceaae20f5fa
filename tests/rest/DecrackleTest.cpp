#include "Decrackle.h"

#include "AllocProbe.h"
#include "FirFilter.h"
#include "FracDelay.h"
#include "MeterFifo.h"
#include "OnsetDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

struct DecrackleDeleter
{
    void operator()(Decrackle* d) const { DecrackleDestroy(d); }
};
using DecracklePtr = std::unique_ptr<Decrackle, DecrackleDeleter>;

DecracklePtr Make(float rate, int channels = 2)
{
    DecracklePtr d(DecrackleCreate(rate, channels));
    EXPECT_NE(d, nullptr);
    return d;
}

// Magnitude in dB of a FIR filter at f Hz.
double ResponseDb(const float* c, int n, double fs, double f)
{
    std::complex<double> h = 0.0;
    for (int k = 0; k < n; ++k)
        h += static_cast<double>(c[k]) * std::polar(1.0, -2.0 * M_PI * f / fs * k);
    return 20.0 * std::log10(std::abs(h));
}

}  // namespace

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
            EXPECT_EQ(k->tap, c.latency - 2 * c.fade) << "the detector reads 2f samples before the output";
            EXPECT_EQ(k->repairDelayLen, c.repairDelay);
            EXPECT_EQ(k->onsetDelayLen, 0);
            EXPECT_EQ(k->lineSize, c.lineSize);
            EXPECT_EQ(k->lineMask, c.lineSize - 1);
            EXPECT_EQ(k->onsetHoldLen, c.hold);
            ASSERT_NE(k->repairFilter, nullptr);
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
    EXPECT_FLOAT_EQ(k->ratio, static_cast<float>(std::pow(10.0, 0.9)));
    EXPECT_EQ(k->onsetBypass, 0);
    EXPECT_FLOAT_EQ(k->shortCoef, static_cast<float>(OnePoleCoeff(48000.0f, 1000.0f)));
    EXPECT_EQ(k->longCoef, k->shortCoef) << "the long average starts fast";
    EXPECT_FLOAT_EQ(k->longCoefSlow, static_cast<float>(OnePoleCoeff(48000.0f, 4.0f)));
    const BiquadCoeffs low = BiquadDesignLowpass(48000.0f, 500.0f, 1.0f);
    EXPECT_EQ(k->lowBand.b0, low.b0);
    EXPECT_EQ(k->lowBand.a1, low.a1);
    EXPECT_EQ(k->mix, 0.0f);
    EXPECT_EQ(k->repairState, 0);
    EXPECT_EQ(k->processed, 0u);
    ASSERT_NE(k->onsetDetector, nullptr);
    EXPECT_EQ(k->onsetDetector->user, k);
    EXPECT_NE(k->onsetDetector->callback, nullptr);
}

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
        EXPECT_NEAR(20.0 * std::log10(k->k0), c.gainDb, 1e-4) << c.rate;
        EXPECT_EQ(k->k2, k->k0);
        EXPECT_EQ(k->k1, -2.0f * k->k0);
    }
}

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
        double worst = -1000.0;
        for (double f = 2000.0; f <= c.rate / 2.0; f += 5.0)
            worst = std::max(worst, ResponseDb(k, n, c.rate, f));
        EXPECT_LE(worst, c.stopDb);
    }
}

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
        EXPECT_FLOAT_EQ(k->ratio, static_cast<float>(std::pow(10.0, 1.2)));
        EXPECT_EQ(k->onsetBypass, 1);
        EXPECT_EQ(k->fifo, fifo);
        EXPECT_EQ(k->channel, ch);
        const OnsetParams& p = k->onsetDetector->params;
        EXPECT_EQ(p.onRatioDb, 12.0f);
        EXPECT_EQ(p.envelopeTime, 0.1f);
        EXPECT_EQ(p.smoothingTime, 0.1f);
        EXPECT_EQ(p.offRatioDb, -1.0f);
        EXPECT_EQ(p.floorDb, -40.0f);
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
    k->longCoef = k->longCoefSlow;
    k->warmup = 700;
    k->processed = 1234;
    k->onsetPending = 1;
    k->onsetIndex = 1300;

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

TEST(Decrackle, ProcessPassesInputAndRemovesNothing)
{
    DecracklePtr d = Make(44100.0f, 2);
    const int n = 1300;
    std::vector<float> l(n), r(n), ol(n), orr(n), rl(n, 3.0f), rr(n, 3.0f);
    for (int i = 0; i < n; ++i)
    {
        l[static_cast<size_t>(i)] = (i % 7) * 0.1f;
        r[static_cast<size_t>(i)] = -(i % 5) * 0.1f;
    }
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    float* removed[2] = { rl.data(), rr.data() };
    DecrackleProcess(d.get(), in, out, removed, n);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    EXPECT_EQ(rl, std::vector<float>(n, 0.0f));
    EXPECT_EQ(rr, std::vector<float>(n, 0.0f));
    DecrackleProcess(d.get(), in, out, nullptr, n);
}

TEST(Decrackle, CreateDestroyFreesEverythingAndFailuresCleanUp)
{
    const long needed = ExpectCleanFailures([] { return DecrackleCreate(48000.0f, 2); },
                                            [](Decrackle* d) { DecrackleDestroy(d); });
    EXPECT_GT(needed, 10);
    DecrackleDestroy(nullptr);
}

TEST(FirFilter, CreateResetAndCoefficientChecks)
{
    const float c[3] = { 0.25f, 0.5f, 0.25f };
    FirFilter* f = FirFilterCreate(2, c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->order, 2);
    EXPECT_EQ(f->newOrder, 2);
    EXPECT_EQ(f->capacity, 2);
    EXPECT_EQ(f->rampRemaining, 0u);
    EXPECT_EQ(f->coefficients[1], 0.5f);
    f->history[1] = 1.0f;
    f->position = 1;
    FirFilterReset(f);
    EXPECT_EQ(f->history[1], 0.0f);
    EXPECT_EQ(f->position, 0);
    EXPECT_EQ(f->coefficients[2], 0.25f) << "reset keeps the coefficients";
    FirFilterSetCoeff(f, nullptr);
    FirFilterSetCoeff(nullptr, c);
    EXPECT_EQ(f->coefficients[0], 0.25f);
    FirFilterFree(f);
    FirFilterFree(nullptr);
    const float* taps = DecrackleFirCoeffs(48000.0f);
    ExpectCleanFailures([&] { return FirFilterCreate(43, taps); }, [](FirFilter* x) { FirFilterFree(x); });
}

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
    EXPECT_FLOAT_EQ(od->envelope->decay, static_cast<float>(OnePoleCoeff(48000.0f, 10.0f)));
    const BiquadCoeffs smoothing = BiquadDesignLowpass(48000.0f, 10.0f, 1.0f);
    EXPECT_EQ(od->smoothing.b0, smoothing.b0);
    OnsetDetectorFree(od);
    ExpectCleanFailures([] { return OnsetDetectorCreate(44100.0f); },
                        [](OnsetDetector* x) { OnsetDetectorFree(x); });
}
