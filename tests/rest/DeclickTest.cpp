#include "Declick.h"

#include "AllocProbe.h"
#include "MeterFifo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct DeclickDeleter
{
    void operator()(Declick* d) const { DeclickDestroy(d); }
};
using DeclickPtr = std::unique_ptr<Declick, DeclickDeleter>;

DeclickPtr Make(float rate, int channels = 2)
{
    DeclickPtr d(DeclickCreate(rate, channels));
    EXPECT_NE(d, nullptr);
    return d;
}

struct LengthCase
{
    float rate;
    int latency;
    int lineSize;
    int d;
    int g;
    int h;
};

}  // namespace

TEST(Declick, LengthsFollowTheRate)
{
    const LengthCase cases[] = {
        { 44100.0f, 463, 512, 22, 44, 88 },
        { 48000.0f, 504, 512, 24, 48, 96 },
        { 96000.0f, 1008, 1024, 48, 96, 192 },
        { 192000.0f, 2016, 2048, 96, 192, 384 },
    };
    for (const LengthCase& c : cases)
    {
        SCOPED_TRACE(c.rate);
        DeclickPtr d = Make(c.rate);
        EXPECT_EQ(DeclickGetLatency(d.get()), c.latency);
        for (int ch = 0; ch < 2; ++ch)
        {
            const DeclickChannel* k = d->channels[ch];
            ASSERT_NE(k, nullptr);
            const int e = c.latency - c.d;
            EXPECT_EQ(k->delay, c.latency);
            EXPECT_EQ(k->lineSize, c.lineSize) << "smallest power of two above the delay";
            EXPECT_EQ(k->lineMask, c.lineSize - 1);
            EXPECT_EQ(k->windowLen, c.d);
            EXPECT_EQ(k->halfMs, c.d);
            EXPECT_EQ(k->riseLen, c.g);
            EXPECT_EQ(k->fallLen, c.g);
            EXPECT_EQ(k->windowNewest, e - 2 * c.g);
            EXPECT_EQ(k->windowOldest, e - 2 * c.g + c.d);
            EXPECT_EQ(k->repairEndAge, e - c.h);
            EXPECT_EQ(k->repairLen, c.d + c.h);
            EXPECT_FLOAT_EQ(k->varianceNorm, 1.0f / static_cast<float>(c.d * (c.d - 1)));
            EXPECT_FLOAT_EQ(k->decay, static_cast<float>(std::pow(10.0, -60.0 / c.rate)));
        }
    }
}

TEST(Declick, StartsAtTwelveDecibelsIdleAndWithoutEvents)
{
    DeclickPtr d = Make(48000.0f);
    const DeclickChannel* k = d->channels[0];
    EXPECT_FLOAT_EQ(k->riseRatio, std::pow(10.0f, 1.2f));
    EXPECT_FLOAT_EQ(k->fallRatio, std::pow(10.0f, -0.9f));
    EXPECT_EQ(k->state, 0);
    EXPECT_EQ(k->repairRemaining, 0);
    EXPECT_EQ(k->fifo, nullptr);
    EXPECT_EQ(d->fifo, nullptr);
    EXPECT_EQ(d->sampleRate, 48000.0f);
}

TEST(Declick, ChannelCountIsLimitedToOneOrTwo)
{
    const struct
    {
        int asked;
        int made;
    } cases[] = { { 1, 1 }, { 2, 2 }, { 3, 2 }, { 0, 1 }, { -4, 1 } };
    for (const auto& c : cases)
    {
        DeclickPtr d = Make(48000.0f, c.asked);
        EXPECT_EQ(d->numChannels, c.made) << c.asked;
        EXPECT_NE(d->channels[c.made - 1], nullptr);
        if (c.made < kDeclickMaxChannels)
        {
            EXPECT_EQ(d->channels[c.made], nullptr);
        }
    }
}

TEST(Declick, ThresholdSetsRiseAndFallRatios)
{
    DeclickPtr d = Make(48000.0f);
    for (float db : { 4.0f, 10.0f, 20.0f })
    {
        DeclickSetThresh(d.get(), db);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FLOAT_EQ(d->channels[ch]->riseRatio, std::pow(10.0f, db / 10.0f));
            EXPECT_FLOAT_EQ(d->channels[ch]->fallRatio, std::pow(10.0f, -0.75f * db / 10.0f));
        }
    }
    DeclickSetThresh(d.get(), NAN);
    EXPECT_FLOAT_EQ(d->channels[0]->riseRatio, 100.0f) << "a NaN threshold keeps the last one";
}

TEST(Declick, ClickTimeMovesTheRepairEnd)
{
    DeclickPtr d = Make(48000.0f);
    const struct
    {
        float ms;
        int endAge;
        int len;
    } cases[] = {
        { 2.0f, 384, 120 },
        { 10.0f, 0, 504 },   // the repair ends on the newest input sample
        { 0.5f, 456, 48 },
        { 50.0f, 0, 504 },   // beyond the line: limited to 10 ms
        { -1.0f, 480, 24 },  // negative: no hold beyond the window
    };
    for (const auto& c : cases)
    {
        DeclickSetClickTime(d.get(), c.ms);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(d->channels[ch]->repairEndAge, c.endAge) << c.ms;
            EXPECT_EQ(d->channels[ch]->repairLen, c.len) << c.ms;
        }
    }
    EXPECT_EQ(DeclickGetLatency(d.get()), 504) << "the click time never changes the latency";
}

TEST(Declick, FifoGoesToEveryChannelWithItsIndex)
{
    MeterFifo* fifo = MeterFifoCreate(48000.0f, 2, 16);
    DeclickPtr d = Make(48000.0f);
    DeclickSetFifo(d.get(), fifo);
    EXPECT_EQ(d->fifo, fifo);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(d->channels[ch]->fifo, fifo);
        EXPECT_EQ(d->channels[ch]->channel, ch);
    }
    MeterFifoFree(fifo);
}

TEST(Declick, ResetClearsStateButKeepsSettings)
{
    MeterFifo* fifo = MeterFifoCreate(48000.0f, 1, 16);
    DeclickPtr d = Make(48000.0f, 1);
    DeclickSetFifo(d.get(), fifo);
    DeclickSetThresh(d.get(), 16.0f);
    DeclickSetClickTime(d.get(), 5.0f);
    DeclickChannel* k = d->channels[0];
    k->state = 2;
    k->repairRemaining = 17;
    k->writeIndex = 99;
    k->historyIndex = 5;
    k->sum = 1.0f;
    k->sumSq = 2.0f;
    k->detector = 3.0f;
    k->line[7] = 1.0f;
    k->history[3] = 1.0f;
    const float rise = k->riseRatio;
    const int endAge = k->repairEndAge;

    DeclickReset(d.get());
    EXPECT_EQ(k->state, 0);
    EXPECT_EQ(k->repairRemaining, 0);
    EXPECT_EQ(k->writeIndex, 0);
    EXPECT_EQ(k->historyIndex, 0);
    EXPECT_EQ(k->sum, 0.0f);
    EXPECT_EQ(k->sumSq, 0.0f);
    EXPECT_EQ(k->detector, 0.0f);
    for (int i = 0; i < k->lineSize; ++i)
        ASSERT_EQ(k->line[i], 0.0f);
    for (int i = 0; i < k->windowLen; ++i)
        ASSERT_EQ(k->history[i], 0.0f);
    EXPECT_EQ(k->riseRatio, rise);
    EXPECT_EQ(k->repairEndAge, endAge);
    EXPECT_EQ(k->fifo, fifo);
    MeterFifoFree(fifo);
}

// Until the click processing exists the module passes its input through.
TEST(Declick, ProcessPassesInputAndRemovesNothing)
{
    DeclickPtr d = Make(48000.0f);
    std::vector<float> l(64), r(64), ol(64), orr(64), rl(64, 5.0f), rr(64, 5.0f);
    for (int i = 0; i < 64; ++i)
    {
        l[static_cast<size_t>(i)] = std::sin(0.3f * i);
        r[static_cast<size_t>(i)] = i == 10 ? 1.0f : 0.0f;
    }
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    float* removed[2] = { rl.data(), rr.data() };
    DeclickProcess(d.get(), in, out, removed, 64);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    EXPECT_EQ(rl, std::vector<float>(64, 0.0f));
    EXPECT_EQ(rr, std::vector<float>(64, 0.0f));

    float* inPlace[2] = { l.data(), r.data() };
    float* noRemoved[2] = { rl.data(), nullptr };
    DeclickProcess(d.get(), in, inPlace, noRemoved, 64);
    DeclickProcess(d.get(), in, inPlace, nullptr, 64);
    EXPECT_EQ(l[5], std::sin(0.3f * 5));
}

TEST(Declick, CreateDestroyFreesEverythingAndFailuresCleanUp)
{
    for (int channels : { 1, 2 })
        ExpectCleanFailures([&] { return DeclickCreate(44100.0f, channels); }, [](Declick* d) { DeclickDestroy(d); });
    DeclickDestroy(nullptr);
}

TEST(Declick, UnusableRateFallsBackToFortyEightKilohertz)
{
    DeclickPtr d = Make(NAN);
    EXPECT_EQ(d->sampleRate, 48000.0f);
    EXPECT_EQ(DeclickGetLatency(d.get()), 504);
}
