// Any bytes as the plug-in's own state chunk, restored as a host restores a
// project (the host's state blob around it, IComponent::setState and the edit
// controller's setComponentState), then saved again and one block processed.
// Passes when nothing crashes and no sanitizer reports.
#include "FuzzHost.h"

#include <cstddef>
#include <cstdint>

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
    const juce::MemoryBlock saved = plugin.SaveComponentState();
    if (saved.isEmpty())
        __builtin_trap(); // a restored plug-in always has a state to save
    ProcessOneBlock(plugin);
    SettleNowAndThen();
    return 0;
}
