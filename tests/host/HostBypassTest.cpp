// The host's bypass switch through the built module, without its view: the
// host's own copy of the gate's enable, which the bypass inverts, follows each
// switch at once, so that the values a host saves in its project agree with
// the module's state.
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
