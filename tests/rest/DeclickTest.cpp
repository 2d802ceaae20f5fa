/*
 * Tests the click remover from two sides: lengths and settings are read straight out of the
 * channel structs, and the audio is judged by running signals through the module. For the audio
 * tests RunMono returns three things for one channel: the output, the removed signal and the
 * events. Output index o belongs to input index o minus the latency, 504 samples at 48 kHz, and
 * the expected positions are worked out from that. A meter FIFO belongs to the test that creates
 * it, which also frees it.
 */
#include "Declick.h"

#include "AllocProbe.h"
#include "FxTiming.h"
#include "MeterFifo.h"
#include "RepairSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Ties destruction to scope, so a failed ASSERT, which returns from the test at once, still frees
// the module.
struct DeclickDeleter
{
    void operator()(Declick* d) const { DeclickDestroy(d); }
};
using DeclickPtr = std::unique_ptr<Declick, DeclickDeleter>;

// Uses EXPECT because ASSERT needs a function returning void. After a failed creation the caller
// therefore goes on with a null pointer, so the first failure reported is the one to look at.
DeclickPtr Make(float rate, int channels = 2)
{
    DeclickPtr d(DeclickCreate(rate, channels));
    EXPECT_NE(d, nullptr);
    return d;
}

// Expected lengths in samples for one rate. At 48 kHz d = 24 is half a millisecond, g = 48 is one
// millisecond, h = 96 is the default click time of two, and the latency is 10 ms plus d: 480 + 24
// = 504.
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
    // The lengths are rounded to whole samples: half a millisecond at 44.1 kHz is 22.05 and
    // becomes 22, while g and h are exact multiples of the rounded d, 44 and 88.
    for (const LengthCase& c : cases)
    {
        SCOPED_TRACE(c.rate);
        DeclickPtr d = Make(c.rate);
        EXPECT_EQ(DeclickGetLatency(d.get()), c.latency);
        for (int ch = 0; ch < 2; ++ch)
        {
            const DeclickChannel* k = d->channels[ch];
            ASSERT_NE(k, nullptr);
            // The 10 ms part of the latency, 480 samples at 48 kHz. The window and repair
            // positions below are ages measured back from the newest input sample, so they all
            // start from this number.
            const int e = c.latency - c.d;
            EXPECT_EQ(k->delay, c.latency);
            EXPECT_EQ(k->lineSize, c.lineSize) << "smallest power of two above the delay";
            // The mask replaces a modulo when the line index wraps, which works only because the
            // size is a power of two: 512 gives 511.
            EXPECT_EQ(k->lineMask, c.lineSize - 1);
            EXPECT_EQ(k->windowLen, c.d);
            EXPECT_EQ(k->halfMs, c.d);
            EXPECT_EQ(k->riseLen, c.g);
            EXPECT_EQ(k->fallLen, c.g);
            // At 48 kHz this is 480 - 96 = 384, and the oldest edge is 384 + 24 = 408. The
            // detector looks that far back so that the rise before the window and the fall after
            // it are both already in the line.
            EXPECT_EQ(k->windowNewest, e - 2 * c.g);
            EXPECT_EQ(k->windowOldest, e - 2 * c.g + c.d);
            EXPECT_EQ(k->repairEndAge, e - c.h);
            EXPECT_EQ(k->repairLen, c.d + c.h);
            // The divisor of a sample variance computed from running sums, n times the sum of
            // squares minus the squared sum. For d = 24 it is 24 * 23 = 552.
            EXPECT_FLOAT_EQ(k->varianceNorm, 1.0f / static_cast<float>(c.d * (c.d - 1)));
            // A factor per sample, so it has to follow the rate: the product over rate / 60
            // samples, 800 at 48 kHz, is one tenth whatever the rate.
            EXPECT_FLOAT_EQ(k->decay, static_cast<float>(std::pow(10.0, -60.0 / c.rate)));
        }
    }
}

TEST(Declick, StartsAtTwelveDecibelsIdleAndWithoutEvents)
{
    DeclickPtr d = Make(48000.0f);
    const DeclickChannel* k = d->channels[0];
    // 12 dB as a power ratio is 10^1.2, about 15.8. The fall ratio uses three quarters of the
    // threshold with the sign turned, -9 dB or about 0.126.
    EXPECT_FLOAT_EQ(k->riseRatio, std::pow(10.0f, 1.2f));
    EXPECT_FLOAT_EQ(k->fallRatio, std::pow(10.0f, -0.9f));
    EXPECT_EQ(k->state, 0);
    EXPECT_EQ(k->repairRemaining, 0);
    EXPECT_EQ(k->fifo, nullptr);
    EXPECT_EQ(d->fifo, nullptr);
    EXPECT_EQ(d->sampleRate, 48000.0f);
}

// Requests outside the range are moved to the nearer end, so 3 makes two channels and both 0 and
// -4 make one. Creation does not fail for them.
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
        // With both channels made there is no further slot, and reading channels[c.made] would run
        // past the array.
        if (c.made < kDeclickMaxChannels)
        {
            EXPECT_EQ(d->channels[c.made], nullptr);
        }
    }
}

// Both ratios have to change together in both channels, since a click must pass the rise test and
// the fall test. At 20 dB they become 100 and 10^-1.5, about 0.032.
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
    // Has to come after the loop: the value kept is the 20 dB set last, hence the ratio of 100.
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
    // In each row endAge + len = 504, because the repair starts at a fixed place and only its end
    // moves. For 2 ms, h is 96, so the end age is 480 - 96 = 384 and the length 24 + 96 = 120.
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

// The channel index matters as much as the pointer: both channels write to the same FIFO, and a
// reader can tell their events apart only by it.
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
    // Every running value is made non-zero by hand, so a field that reset forgets shows up. The
    // state need not be one that processing could reach.
    k->state = 2;
    k->repairRemaining = 17;
    k->writeIndex = 99;
    k->historyIndex = 5;
    k->sum = 1.0f;
    k->sumSq = 2.0f;
    k->detector = 3.0f;
    k->line[7] = 1.0f;
    k->history[3] = 1.0f;
    // Taken before the reset, to prove that the ratios and the repair end come from the settings
    // and are not set back to the defaults of 12 dB and 2 ms.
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

namespace {

using repair_test::MonoRun;

// Binds the shared runner to this module's FIFO setter and process function. The block size is the
// length of each process call, so a test can choose where calls cut the signal.
MonoRun RunMono(Declick* d, const std::vector<float>& in, int64_t block = 256)
{
    return repair_test::RunMono(d, in, block, DeclickSetFifo, DeclickProcess);
}

// The default is far below the unit impulses added to it, so the tone hardly changes the measured
// click level, and it moves slowly enough for a short straight line to stay close to it.
std::vector<float> QuietSine(float rate, int64_t n, double hz = 50.0, float amp = 0.01f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    return x;
}

// Notes without a pick that rise over 20 ms above a surface-noise floor at
// -50 dB: their attacks rise and stay, which is no click. (To this detector a
// transient that is over within a millisecond, or a note that starts out of
// silence within one, is a click.)
repair_test::MusicStyle ClickFreeStyle()
{
    repair_test::MusicStyle style;
    style.pickLevel = 0.0;
    // 20 ms is 960 samples at 48 kHz against a rise length of 48, so within the detector's reach
    // the level of an attack changes only a little.
    style.attackSeconds = 0.02;
    style.floorLevel = 0.003;
    return style;
}

int Latency(const Declick* d)
{
    return DeclickGetLatency(d);
}

}  // namespace

// A single-sample impulse over a quiet low tone: one event, and a straight
// line over d + h output samples from d - 2 samples before the impulse; the
// rest is the input delayed, and nothing is removed outside the line.
TEST(Declick, ImpulseIsBridgedByOneLineOfTheRepairLength)
{
    const struct
    {
        float rate;
        float clickMs;
        int repairLen;
    } cases[] = {
        { 48000.0f, 2.0f, 120 }, { 48000.0f, 10.0f, 504 }, { 48000.0f, 0.5f, 48 },
        { 44100.0f, 2.0f, 110 }, { 96000.0f, 2.0f, 240 },  { 192000.0f, 5.0f, 1056 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.clickMs << " ms");
        // Has to stay in scope until the run is over, because it changes the floating-point mode
        // only for its own lifetime.
        const MxcsrFlushScope audioThreadMode;
        DeclickPtr d = Make(c.rate, 1);
        DeclickSetThresh(d.get(), 10.0f);
        DeclickSetClickTime(d.get(), c.clickMs);
        const int latency = Latency(d.get());
        const int halfMs = d->channels[0]->halfMs;
        const int64_t at = 1000;
        std::vector<float> in = QuietSine(c.rate, 6000);
        in[static_cast<size_t>(at)] += 1.0f;
        // With calls of 97 samples a line of 120 samples must cross at least one call boundary, so
        // the state of a running repair is carried between calls.
        const MonoRun r = RunMono(d.get(), in, 97);

        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].type, kEventClick);
        // A single 1 among 24 samples has the sample variance (24 - 1) / (24 * 23) = 1 / 24, which
        // is -13.8 dB. The small tone underneath accounts for the tolerance.
        EXPECT_NEAR(r.events[0].value, 10.0 * std::log10(1.0 / halfMs), 0.05);
        // At 48 kHz: 1000 - 22 + 504 = 1482, which is 22 samples before the impulse itself would
        // be output at 1504.
        const int64_t first = at - (halfMs - 2) + latency;
        for (int64_t o = 0; o < static_cast<int64_t>(r.out.size()); ++o)
        {
            const bool inLine = o >= first && o < first + c.repairLen;
            if (!inLine)
            {
                ASSERT_EQ(r.removed[static_cast<size_t>(o)], 0.0f) << o;
            }
        }
        EXPECT_EQ(r.removed[static_cast<size_t>(first)], 0.0f) << "the line starts on the true sample";
        EXPECT_NE(r.removed[static_cast<size_t>(first + 1)], 0.0f);
        EXPECT_NE(r.removed[static_cast<size_t>(first + c.repairLen - 1)], 0.0f);
        EXPECT_LT(std::fabs(r.out[static_cast<size_t>(at + latency)]), 0.02f) << "the impulse is gone";
        // A straight line: constant steps across the repair.
        const float step = r.out[static_cast<size_t>(first + 1)] - r.out[static_cast<size_t>(first)];
        // Compares every step with the first one, so a bend anywhere in the repair fails, also one
        // at a call boundary.
        for (int64_t o = first + 1; o < first + c.repairLen; ++o)
            ASSERT_NEAR(r.out[static_cast<size_t>(o)] - r.out[static_cast<size_t>(o - 1)], step, 1e-6f) << o;
        // The line lands on the true value of the sample after it.
        const float landing = r.out[static_cast<size_t>(first + c.repairLen)];
        // The line takes repairLen steps from its first sample to the first untouched one, so the
        // last repaired sample lies one step short of the true signal and there is no jump on
        // leaving.
        EXPECT_NEAR(r.out[static_cast<size_t>(first + c.repairLen - 1)] + step, landing, 1e-5f);
        repair_test::ExpectDelayedWhereUnrepaired(r, in, latency);
    }
}

// Silence on both sides puts both ends of the line at 0, so the output can be compared exactly,
// without a tolerance.
TEST(Declick, ImpulseInSilenceComesOutAsSilence)
{
    DeclickPtr d = Make(48000.0f, 1);
    DeclickSetThresh(d.get(), 10.0f);
    std::vector<float> in(4000, 0.0f);
    in[1000] = 1.0f;
    // One sample per call, so the event's time tells the confirming sample:
    // 2g + 2 after the impulse entered the window at 1384.
    const MonoRun r = RunMono(d.get(), in, 1);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_NEAR(r.events[0].value, -13.8f, 0.05f);
    // The click is confirmed at 1000 + 384 + 96 + 2 = 1482, the very sample on which the line has
    // to start (1000 - 22 + 504). A later confirmation would leave no time to start it there.
    EXPECT_EQ(std::lround(r.events[0].time * 48000.0), 1482);
    EXPECT_EQ(r.out[1504], 0.0f);
    // Removed is the delayed input minus the output, here 1 - 0.
    EXPECT_EQ(r.removed[1504], 1.0f);
    for (size_t i = 0; i < r.out.size(); ++i)
        ASSERT_EQ(r.out[i], 0.0f) << i;
}

// Energy that rises and stays is no click, whatever its level or threshold.
TEST(Declick, StepIntoASteadyToneIsLeftAlone)
{
    for (float db : { 4.0f, 10.0f, 20.0f })
        for (float amp : { 0.05f, 0.9f })
        {
            SCOPED_TRACE(testing::Message() << db << " dB, amplitude " << amp);
            DeclickPtr d = Make(48000.0f, 1);
            DeclickSetThresh(d.get(), db);
            // Sample 3000 is 62.5 periods of the 48-sample tone, a zero crossing, so the tone
            // starts without a jump of its own.
            std::vector<float> in(20000, 0.0f);
            for (size_t i = 3000; i < in.size(); ++i)
                in[i] = amp * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0));
            const MonoRun r = RunMono(d.get(), in, 333);
            EXPECT_TRUE(r.events.empty());
            for (float v : r.removed)
                ASSERT_EQ(v, 0.0f);
            repair_test::ExpectDelayedWhereUnrepaired(r, in, Latency(d.get()));
        }
}

// A second click confirmed while the first repair runs restarts the line
// from where it has got to: the output has no jump, and the combined repair
// ends on the true signal after the second click.
TEST(Declick, SecondClickContinuesTheRunningLine)
{
    DeclickPtr d = Make(48000.0f, 1);
    DeclickSetThresh(d.get(), 6.0f);
    std::vector<float> in = QuietSine(48000.0f, 6000, 80.0, 0.05f);
    in[1000] += 0.3f;
    in[1110] -= 0.9f;  // confirmed 110 samples after the first, inside its 120-sample line
    const MonoRun r = RunMono(d.get(), in, 64);
    ASSERT_EQ(r.events.size(), 2u);
    const int latency = Latency(d.get());
    const int64_t first = 1000 - 22 + latency;
    // The second line starts at 1110 - 22 + 504 = 1592 and runs 120 samples to 1712. The first
    // would have ended at 1602, so they overlap by ten samples.
    const int64_t end = 1110 - 22 + latency + 120;
    // The tone itself moves by at most about 0.0005 per sample, while a line that restarted from
    // the damaged signal could jump by tenths.
    for (int64_t o = first + 1; o < end; ++o)
        ASSERT_LT(std::fabs(r.out[static_cast<size_t>(o)] - r.out[static_cast<size_t>(o - 1)]), 0.01f) << o;
    for (int64_t o = 0; o < static_cast<int64_t>(r.out.size()); ++o)
        if (o < first || o >= end)
        {
            ASSERT_EQ(r.removed[static_cast<size_t>(o)], 0.0f) << o;
        }
    EXPECT_NE(r.removed[static_cast<size_t>(end - 1)], 0.0f);
    // Sample 1597 lies just after the second line has taken over.
    EXPECT_NE(r.removed[static_cast<size_t>(first + 115)], 0.0f) << "no gap between the two lines";
}

TEST(Declick, AfterResetSilenceForTheLatencyThenTheDelayedInput)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE(rate);
        DeclickPtr d = Make(rate, 1);
        std::vector<float> before = QuietSine(rate, 3000, 300.0, 0.5f);
        // Leaves a click and a loud tone in the history, so that anything surviving the reset
        // would show in the second run.
        before[1500] = 1.0f;
        RunMono(d.get(), before, 100);
        DeclickReset(d.get());
        const std::vector<float> in = QuietSine(rate, 4000, 300.0, 0.5f);
        const MonoRun r = RunMono(d.get(), in, 100);
        const int latency = Latency(d.get());
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ(r.out[static_cast<size_t>(i)], 0.0f) << i;
        // Exact equality also proves that the tone's start from the cleared state is not taken for
        // a click.
        for (size_t i = 0; i + static_cast<size_t>(latency) < in.size(); ++i)
            ASSERT_EQ(r.out[i + static_cast<size_t>(latency)], in[i]) << i;
    }
}

TEST(Declick, ChannelsAreRepairedAndReportedApart)
{
    DeclickPtr d = Make(48000.0f, 2);
    MeterFifo* fifo = MeterFifoCreate(48000.0f, 2, 64);
    DeclickSetFifo(d.get(), fifo);
    std::vector<float> l(4000, 0.0f), r = QuietSine(48000.0f, 4000), ol(4000), orr(4000), rl(4000), rr(4000);
    l[1000] = 1.0f;
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    // The removed output is optional for each channel; a null entry must not keep the channel from
    // being processed.
    float* removed[2] = { rl.data(), nullptr };
    DeclickProcess(d.get(), in, out, removed, 4000);
    EXPECT_EQ(repair_test::DrainEvents(fifo, 0).size(), 1u);
    EXPECT_TRUE(repair_test::DrainEvents(fifo, 1).empty());
    EXPECT_EQ(ol[1504], 0.0f);
    EXPECT_EQ(rl[1504], 1.0f);
    for (size_t i = 0; i + 504 < r.size(); ++i)
        ASSERT_EQ(orr[i + 504], r[i]);
    // Detaches the FIFO before it is freed, so the module, which lives until the end of the test,
    // holds no dangling pointer.
    DeclickSetFifo(d.get(), nullptr);
    MeterFifoFree(fifo);
}

// Any block size gives the same output as one long call, at every rate, and
// the processing takes no memory.
TEST(Declick, BlockSizesRatesAndNoAllocationWhileProcessing)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE(rate);
        const MxcsrFlushScope audioThreadMode;
        repair_test::Music m = repair_test::MakeMusic(rate, 0.5, ClickFreeStyle());
        // The step of 3001 is odd, so clicks fall on changing positions within the power-of-two
        // blocks.
        for (size_t i = 2000; i < m.samples.size(); i += 3001)
            m.samples[i] += 0.7f;
        std::vector<float> reference;
        {
            DeclickPtr d = Make(rate, 1);
            // One call for the whole signal is the reference that each block size has to reproduce
            // bit for bit.
            reference = RunMono(d.get(), m.samples, static_cast<int64_t>(m.samples.size())).out;
        }
        for (int64_t block : { 1, 7, 64, 511, 512, 513, 4096 })
        {
            AllocProbe probe;
            DeclickPtr d = Make(rate, 2);
            MeterFifo* fifo = MeterFifoCreate(rate, 2, 1600);
            DeclickSetFifo(d.get(), fifo);
            // Read once everything is set up. The vectors below are allocated later, so the
            // equality after the loop relies on the probe not counting std::vector storage.
            const long made = probe.count();
            std::vector<float> left(m.samples.size()), right(m.samples.size()), removed(m.samples.size());
            for (size_t pos = 0; pos < m.samples.size(); pos += static_cast<size_t>(block))
            {
                const int64_t len = std::min<int64_t>(block, static_cast<int64_t>(m.samples.size() - pos));
                const float* in[2] = { m.samples.data() + pos, m.samples.data() + pos };
                float* out[2] = { left.data() + pos, right.data() + pos };
                float* rem[2] = { removed.data() + pos, nullptr };
                DeclickProcess(d.get(), in, out, rem, len);
                repair_test::DrainEvents(fifo, 0);
                repair_test::DrainEvents(fifo, 1);
            }
            EXPECT_EQ(probe.count(), made) << "block " << block << " allocated while processing";
            EXPECT_EQ(left, reference) << "block " << block;
            EXPECT_EQ(right, reference) << "block " << block;
            // The module goes first because it still points to the FIFO. Only after both are gone
            // can the live count be 0.
            d.reset();
            MeterFifoFree(fifo);
            EXPECT_EQ(probe.live(), 0);
        }
    }
}

// Rates far outside the engine's (which runs from 8000 Hz) still give a
// working module.
TEST(Declick, OddRatesGiveFiniteDelayedOutput)
{
    // Half a millisecond at 100 Hz is 0.05 of a sample, so the lengths cannot simply follow the
    // rate down there.
    for (float rate : { 100.0f, 1000.0f, 3000.0f, 11025.0f, 384000.0f })
    {
        DeclickPtr d = Make(rate, 1);
        const std::vector<float> in = repair_test::NoiseWithImpulse(20000);
        SCOPED_TRACE(rate);
        repair_test::ExpectDelayedWhereUnrepaired(RunMono(d.get(), in, 300), in, Latency(d.get()));
    }
}

// NaN, infinities and huge values give finite output, and a click on clean
// audio afterwards is still found and bridged.
TEST(Declick, BadInputNeverPoisonsTheDetector)
{
    // The last two are finite but their squares exceed the range of a float, so energy sums
    // overflow even though a test for finite input would let them through.
    const float bad[] = { NAN, INFINITY, -INFINITY, 1e30f, -3e38f };
    for (float b : bad)
    {
        SCOPED_TRACE(b);
        DeclickPtr d = Make(48000.0f, 1);
        std::vector<float> in = QuietSine(48000.0f, 48000, 100.0, 0.1f);
        // Fourteen bad samples, at 500, 503 and so on to 539, with good ones between them.
        for (size_t i = 500; i < 540; i += 3)
            in[i] = b;
        in[30000] += 0.9f;
        const MonoRun r = RunMono(d.get(), in, 256);
        for (size_t i = 0; i < r.out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(r.out[i])) << i;
            ASSERT_TRUE(std::isfinite(r.removed[i])) << i;
        }
        ASSERT_FALSE(r.events.empty());
        EXPECT_EQ(r.events.back().type, kEventClick);
        // Subtracting 0.9 from the damaged input gives the clean tone at 30000, whose output
        // position is 30504.
        EXPECT_LT(std::fabs(r.out[30504] - in[30000] + 0.9f), 0.02f) << "the later click is bridged";
    }
}

// Clicks of several widths and heights on plucked notes: every one is found
// and bridged, nothing else is touched, and the error against the clean
// signal around the clicks falls by far.
TEST(Declick, ClicksOnMusicAreFoundAndBridged)
{
    const float rate = 48000.0f;
    const MxcsrFlushScope audioThreadMode;
    const repair_test::Music clean = repair_test::MakeMusic(rate, 3.0, ClickFreeStyle());
    std::vector<float> damaged = clean.samples;
    const struct
    {
        int width;
        float height;
    } clicks[] = { { 1, 0.9f }, { 1, -0.7f }, { 2, 0.5f }, { 3, -0.6f }, { 4, 0.25f }, { 6, 0.7f },
                   { 8, -0.4f }, { 10, 0.5f }, { 12, -0.8f }, { 16, 0.3f }, { 2, -0.2f }, { 5, 0.45f } };
    std::vector<repair_test::Range> around;
    std::vector<float> peaks;
    int k = 0;
    for (const auto& c : clicks)
    {
        // In a note's decay, away from its attack; a sharp edge that decays
        // over the click's width.
        const int64_t at = clean.noteStarts[static_cast<size_t>(k)] + 1500 + 500 * k;
        for (int j = 0; j < c.width; ++j)
            damaged[static_cast<size_t>(at + j)] += c.height * (1.0f - 0.5f * j / c.width);
        // Wider than the repair, which for a single sample runs from 22 before it to 98 after. The
        // error of the bridge itself is therefore counted and not just the click.
        around.push_back({ at - 48, at + c.width + 144 });
        peaks.push_back(std::fabs(c.height));
        ++k;
    }
    DeclickPtr d = Make(rate, 1);
    DeclickSetThresh(d.get(), 10.0f);
    const MonoRun r = RunMono(d.get(), damaged, 512);
    const int latency = Latency(d.get());
    const double before = repair_test::ErrorDb(damaged, 0, clean.samples, around);
    const double after = repair_test::ErrorDb(r.out, latency, clean.samples, around);
    const double peakBefore = repair_test::PeakError(damaged, 0, clean.samples, around);
    const double peakAfter = repair_test::PeakError(r.out, latency, clean.samples, around);
    // Ends 500 samples before the first click. An error below -200 dB amounts to exact agreement
    // in float samples.
    const double elsewhere = repair_test::ErrorDb(r.out, latency, clean.samples, { { 0, clean.noteStarts[0] + 1000 } });
    const int found = repair_test::CountType(r.events, kEventClick);
    std::printf("[ figures  ] clicks added %d, found %d; error around the clicks: rms %.1f dB before, %.1f dB after; "
                "peak %.3f before, %.3f after\n",
                k, found, before, after, peakBefore, peakAfter);
    EXPECT_EQ(found, k);

    // 6 dB halves the rms error, and the next line asks for a quarter of the peak.
    EXPECT_LT(after, before - 6.0);
    EXPECT_LT(peakAfter, 0.25 * peakBefore);
    EXPECT_LT(elsewhere, -200.0) << "before the first click the output is the delayed input";
}

TEST(Declick, CreateDestroyFreesEverythingAndFailuresCleanUp)
{
    for (int channels : { 1, 2 })
        ExpectCleanFailures([&] { return DeclickCreate(44100.0f, channels); }, [](Declick* d) { DeclickDestroy(d); });
    // unique_ptr does not call its deleter for a null pointer, so only this direct call covers
    // that case.
    DeclickDestroy(nullptr);
}

// NaN compares false with everything, so a plain range check would let it through. The latency
// shows that the lengths were built from the replacement rate too.
TEST(Declick, UnusableRateFallsBackToFortyEightKilohertz)
{
    DeclickPtr d = Make(NAN);
    EXPECT_EQ(d->sampleRate, 48000.0f);
    EXPECT_EQ(DeclickGetLatency(d.get()), 504);
}
