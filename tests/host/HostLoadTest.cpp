// Loading the module and what it tells a host about itself.
#include "HostTestSupport.h"

TEST_F(HostedPluginTest, HasAnIdentity)
{
    const PluginIdentity identity = plugin->Identity();
    EXPECT_FALSE(identity.name.isEmpty());
    EXPECT_FALSE(identity.vendor.isEmpty());
    EXPECT_FALSE(identity.version.isEmpty());
    EXPECT_EQ(identity.format, "VST3");
    // Compared as files and not as strings, so that a trailing separator in one of the paths makes
    // no difference.
    EXPECT_EQ(juce::File(identity.file), juce::File(PluginBundlePath()));
    EXPECT_FALSE(identity.isInstrument);
}

TEST_F(HostedPluginTest, HasMainBusesAndAcceptsItsOwnLayout)
{
    EXPECT_GE(plugin->MainInputChannels(), 1);
    EXPECT_GE(plugin->MainOutputChannels(), 1);
    // Copied before probing, as the checks at the end need the counts from before it.
    const int inputs = plugin->MainInputChannels();
    const int outputs = plugin->MainOutputChannels();

    const std::vector<LayoutProbe> probes = plugin->ProbeLayouts();
    ASSERT_EQ(probes.size(), 4u);
    // Stays false if the current layout is not among the four probed, so the test also fails for a
    // module that starts in some other layout.
    bool ownLayoutAccepted = false;
    for (const LayoutProbe& probe : probes)
        if (probe.inputChannels == inputs && probe.outputChannels == outputs)
            ownLayoutAccepted = probe.accepted;
    EXPECT_TRUE(ownLayoutAccepted);
    // Probing leaves the layout as it was.
    EXPECT_EQ(plugin->MainInputChannels(), inputs);
    EXPECT_EQ(plugin->MainOutputChannels(), outputs);
}

TEST_F(HostedPluginTest, ParametersAreWellFormed)
{
    int bypassCount = 0;
    for (const ParameterInfo& parameter : plugin->Parameters())
    {
        SCOPED_TRACE(parameter.name.toStdString());
        EXPECT_FALSE(parameter.name.isEmpty());
        EXPECT_GE(parameter.defaultValue, 0.0f);
        EXPECT_LE(parameter.defaultValue, 1.0f);
        EXPECT_GE(parameter.value, 0.0f);
        EXPECT_LE(parameter.value, 1.0f);
        EXPECT_FALSE(parameter.samples.empty());
        // The three ways to name a parameter, by name, by index as text and by "id:" prefix, must
        // lead to the same one. Two parameters sharing a name would fail here, since a lookup
        // returns a single index.
        EXPECT_EQ(plugin->FindParameter(parameter.name), parameter.index);
        EXPECT_EQ(plugin->FindParameter(juce::String(parameter.index)), parameter.index);
        EXPECT_EQ(plugin->FindParameter("id:" + parameter.id), parameter.index);
        bypassCount += parameter.isBypass ? 1 : 0;
    }
    EXPECT_LE(bypassCount, 1);
    // A module without a bypass passes as well; there is then no index to describe.
    if (bypassCount == 1)
    {
        EXPECT_TRUE(plugin->DescribeParameter(plugin->BypassParameterIndex()).isBypass);
    }
}

// Three ways to fail: a path that does not exist, a plain file, and a directory with the right
// extension but nothing in it. Each must give a null result together with a message.
TEST(HostLoad, RefusesWhatIsNotAModule)
{
    const juce::File notABundle = TestFolder().getChildFile("empty.vst3");
    notABundle.createDirectory();
    const juce::File textFile = TestFolder().getChildFile("notes.txt");
    textFile.replaceWithText("not a plug-in");

    const juce::String paths[] = {
        TestFolder().getChildFile("missing.vst3").getFullPathName(),
        textFile.getFullPathName(),
        notABundle.getFullPathName(),
    };
    for (const juce::String& path : paths)
    {
        // Declared anew for each path, so a message left by the previous failure cannot satisfy
        // the check.
        juce::String error;
        EXPECT_EQ(HostedPlugin::Load(path, error), nullptr) << path;
        EXPECT_FALSE(error.isEmpty()) << path;
    }
}
