// Any bytes as the plug-in's own state chunk, restored as hosts restore a
// project: through JUCE's hosting (the host's state blob around it,
// IComponent::setState and the edit controller's setComponentState), and
// straight to IComponent::setState in a stream that knows its size, as most
// hosts give it; then saved again and one block processed. Passes when nothing
// crashes and no sanitizer reports.
#include "FuzzHost.h"
#include "SizedChunkStream.h"

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstcomponent.h>

#include <cstddef>
#include <cstdint>

namespace
{
// The module's IComponent, as JUCE's VST 3 hosting shows it to a visitor.
Steinberg::Vst::IComponent& PluginComponent(HostedPlugin& plugin)
{
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };
    static Steinberg::Vst::IComponent* const component = [&plugin] {
        ComponentFinder finder;
        plugin.Instance().getExtensions(finder);
        if (finder.component == nullptr)
            __builtin_trap(); // the hosted plug-in is always a VST 3 one
        return finder.component;
    }();
    return *component;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzedPlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HostedPlugin& plugin = FuzzedPlugin();
    const juce::MemoryBlock hostState = WrapComponentState(data, size);
    plugin.Instance().setStateInformation(hostState.getData(), (int) hostState.getSize());
    SizedChunkStream stream(data, size);
    PluginComponent(plugin).setState(&stream);
    const juce::MemoryBlock saved = plugin.SaveComponentState();
    if (saved.isEmpty())
        __builtin_trap(); // a restored plug-in always has a state to save
    ProcessOneBlock(plugin);
    SettleNowAndThen();
    return 0;
}
