// What a host or a project file can throw at the module, and what must come
// back: corrupt state chunks restore nothing, a restored state reads back byte
// for byte, every stepped parameter shows, stores and uses one value, values
// that are not numbers are ignored on every path, odd block sizes and refused
// rates neither write out of bounds nor process at the wrong rate, and typed
// text finds its number past leading letters.
#include "DemoSignal.h"
#include "HostTestSupport.h"
#include "VelmoraParams.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using namespace velmora;

const char kMarker[] = "JUCEPrivateData";

juce::AudioBuffer<float> Demo(double seconds = 0.3)
{
    DemoSignalSpec spec;
    spec.seconds = seconds;
    return MakeDemoSignal(spec);
}

RenderResult RenderDemo(HostedPlugin& plugin, const RenderOptions& options = {}, double seconds = 0.3)
{
    return plugin.Render(Demo(seconds), options);
}

bool SameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// A chunk that ends like JUCE's: what precedes, then an 8-byte size and the marker.
juce::MemoryBlock EndingWithTrailer(const juce::MemoryBlock& front, juce::int64 claimedSize)
{
    juce::MemoryOutputStream out;
    out.write(front.getData(), front.getSize());
    out.writeInt64(claimedSize);
    out << kMarker;
    return out.getMemoryBlock();
}

juce::MemoryBlock Bytes(juce::Random& random, size_t size)
{
    juce::MemoryBlock bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) random.nextInt(256);
    return bytes;
}

void ExpectSameValues(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "parameter " << i;
}
}

TEST_F(HostedPluginTest, CorruptStateTrailersRestoreNothing)
{
    plugin->SetParameter(kThreshold, 0.25f);
    const std::vector<float> before = ParameterValues(*plugin);

    juce::Random random(77);
    std::vector<juce::MemoryBlock> corrupt;
    corrupt.push_back(EndingWithTrailer({}, -48));                                   // the 23-byte chunk
    corrupt.push_back(EndingWithTrailer(juce::MemoryBlock(kMarker, 15), 0x7fffffffffffffff));
    {
        juce::MemoryOutputStream twice;  // the marker twice, its size bytes part of the first
        twice << kMarker << kMarker;
        corrupt.push_back(twice.getMemoryBlock());
    }
    corrupt.push_back(EndingWithTrailer(FloatChunk(std::vector<float>(10, 0.0f)), 41));  // claims one byte too many
    for (int i = 0; i < 40; ++i)
    {
        const juce::int64 claimed = random.nextInt64();
        juce::MemoryBlock front = Bytes(random, (size_t) random.nextInt(120));
        if ((juce::uint64) claimed <= front.getSize())
            continue;
        corrupt.push_back(EndingWithTrailer(front, claimed));
    }
    for (const juce::MemoryBlock& chunk : corrupt)
    {
        SCOPED_TRACE("chunk of " + std::to_string(chunk.getSize()) + " bytes");
        plugin->LoadComponentState(chunk.getData(), chunk.getSize());
        ExpectSameValues(ParameterValues(*plugin), before);
    }
    plugin->Prepare(48000.0, 512);
    const RenderResult result = RenderDemo(*plugin);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.health.IsClean());
}

TEST_F(HostedPluginTest, RandomChunksNeverLeaveAValueOutsideItsRange)
{
    juce::Random random(2024);
    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock chunk = Bytes(random, (size_t) random.nextInt(200));
        if (i % 3 == 0)  // a marker at the end, with whatever size precedes it
            chunk = EndingWithTrailer(chunk, random.nextInt64() % 400);
        plugin->LoadComponentState(chunk.getData(), chunk.getSize());
        for (const float value : ParameterValues(*plugin))
            ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << "chunk " << i << ": " << value;
    }
    plugin->Prepare(48000.0, 512);
    const RenderResult result = RenderDemo(*plugin);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.health.IsClean());
}

// A host that compares state blobs sees no change that was never made.
TEST_F(HostedPluginTest, ARestoredStateReadsBackByteForByte)
{
    juce::Random random(5);
    for (int round = 0; round < 50; ++round)
    {
        std::vector<float> values;
        for (int i = 0; i < 10; ++i)
            values.push_back(random.nextFloat());
        const juce::MemoryBlock chunk = FloatChunk(values);
        plugin->LoadComponentState(chunk.getData(), chunk.getSize());
        ASSERT_EQ(OwnStateChunk(*plugin), chunk) << "round " << round;
        std::vector<float> shown = ParameterValues(*plugin);
        shown.resize(10);
        ExpectSameValues(shown, values);
    }
}

// Between its steps a stepped parameter keeps the host's value, shows the text
// of the step it snaps to, and the engine uses that step.
TEST_F(HostedPluginTest, SteppedParametersSayTheSameEverywhere)
{
    struct Between
    {
        int index;
        float value;
        float step;  // the normalised step it snaps to
    };
    const Between cases[] = {
        { kEnable, 0.257477f, 0.0f }, { kEnable, 0.73f, 1.0f }, { kMonitor, 0.257477f, 0.0f },
        { kMonitor, 0.61f, 1.0f },        { kLookahead, 0.4f, 1.0f / 3.0f }, { kLookahead, 0.9f, 1.0f },
        { kKnee, 0.3f, 0.5f },        { kKnee, 0.2f, 0.0f },
    };
    plugin->Prepare(48000.0, 512);
    for (const Between& c : cases)
    {
        SCOPED_TRACE(plugin->Parameter(c.index)->getName(64).toStdString() + " at " + std::to_string(c.value));
        auto* parameter = plugin->Parameter(c.index);

        plugin->SetParameter(c.index, c.step);
        const juce::String stepText = parameter->getText(parameter->getValue(), 64);
        const RenderResult atStep = RenderDemo(*plugin);
        plugin->Release();
        const int stepLatency = plugin->Latency();
        plugin->Prepare(48000.0, 512);

        plugin->SetParameter(c.index, c.value);
        EXPECT_EQ(parameter->getValue(), c.value);
        EXPECT_EQ(parameter->getText(parameter->getValue(), 64), stepText);
        const RenderResult between = RenderDemo(*plugin);
        EXPECT_TRUE(SameSamples(between.output, atStep.output)) << "the engine uses the step";
        plugin->Release();
        EXPECT_EQ(plugin->Latency(), stepLatency);
        plugin->Prepare(48000.0, 512);

        // Saved and restored, the host reads back what it last read.
        const juce::MemoryBlock state = plugin->SaveComponentState();
        plugin->SetParameter(c.index, 1.0f - c.step);
        plugin->LoadComponentState(state.getData(), state.getSize());
        EXPECT_EQ(parameter->getValue(), c.value);
    }
}

TEST_F(HostedPluginTest, BypassBetweenItsStepsSaysTheSameEverywhere)
{
    auto* bypass = plugin->Parameter(kBypass);
    plugin->SetParameter(kBypass, 0.3f);
    EXPECT_EQ(bypass->getValue(), 0.3f);
    EXPECT_EQ(bypass->getText(bypass->getValue(), 8), "On");
    EXPECT_EQ(StoredValue(*plugin, kEnable), 0.0f) << "the gate's enable is off";
    plugin->SetParameter(kBypass, 0.0f);
    EXPECT_EQ(bypass->getValue(), 0.0f);
    EXPECT_EQ(StoredValue(*plugin, kEnable), 1.0f);
}

// The module's own view (its state) and its sound stay as they were; the
// host keeps whatever it wrote in its own cache.
TEST_F(HostedPluginTest, ValuesThatAreNotNumbersAreIgnoredOnEveryPath)
{
    const float notNumbers[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() };
    plugin->Prepare(48000.0, 512);
    const juce::MemoryBlock before = OwnStateChunk(*plugin);
    // Cut into the same calls as the automated render below, by a lane
    // that never sets a value.
    RenderOptions sameCalls;
    sameCalls.lanes.push_back(AutomationLane { 0, AutomationLane::Shape::Steps, 0.0f, 1.0f, {} });
    const RenderResult reference = RenderDemo(*plugin, sameCalls);
    plugin->Prepare(48000.0, 512);

    // Through the edit controller, on the host's thread.
    for (int index = 0; index < plugin->NumParameters(); ++index)
        for (const float value : notNumbers)
        {
            plugin->Parameter(index)->setValue(value);
            EXPECT_EQ(OwnStateChunk(*plugin), before) << "parameter " << index << " given " << value;
        }

    // With the process calls, on the audio thread (the host library limits
    // infinities to 0..1 itself; a NaN gets through).
    RenderOptions options;
    for (int index = 0; index < plugin->NumParameters(); ++index)
    {
        AutomationLane lane;
        lane.parameter = index;
        lane.shape = AutomationLane::Shape::Steps;
        lane.points = { { 0.05, notNumbers[0] } };
        options.lanes.push_back(lane);
    }
    const RenderResult automated = RenderDemo(*plugin, options);
    ASSERT_TRUE(automated.ok) << automated.error;
    EXPECT_EQ(OwnStateChunk(*plugin), before);
    EXPECT_TRUE(SameSamples(automated.output, reference.output));
}

// Whatever block size a host declares, and however long its calls, the audio
// is what a host that declared its calls truly gets. Calls longer than what
// was declared are processed in pieces, which cut the gate's control blocks
// elsewhere (a block's gain is decided on what of it has arrived): the
// difference stays far below the signal.
TEST_F(HostedPluginTest, AnyDeclaredBlockAndAnyCallLengthGateAsDeclaredOnes)
{
    struct Calls
    {
        int declared;
        int length;
    };
    const Calls cases[] = { { 0, 512 }, { 1, 1 }, { 1, 257 }, { 64, 64 }, { 64, 4096 }, { 512, 3 * 512 + 17 },
                            { 4096, 4096 } };
    for (const Calls& c : cases)
    {
        SCOPED_TRACE("declared " + std::to_string(c.declared) + ", calls of " + std::to_string(c.length));
        RenderOptions options;
        options.callLength = c.length;
        plugin->Prepare(48000.0, c.length);
        const RenderResult honest = RenderDemo(*plugin, options);
        ASSERT_TRUE(honest.ok) << honest.error;

        plugin->Prepare(48000.0, c.declared);
        const RenderResult result = RenderDemo(*plugin, options);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.largestCall, std::min(c.length, honest.output.getNumSamples()));
        EXPECT_TRUE(result.health.IsClean());
        float worst = 0.0f;
        for (int ch = 0; ch < honest.output.getNumChannels(); ++ch)
            for (int i = 0; i < honest.output.getNumSamples(); ++i)
                worst = std::max(worst, std::abs(result.output.getSample(ch, i) - honest.output.getSample(ch, i)));
        EXPECT_LT(worst, 1e-4f);
    }
}

TEST_F(HostedPluginTest, ARefusedRatePassesTheAudioUnchangedWithNoLatency)
{
    const juce::AudioBuffer<float> input = Demo();
    for (const double rate : { 384000.0, 768000.0 })
    {
        SCOPED_TRACE(rate);
        plugin->Prepare(rate, 512);
        EXPECT_EQ(plugin->Latency(), 0);
        const RenderResult result = plugin->Render(input, {});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(SameSamples(result.output, input));

        plugin->Prepare(48000.0, 512);
        EXPECT_EQ(plugin->Latency(), 96);
    }
}

TEST_F(HostedPluginTest, TypedTextFindsItsNumberPastLeadingLetters)
{
    struct Typed
    {
        int index;
        const char* text;
        const char* shown;
    };
    const Typed cases[] = { { kThreshold, "x-7", "-7.0" },  { kThreshold, "cut 12", "-12.0" }, { kRelease, "rel 40", "40" },
                            { kRelease, "rel 0.5 s", "500" }, { kAttack, "x5", "5.0" } };
    for (const Typed& c : cases)
    {
        SCOPED_TRACE(c.text);
        plugin->SetParameterFromText(c.index, c.text);
        auto* parameter = plugin->Parameter(c.index);
        EXPECT_EQ(parameter->getText(parameter->getValue(), 64), c.shown);
    }
}
