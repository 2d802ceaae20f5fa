// Processing through the module: finite output at any rate and block size,
// automation between sub-blocks, and values kept across a new preparation.
#include "DemoSignal.h"
#include "HostTestSupport.h"

#include <cmath>

namespace
{
// Takes the rate and channel count that the plugin holds when this is called, so the tests call it
// after SetMainLayout() and Prepare(). At 48000 Hz, 0.5 seconds give 24000 samples.
juce::AudioBuffer<float> DemoFor(const HostedPlugin& plugin, double seconds)
{
    DemoSignalSpec spec;
    spec.sampleRate = plugin.SampleRate();
    spec.channels = plugin.MainInputChannels();
    spec.seconds = seconds;
    return MakeDemoSignal(spec);
}

// Void, as GoogleTest's ASSERT macros require. A failed ASSERT leaves only this helper and the
// calling test goes on, so a refused render reports its error here without the output being
// measured.
void ExpectCleanRender(const RenderResult& result, const juce::AudioBuffer<float>& input, int outputChannels)
{
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.output.getNumSamples(), input.getNumSamples());
    EXPECT_EQ(result.output.getNumChannels(), outputChannels);
    EXPECT_EQ(result.health.nans, 0);
    EXPECT_EQ(result.health.infinities, 0);
    EXPECT_EQ(result.health.subnormals, 0);
    EXPECT_LT(MeasureLevels(result.output).peakDb, 24.0); // no blow-up
}

struct RateAndBlock
{
    double sampleRate;
    int blockSize;
};
}

TEST_F(HostedPluginTest, RendersFiniteOutputAtEveryRateAndBlockSize)
{
    const RateAndBlock cases[] = { { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 1 }, { 192000.0, 4096 },
                                   { 22050.0, 3 }, { 88200.0, 1000 } };
    for (const RateAndBlock& c : cases)
    {
        SCOPED_TRACE(juce::String(c.sampleRate) + " Hz, block " + juce::String(c.blockSize));
        plugin->Prepare(c.sampleRate, c.blockSize);
        // A block of 1 needs a call for each sample, so the signal is shorter there: 9600 samples
        // at 96000 Hz instead of 48000.
        const auto input = DemoFor(*plugin, c.blockSize == 1 ? 0.1 : 0.5);
        const RenderResult result = plugin->Render(input, {});
        ExpectCleanRender(result, input, plugin->MainOutputChannels());
        // Each input here is longer than its block, so the largest call must be the whole block:
        // 22050 Hz gives 11025 samples for a block of 3. The minimum covers an input shorter than
        // one block.
        EXPECT_EQ(result.largestCall, std::min(c.blockSize, input.getNumSamples()));
    }
}

TEST_F(HostedPluginTest, RendersEveryAcceptedLayout)
{
    for (const LayoutProbe& probe : plugin->ProbeLayouts())
    {
        if (!probe.accepted)
            continue;
        SCOPED_TRACE(juce::String(probe.inputChannels) + " in, " + juce::String(probe.outputChannels) + " out");
        juce::String error;
        // The layout is set before Prepare(), and DemoFor() then reads the new input channel
        // count. A layout that was accepted in the probe but can't be set now ends the whole test,
        // not just this round.
        ASSERT_TRUE(plugin->SetMainLayout(probe.inputChannels, probe.outputChannels, error)) << error;
        plugin->Prepare(48000.0, 256);
        const auto input = DemoFor(*plugin, 0.25);
        ExpectCleanRender(plugin->Render(input, {}), input, probe.outputChannels);
    }
}

TEST_F(HostedPluginTest, RenderNeedsPreparation)
{
    // The fixture only loads the module, so this render comes without any Prepare(). It has to be
    // refused with a message, not carried out.
    const RenderResult result = plugin->Render(juce::AudioBuffer<float>(2, 100), {});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST_F(HostedPluginTest, RandomBlockSizesAndValuesStayFinite)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        plugin->Prepare(rate, 4096);
        const auto input = DemoFor(*plugin, 2.0);
        RenderOptions options;
        options.randomise = true;
        options.seed = 7;
        const RenderResult result = plugin->Render(input, options);
        ExpectCleanRender(result, input, plugin->MainOutputChannels());
        EXPECT_GE(result.smallestCall, 1);
        EXPECT_LE(result.largestCall, 4096);
        EXPECT_LT(result.smallestCall, result.largestCall);
        // A module without parameters has nothing to randomise, so a count of 0 is right for it.
        if (plugin->NumParameters() > 0)
        {
            EXPECT_GT(result.parameterChanges, 0);
        }
    }
}

TEST_F(HostedPluginTest, AutomationSplitsBlocksAtTheInterval)
{
    // The lane below drives the last parameter, and with none its index would be -1.
    ASSERT_GT(plugin->NumParameters(), 0);
    plugin->Prepare(48000.0, 512);
    const auto input = DemoFor(*plugin, 0.5); // 24000 samples
    RenderOptions options;
    options.automationInterval = 32;
    AutomationLane lane;
    lane.parameter = plugin->NumParameters() - 1;
    lane.shape = AutomationLane::Shape::Ramp;
    lane.from = 0.0f;
    lane.to = 1.0f;
    options.lanes.push_back(lane);
    const RenderResult result = plugin->Render(input, options);
    ExpectCleanRender(result, input, plugin->MainOutputChannels());
    // 512 is 16 times 32 and the last block of 448 samples is 14 times 32, so no sub-block is cut
    // short and the count is exactly 750.
    EXPECT_EQ(result.processCalls, 24000 / 32);
    EXPECT_EQ(result.largestCall, 32);
    EXPECT_GT(result.parameterChanges, 1);
    // The tolerance leaves room for a ramp read at the start of a sub-block: the last one starts
    // at sample 23968, where the ramp stands at 23968 / 24000 = 0.9987 and not yet at 1.
    EXPECT_NEAR(plugin->Parameter(lane.parameter)->getValue(), 1.0f, 0.01f);
}

TEST(AutomationLane, StepsHoldFromEachPointOn)
{
    AutomationLane lane;
    lane.shape = AutomationLane::Shape::Steps;
    lane.points = { { 0.5, 0.25f }, { 1.0, 0.75f } };
    float value = -1.0f;
    // Before its first point a lane of steps has no value and says so by returning false. A point
    // counts from its own time on, so 0.5 already gives 0.25, and the last point holds to the end.
    EXPECT_FALSE(lane.ValueAt(0.1, 2.0, value));
    ASSERT_TRUE(lane.ValueAt(0.5, 2.0, value));
    EXPECT_EQ(value, 0.25f);
    ASSERT_TRUE(lane.ValueAt(1.9, 2.0, value));
    EXPECT_EQ(value, 0.75f);

    lane.shape = AutomationLane::Shape::Ramp;
    lane.from = 0.2f;
    lane.to = 0.6f;
    // Halfway through 2 seconds the ramp gives 0.2 + 0.4 * 1.0 / 2.0 = 0.4. A time past the end,
    // such as 5.0, stays at the end value instead of running on to 1.2.
    ASSERT_TRUE(lane.ValueAt(1.0, 2.0, value));
    EXPECT_NEAR(value, 0.4f, 1e-6f);
    ASSERT_TRUE(lane.ValueAt(5.0, 2.0, value));
    EXPECT_NEAR(value, 0.6f, 1e-6f);
}

TEST_F(HostedPluginTest, ValuesSurviveANewSampleRate)
{
    plugin->Prepare(44100.0, 512);
    // Each value goes at least 0.5 away from its default (0.3 goes to 1, 0.5 goes to 0), so a
    // parameter that fell back to its default in the second Prepare() would miss the tolerance by
    // far.
    for (int index = 0; index < plugin->NumParameters(); ++index)
    {
        auto* parameter = plugin->Parameter(index);
        plugin->SetParameter(index, parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    }
    const auto input = DemoFor(*plugin, 0.1);
    ASSERT_TRUE(plugin->Render(input, {}).ok); // the processor takes the values in
    const std::vector<float> before = ParameterValues(*plugin);

    plugin->Prepare(96000.0, 256);
    const std::vector<float> after = ParameterValues(*plugin);
    // Fatal, because the loop below indexes both vectors by the size of the first.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-6f) << plugin->Parameter((int) i)->getName(100);
}
