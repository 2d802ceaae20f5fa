// A latency change that arrives with the process calls is handed to the
// message thread without a lock of its own on the audio thread: automating the
// lookahead takes no more locks than automating a parameter that leaves the
// latency alone.
#include "DemoSignal.h"
#include "HostTestSupport.h"

namespace
{
const int kLook = 6;
const int kMonGain = 9;

// The parameter steps between two values every 32 samples: each step is one
// change delivered with a process call.
RenderResult RenderToggling(HostedPlugin& plugin, int parameter, float a, float b)
{
    DemoSignalSpec spec;
    spec.seconds = 0.25;
    const juce::AudioBuffer<float> x = MakeDemoSignal(spec);
    RenderOptions options;
    options.automationInterval = 32;
    AutomationLane lane;
    lane.parameter = parameter;
    lane.shape = AutomationLane::Shape::Steps;
    int step = 0;
    for (int pos = 0; pos < x.getNumSamples(); pos += 32, ++step)
        lane.points.emplace_back(pos / 48000.0, (step % 2) == 0 ? a : b);
    options.lanes.push_back(lane);
    return plugin.Render(x, options);
}
}

TEST_F(HostedPluginTest, AutomatedLatencyChangesTakeNoExtraLockOnTheAudioThread)
{
    plugin->Prepare(48000.0, 512);
    // Lookahead between 1 ms and off: every step changes the latency.
    const RenderResult look = RenderToggling(*plugin, kLook, 1.0f / 3.0f, 0.0f);
    ASSERT_TRUE(look.ok) << look.error;
    // The monitor gain between two values: the same number of changes, no latency.
    const RenderResult gain = RenderToggling(*plugin, kMonGain, 0.25f, 0.75f);
    ASSERT_TRUE(gain.ok) << gain.error;

    ASSERT_EQ(look.parameterChanges, gain.parameterChanges);
    ASSERT_GT(look.parameterChanges, 300);
    ASSERT_EQ(look.processCalls, gain.processCalls);
    const int64_t extra = static_cast<int64_t>(look.audit.PluginMutexLocks())
                          - static_cast<int64_t>(gain.audit.PluginMutexLocks());
    // A few changes may land on the message thread first (the host's edit
    // controller is updated there too); a lock per latency change would show
    // as about one per change.
    EXPECT_LT(extra, look.parameterChanges / 10) << look.audit.PluginMutexLocks() << " locks with the lookahead, "
                                                 << gain.audit.PluginMutexLocks() << " with the monitor gain";
    SettleUntilLatency(*plugin, 48);
    EXPECT_EQ(plugin->Latency(), 48) << "the last step's latency still reaches the host";
}
