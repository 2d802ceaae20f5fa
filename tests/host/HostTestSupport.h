// Shared set-up of the integration tests: JUCE's runtime for the whole test
// program, a per-process HOME in a temporary folder (so that the module's
// per-user files stay out of the real one), and loading the built module.
#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <memory>

// The bundle under test: $VLM_PLUGIN_BUNDLE, else the one this build made.
juce::String PluginBundlePath();

// A fresh folder of this test process (under $VLM_TEST_TMP when set), made
// atomically and removed when the test program ends.
juce::File TestFolder();

// Loads the bundle under test; fails the current test when it cannot.
std::unique_ptr<HostedPlugin> LoadPluginUnderTest();

// Values of every parameter, in index order.
std::vector<float> ParameterValues(const HostedPlugin& plugin);

// The module's own state chunk: its values, without JUCE's trailer.
juce::MemoryBlock OwnStateChunk(HostedPlugin& plugin);
// The value the module stores for parameter `index` in its own chunk; -1
// when the chunk holds none.
float StoredValue(HostedPlugin& plugin, int index);
// Floats as a little-endian chunk, as the module stores its values.
juce::MemoryBlock FloatChunk(const std::vector<float>& values);

// Runs the message loop until the host holds this latency, for up to a minute
// (a loaded machine may deliver the module's report late); returns whether it
// came to hold. A report that must reach the host is waited for with this,
// never for a fixed time.
bool SettleUntilLatency(const HostedPlugin& plugin, int latency);

// A fixture with the module loaded.
class HostedPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = LoadPluginUnderTest();
        ASSERT_NE(plugin, nullptr);
    }
    void TearDown() override { plugin.reset(); }

    std::unique_ptr<HostedPlugin> plugin;
};
