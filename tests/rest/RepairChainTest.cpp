// The click section through the container, as a family member that uses it
// drives it: the records switch the click and crackle repair on, the engine
// latency counts them, the audio comes out repaired and delayed by that
// latency, the repair events arrive through the dispatcher, and the monitor
// carries what the repairs removed.
#include "FxTiming.h"
#include "MeterFifo.h"
#include "RepairSignals.h"
#include "RestParamTable.h"
#include "RestTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

const float kRate = 48000.0f;

void SetRecord(HvRestC& c, int index, float v)
{
    c.GetParam(index)->SetValue(v);
}

// The gate off, the click section on with the given repairs.
HvRestCPtr MakeClickSection(bool click, bool crackle, int productId = kHvRestProductVelmora)
{
    HvRestCPtr c = MakeContainer(kRate, 2, productId);
    SetRecord(*c, kRestParamGateEnable, 0);
    SetRecord(*c, kRestParamClickSectionEnable, 1);
    SetRecord(*c, kRestParamClickEnable, click ? 1.0f : 0.0f);
    SetRecord(*c, kRestParamCrackleEnable, crackle ? 1.0f : 0.0f);
    return c;
}

// The signal on both channels through the container in host buffers of 256,
// the left output kept and every event of both channels read through the
// dispatcher after each buffer.
struct ChainRun
{
    std::vector<float> out;
    std::vector<MeterEvent> events[2];
};

ChainRun Play(HvRestC& c, const std::vector<float>& in)
{
    ChainRun r;
    r.out.assign(in.size(), 0.0f);
    const size_t block = 256;
    for (size_t pos = 0; pos < in.size(); pos += block)
    {
        const size_t len = std::min(block, in.size() - pos);
        TestAudio audio(2, static_cast<int>(len));
        for (int ch = 0; ch < 2; ++ch)
            std::copy(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + len),
                      audio.data[size_t(ch)].begin());
        c.Process(audio.channels(), audio.channels(), static_cast<int64_t>(len));
        std::copy(audio.data[0].begin(), audio.data[0].end(), r.out.begin() + static_cast<std::ptrdiff_t>(pos));
        for (int ch = 0; ch < 2; ++ch)
            for (;;)
            {
                MeterEvent buf[200];
                int count = 200;
                c.Dispatcher(kRestReadChannelEvents, ch, 0, buf, &count, 0.0f);
                r.events[ch].insert(r.events[ch].end(), buf, buf + count);
                if (count < 200)
                    break;
            }
    }
    return r;
}

}  // namespace

TEST(RepairChain, LatencyCountsTheSwitchedOnRepairs)
{
    const struct
    {
        bool click;
        bool crackle;
        int productId;
        int latency;
    } cases[] = {
        { true, false, kHvRestProductVelmora, 504 },
        { false, true, kHvRestProductVelmora, 144 },
        { true, true, kHvRestProductVelmora, 648 },
        { false, false, kHvRestProductVelmora, 0 },
        { true, true, kHvRestProductClickRemoval, 648 },
    };
    for (const auto& c : cases)
    {
        HvRestCPtr engine = MakeClickSection(c.click, c.crackle, c.productId);
        EXPECT_EQ(engine->GetLatency(), c.latency) << c.click << c.crackle << " product " << c.productId;
    }
}

// A click in quiet audio: reported on both channels through the dispatcher,
// gone from the output, which is otherwise the input delayed by the
// engine's latency.
TEST(RepairChain, ClickIsRepairedAndReportedThroughTheDispatcher)
{
    const MxcsrFlushScope audioThreadMode;
    HvRestCPtr engine = MakeClickSection(true, false);
    const int latency = engine->GetLatency();
    std::vector<float> in(48000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.02f * static_cast<float>(std::sin(2.0 * M_PI * 60.0 * static_cast<double>(i) / kRate));
    in[30000] += 0.8f;
    const ChainRun r = Play(*engine, in);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(repair_test::CountType(r.events[ch], kEventClick), 1) << ch;
        EXPECT_GT(repair_test::CountType(r.events[ch], kEventLevel), 100) << "the section's input levels";
    }
    EXPECT_LT(std::fabs(r.out[size_t(30000 + latency)] - (in[30000] - 0.8f)), 0.01f);
    for (size_t i = 20000; i < 29000; ++i)
        ASSERT_NEAR(r.out[i + size_t(latency)], in[i], 1e-6f) << i;
}

// Crackle on plucked notes through the whole section: burst starts and the
// notes' onsets arrive through the dispatcher, and the monitor output is what
// the repairs took away, which is silence where nothing was repaired.
TEST(RepairChain, CrackleEventsAndTheRemovedSignalOnTheMonitor)
{
    const MxcsrFlushScope audioThreadMode;
    repair_test::Music m = repair_test::MakeMusic(kRate, 1.5);
    repair_test::Noise noise;
    for (int64_t start : m.noteStarts)
        repair_test::AddCrackle(m.samples, start + 4000, 200, kRate, 0.08f, noise);
    HvRestCPtr engine = MakeClickSection(true, true);
    SetRecord(*engine, kRestParamClickSectionEnable + 1, 1);  // "Pashko mon": the section's removed signals
    SetRecord(*engine, kRestParamGateMon, 1);
    const ChainRun r = Play(*engine, m.samples);
    EXPECT_EQ(repair_test::CountType(r.events[0], kEventOnset), static_cast<int>(m.noteStarts.size()));
    EXPECT_GE(repair_test::CountType(r.events[0], kEventCrackleStart), static_cast<int>(m.noteStarts.size()));
    const int latency = engine->GetLatency();
    double removedEnergy = 0.0;
    for (int64_t start : m.noteStarts)
        for (int64_t i = start + 4000; i < start + 4200; ++i)
            removedEnergy += double(r.out[size_t(i + latency)]) * r.out[size_t(i + latency)];
    EXPECT_GT(removedEnergy, 0.0) << "the monitor carries the repaired crackle";
    for (int64_t i = m.noteStarts[1] + 8000; i < m.noteStarts[1] + 10000; ++i)
        ASSERT_EQ(r.out[size_t(i + latency)], 0.0f) << "nothing removed, nothing on the monitor, at " << i;
}
