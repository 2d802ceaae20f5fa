// A reset (the host stopping and starting again) brings the chain back to
// where it was after creation: the same input then gives the same output,
// sample for sample, however the host cuts its buffers.
#include "RestTestUtil.h"

#include <cmath>
#include <cstring>

namespace
{
const int kLength = 14400;

// Tone bursts over a low floor: the gate opens and closes several times.
void FillBursts(TestAudio& audio)
{
    for (auto& channel : audio.data)
        for (size_t i = 0; i < channel.size(); ++i)
        {
            const bool burst = (i > 2000 && i < 5000) || (i > 9000 && i < 11000);
            channel[i] = burst ? 0.25f * std::sin(0.0576f * static_cast<float>(i))
                               : 0.001f * std::sin(1.3f * static_cast<float>(i));
        }
}

void RunInBuffers(HvRestC* container, TestAudio& audio, int bufferSize)
{
    for (int pos = 0; pos < kLength; pos += bufferSize)
    {
        const int n = std::min(bufferSize, kLength - pos);
        float* channels[2] = { audio.ptrs[0] + pos, audio.ptrs[1] + pos };
        container->Process(channels, channels, n);
    }
}

struct ResetCase
{
    const char* name;
    float values[10];  // host parameters 0 to 9, plain
    int bufferSize;
};
}

class ChainReset : public ::testing::TestWithParam<ResetCase>
{
};

TEST_P(ChainReset, RepeatsAFreshStart)
{
    const ResetCase& c = GetParam();
    const auto setUp = [&c](HvRestC* container) {
        for (int i = 0; i < 10; ++i)
            container->GetParam(147 + i)->SetValue(c.values[i]);
    };
    HvRestCPtr fresh = MakeContainer();
    setUp(fresh.get());
    TestAudio expected(2, kLength);
    FillBursts(expected);
    RunInBuffers(fresh.get(), expected, c.bufferSize);

    HvRestCPtr used = MakeContainer();
    setUp(used.get());
    for (int round = 0; round < 2; ++round)
    {
        TestAudio earlier(2, kLength);
        FillBursts(earlier);
        RunInBuffers(used.get(), earlier, c.bufferSize + 37);  // other buffer edges before the reset
        used->Reset();
        TestAudio again(2, kLength);
        FillBursts(again);
        RunInBuffers(used.get(), again, c.bufferSize);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(std::memcmp(again.ptrs[ch], expected.ptrs[ch], sizeof(float) * kLength), 0)
                << "channel " << ch << ", round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ChainReset,
    ::testing::Values(ResetCase { "FastGate", { 1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0 }, 512 },
                      ResetCase { "NoLookahead", { 1, 0, -40, 50, 0.1f, 30, 0, 0, 0, 0 }, 512 },
                      ResetCase { "MildGateOddBuffers", { 1, 0, -24, 2, 5, 75, 3, 1, 0, 0 }, 100 },
                      ResetCase { "Monitor", { 1, 1, -30, 4, 2, 80, 3, 1, 3, -3 }, 64 }),
    [](const ::testing::TestParamInfo<ResetCase>& param) { return std::string(param.param.name); });
