// Velmora 6 as a host sees it: its identity, the ten parameters and the
// bypass, its layouts, its 40-byte state, its factory defaults and the
// latency it reports.
#include "DemoSignal.h"
#include "HostTestSupport.h"
#include "VelmoraParams.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace velmora;
// Factory preset 0 ("Fast Gate") as normalised host values.
const float kFastGateNormalised[10] = {
    1.0f,                                            // enable: On
    0.0f,                                            // monitor: Off
    32.0f / 72.0f,                                   // threshold -40 of -72..0 dB
    1.0f,                                            // ratio 50 of 1..50 (logarithmic)
    0.0f,                                            // attack 0.1 of 0.1..1000 ms (logarithmic)
    static_cast<float>(std::log(30.0) / std::log(2000.0)),  // release 30 of 1..2000 ms (logarithmic)
    2.0f / 3.0f,                                     // lookahead index 2 of 0..3
    0.0f,                                            // knee index 0 of 0..2
    0.5f,                                            // gain 0 of -12..12 dB
    0.5f,                                            // monitor gain 0 of -12..12 dB
};

// One row of what a host should read for a parameter. The row's position in the table is the
// host's index, and the name also labels failures in the other tests.
struct ExpectedParameter
{
    const char* name;
    const char* label;
    int numSteps;  // 0: continuous
    // The texts shown at normalised 0 and 1, the two ends of every parameter's host range.
    const char* textAtMin;
    const char* textAtMax;
};

// The order must match the indices in VelmoraParams.h, since rows are looked up by parameter
// index. For a stepped parameter the steps divide 0..1 evenly: the four of the lookahead sit at 0,
// 1/3, 2/3 and 1.
const ExpectedParameter kExpected[11] = {
    { "Velmora enable", "", 2, "Off", "On" },
    { "Velmora mon", "", 2, "Off", "On" },
    { "Gate thresh", "dB", 0, "-72.0", "0.0" },
    { "Gate ratio", "", 0, "1:1.0", "1:50.0" },
    { "Gate att", "ms", 0, "0.10", "1000" },
    { "Gate rel", "ms", 0, "1", "2000" },
    { "Gate look", "", 4, "Off", "5 ms" },
    { "Gate knee", "", 3, "Soft", "Hard" },
    { "Velmora gain", "dB", 0, "-12.0", "12.0" },
    { "Velmora mon gain", "dB", 0, "-12.0", "12.0" },
    { "Bypass", "", 2, "Off", "On" },
};

// The normalised value, 0 to 1, not decibels or milliseconds.
float ValueOf(const HostedPlugin& plugin, int index)
{
    return plugin.Parameter(index)->getValue();
}

// Formats the current value through the parameter itself, so a test that sets a value and reads
// this text covers both the stored value and its display.
juce::String TextOf(const HostedPlugin& plugin, int index)
{
    auto* parameter = plugin.Parameter(index);
    return parameter->getText(parameter->getValue(), 64);
}
}

TEST_F(HostedPluginTest, VelmoraIdentity)
{
    const PluginIdentity identity = plugin->Identity();
    EXPECT_EQ(identity.name, "Velmora 6");
    EXPECT_EQ(identity.vendor, "Halvorn");
    EXPECT_EQ(identity.version, "6.05");
    EXPECT_EQ(identity.category, "Fx|Restoration");
    EXPECT_EQ(identity.format, "VST3");
    EXPECT_FALSE(identity.isInstrument);
    EXPECT_EQ(identity.inputChannels, 2);
    EXPECT_EQ(identity.outputChannels, 2);

    const std::vector<BusInfo> buses = plugin->Buses();
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses[0].name, "Input");
    EXPECT_EQ(buses[1].name, "Output");
}

TEST_F(HostedPluginTest, VelmoraParametersAndBypass)
{
    const std::vector<ParameterInfo> parameters = plugin->Parameters();
    // Stops the test here if the count differs, because the loop below indexes eleven entries.
    ASSERT_EQ(parameters.size(), 11u);
    EXPECT_EQ(plugin->BypassParameterIndex(), kBypass);
    for (int i = 0; i < 11; ++i)
    {
        const ParameterInfo& p = parameters[static_cast<size_t>(i)];
        const ExpectedParameter& e = kExpected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.label, e.label);
        EXPECT_EQ(p.discrete, e.numSteps > 0);
        // JUCE reports 0x7fffffff steps for a parameter that has no steps of its own, so the
        // table's 0 is translated to that number.
        EXPECT_EQ(p.numSteps, e.numSteps > 0 ? e.numSteps : 0x7fffffff);
        EXPECT_EQ(p.isBypass, i == kBypass);
        // The enable is automated through the bypass only.
        EXPECT_EQ(p.automatable, i != 0);
        auto* parameter = plugin->Parameter(i);
        // The text is asked for at a given value, so both ends are checked without moving the
        // parameter.
        EXPECT_EQ(parameter->getText(0.0f, 64), e.textAtMin);
        EXPECT_EQ(parameter->getText(1.0f, 64), e.textAtMax);
        // Identified by list index (the bypass, outside the list, by -1): host
        // projects refer to these identifiers.
        EXPECT_EQ(p.id, juce::String(juce::String(i == kBypass ? -1 : i).hashCode()));
    }
}

TEST_F(HostedPluginTest, VelmoraParsesTypedValues)
{
    struct Typed
    {
        int index;
        const char* text;
        const char* shown;
    };
    // What a typed number means depends on the parameter. A positive threshold is taken as its
    // negative, so 6 shows -6.0; a release with the unit s is converted, so 0.25 s shows 250; for
    // the lookahead and the knee the number is a step index, so 3 picks the last lookahead step, 5
    // ms.
    const Typed cases[] = {
        { 2, "-24.5 dB", "-24.5" }, { 2, "6", "-6.0" },   { 3, "1:4", "1:4.0" }, { 4, "0.3", "0.30" },
        { 5, "0.25 s", "250" },     { 6, "3", "5 ms" },   { 7, "1", "Medium" },  { 8, "-3.5", "-3.5" },
        { 1, "on", "On" },
    };
    // The cases share one plug-in and earlier values stay set, which does no harm because each
    // case reads back only the parameter it has just typed into.
    for (const Typed& c : cases)
    {
        SCOPED_TRACE(std::string(kExpected[c.index].name) + " \"" + c.text + "\"");
        plugin->SetParameterFromText(c.index, c.text);
        EXPECT_EQ(TextOf(*plugin, c.index), c.shown);
    }
}

TEST_F(HostedPluginTest, VelmoraAcceptsMonoAndStereoOnly)
{
    for (const LayoutProbe& probe : plugin->ProbeLayouts())
        EXPECT_EQ(probe.accepted, probe.inputChannels == probe.outputChannels)
            << probe.inputChannels << " in, " << probe.outputChannels << " out";

    auto& instance = plugin->Instance();
    const juce::AudioChannelSet refused[] = { juce::AudioChannelSet::createLCR(),
                                              juce::AudioChannelSet::create5point1() };
    for (const juce::AudioChannelSet& set : refused)
    {
        auto layout = instance.getBusesLayout();
        // Input and output get the same set, so a refusal can only be about the set itself and not
        // about unequal sides.
        layout.inputBuses.getReference(0) = set;
        layout.outputBuses.getReference(0) = set;
        EXPECT_FALSE(instance.checkBusesLayoutSupported(layout)) << set.getDescription();
    }

    // Mono is really taken: it prepares and renders.
    juce::String error;
    ASSERT_TRUE(plugin->SetMainLayout(1, 1, error)) << error;
    plugin->Prepare(48000.0, 256);
    DemoSignalSpec spec;
    // The signal has to have the one channel of the layout set above.
    spec.channels = 1;
    spec.seconds = 0.2;
    const RenderResult result = plugin->Render(MakeDemoSignal(spec), {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.output.getNumChannels(), 1);
    EXPECT_TRUE(result.health.IsClean());
}

TEST_F(HostedPluginTest, VelmoraDefaultsAreTheFirstFactoryPreset)
{
    // Default and current value are both compared, since a new instance must start at its
    // defaults. The loop ends at ten because the preset table has no bypass entry; the bypass is
    // checked after it.
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(kExpected[i].name);
        EXPECT_NEAR(plugin->Parameter(i)->getDefaultValue(), kFastGateNormalised[i], 1e-5f);
        EXPECT_NEAR(ValueOf(*plugin, i), kFastGateNormalised[i], 1e-5f);
    }
    // The bypass is the inverse of the enable: the preset has the enable at 1, so the bypass rests
    // at 0.
    EXPECT_EQ(plugin->Parameter(kBypass)->getDefaultValue(), 0.0f);
    EXPECT_EQ(ValueOf(*plugin, kBypass), 0.0f);
    EXPECT_EQ(TextOf(*plugin, 4), "0.10");
    EXPECT_EQ(TextOf(*plugin, 6), "2 ms");
}

TEST_F(HostedPluginTest, VelmoraStateIsTenFloats)
{
    const juce::MemoryBlock fresh = OwnStateChunk(*plugin);
    ASSERT_EQ(fresh.getSize(), 40u);
    for (int i = 0; i < 10; ++i)
    {
        float v;
        // Copied out byte by byte because the chunk promises no float alignment; value i starts at
        // byte 4 * i, so the monitor gain occupies bytes 36 to 39.
        memcpy(&v, static_cast<const char*>(fresh.getData()) + 4 * i, 4);
        EXPECT_NEAR(v, kFastGateNormalised[i], 1e-5f) << kExpected[i].name;
    }

    // Forty bytes restore every value.
    const std::vector<float> moved = { 1.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.1f, 1.0f, 1.0f, 0.3f, 0.9f };
    // The temporary chunk lives until the end of the full statement, so its data pointer stays
    // valid throughout the call.
    plugin->LoadComponentState(FloatChunk(moved).getData(), 40);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(ValueOf(*plugin, i), moved[static_cast<size_t>(i)], 1e-6f) << kExpected[i].name;
    // The expected bytes are built from the values the host now reads, so the saved state has to
    // agree with them bit for bit.
    std::vector<float> restored = ParameterValues(*plugin);
    restored.resize(10);  // the bypass is not stored
    EXPECT_EQ(OwnStateChunk(*plugin), FloatChunk(restored));

    // Thirty-nine bytes are ignored whole.
    const std::vector<float> zeros(10, 0.0f);
    // The buffer really holds forty bytes and only the stated size is short. None of the moved
    // values is 0, so even a partial restore of these zeros would show.
    plugin->LoadComponentState(FloatChunk(zeros).getData(), 39);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(ValueOf(*plugin, i), moved[static_cast<size_t>(i)], 1e-6f) << kExpected[i].name;

    // Forty-eight bytes are read for their first forty.
    std::vector<float> longer(12, 0.0f);
    // The two surplus floats are 1 while the first ten are 0, so reading the last forty bytes
    // instead of the first would leave both gains at 1.
    longer[10] = longer[11] = 1.0f;
    plugin->LoadComponentState(FloatChunk(longer).getData(), 48);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(ValueOf(*plugin, i), 0.0f, 1e-6f) << kExpected[i].name;
    EXPECT_EQ(ValueOf(*plugin, kBypass), 1.0f) << "the bypass follows the restored enable";
}

TEST_F(HostedPluginTest, VelmoraLatencyOfTheFastGate)
{
    plugin->Prepare(48000.0, 512);
    // The default lookahead is 2 ms, and 0.002 * 48000 = 96 samples.
    EXPECT_EQ(plugin->Latency(), 96);
    plugin->Prepare(44100.0, 512);
    // Here 2 ms is 88.2 samples, and the reported latency is the whole number 88.
    EXPECT_EQ(plugin->Latency(), 88);
}

TEST_F(HostedPluginTest, VelmoraKeepsItsValuesAcrossASampleRateChange)
{
    plugin->Prepare(48000.0, 512);
    // These five values differ from the defaults, so a rate change that fell back to the preset
    // would be noticed.
    plugin->SetParameterFromText(2, "-27.5");
    plugin->SetParameterFromText(3, "6");
    plugin->SetParameterFromText(4, "0.3");
    plugin->SetParameterFromText(7, "2");
    plugin->SetParameterFromText(9, "-4");
    std::vector<juce::String> texts;
    for (int i = 0; i < 10; ++i)
        texts.push_back(TextOf(*plugin, i));
    const std::vector<float> before = ParameterValues(*plugin);

    plugin->Prepare(44100.0, 256);
    const std::vector<float> after = ParameterValues(*plugin);
    for (int i = 0; i < 10; ++i)
    {
        // Compared exactly, without a tolerance: converting to real units and back during Prepare
        // must not shift a value even slightly.
        EXPECT_EQ(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << kExpected[i].name;
        EXPECT_EQ(TextOf(*plugin, i), texts[static_cast<size_t>(i)]) << kExpected[i].name;
    }
    // The defaults must still be the preset's and not have taken on the values typed above.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(plugin->Parameter(i)->getDefaultValue(), kFastGateNormalised[i], 1e-5f) << kExpected[i].name;
}

// The latency the host holds catches up with the engine whatever changed it.
TEST_F(HostedPluginTest, VelmoraReportsEveryLatencyChange)
{
    plugin->Prepare(48000.0, 512);
    ASSERT_EQ(plugin->Latency(), 96);

    plugin->SetParameter(kLookahead, 1.0f);  // 5 ms
    // The new latency may reach the host after the write returns, so the test settles first; the
    // expectation that follows gives the verdict. 5 ms at 48 kHz is 240 samples.
    SettleUntilLatency(*plugin, 240);
    EXPECT_EQ(plugin->Latency(), 240);

    // Bypassing switches the enable off and the latency falls to 0. The lookahead keeps its 5 ms
    // meanwhile, which is why 240 returns afterwards.
    plugin->SetParameter(kBypass, 1.0f);
    SettleUntilLatency(*plugin, 0);
    EXPECT_EQ(plugin->Latency(), 0);
    plugin->SetParameter(kBypass, 0.0f);
    SettleUntilLatency(*plugin, 240);
    EXPECT_EQ(plugin->Latency(), 240);

    // Automation that arrives with the process calls, on the audio thread.
    DemoSignalSpec spec;
    spec.seconds = 0.5;
    RenderOptions options;
    AutomationLane lane;
    lane.parameter = kLookahead;
    lane.shape = AutomationLane::Shape::Steps;
    lane.points = { { 0.1, 1.0f / 3.0f } };  // 1 ms
    options.lanes.push_back(lane);
    const RenderResult result = plugin->Render(MakeDemoSignal(spec), options);
    ASSERT_TRUE(result.ok) << result.error;
    // The host hears of it on its UI thread, at its next call there.
    plugin->Release();
    // The lane's 1 ms step gives 48 samples, distinct from the 240 held before the render.
    EXPECT_EQ(plugin->Latency(), 48);
    plugin->Prepare(48000.0, 512);

    // A restored state.
    std::vector<float> values = ParameterValues(*plugin);
    // Drops the bypass, which the ten-float state does not carry.
    values.resize(10);
    // Only the lookahead changes and the enable stays on, so the drop from 48 to 0 comes from the
    // restored lookahead and not from a bypass.
    values[kLookahead] = 0.0f;
    plugin->LoadComponentState(FloatChunk(values).getData(), 40);
    SettleUntilLatency(*plugin, 0);
    EXPECT_EQ(plugin->Latency(), 0);
}
