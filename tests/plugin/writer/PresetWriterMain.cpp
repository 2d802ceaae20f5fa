// A process of its own that adds user presets the way an open editor does,
// so that tests can run several writers of one user-preset file at once.
//
//   vlm_preset_writer TAG COUNT START-FILE
//
// Waits until START-FILE exists (so that the writers start together), then
// adds COUNT presets named "TAG 0" to "TAG COUNT-1", each saved at once.
// Exits 0 when every save succeeded. HOME says where the file is.
#include "PresetTestEditor.h"
#include "VlmProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
bool WaitForStart(const juce::File& start)
{
    for (int i = 0; i < 20000 && !start.exists(); ++i)
        juce::Thread::sleep(1);
    return start.exists();
}

int AddPresets(const juce::String& tag, int count)
{
    std::unique_ptr<VlmProcessor> processor(dynamic_cast<VlmProcessor*>(createPluginFilter()));
    if (processor == nullptr)
        return 3;
    presettest::Editor editor(*processor);
    for (int k = 0; k < count; ++k)
    {
        editor.Automate(2, -static_cast<float>(k % 60));
        if (!editor.Manager().AddUserPreset(tag + " " + juce::String(k)))
            return 2;
    }
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 1;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI juce;
    if (!WaitForStart(juce::File(juce::String::fromUTF8(argv[3]))))
        return 4;
    return AddPresets(juce::String::fromUTF8(argv[1]), atoi(argv[2]));
}
