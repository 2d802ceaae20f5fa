/*
 * Checks the plug-in's description table and the helpers that turn it into texts and paths. The
 * table tests read VlmPluginDesc directly, while the text tests pass either a description with a
 * wrapper type or a bare processor that carries one. The folder test points HOME at a scratch
 * folder, compares the paths built from it and then sets HOME again. HOME and the wrapper type for
 * the next processor are state outside the tests, so whoever changes one puts it back before
 * leaving.
 */
#include "HvPluginDesc.h"
#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The smallest processor that can be instantiated: the pure virtuals get inert answers, because
// the version text is tested only for the wrapper type that the base class holds.
class BareProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// A processor made as the given wrapper type would make it.
std::unique_ptr<BareProcessor> MakeProcessor(juce::AudioProcessor::WrapperType type)
{
    // The AudioProcessor constructor copies this pending value into the new object, so it must be
    // set before make_unique. Resetting it afterwards keeps a processor made later from taking
    // over the same type.
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto p = std::make_unique<BareProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// Derived from this binary's own pointer size, so the expectations hold in both builds: 8-byte
// pointers give "64-bit".
const char* ExpectedWordSize()
{
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
}
}

TEST(HvPluginDesc, ProductValues)
{
    const HvPluginDesc& d = VlmPluginDesc;
    EXPECT_STREQ(d.name, "Velmora 6");
    EXPECT_EQ(d.numPresets, 4);
    EXPECT_EQ(d.numParams, 10);
    EXPECT_EQ(d.bypassIndex, 0);
    // An ASSERT, because the next line dereferences the pointer; a null ends the test here instead
    // of crashing it.
    ASSERT_NE(d.productInfo, nullptr);
    EXPECT_EQ(d.productInfo->version, 605);
    ASSERT_EQ(d.numImporters, 2);
    ASSERT_NE(d.importers, nullptr);
    EXPECT_STREQ(d.importers[0].plugName, "Velmora");
    EXPECT_STREQ(d.importers[1].plugName, "Sablewood 6 Gate");
}

TEST(HvPluginDesc, FactoryPresetsInMenuOrder)
{
    struct
    {
        const char* name;
        float values[10];
    } expected[] = {
        { "Fast Gate", { 1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0 } },
        { "Slow Rel Gate", { 1, 0, -40, 50, 0.1f, 300, 2, 0, 0, 0 } },
        { "Medium Gate", { 1, 0, -18, 4, 2, 80, 3, 1, 0, 0 } },
        { "Mild Gate", { 1, 0, -24, 2, 5, 75, 3, 1, 0, 0 } },
    };
    // The loop below uses a fixed 4 for both tables, so a different count has to stop the test
    // first.
    ASSERT_EQ(VlmPluginDesc.numPresets, 4);
    for (int p = 0; p < 4; ++p)
    {
        const HvFactoryPreset& preset = VlmPluginDesc.presets[p];
        EXPECT_STREQ(preset.name, expected[p].name);
        ASSERT_NE(preset.values, nullptr);
        // ProductValues pins numParams to 10, the width of a row in expected; the two have to grow
        // together.
        for (int i = 0; i < VlmPluginDesc.numParams; ++i)
            EXPECT_EQ(preset.values[i], expected[p].values[i]) << preset.name << " value " << i;
    }
}

TEST(HvPluginDescTexts, WrapperTypesMapByEnumerator)
{
    using P = juce::AudioProcessor;
    struct
    {
        P::WrapperType type;
        const char* name;
    } cases[] = {
        { P::wrapperType_VST, "VST" },          { P::wrapperType_VST3, "VST3" },
        { P::wrapperType_AudioUnit, "AU" },     { P::wrapperType_AAX, "AAX" },
        { P::wrapperType_Standalone, "Standalone" }, { P::wrapperType_AudioUnitv3, "unknown" },
        { P::wrapperType_Undefined, "unknown" }, { P::wrapperType_Unity, "unknown" },
        { P::wrapperType_LV2, "unknown" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(HvGetWrapperTypeName(c.type), c.name) << static_cast<int>(c.type);
    // The overload that takes a processor must agree with the one that takes the enumerator.
    EXPECT_STREQ(HvGetWrapperTypeName(*MakeProcessor(P::wrapperType_VST3)), "VST3");
}

TEST(HvPluginDescTexts, VersionStringOfTheModule)
{
    // The process runs with a decimal-comma locale when one is installed.
    const auto vst3 = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    // 605 is shown as 6.05. Under a decimal-comma locale a locale-aware format would give 6,05, so
    // this equality also pins the separator.
    EXPECT_EQ(HvGetVersionString(*vst3), juce::String("Velmora 6 v6.05 VST3 ") + ExpectedWordSize() + " x86");

    // Wrapper type 4 of this framework version has no name here.
    const auto other = MakeProcessor(juce::AudioProcessor::wrapperType_AudioUnitv3);
    EXPECT_EQ(HvGetVersionString(*other), juce::String("Velmora 6 v6.05 unknown ") + ExpectedWordSize() + " x86");
}

TEST(HvPluginDescTexts, VersionIsShownWithTwoDecimals)
{
    struct
    {
        // Hundredths: 1234 splits into 12 and 34, and 605 into 6 and 5, where the 5 must be padded
        // to 05.
        int version;
        const char* shown;
    } cases[] = { { 600, "v6.00" }, { 1234, "v12.34" }, { 605, "v6.05" }, { 0, "v0.00" } };
    for (const auto& c : cases)
    {
        const HvProductInfo info = { c.version };
        // A copy, so the name stays and the shared table is untouched. It points at info, which
        // therefore has to live as long as desc does.
        HvPluginDesc desc = VlmPluginDesc;
        desc.productInfo = &info;
        const juce::String text = HvGetVersionString(desc, juce::AudioProcessor::wrapperType_VST3);
        EXPECT_TRUE(text.startsWith(juce::String("Velmora 6 ") + c.shown + " VST3 ")) << text;
    }
}

TEST(HvPluginDescTexts, PlatformWordSizeAndBuildDate)
{
    EXPECT_STREQ(HvGetPlatformName(), "Linux");
    EXPECT_STREQ(HvGetWordSizeText(), ExpectedWordSize());
    // "Mmm dd yyyy hh:mm:ss", the day padded with a blank.
    const juce::String date = HvGetBuildDate();
    // 3 + 1 + 2 + 1 + 4 for the date, a blank, and 8 for the time make 20.
    ASSERT_EQ(date.length(), 20) << date;
    const juce::StringArray months = juce::StringArray::fromTokens("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", false);
    EXPECT_TRUE(months.contains(date.substring(0, 3))) << date;
    // The end index is exclusive, so this is characters 4 and 5. A one-digit day arrives as blank
    // plus digit, and trim drops the blank before the digit test.
    EXPECT_TRUE(date.substring(4, 6).trim().containsOnly("0123456789")) << date;
    EXPECT_TRUE(date.substring(7, 11).containsOnly("0123456789")) << date;
    EXPECT_EQ(date[11], ' ');
    EXPECT_EQ(date[14], ':');
    EXPECT_EQ(date[17], ':');
}

TEST(HvPluginDescFolders, PathsUnderTheUserAndCommonDataFolders)
{
    const juce::File home = plugintest::NewFolder("folders-");
    // On Linux JUCE finds the user's data folder through HOME, so the expected paths can be built
    // from the scratch folder. The common folder does not depend on it and is asked from JUCE.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    const juce::File user = home.getChildFile(".config");
    const juce::File common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);

    EXPECT_EQ(HvGetUserDataFolder("Halvorn"), user.getChildFile("Halvorn"));
    EXPECT_EQ(HvGetUserDataPath("a.txt", "Halvorn"), user.getChildFile("Halvorn/a.txt"));
    EXPECT_EQ(HvGetCommonDataFolder("Halvorn"), common.getChildFile("Halvorn"));
    EXPECT_EQ(HvGetGuiImageFile("knob.png"), common.getChildFile("Halvorn/Velmora 6/gui/knob.png"));
    const juce::File presets = HvGetUserPresetsFile(VlmPluginDesc.name);
    EXPECT_EQ(presets, user.getChildFile("Halvorn/Velmora 6/Velmora 6 Presets.txt"));
    EXPECT_EQ(presets.getFileName(), "Velmora 6 Presets.txt");

    // Nothing here makes a folder.
    EXPECT_FALSE(user.exists());
    // The environment belongs to the process, so tests that run later would otherwise still see
    // the scratch folder.
    setenv("HOME", plugintest::Home().getFullPathName().toRawUTF8(), 1);
}
