// A HOME of its own for one preset test, so that every test starts without
// a user-preset file; the processors made meanwhile keep their paths.
#pragma once

#include "HvPluginDesc.h"
#include "PluginTestEnvironment.h"

#include <cstdlib>
#include <ostream>

namespace juce
{
// Lists of preset names print as text in failure messages.
inline void PrintTo(const StringArray& names, std::ostream* out)
{
    *out << "{ " << names.joinIntoString(", ") << " }";
}
}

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
