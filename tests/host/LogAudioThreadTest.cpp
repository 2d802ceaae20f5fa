// The module's diagnostic log at its most verbose while the host automates
// the bypass on the audio thread: the bypass line, which the host can bring
// every block, is written once and then counted, and what the audio thread
// logs reaches the file through the message thread.
#include "DemoSignal.h"
#include "ModuleHome.h"

namespace
{
int CountLinesWith(const juce::StringArray& lines, const juce::String& text, const juce::String& without)
{
    int n = 0;
    for (const juce::String& line : lines)
        n += line.contains(text) && (without.isEmpty() || !line.contains(without)) ? 1 : 0;
    return n;
}
}

TEST(ModuleLog, AnAutomatedBypassIsLoggedOnceAndThenCounted)
{
    const VerboseLogHome home;
    int64_t changes = 0;
    {
        std::unique_ptr<HostedPlugin> plugin = LoadPluginUnderTest();
        ASSERT_NE(plugin, nullptr);
        plugin->Prepare(48000.0, 512);
        const int bypass = plugin->BypassParameterIndex();
        ASSERT_GE(bypass, 0);
        // A ramp over the whole render: a new value before every 32-sample call.
        RenderOptions options;
        options.lanes.resize(1);
        options.lanes[0].parameter = bypass;
        options.automationInterval = 32;
        DemoSignalSpec quarterSecond;
        quarterSecond.seconds = 0.25;
        const RenderResult result = plugin->Render(MakeDemoSignal(quarterSecond), options);
        ASSERT_TRUE(result.ok) << result.error;
        changes = result.parameterChanges;
        ASSERT_GT(changes, 300);
    }  // the last instance closes the log, which reports every count

    const juce::StringArray lines = home.LogLines();
    ASSERT_GT(CountLinesWith(lines, "Log started at level 5", {}), 0) << "the log did not open";
    const int written = CountLinesWith(lines, "HvBypassParameter::setValue", "repeated");
    const int reports = CountLinesWith(lines, "HvBypassParameter::setValue", {}) - written;
    EXPECT_GE(written, 1);
    EXPECT_GE(reports, 1);
    // One line per report period at most, not one per change.
    EXPECT_LT(written, changes / 10) << home.LogFile().loadFileAsString();
}
