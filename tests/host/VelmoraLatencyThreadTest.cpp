// A latency change that arrives with the process calls is handed to the
// host's UI thread without a lock of its own on the audio thread: automating
// the lookahead takes no more locks than automating a parameter that leaves
// the latency alone.
#include "DemoSignal.h"
#include "HostTestSupport.h"
#include "PluginLatency.h"
#include "VelmoraParams.h"

#include <set>

namespace
{
using namespace velmora;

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
    const RenderResult look = RenderToggling(*plugin, kLookahead, 1.0f / 3.0f, 0.0f);
    ASSERT_TRUE(look.ok) << look.error;
    // The monitor gain between two values: the same number of changes, no latency.
    const RenderResult gain = RenderToggling(*plugin, kMonitorGain, 0.25f, 0.75f);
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
    // Told on the host's UI thread: at its next call there (this host lends
    // no run loop), here a parameter write through the edit controller.
    plugin->SetParameter(kMonitorGain, 0.3f);
    EXPECT_EQ(plugin->Latency(), 48) << "the last step's latency still reaches the host";
}

// The host reads the plug-in's latency on its UI thread while automation on
// the audio thread keeps changing it; the plug-in changes what it answers only
// on that same thread (built with ThreadSanitizer, a write from any other
// thread is reported as a race), and the host hears of the last change at its
// next call there.
TEST_F(HostedPluginTest, TheLatencyChangesOnlyOnTheHostsUiThread)
{
    plugin->Prepare(48000.0, 256);
    std::set<int> seen;
    DemoSignalSpec spec;
    spec.seconds = 0.5;
    RenderOptions options;
    options.automationInterval = 64;
    AutomationLane lane;
    lane.parameter = kLookahead;
    lane.shape = AutomationLane::Shape::Steps;
    for (int step = 0; step < 60; ++step)
        lane.points.emplace_back(step * 0.008, static_cast<float>(step % 4) / 3.0f);
    lane.points.emplace_back(0.49, 1.0f / 3.0f);
    options.lanes.push_back(lane);
    options.onMessageThread = [&] { seen.insert(ReadPluginLatency(plugin->Instance())); };

    const RenderResult result = plugin->Render(MakeDemoSignal(spec), options);
    ASSERT_TRUE(result.ok) << result.error;
    for (const int latency : seen)
        EXPECT_TRUE(latency == 0 || latency == 48 || latency == 96 || latency == 240) << latency;

    plugin->SetParameter(kMonitorGain, 0.7f);
    EXPECT_EQ(ReadPluginLatency(plugin->Instance()), 48);
    EXPECT_EQ(plugin->Latency(), 48);
}
