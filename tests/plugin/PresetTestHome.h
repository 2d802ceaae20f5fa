// A HOME of its own for one preset test, so that every test starts without
// a user-preset file; the processors made meanwhile keep their paths.
#pragma once

#include "HvPluginDesc.h"
#include "PluginTestEnvironment.h"

#include <cstdlib>

namespace presettest
{
class ScopedHome
{
public:
    ScopedHome() : folder(plugintest::NewFolder("presets-"))
    {
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome() { setenv("HOME", plugintest::Home().getFullPathName().toRawUTF8(), 1); }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    const juce::File folder;
};

inline juce::File UserPresetFile()
{
    return HvGetUserPresetsFile(VlmPluginDesc.name);
}
}
