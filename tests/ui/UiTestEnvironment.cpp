/*
 * Builds the surroundings the interface tests share and takes them down when the run ends. A
 * static initialiser registers the environment, so GoogleTest calls SetUp before the first test
 * and TearDown after the last. The uitest functions read or change the same file-level folders and
 * clock value, so the folders they give are usable only between those two calls.
 */
#include "UiTestEnvironment.h"

#include "HvClock.h"
#include "HvPluginDesc.h"
#include "ProbePictures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
juce::File gHome;
juce::File gProbes;
double gNow = 1000.0;

double TestClock()
{
    return gNow;
}

juce::File MakeTempFolder(const juce::File& parent, const char* prefix)
{
    // mkdtemp writes the folder's real name over the six X's, so the pattern has to be a buffer it
    // may change.
    std::string pattern = (parent.getFullPathName() + "/" + prefix + "XXXXXX").toStdString();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(pattern);
}

class UiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        gHome = MakeTempFolder(juce::File(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"), "vlm-ui-tests-");
        ASSERT_TRUE(gHome.isDirectory());
        // Set before JUCE starts, so that later lookups of HOME find the temporary folder.
        setenv("HOME", gHome.getFullPathName().toRawUTF8(), 1);
        // A plain executable has no JUCE application; without this JUCE's GUI
        // start-up would look for one.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        gProbes = MakeTempFolder(gHome, "probes-");
        ASSERT_TRUE(uitest::CopyProbePictures(gProbes));
        HvSetGuiFolderOverride(gProbes);
        HvSetSecondsClock(&TestClock);
    }

    void TearDown() override
    {
        // The clock and folder hooks go first and JUCE next; the folder tree, probes included, is
        // deleted last.
        HvSetSecondsClock(nullptr);
        HvSetGuiFolderOverride({});
        juceInit.reset();
        gHome.deleteRecursively();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new UiTestEnvironment);
}

namespace uitest
{
juce::File ProbeFolder()
{
    return gProbes;
}

juce::File NewFolder(const char* prefix)
{
    return MakeTempFolder(gHome, prefix);
}

double Now()
{
    return gNow;
}

void SetNow(double seconds)
{
    gNow = seconds;
}

void Advance(double seconds)
{
    gNow += seconds;
}
}
