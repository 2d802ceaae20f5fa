// Saving and restoring the module's state: the host blob, the module's own
// chunk, and chunks of any length and content.
#include "HostTestSupport.h"

#include "DemoSignal.h"

namespace
{
// Every parameter moved to the end of its range farthest from its default.
void MoveEveryParameter(HostedPlugin& plugin)
{
    // A default of exactly 0.5 goes to 0, so every parameter ends at least 0.5 from its default
    // and a load that does nothing can't pass for a restored value.
    for (int index = 0; index < plugin.NumParameters(); ++index)
        plugin.SetParameter(index, plugin.Parameter(index)->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
}

void ResetEveryParameter(HostedPlugin& plugin)
{
    for (int index = 0; index < plugin.NumParameters(); ++index)
        plugin.SetParameter(index, plugin.Parameter(index)->getDefaultValue());
}

void ExpectValues(const HostedPlugin& plugin, const std::vector<float>& expected)
{
    const std::vector<float> actual = ParameterValues(plugin);
    // The sizes must agree before the loop indexes both vectors. This ASSERT ends only the helper,
    // so the calling test still runs its later checks.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << plugin.Parameter((int) i)->getName(100);
}

// Prepares the plugin anew on each call, so it can follow any load, and leaves it prepared at
// 48000 Hz with blocks of 512. A refused render counts as a failure just as unclean output does.
bool RendersFinite(HostedPlugin& plugin)
{
    plugin.Prepare(48000.0, 512);
    DemoSignalSpec spec;
    spec.channels = plugin.MainInputChannels();
    spec.seconds = 0.2;
    const RenderResult result = plugin.Render(MakeDemoSignal(spec), {});
    return result.ok && result.health.IsClean();
}
}

TEST_F(HostedPluginTest, HostStateRoundTrips)
{
    MoveEveryParameter(*plugin);
    const juce::MemoryBlock saved = plugin->SaveState();
    // An empty blob would make the rest of the round trip say nothing about saving.
    ASSERT_GT(saved.getSize(), 0u);
    // Values and state as the module itself reports them after taking the state.
    plugin->LoadState(saved.getData(), saved.getSize());
    const std::vector<float> moved = ParameterValues(*plugin);
    const juce::MemoryBlock resaved = plugin->SaveState();

    // Without this reset the plugin would still hold the moved values, and the second load could
    // do nothing and yet pass.
    ResetEveryParameter(*plugin);
    plugin->LoadState(saved.getData(), saved.getSize());
    ExpectValues(*plugin, moved);
    // Compares the bytes, with the state saved after the first load and not with the first blob,
    // since the module may write a state it has taken in differently from the one it was given.
    EXPECT_EQ(plugin->SaveState(), resaved);
}

TEST_F(HostedPluginTest, ModuleChunkRoundTripsThroughFiles)
{
    MoveEveryParameter(*plugin);
    const juce::MemoryBlock chunk = plugin->SaveComponentState();
    const juce::File file = TestFolder().getChildFile("chunk.bin");
    ASSERT_TRUE(file.replaceWithData(chunk.getData(), chunk.getSize()));
    // The expected values are read after the module has taken its own chunk once, so any rounding
    // it does on loading is in both sides of the comparison.
    plugin->LoadComponentState(chunk.getData(), chunk.getSize());
    const std::vector<float> moved = ParameterValues(*plugin);

    ResetEveryParameter(*plugin);
    juce::MemoryBlock fromFile;
    ASSERT_TRUE(file.loadFileAsData(fromFile));
    plugin->LoadComponentState(fromFile.getData(), fromFile.getSize());
    ExpectValues(*plugin, moved);
}

TEST_F(HostedPluginTest, OddChunksLoseNothingAndCrashNothing)
{
    // A constant seed gives the same 5000 bytes on every run, so a failure can be repeated.
    juce::Random random(1234);
    juce::MemoryBlock noise(5000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt(256);
    const juce::MemoryBlock chunk = plugin->SaveComponentState();
    // Half a chunk ends in the middle of what the module wrote, while the extended one holds all
    // of it and then 100 bytes more.
    juce::MemoryBlock truncated(chunk.getData(), chunk.getSize() / 2);
    juce::MemoryBlock extended(chunk);
    extended.append(noise.getData(), 100);

    // The lengths run from 0 to 1 MiB. The plugin isn't reset between them, so each chunk meets
    // the state that the one before it left.
    const juce::MemoryBlock odd[] = { {}, juce::MemoryBlock(1, true), juce::MemoryBlock(3, true), truncated,
                                      extended, noise, juce::MemoryBlock(1 << 20, true) };
    for (const juce::MemoryBlock& bytes : odd)
    {
        SCOPED_TRACE((int) bytes.getSize());
        plugin->LoadComponentState(bytes.getData(), bytes.getSize());
        // Whatever a chunk held, the values the host sees must stay in the normalised range of 0
        // to 1.
        for (const float value : ParameterValues(*plugin))
        {
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
        EXPECT_TRUE(RendersFinite(*plugin));
    }
    // A host blob that is not one changes nothing.
    const std::vector<float> before = ParameterValues(*plugin);
    // The values to keep are those left by the last odd chunk, not the defaults, so falling back
    // to the defaults would not count as changing nothing unless the two agree.
    plugin->LoadState(noise.getData(), noise.getSize());
    ExpectValues(*plugin, before);
}

TEST(HostState, ModuleChunksWrapAndUnwrap)
{
    // The sizes cover no bytes at all, a single byte, and 70000, which is more than a 16-bit
    // length can count.
    const juce::MemoryBlock chunks[] = { {}, juce::MemoryBlock("x", 1), juce::MemoryBlock(40, true),
                                         juce::MemoryBlock(70000, true) };
    for (const juce::MemoryBlock& chunk : chunks)
    {
        juce::MemoryBlock unwrapped;
        ASSERT_TRUE(ExtractComponentState(WrapComponentState(chunk.getData(), chunk.getSize()), unwrapped));
        EXPECT_EQ(unwrapped, chunk);
    }
    juce::MemoryBlock ignored;
    EXPECT_FALSE(ExtractComponentState(juce::MemoryBlock("not a host state", 16), ignored));
}

TEST(HostState, FindsTheModulesOwnStateInAJuceChunk)
{
    // Lays out the module's own bytes, 8 zero bytes, the private data, its size in 8 bytes and the
    // 15-character marker without a terminator. The declared size is passed separately, so that it
    // can contradict the real one.
    const auto chunkWith = [](size_t ownSize, size_t privateSize, uint64_t declaredSize) {
        juce::MemoryOutputStream out;
        for (size_t i = 0; i < ownSize; ++i)
            out.writeByte((char) i);
        out.writeInt64(0);
        for (size_t i = 0; i < privateSize; ++i)
            out.writeByte('p');
        out.writeInt64((juce::int64) declaredSize);
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    };
    EXPECT_EQ(PluginStateSizeInJuceChunk(chunkWith(40, 0, 0)), 40);
    // The chunk has 40 + 8 + 25 + 8 + 15 = 96 bytes. Counting back from the end, 96 - 15 - 8 - 25
    // - 8 leaves the 40 of the module.
    EXPECT_EQ(PluginStateSizeInJuceChunk(chunkWith(40, 25, 25)), 40);
    // 0 means a trailer with no state of the module before it, and -1 means no valid trailer.
    // OwnStateChunk() depends on the difference: it returns an empty block for 0 and the whole
    // chunk for -1.
    EXPECT_EQ(PluginStateSizeInJuceChunk(chunkWith(0, 0, 0)), 0);
    EXPECT_EQ(PluginStateSizeInJuceChunk(chunkWith(10, 0, 1000)), -1); // declared size too large
    EXPECT_EQ(PluginStateSizeInJuceChunk(juce::MemoryBlock(40, true)), -1);
    EXPECT_EQ(PluginStateSizeInJuceChunk({}), -1);
}
