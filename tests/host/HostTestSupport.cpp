/*
 * Gives the whole test program one JUCE runtime and one temporary HOME, and offers the tests
 * helpers that load the bundle and read or build the module's state. The environment is registered
 * before main() runs; it sets HOME before the runtime starts, and ends the runtime before the
 * folder is deleted. The folder is made at its first use and shared from then on. StoredValue()
 * and FloatChunk() rely on the same layout, four little-endian bytes for each parameter in index
 * order.
 */
#include "HostTestSupport.h"

#include "HostRuntime.h"
#include "NoSharedDisplay.h"
#include "TempFolder.h"

#include <cstdlib>
#include <cstring>

namespace
{
// JUCE's runtime lives from before the first test to after the last, on the
// main thread, which is the message thread of every test.
class HostEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const juce::File home = TestFolder().getChildFile("home");
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        testenv::KeepOffSharedDisplays();
        runtime = std::make_unique<HostRuntime>();
    }
    void TearDown() override
    {
        runtime.reset();
        TestFolder().deleteRecursively();
    }

private:
    std::unique_ptr<HostRuntime> runtime;
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment());
}

juce::String PluginBundlePath()
{
    // A variable that is set but empty counts as unset.
    if (const char* fromEnvironment = std::getenv("VLM_PLUGIN_BUNDLE"); fromEnvironment != nullptr && *fromEnvironment != '\0')
        return juce::String::fromUTF8(fromEnvironment);
    return juce::String::fromUTF8(VLM_PLUGIN_BUNDLE);
}

juce::File TestFolder()
{
    // Runs once, at the first call. If no folder can be made, the empty File is kept and every
    // later call returns it too.
    static const juce::File folder = [] {
        const std::filesystem::path mine = testtmp::MakeFolder("host-");
        EXPECT_FALSE(mine.empty()) << "no temporary folder";
        return mine.empty() ? juce::File() : juce::File(juce::String::fromUTF8(mine.u8string().c_str()));
    }();
    return folder;
}

std::unique_ptr<HostedPlugin> LoadPluginUnderTest()
{
    juce::String error;
    auto plugin = HostedPlugin::Load(PluginBundlePath(), error);
    // Doesn't end the test: the caller gets null and has to check it, as the fixture does with a
    // fatal assertion.
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

std::vector<float> ParameterValues(const HostedPlugin& plugin)
{
    std::vector<float> values;
    for (int index = 0; index < plugin.NumParameters(); ++index)
        values.push_back(plugin.Parameter(index)->getValue());
    return values;
}

juce::MemoryBlock OwnStateChunk(HostedPlugin& plugin)
{
    const juce::MemoryBlock chunk = plugin.SaveComponentState();
    const int64_t size = PluginStateSizeInJuceChunk(chunk);
    return size < 0 ? chunk : juce::MemoryBlock(chunk.getData(), static_cast<size_t>(size));
}

float StoredValue(HostedPlugin& plugin, int index)
{
    const juce::MemoryBlock chunk = OwnStateChunk(plugin);
    // Index 3 is read from bytes 12 to 15 and needs a chunk of at least 16. A negative index wraps
    // around here, but the test below turns it away before the offset is used.
    const size_t at = 4 * static_cast<size_t>(index);
    if (index < 0 || chunk.getSize() < at + 4)
        return -1.0f;
    juce::uint32 bits = 0;
    memcpy(&bits, static_cast<const char*>(chunk.getData()) + at, 4);
    bits = juce::ByteOrder::swapIfBigEndian(bits);
    float value = 0.0f;
    memcpy(&value, &bits, 4);
    return value;
}

juce::MemoryBlock FloatChunk(const std::vector<float>& values)
{
    juce::MemoryBlock chunk(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const juce::uint32 bits = juce::ByteOrder::swapIfBigEndian(juce::readUnaligned<juce::uint32>(&values[i]));
        memcpy(static_cast<char*>(chunk.getData()) + 4 * i, &bits, 4);
    }
    return chunk;
}

bool SettleUntilLatency(const HostedPlugin& plugin, int latency)
{
    // 12000 slices of 5 ms make up the minute. The latency is read before each slice, so one that
    // already holds returns without waiting.
    for (int slice = 0; slice < 12000 && plugin.Latency() != latency; ++slice)
        HostedPlugin::Settle(5);
    return plugin.Latency() == latency;
}
