// The host's bypass switch through the built module, without its view: the
// host's own copy of the gate's enable, which the bypass inverts, follows each
// switch at once, so that the values a host saves in its project agree with
// the module's state.
#include "DemoSignal.h"
#include "HostTestSupport.h"
#include "VelmoraParams.h"

using namespace velmora;

TEST_F(HostedPluginTest, TheHostsEnableFollowsItsBypass)
{
    plugin->Prepare(48000.0, 512);
    const int bypass = plugin->BypassParameterIndex();
    ASSERT_GE(bypass, 0);
    ASSERT_EQ(plugin->Parameter(kEnable)->getValue(), 1.0f);
    for (const float on : { 1.0f, 0.0f, 1.0f })
    {
        SCOPED_TRACE(on);
        plugin->SetParameter(bypass, on);
        HostedPlugin::Settle();
        EXPECT_EQ(plugin->Parameter(bypass)->getValue(), on);
        EXPECT_EQ(plugin->Parameter(kEnable)->getValue(), 1.0f - on);
        // The module's own state says the same.
        EXPECT_EQ(StoredValue(*plugin, kEnable), 1.0f - on);
    }
}

// A bypass the host automates reaches the module on the audio thread; the
// host's copy of the enable hears of it at the host's next call on its UI
// thread (this host lends no run loop and no view is open), as a latency
// change does.
TEST_F(HostedPluginTest, AnAutomatedBypassReachesTheHostsEnableAtItsNextUiCall)
{
    plugin->Prepare(48000.0, 512);
    const int bypass = plugin->BypassParameterIndex();
    ASSERT_GE(bypass, 0);
    DemoSignalSpec spec;
    spec.seconds = 0.1;
    RenderOptions options;
    AutomationLane lane;
    lane.parameter = bypass;
    lane.shape = AutomationLane::Shape::Steps;
    lane.points.emplace_back(0.05, 1.0f);
    options.lanes.push_back(lane);
    const RenderResult result = plugin->Render(MakeDemoSignal(spec), options);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(StoredValue(*plugin, kEnable), 0.0f) << "the automation switched the bypass on";

    plugin->SetParameter(kMonitorGain, 0.3f);
    EXPECT_EQ(plugin->Parameter(kEnable)->getValue(), 0.0f) << "the host's enable still says on";
}
