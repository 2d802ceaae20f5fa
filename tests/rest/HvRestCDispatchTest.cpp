// The dispatcher requests the editor sends, answered from a container that
// processes audio: output peaks, the gate's level and gain ranges (each read
// and reset), the gate's events (oldest first, at most the count asked), and
// what the other requests answer while their module has produced nothing.
#include "MeterFifo.h"
#include "RestParamTable.h"
#include "RestTestUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
const HvRestRangeReading kUntouched = { 11.0f, 22.0f, 7 };

void SetRecord(HvRestC& c, int index, float v)
{
    c.GetParam(index)->SetValue(v);
}

// "Fast Gate" through the records, as the processor writes factory preset 0.
void WriteFastGate(HvRestC& c)
{
    SetRecord(c, kRestParamGateEnable, 1);
    SetRecord(c, kRestParamGateThresh, -40);
    SetRecord(c, kRestParamGateRatio, 50);
    SetRecord(c, kRestParamGateAttack, 0.1f);
    SetRecord(c, kRestParamGateRelease, 30);
    SetRecord(c, kRestParamGateLook, 2);
    SetRecord(c, kRestParamGateKnee, 0);
}

// n samples of a 1 kHz tone at the given peak level (dB) through the
// container, in host buffers of 512; channel c at 1 / (c + 1) of the level.
void Play(HvRestC& c, int channels, double db, int n)
{
    const float amp = static_cast<float>(std::pow(10.0, db / 20.0));
    static double phase = 0.0;
    for (int pos = 0; pos < n; pos += 512)
    {
        const int len = std::min(512, n - pos);
        TestAudio audio(channels, len);
        for (int i = 0; i < len; ++i, phase += 2.0 * M_PI * 1000.0 / 48000.0)
            for (int ch = 0; ch < channels; ++ch)
                audio.data[size_t(ch)][size_t(i)] = amp / float(ch + 1) * static_cast<float>(std::sin(phase));
        c.Process(audio.channels(), audio.channels(), len);
    }
}

HvRestRangeReading Read(HvRestC& c, int opcode)
{
    HvRestRangeReading r = kUntouched;
    EXPECT_EQ(c.Dispatcher(opcode, 0, 0, &r, nullptr, 0.0f), 0);
    return r;
}

float Db(double gain)
{
    return static_cast<float>(20.0 * std::log10(gain));
}
}

// ---------------------------------------------------------------------------
// Output peaks

TEST(HvRestCDispatch, OutputPeaksAreTheLoudestSampleOfEachChannelSinceTheLastRead)
{
    HvRestCPtr c = MakeContainer();
    Play(*c, 2, -6.0, 2048);  // the gate is off: the tone passes unchanged
    HvRestRangeReading r = Read(*c, kRestGetOutputPeaks);
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.first, -6.0f, 0.01f);
    EXPECT_NEAR(r.second, -6.0f + Db(0.5), 0.01f);

    // Read at once again: nothing metered since, and the peaks were taken.
    r = Read(*c, kRestGetOutputPeaks);
    EXPECT_EQ(r.valid, 0);
    EXPECT_FLOAT_EQ(r.first, -144.0f);
    EXPECT_FLOAT_EQ(r.second, -144.0f);

    // A silent block: metered, but nothing above the floor.
    RunSilence(c->GetFx(), 2, 256);
    r = Read(*c, kRestGetOutputPeaks);
    EXPECT_EQ(r.valid, 1);
    EXPECT_FLOAT_EQ(r.first, -144.0f);
    EXPECT_FLOAT_EQ(r.second, -144.0f);
}

TEST(HvRestCDispatch, AMonoChainReportsItsPeakInBothFields)
{
    HvRestCPtr c = MakeContainer(48000.0f, 1);
    Play(*c, 1, -12.0, 1024);
    const HvRestRangeReading r = Read(*c, kRestGetOutputPeaks);
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.first, -12.0f, 0.01f);
    EXPECT_EQ(r.first, r.second);
}

TEST(HvRestCDispatch, OutputPeaksStayInvalidWhileTheChainIsSwitchedOff)
{
    HvRestCPtr c = MakeContainer();
    SetRecord(*c, kRestParamEnable, 0);
    Play(*c, 2, -6.0, 4096);
    Read(*c, kRestGetOutputPeaks);  // whatever the chain's crossfade left
    Play(*c, 2, -6.0, 4096);
    const HvRestRangeReading r = Read(*c, kRestGetOutputPeaks);
    EXPECT_EQ(r.valid, 0);
}

// ---------------------------------------------------------------------------
// Gate level and gain ranges

TEST(HvRestCDispatch, GateLevelRangeIsReadAndReset)
{
    HvRestCPtr c = MakeContainer();
    WriteFastGate(*c);
    Play(*c, 2, -20.0, 4800);
    HvRestRangeReading r = Read(*c, kRestGetGateLevelRange);
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.second, -20.0f, 0.1f);  // peak detection of the loudest channel
    EXPECT_LE(r.first, r.second);
    EXPECT_GT(r.first, -144.0f);

    Play(*c, 2, -50.0, 24000);
    r = Read(*c, kRestGetGateLevelRange);
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.first, -50.0f, 0.1f);
    EXPECT_LE(r.second, -19.9f);  // the level falling from the loud part

    // Twice in a row without processing: invalid, and the values are left alone.
    r = Read(*c, kRestGetGateLevelRange);
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.first, kUntouched.first);
    EXPECT_EQ(r.second, kUntouched.second);
}

TEST(HvRestCDispatch, GateGainRangeIsReadAndReset)
{
    HvRestCPtr c = MakeContainer();
    WriteFastGate(*c);
    Play(*c, 2, -10.0, 4800);  // far above the knee: open
    HvRestRangeReading r = Read(*c, kRestGetGateGainRange);
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.second, 0.0f, 0.01f);
    EXPECT_NEAR(r.first, 0.0f, 0.01f);

    Play(*c, 2, -70.0, 24000);  // far below: closed down to the floor
    r = Read(*c, kRestGetGateGainRange);
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.first, -144.0f, 0.5f);
    EXPECT_GT(r.second, -144.0f);

    r = Read(*c, kRestGetGateGainRange);
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.first, kUntouched.first);
    EXPECT_EQ(r.second, kUntouched.second);
}

TEST(HvRestCDispatch, AGateThatIsOffReportsNoRanges)
{
    HvRestCPtr c = MakeContainer();  // the gate's enable is 0 until a preset switches it on
    Read(*c, kRestGetGateLevelRange);
    Read(*c, kRestGetGateGainRange);
    Play(*c, 2, -20.0, 4800);
    EXPECT_EQ(Read(*c, kRestGetGateLevelRange).valid, 0);
    EXPECT_EQ(Read(*c, kRestGetGateGainRange).valid, 0);
}

// ---------------------------------------------------------------------------
// Gate events

TEST(HvRestCDispatch, GateEventsComeOldestFirstAndNoMoreThanAsked)
{
    HvRestCPtr c = MakeContainer();
    WriteFastGate(*c);
    Play(*c, 2, -20.0, 24000);
    Play(*c, 2, -60.0, 24000);

    std::vector<MeterEvent> all;
    std::vector<MeterEvent> batch(200);
    int count = 0;
    do
    {
        count = 200;
        EXPECT_EQ(c->Dispatcher(kRestReadGateEvents, 0, 0, batch.data(), &count, 0.0f), 0);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 200);
        all.insert(all.end(), batch.begin(), batch.begin() + count);
    } while (count == 200);
    ASSERT_GT(all.size(), 250u);  // more than one batch
    // The reset markers of building and resetting the chain come first.
    size_t first = 0;
    while (first < all.size() && all[first].type == kEventReset)
        EXPECT_FLOAT_EQ(all[first++].time, 0.0f);
    EXPECT_GE(first, 1u);
    for (size_t i = first + 1; i < all.size(); ++i)
    {
        ASSERT_GE(all[i].time, all[i - 1].time) << i;
        ASSERT_TRUE(all[i].type == kEventLevel || all[i].type == kEventGain) << i;
    }
    // The last events are from the end of the one second played.
    EXPECT_NEAR(all.back().time, 1.0f, 0.01f);

    // A small request takes a small batch; an empty ring gives none.
    Play(*c, 2, -60.0, 4800);
    count = 3;
    c->Dispatcher(kRestReadGateEvents, 0, 0, batch.data(), &count, 0.0f);
    EXPECT_EQ(count, 3);
    count = 0;
    c->Dispatcher(kRestReadGateEvents, 0, 0, batch.data(), &count, 0.0f);
    EXPECT_EQ(count, 0);
    count = 200;
    c->Dispatcher(kRestReadGateEvents, 1, 0, batch.data(), &count, 0.0f);
    EXPECT_EQ(count, 0);  // the gate has one ring
}

TEST(HvRestCDispatch, ChannelEventsCarryOneIdleLevelPerChannelAndBlock)
{
    HvRestCPtr c = MakeContainer();
    std::vector<MeterEvent> batch(1600);
    for (int ch = 0; ch < 2; ++ch)
    {
        int count = 1600;
        c->Dispatcher(kRestReadChannelEvents, ch, 0, batch.data(), &count, 0.0f);
        ASSERT_GE(count, 1);
        EXPECT_EQ(batch[size_t(count - 1)].type, kEventReset);
    }
    Play(*c, 2, -20.0, 1024);  // four blocks of 256
    for (int ch = 0; ch < 2; ++ch)
    {
        int count = 1600;
        c->Dispatcher(kRestReadChannelEvents, ch, 0, batch.data(), &count, 0.0f);
        ASSERT_EQ(count, 4) << ch;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(batch[size_t(i)].type, kEventLevel);
            EXPECT_FLOAT_EQ(batch[size_t(i)].value, -160.0f);
            EXPECT_FLOAT_EQ(batch[size_t(i)].time, 256.0f * float(i) / 48000.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// Requests whose module has produced nothing

TEST(HvRestCDispatch, SpectraOfModulesThatNeverRanAreNotReady)
{
    HvRestCPtr c = MakeContainer();
    WriteFastGate(*c);
    Play(*c, 2, -20.0, 48000);
    std::vector<float> row0(32769, 5.0f), row1(32769, 5.0f);
    float* rows[2] = { row0.data(), row1.data() };
    // The noise reduction publishes the profile of its initial floors once,
    // when it is built; a read takes it.
    EXPECT_EQ(c->Dispatcher(kRestReadNoiseProfileSpectrum, 0, 0, rows, nullptr, 0.0f), 1);
    std::fill(row0.begin(), row0.end(), 5.0f);
    std::fill(row1.begin(), row1.end(), 5.0f);
    for (const int op : { kRestReadNoiseInputSpectrum, kRestReadNoiseOutputSpectrum, kRestReadNoiseProfileSpectrum,
                          kRestReadHumSpectrum })
    {
        EXPECT_EQ(c->Dispatcher(op, 0, 0, rows, nullptr, 0.0f), 0) << op;
        EXPECT_EQ(row0[0], 5.0f) << op;
        EXPECT_EQ(row1[1024], 5.0f) << op;
    }
    // The learn requests: nothing learned, every floor at -160.
    int done = 9;
    c->Dispatcher(kRestTakeLearnDone, 0, 0, &done, nullptr, 0.0f);
    EXPECT_EQ(done, 0);
    for (const int band : { 0, 30, 31, 61 })
    {
        float floor = 0.0f;
        c->Dispatcher(kRestGetLearnedFloor, band, 0, &floor, nullptr, 0.0f);
        EXPECT_FLOAT_EQ(floor, -160.0f) << band;
    }
}

TEST(HvRestCDispatch, UnknownRequestsAndMissingDataChangeNothing)
{
    HvRestCPtr c = MakeContainer();
    Play(*c, 2, -6.0, 512);
    HvRestRangeReading r = kUntouched;
    int count = 4;
    for (const int op : { 0, 120, 135, -1, 1000 })
    {
        EXPECT_EQ(c->Dispatcher(op, 0, 0, &r, &count, 0.0f), 0) << op;
        EXPECT_EQ(r.valid, kUntouched.valid);
        EXPECT_EQ(count, 4);
    }
    for (int op = kRestGetOutputPeaks; op <= kRestGetLearnedFloor; ++op)
        EXPECT_EQ(c->Dispatcher(op, 0, 0, nullptr, nullptr, 0.0f), 0) << op;
    // The peaks were not taken by the requests without a reading.
    r = Read(*c, kRestGetOutputPeaks);
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.first, -6.0f, 0.01f);
}

// One infinite or NaN input sample makes about a lookahead's worth of output
// non-finite before the gate recovers; what the editor reads stays a number
// all along, and the output is clean again soon after.
TEST(RestDispatch, NonFiniteInputLeavesEveryReadingANumber)
{
    const float bad[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), 3.0e19f };
    for (const float sample : bad)
    {
        SCOPED_TRACE(sample);
        HvRestCPtr c = MakeContainer();
        WriteFastGate(*c);
        Play(*c, 2, -20.0, 4800);
        int lastNonFinite = -1;
        for (int block = 0; block < 40; ++block)
        {
            TestAudio audio(2, 512, 0.01f);
            if (block == 2)
                audio.data[0][100] = sample;
            c->Process(audio.channels(), audio.channels(), 512);
            for (const auto& channel : audio.data)
                for (float x : channel)
                    if (!std::isfinite(x))
                        lastNonFinite = block;
            for (const int opcode : { kRestGetOutputPeaks, kRestGetGateLevelRange, kRestGetGateGainRange })
            {
                const HvRestRangeReading r = Read(*c, opcode);
                EXPECT_TRUE(std::isfinite(r.first) && std::isfinite(r.second)) << "request " << opcode << ", block " << block;
            }
            MeterEvent events[200];
            int count = 200;
            c->Dispatcher(kRestReadGateEvents, 0, 0, events, &count, 0.0f);
            for (int i = 0; i < count; ++i)
                EXPECT_TRUE(std::isfinite(events[i].value)) << "event " << i << " of block " << block;
        }
        EXPECT_LT(lastNonFinite, 10) << "the output recovers";
    }
}
