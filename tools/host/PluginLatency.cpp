/*
 * Asks a hosted plug-in for its latency through JUCE's extension visitor, which hands over the raw
 * VST 3 component when the instance has one.
 */
#include "PluginLatency.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace
{
struct LatencyReader : juce::ExtensionsVisitor
{
    void visitVST3Client(const VST3Client& client) override
    {
        Steinberg::Vst::IComponent* component = client.getIComponentPtr();
        if (component == nullptr)
            return;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        if (component->queryInterface(Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor))
                != Steinberg::kResultOk
            || processor == nullptr)
            return;
        latency = static_cast<int>(processor->getLatencySamples());
        // queryInterface added a reference, which is given back here.
        processor->release();
    }

    // Stays -1 when either interface is missing too; 0 is a real answer.
    int latency = -1;
};
}

int ReadPluginLatency(juce::AudioPluginInstance& instance)
{
    LatencyReader reader;
    instance.getExtensions(reader);
    return reader.latency;
}
