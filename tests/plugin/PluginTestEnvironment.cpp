#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace
{
juce::File gHome;

class PluginTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getNonexistentChildFile("vlm-plugin-tests-", "", false);
        gHome.createDirectory();
        setenv("HOME", gHome.getFullPathName().toRawUTF8(), 1);
        // A plain executable has no JUCE application; without this JUCE's GUI
        // start-up would look for one.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juceInit.reset();
        gHome.deleteRecursively();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PluginTestEnvironment);
}

namespace plugintest
{
juce::File Home()
{
    return gHome;
}

juce::File NewFolder(const juce::String& prefix)
{
    juce::File folder = gHome.getNonexistentChildFile(prefix, "", false);
    folder.createDirectory();
    return folder;
}

void PumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
}
