#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
juce::File gHome;

// Made in one step under a unique name: test processes run side by side,
// and two of them must never share (and then delete) one folder.
juce::File MakeUniqueFolder(const juce::File& parent, const juce::String& prefix)
{
    std::string pattern = parent.getChildFile(prefix + "XXXXXX").getFullPathName().toStdString();
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (mkdtemp(path.data()) == nullptr)
        return {};
    return juce::File(juce::String::fromUTF8(path.data()));
}

class PluginTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gHome = MakeUniqueFolder(juce::File::getSpecialLocation(juce::File::tempDirectory), "vlm-plugin-tests-");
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
    return MakeUniqueFolder(gHome, prefix);
}

void PumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
}
