/*
 * Gives the test process a temporary HOME and a running JUCE message manager, and lends the tests
 * new folders below that HOME and two ways to run the message loop. A static initialiser registers
 * the environment with GoogleTest, which calls SetUp before the first test and TearDown after the
 * last one. The folder kept in gHome is therefore valid only while tests run.
 */
#include "PluginTestEnvironment.h"

#include "NoSharedDisplay.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
juce::File gHome;

// An empty path becomes the null File, for which isDirectory() is false, so the callers' checks
// report it.
juce::File FolderOf(const std::filesystem::path& path)
{
    return path.empty() ? juce::File() : juce::File(juce::String::fromUTF8(path.u8string().c_str()));
}

class PluginTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gHome = FolderOf(testtmp::MakeFolder("vlm-plugin-tests-"));
        ASSERT_TRUE(gHome.isDirectory()) << "no temporary HOME";
        setenv("HOME", gHome.getFullPathName().toRawUTF8(), 1);
        testenv::KeepOffSharedDisplays();
        // A plain executable has no JUCE application; without this JUCE's GUI
        // start-up would look for one.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        // JUCE shuts down while its HOME still exists; the folder goes afterwards.
        juceInit.reset();
        gHome.deleteRecursively();
    }

private:
    // Held by pointer so that JUCE starts in SetUp, after HOME is set, and not during static
    // initialisation.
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
    const juce::File folder = FolderOf(testtmp::MakeFolderIn(std::filesystem::u8path(gHome.getFullPathName().toStdString()),
                                                             prefix.toStdString()));
    EXPECT_TRUE(folder.isDirectory()) << "no temporary folder " << prefix;
    return folder;
}

void PumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool PumpMessagesUntil(const std::function<bool()>& done)
{
    // 12000 slices of 5 ms make 60 seconds. done() is asked before a slice is run, so a condition
    // that already holds costs no waiting.
    for (int slice = 0; slice < 12000 && !done(); ++slice)
        PumpMessages(5);
    return done();
}
}
