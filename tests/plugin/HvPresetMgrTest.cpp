// The preset bank against the real processor, through an editor's bank and
// preset manager: the combined list and stepping, the "*" mark, matching
// within its tolerance, saving, replacing the user list, presets with fewer
// values than the bank covers, and the importers of older products.
#include "HvPluginDesc.h"
#include "HvPreset.h"
#include "LogCapture.h"
#include "PresetTestEditor.h"
#include "PresetTestHome.h"
#include "TextScanner.h"
#include "VlmPresetImport.h"
#include "VlmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using presettest::UserPresetFile;

// The ten values of factory preset 3, "Mild Gate", in parameter order. Tests that undo a change
// set the value back to the one listed here: index 2 is -24, index 4 is 5 and index 5 is 75.
const std::vector<float> kMild = { 1, 0, -24, 2, 5, 75, 3, 1, 0, 0 };
const std::vector<float> kSlowRel = { 1, 0, -40, 50, 0.1f, 300, 2, 0, 0, 0 };

std::string Header(const char* name, const char* plug, int numparam)
{
    return std::string("preset name = \"") + name + "\", plug = " + plug + ", version = 605, numparam = "
           + std::to_string(numparam) + "\n";
}

class PresetBankTest : public ::testing::Test
{
protected:
    // The editor is not opened here, because a test that wants a user preset file must write it
    // before Open(). A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        processor = vlmtest::MakeProcessor();
        ASSERT_NE(processor, nullptr);
    }

    void TearDown() override
    {
        // The editor was built on a reference to the processor, so it goes first.
        editor.reset();
        processor.reset();
    }

    void Open() { editor = std::make_unique<presettest::Editor>(*processor); }

    static void WriteUserFile(const std::string& text)
    {
        ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
        // No UTF-16, no byte order mark and plain "\n" line ends, so the file holds the text byte
        // for byte and the line numbers in error messages can be counted from it.
        ASSERT_TRUE(UserPresetFile().replaceWithText(text, false, false, "\n"));
    }

    // Two user presets of our own, "User A" and "User B", after the factory presets.
    void AddTwoUserPresets()
    {
        // Parameter 2 is what tells the two apart: -30 in "User A", -10 in "User B". With four
        // factory presets at 0 to 3 they get indexes 4 and 5, and the last one added is current.
        editor->Automate(2, -30);
        ASSERT_TRUE(Mgr().AddUserPreset("User A"));
        editor->Automate(2, -10);
        ASSERT_TRUE(Mgr().AddUserPreset("User B"));
    }

    HvPluginPresetMgr& Mgr() { return editor->Manager(); }
    HvPresetMgr& Bank() { return editor->Bank(); }
    std::string Name() { return Bank().GetName(); }

    void ExpectValues(const std::vector<float>& expected) { presettest::ExpectValues(*editor, expected); }

    // Declared first, hence destroyed last: the processor and the editor never outlive the home
    // folder they were made in.
    presettest::ScopedHome home;
    std::unique_ptr<VlmProcessor> processor;
    std::unique_ptr<presettest::Editor> editor;
};

TEST_F(PresetBankTest, OpeningShowsFactoryPreset0AndTheCombinedList)
{
    Open();
    EXPECT_EQ(Name(), "Fast Gate");
    EXPECT_FALSE(Bank().IsModified());
    EXPECT_EQ(Mgr().GetFactoryPresetNames(),
              juce::StringArray({ "Fast Gate", "Slow Rel Gate", "Medium Gate", "Mild Gate" }));
    AddTwoUserPresets();
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "User A", "User B" }));
    EXPECT_EQ(Bank().GetCurIndex(), 5);
    // Six presets give indexes 0 to 5, so 99 becomes 5 and -3 becomes 0.
    EXPECT_STREQ(HvPresetGetName(Bank().GetPreset(99)), "User B") << "indexes are clamped";
    EXPECT_STREQ(HvPresetGetName(Bank().GetPreset(-3)), "Fast Gate");
}

TEST_F(PresetBankTest, SteppingWrapsRoundAndLoadsEachPreset)
{
    Open();
    AddTwoUserPresets();
    const char* order[] = { "Fast Gate", "Slow Rel Gate", "Medium Gate", "Mild Gate", "User A", "User B", "Fast Gate" };
    // Starting on the last preset makes the first step the wrap from 5 to 0; the seven steps then
    // pass through the six presets and wrap once more.
    Mgr().SetCurPreset(5);
    for (const char* name : order)
    {
        Mgr().NextPreset();
        editor->Poll();
        Mgr().UpdateNames();
        EXPECT_EQ(Name(), name);
        EXPECT_FALSE(Bank().IsModified()) << name;
        if (std::string(name) == "Slow Rel Gate")
            ExpectValues(kSlowRel);
        if (std::string(name) == "User A")
        {
            EXPECT_FLOAT_EQ(processor->getParamValue(2), -30.0f);
        }
    }
    EXPECT_EQ(Bank().GetCurIndex(), 0);
    Mgr().PrevPreset();
    EXPECT_EQ(Bank().GetCurIndex(), 5);
    EXPECT_EQ(Name(), "User B");
    EXPECT_FLOAT_EQ(processor->getParamValue(2), -10.0f);
}

TEST_F(PresetBankTest, AChangedValueAddsOneMarkAndSettingItBackRemovesIt)
{
    Open();
    Mgr().SetCurPreset(3);
    EXPECT_EQ(Name(), "Mild Gate");
    ExpectValues(kMild);

    editor->Automate(5, 200);
    EXPECT_TRUE(Bank().IsDirty());
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Mild Gate*");
    EXPECT_TRUE(Mgr().IsModified());
    EXPECT_EQ(Bank().GetCurIndex(), 3) << "the current index keeps naming the preset last loaded";

    editor->Automate(4, 3);
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Mild Gate*") << "the mark is added once";

    // Both changed values go back to the preset's own, 200 to 75 and 3 to 5, since a match
    // compares the whole set.
    editor->Automate(5, 75);
    editor->Automate(4, 5);
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Mild Gate");
    EXPECT_FALSE(Mgr().IsModified());
}

TEST_F(PresetBankTest, ValuesMatchWithinATolerance)
{
    Open();
    Mgr().SetCurPreset(3);
    FxUIParam* threshold = processor->getParam(2)->getParamInfo();
    // The tolerance applies to normalised values, so the offsets are added there and the sum is
    // turned back into a plain value for SetParam.
    const float atPreset = threshold->ToNormalized(-24);
    struct Case
    {
        double offset;
        bool matches;
    };
    // The limit lies between 0.0009 and 0.0011 on either side. The closing 0.0 restores the match,
    // so that the NaN below is the only cause of the modified state that follows.
    const Case cases[] = { { 0.0009, true }, { -0.0009, true }, { 0.0011, false }, { -0.0011, false }, { 0.0, true } };
    for (const Case& c : cases)
    {
        const float plain = threshold->FromNormalized(static_cast<float>(atPreset + c.offset));
        Mgr().SetParam(2, plain, true);
        Mgr().UpdateNames();
        EXPECT_EQ(Name(), c.matches ? "Mild Gate" : "Mild Gate*") << "normalised offset " << c.offset;
    }
    // A NaN matches nothing (the record would map it to the bottom of its range).
    Mgr().SetParam(8, std::nanf(""), true);
    Mgr().UpdateNames();
    EXPECT_TRUE(Mgr().IsModified());
}

TEST_F(PresetBankTest, EqualPresetsShowTheCurrentOneElseTheFirst)
{
    Open();
    editor->Automate(2, -33);
    ASSERT_TRUE(Mgr().AddUserPreset("First twin"));
    ASSERT_TRUE(Mgr().AddUserPreset("Second twin"));
    Mgr().SetCurPreset(5);
    // Moving parameter 3 away and back to the value both twins hold calls for a new match. Indexes
    // 4 and 5 fit equally well, and the current one, 5, is preferred.
    editor->Automate(3, 10);
    editor->Automate(3, 50);
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Second twin");

    Mgr().SetCurPreset(0);
    editor->Poll();
    // This time the current preset, factory 0, no longer matches, so the first equal one in the
    // list is taken and the current index moves to 4.
    editor->Automate(2, -33);
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "First twin");
    EXPECT_EQ(Bank().GetCurIndex(), 4);
}

TEST_F(PresetBankTest, SaveStoresTheValuesOfAUserPresetOnly)
{
    Open();
    Mgr().SetCurPreset(1);
    editor->Automate(5, 120);
    Mgr().UpdateNames();
    EXPECT_FALSE(Mgr().CanSaveCurPreset());
    EXPECT_FALSE(Mgr().SaveCurPreset()) << "a factory preset is never saved over";
    EXPECT_FALSE(UserPresetFile().exists());

    ASSERT_TRUE(Mgr().AddUserPreset("Mine"));
    editor->Automate(5, 150);
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Mine*");
    EXPECT_TRUE(Mgr().CanSaveCurPreset());
    EXPECT_TRUE(Mgr().SaveCurPreset());
    EXPECT_EQ(Name(), "Mine");
    EXPECT_FALSE(Mgr().IsModified());
    EXPECT_FLOAT_EQ(Bank().GetPresetValues(4)[5], 150.0f);
    const juce::String text = UserPresetFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("preset name = \"Mine\", plug = Velmora 6, version = 605, numparam = 10\n")) << text;
    EXPECT_TRUE(text.contains(" 150\n")) << text;
}

TEST_F(PresetBankTest, AShorterUserListLowersTheCurrentIndex)
{
    Open();
    AddTwoUserPresets();
    editor->Automate(2, -5);
    ASSERT_TRUE(Mgr().AddUserPreset("User C"));
    EXPECT_EQ(Bank().GetCurIndex(), 6);

    HvPresetList kept;
    // CopyUserPresets() hands back a list of its own, so moving its first entry out leaves the
    // bank untouched until the commit.
    kept.push_back(std::move(Bank().CopyUserPresets()[0]));
    Bank().CommitUserPresets(std::move(kept));
    // The index was 6 and one user preset is left after the four factory ones, so it is lowered to
    // 4, the last valid index.
    EXPECT_EQ(Bank().GetCurIndex(), 4);
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "User A" }));
    // Committing a list does not load a preset: parameter 2 is still -5 while "User A" holds -30,
    // so the old name stays, with the mark.
    EXPECT_EQ(Name(), "User C*") << "the values match no remaining preset";
    EXPECT_FALSE(UserPresetFile().loadFileAsString().contains("User B"));
}

// Mended: a preset with fewer values than the bank covers is never read past
// its own array; the values it lacks keep the current parameter values.
TEST_F(PresetBankTest, APresetWithFewerValuesLoadsMatchesAndSavesOnlyThose)
{
    WriteUserFile(Header("Four", "Velmora 6", 4) + "1 1 -12 8\n");
    Open();
    ASSERT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Four" }));
    // Parameters 5 and 8 lie past the preset's four values; set to 222 and 3, they show whether
    // loading leaves them alone.
    editor->Automate(5, 222);
    editor->Automate(8, 3);
    const std::vector<float> before = editor->Values();

    Mgr().SetCurPreset(4);
    editor->Poll();
    std::vector<float> expected = before;
    expected[0] = 1;
    expected[1] = 1;
    expected[2] = -12;
    expected[3] = 8;
    ExpectValues(expected);

    Bank().Refresh();
    EXPECT_EQ(Name(), "Four") << "only the values the preset has are compared";
    editor->Automate(3, 9);
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Four*");
    EXPECT_TRUE(Mgr().SaveCurPreset());
    EXPECT_EQ(Bank().GetPreset(4)->numparam, 4) << "saving copies no more values than the preset holds";
    EXPECT_FLOAT_EQ(Bank().GetPresetValues(4)[3], 9.0f);

    // Copying the active set into a new preset takes the smaller count.
    ASSERT_TRUE(Mgr().AddUserPreset("Ten"));
    // A new preset covers all ten parameters even though the one current before it had four; its
    // entry 5 holds the live 222.
    EXPECT_EQ(Bank().GetPreset(5)->numparam, 10);
    EXPECT_FLOAT_EQ(Bank().GetPresetValues(5)[5], 222.0f);
}

TEST_F(PresetBankTest, APresetWithMoreValuesKeepsThoseTheBankDoesNotCover)
{
    // Values may run over several lines. The last two, 77 and 78, sit at indexes 10 and 11, past
    // the ten that the bank covers.
    WriteUserFile(Header("Twelve", "Velmora 6", 12) + "1 0 -40 50 0.1 30\n2 0 0 0 77 78\n");
    Open();
    Mgr().SetCurPreset(4);
    editor->Poll();
    EXPECT_EQ(Name(), "Twelve");
    editor->Automate(2, -12);
    Mgr().UpdateNames();
    ASSERT_TRUE(Mgr().SaveCurPreset());
    const HvPreset* saved = Bank().GetPreset(4);
    ASSERT_EQ(saved->numparam, 12);
    EXPECT_FLOAT_EQ(saved->values[2], -12.0f);
    // Never read from beyond the active set's ten values.
    EXPECT_FLOAT_EQ(saved->values[10], 77.0f);
    EXPECT_FLOAT_EQ(saved->values[11], 78.0f);
}

TEST_F(PresetBankTest, PresetsOfOlderProductsArriveConvertedAndOthersAreDropped)
{
    WriteUserFile(Header("Old Velmora", "Velmora", 12) + "0 1 -30 20 1 100\n1 1 0 0 9 9\n"
                  + Header("Suite Gate", "Sablewood 6 Gate", 3) + "-50 4 2\n"
                  + Header("Other", "Mirelle 3", 2) + "1 2\n" + Header("Ours", "Velmora 6", 10)
                  + "1 0 -20 4 2 80\n3 1 0 0\n");
    // The presets are read when the editor opens, so the capture has to be in place before that.
    // Dropping another product's preset is not an error and must log nothing at this level.
    LogCapture log(kHvLogError);
    Open();
    EXPECT_EQ(log.lines.size(), 0u) << log.All();
    ASSERT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Old Velmora", "Suite Gate", "Ours" }));
    const HvPreset* old = Bank().GetPreset(4);
    const HvPreset* suite = Bank().GetPreset(5);
    EXPECT_STREQ(old->plug, "Velmora 6");
    EXPECT_EQ(old->version, 605);
    ASSERT_EQ(old->numparam, 10);
    // The older product's values keep their places and its 11th and 12th are dropped. The suite's
    // three move up by one behind a leading 1, and the missing ones become 0.
    const float oldValues[] = { 0, 1, -30, 20, 1, 100, 1, 1, 0, 0 };
    const float suiteValues[] = { 1, -50, 4, 2, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(old->values[i], oldValues[i]) << i;
        EXPECT_EQ(suite->values[i], suiteValues[i]) << i;
    }
}

TEST_F(PresetBankTest, AFileWithAnErrorKeepsThePresetsAroundItAndLogsTheErrorOnce)
{
    WriteUserFile(Header("Good", "Velmora 6", 2) + "1 2\nnonsense here\n" + Header("After", "Velmora 6", 1) + "3\n");
    LogCapture log(kHvLogError);
    Open();
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Good", "After" }));
    EXPECT_EQ(log.Count("error reading preset file"), 1) << log.All();
    EXPECT_TRUE(log.Contains("error reading preset file " + UserPresetFile().getFullPathName().toStdString()
                             + ":\nunknown command 'nonsense', line 3"))
        << log.All();
}

// The number of entries in source becomes the numparam of the preset handed to import; expected
// has to hold ten entries, as the loop below reads ten.
struct ImportCase
{
    const char* label;
    HvPreset* (*import)(const HvPreset*);
    std::vector<float> source;
    std::vector<float> expected;
};

TEST(PresetImporters, ConvertIntoTenValuesOfThisProduct)
{
    const std::vector<float> nine = { 11, 12, 13, 14, 15, 16, 17, 18, 19 };
    const ImportCase cases[] = {
        { "suite gate, 9 values", VlmImportSuiteGatePreset, nine, { 1, 11, 12, 13, 14, 15, 16, 17, 18, 19 } },
        { "suite gate, 12 values", VlmImportSuiteGatePreset, { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22 },
          { 1, 11, 12, 13, 14, 15, 16, 17, 18, 19 } },
        { "suite gate, 3 values", VlmImportSuiteGatePreset, { 5, 6, 7 }, { 1, 5, 6, 7, 0, 0, 0, 0, 0, 0 } },
        { "previous, 12 values", VlmImportPreviousPreset, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
          { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { "previous, 4 values", VlmImportPreviousPreset, { 1, 2, 3, 4 }, { 1, 2, 3, 4, 0, 0, 0, 0, 0, 0 } },
        { "previous, none", VlmImportPreviousPreset, {}, std::vector<float>(10, 0.0f) },
    };
    for (const ImportCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        HvPreset* source = HvPresetCreate("Old", "Whatever", 500, static_cast<int>(c.source.size()));
        HvPresetSetValues(c.source.data(), source);
        HvPreset* imported = c.import(source);
        ASSERT_NE(imported, nullptr);
        EXPECT_STREQ(imported->name, "Old");
        EXPECT_STREQ(imported->plug, "Velmora 6");
        EXPECT_EQ(imported->version, 605);
        ASSERT_EQ(imported->numparam, 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(imported->values[i], c.expected[static_cast<size_t>(i)]) << i;
        // The importer returns a new preset and leaves the source to the caller, so each is freed
        // by itself.
        HvPresetFree(imported);
        HvPresetFree(source);
    }
    EXPECT_EQ(VlmImportPreviousPreset(nullptr), nullptr);
    EXPECT_EQ(VlmPluginDesc.importers[0].import, &VlmImportPreviousPreset);
    EXPECT_EQ(VlmPluginDesc.importers[1].import, &VlmImportSuiteGatePreset);
}
}
