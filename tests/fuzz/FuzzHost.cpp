#include "FuzzHost.h"

#include "HostRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;
constexpr int kInputsPerSettle = 64;

std::string gHome;
// Never destroyed: JUCE's shutdown in static destruction would race the
// sanitizer's exit checks; held here, both stay reachable and are no leak.
HostRuntime* gRuntime = nullptr;

void RemoveHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(gHome, ignored);
}

// The module keeps per-user files under HOME: each fuzzing process gets a
// folder of its own, made atomically and removed at exit.
void UseFreshHome()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vlm-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        std::perror("mkdtemp");
        std::exit(1);
    }
    gHome = pattern;
    setenv("HOME", gHome.c_str(), 1);
    std::atexit(&RemoveHome);
}

juce::String BundlePath()
{
    if (const char* fromEnvironment = std::getenv("VLM_PLUGIN_BUNDLE"); fromEnvironment != nullptr && *fromEnvironment != '\0')
        return juce::String::fromUTF8(fromEnvironment);
    return juce::String::fromUTF8(VLM_PLUGIN_BUNDLE);
}

HostedPlugin* LoadOnce()
{
    UseFreshHome();
    // No window is ever opened. JUCE connects to ":0.0" when DISPLAY is unset,
    // and Xlib ends the process when that server goes away (on the module's
    // own message thread, mid-input): a display name that parses to no display
    // keeps the X11 code idle.
    setenv("DISPLAY", ":none", 1);
    gRuntime = new HostRuntime();
    juce::String error;
    HostedPlugin* plugin = HostedPlugin::Load(BundlePath(), error).release();
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", error.toRawUTF8());
        std::exit(1);
    }
    plugin->Prepare(kSampleRate, kBlockSize);
    return plugin;
}
}

HostedPlugin& FuzzedPlugin()
{
    static HostedPlugin* const plugin = LoadOnce();
    return *plugin;
}

void ProcessOneBlock(HostedPlugin& plugin)
{
    juce::AudioPluginInstance& instance = plugin.Instance();
    const int channels = std::max({ 1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() });
    static juce::AudioBuffer<float> buffer;
    buffer.setSize(channels, plugin.BlockSize(), false, false, true);
    juce::Random noise(1);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(channel, i, (noise.nextFloat() - 0.5f) * 0.01f);
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
}

void SettleNowAndThen()
{
    static int inputs = 0;
    if (++inputs % kInputsPerSettle == 0)
        HostRuntime::PumpMessages(1);
}
