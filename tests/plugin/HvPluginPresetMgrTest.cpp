// The editor's preset manager against the real processor: registration, A/B
// sets with an undo set behind each, copy, undo steps (one per gesture, one
// per single edit, one per preset load, none for automation), ignored
// indexes, names typed by a person, and two instances of one process whose
// editors share the user presets through the change message.
#include "HvPresetChangeMgr.h"
#include "LogCapture.h"
#include "PresetTestEditor.h"
#include "PresetTestHome.h"
#include "VlmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using presettest::UserPresetFile;

// A vector copy, the form ExpectValues takes. These are the values that both sets hold when an
// editor has just opened.
const std::vector<float> kFastGate(std::begin(vlmtest::kFastGate), std::end(vlmtest::kFastGate));

// One processor with one editor on it. The scoped home is declared first, so it exists before
// SetUp creates either and is destroyed after both.
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = vlmtest::MakeProcessor();
        ASSERT_NE(processor, nullptr);
        editor = std::make_unique<presettest::Editor>(*processor);
    }

    void TearDown() override
    {
        // The editor was built on *processor, and its manager unregisters there when it closes, so
        // the editor has to go first.
        editor.reset();
        processor.reset();
    }

    HvPluginPresetMgr& Mgr() { return editor->Manager(); }
    std::string Name() { return Mgr().GetCurName(); }
    float Value(int i) { return processor->getParamValue(i); }

    void ExpectValues(const std::vector<float>& expected) { presettest::ExpectValues(*editor, expected); }

    presettest::ScopedHome home;
    std::unique_ptr<VlmProcessor> processor;
    std::unique_ptr<presettest::Editor> editor;
};

TEST_F(PresetManagerTest, RegistersWithTheProcessorForItsLifeOnly)
{
    EXPECT_EQ(processor->getParamEditIFace(), &Mgr());
    EXPECT_EQ(Mgr().GetNumBanks(), 1);
    EXPECT_FALSE(Mgr().HasSeveralBanks());
    EXPECT_TRUE(Mgr().IsFirstBank(&editor->Bank()));
    // With one bank the valid index is 0; 1 and -1 are the nearest values on either side and give
    // null.
    EXPECT_EQ(Mgr().GetBank(1), nullptr);
    EXPECT_EQ(Mgr().GetBank(-1), nullptr);
    EXPECT_EQ(Mgr().GetUserPresetFile().getFileName(), "Velmora 6 Presets.txt");
    {
        // A manager that closes after a newer one registered leaves the newer one in place.
        presettest::Editor newer(*processor);
        EXPECT_EQ(processor->getParamEditIFace(), &newer.Manager());
        // Closing may clear the registration only if it still names the closing manager. Clearing
        // it unconditionally would cut the newer editor off from edits.
        editor->Close();
        EXPECT_EQ(processor->getParamEditIFace(), &newer.Manager());
    }
    EXPECT_EQ(processor->getParamEditIFace(), nullptr);
    // Later edits reach the host and the engine, and no preset manager.
    processor->setParamValueNotifyingHost(3, 8);
    EXPECT_FLOAT_EQ(Value(3), 8.0f);
}

TEST_F(PresetManagerTest, UndoRightAfterOpeningAppliesFastGate)
{
    // Automation changes the active set but takes no undo snapshot, so the undo set still holds
    // the Fast Gate values from opening. Undo exchanges the two sets: -20 and 250 move to the undo
    // side, and the second Undo brings them back.
    editor->Automate(2, -20);
    editor->Automate(5, 250);
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Fast Gate*");
    Mgr().Undo();
    ExpectValues(kFastGate);
    // Read without another UpdateNames, so Undo itself has to drop the star.
    EXPECT_EQ(Name(), "Fast Gate");
    Mgr().Undo();
    EXPECT_FLOAT_EQ(Value(2), -20.0f) << "a second Undo returns to the state before the first";
    EXPECT_FLOAT_EQ(Value(5), 250.0f);
}

TEST_F(PresetManagerTest, ADragIsOneUndoStep)
{
    // Three values within one gesture. The snapshot is taken once, before the first of them; one
    // per value would make the first Undo land on 5 instead of 0.
    editor->Drag(8, { 0, 5, 10 });
    EXPECT_FLOAT_EQ(Value(8), 10.0f);
    EXPECT_FLOAT_EQ(Mgr().GetCurValues()->values[8], 10.0f);
    Mgr().Undo();
    EXPECT_FLOAT_EQ(Value(8), 0.0f);
    Mgr().Undo();
    EXPECT_FLOAT_EQ(Value(8), 10.0f);
}

TEST_F(PresetManagerTest, ASingleEditIsItsOwnUndoStepAndAutomationNone)
{
    // The first click snapshots the opening state and the second one the state with value 1
    // already at 1 and value 7 still 0. The automation then sets value 3 to 12 without a snapshot.
    // Undo restores the whole second snapshot, so value 7 returns to 0, value 1 stays 1 and value
    // 3 goes back to 50.
    editor->Click(1, 1);  // the monitor button
    editor->Click(7, 2);  // a choice's pop-up
    editor->Automate(3, 12);
    EXPECT_FLOAT_EQ(Mgr().GetCurValues()->values[3], 12.0f) << "automation reaches the active set";
    EXPECT_FLOAT_EQ(Mgr().GetCurUndoValues()->values[7], 0.0f) << "the undo set is the state before the last click";
    EXPECT_FLOAT_EQ(Mgr().GetCurUndoValues()->values[3], 50.0f) << "and not one taken for the automation";
    Mgr().Undo();
    EXPECT_FLOAT_EQ(Value(7), 0.0f);
    EXPECT_FLOAT_EQ(Value(1), 1.0f);
    EXPECT_FLOAT_EQ(Value(3), 50.0f);
}

TEST_F(PresetManagerTest, APresetLoadIsOneUndoStep)
{
    // Makes the state before the load differ from the factory values, so an undo set taken too
    // early would show as -40 instead of -15.
    editor->Automate(2, -15);
    // Preset indexes count from zero, so 2 is Medium Gate. It differs from the opening state in
    // values 2 to 7, yet one Undo takes the load back.
    Mgr().SetCurPreset(2);
    editor->Poll();
    EXPECT_FLOAT_EQ(Value(2), -18.0f);
    EXPECT_EQ(Name(), "Medium Gate");
    Mgr().Undo();
    EXPECT_FLOAT_EQ(Value(2), -15.0f);
    EXPECT_FLOAT_EQ(Value(3), 50.0f);
}

TEST_F(PresetManagerTest, SelectingTheActiveSetWritesNothing)
{
    // A is active after opening. Counting writes catches a reapplication of equal values, which
    // comparing the values would miss.
    const int before = editor->valuesToHost;
    Mgr().SelectA();
    EXPECT_EQ(editor->valuesToHost, before);
    EXPECT_FALSE(Mgr().IsBSelected());
}

TEST_F(PresetManagerTest, EachSetKeepsItsValuesNameAndUndo)
{
    // Only A changes here. B still holds the opening state, which is why selecting it shows Fast
    // Gate and not Mild Gate.
    Mgr().SetCurPreset(3);  // A: Mild Gate
    editor->Poll();
    Mgr().SelectB();
    EXPECT_TRUE(Mgr().IsBSelected());
    editor->Poll();
    ExpectValues(kFastGate);
    EXPECT_EQ(Name(), "Fast Gate");
    EXPECT_GE(editor->presetChangedCalls, 1);

    // Changes B alone and makes B's undo set hold -40. A must still answer with -24 and a name
    // without a star after the toggle.
    editor->Drag(2, { -30 });
    Mgr().UpdateNames();
    EXPECT_EQ(Name(), "Fast Gate*");
    Mgr().ToggleAB();
    editor->Poll();
    EXPECT_FALSE(Mgr().IsBSelected());
    EXPECT_FLOAT_EQ(Value(2), -24.0f);
    EXPECT_EQ(Name(), "Mild Gate");

    Mgr().SelectB();
    editor->Poll();
    EXPECT_FLOAT_EQ(Value(2), -30.0f);
    Mgr().Undo();  // B's own history: before its drag
    EXPECT_FLOAT_EQ(Value(2), -40.0f);
    EXPECT_EQ(Name(), "Fast Gate");
}

TEST_F(PresetManagerTest, CopyMakesTheOtherSetAnExactClone)
{
    Mgr().SetCurPreset(1);
    editor->Poll();
    // Makes the set differ from its preset, so the copy has to carry the changed value and the
    // star as well as the preset name.
    editor->Automate(8, 4);
    Mgr().UpdateNames();
    const std::vector<float> before = editor->Values();
    const int writes = editor->valuesToHost;
    // A is active, so A is copied over B. The set being heard does not change, hence no value goes
    // to the host.
    Mgr().CopyAB();
    EXPECT_EQ(editor->valuesToHost, writes) << "nothing is applied";
    Mgr().SelectB();
    editor->Poll();
    ExpectValues(before);
    EXPECT_EQ(Name(), "Slow Rel Gate*");
}

TEST_F(PresetManagerTest, IndexesOutsideTheParametersChangeNothing)
{
    // A copy, because GetCurValues points at the live set and would follow a wrong write.
    const HvPreset before = *Mgr().GetCurValues();
    std::vector<float> values(before.values, before.values + before.numparam);
    const int writes = editor->valuesToHost;
    // Valid indexes are 0 to 9: 10 is the first one past the end, -1 lies just below, and 1000 is
    // far outside.
    for (int index : { 10, -1, 1000 })
    {
        // Both settings of the flag are tried, since a range check on one path would not cover the
        // other.
        Mgr().SetParam(index, 3.0f, false);
        Mgr().SetParam(index, 3.0f, true);
    }
    EXPECT_EQ(editor->valuesToHost, writes);
    EXPECT_EQ(std::vector<float>(Mgr().GetCurValues()->values, Mgr().GetCurValues()->values + 10), values);
    EXPECT_FALSE(editor->Bank().IsDirty());
}

TEST_F(PresetManagerTest, BypassWritesTheGatesEnable)
{
    // Value 0 is an enable, so bypass is written inverted: true gives 0 and false gives 1.
    Mgr().SetBypass(true);
    EXPECT_FLOAT_EQ(Value(0), 0.0f);
    Mgr().SetBypass(false);
    EXPECT_FLOAT_EQ(Value(0), 1.0f);
    // A value that is not a number is never written (it would become the minimum).
    processor->applyParamValue(2, std::nanf(""));
    // Index 11 is past the last parameter, 9, and must be ignored too.
    processor->applyParamValue(11, 1.0f);
    EXPECT_FLOAT_EQ(Value(2), -40.0f);
}

struct TypedName
{
    const char* typed;
    const char* stored;
    bool describes;
};

TEST_F(PresetManagerTest, TypedNamesAreStoredWritableAndTheCallerIsTold)
{
    // 120 one-byte characters, cut to the limit of 62.
    const juce::String longName = juce::String::repeatedString("Long", 30);
    const HvPresetNameCheck longCheck = Mgr().CheckPresetName(longName);
    EXPECT_EQ(longCheck.maxLength, 62);
    EXPECT_EQ(longCheck.name, longName.substring(0, 62));
    EXPECT_EQ(longCheck.Describe(), "The name was shortened to 62 characters to fit the preset file.");
    // Said in characters: 17 letters and 22 two-byte ones are 39 characters in 61 bytes.
    const HvPresetNameCheck accented =
        Mgr().CheckPresetName(juce::String::repeatedString("a", 17) + juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 30));
    // The limit counts bytes. After 17 letters 45 bytes are left, enough for 22 two-byte
    // characters (44); a 23rd would need 63 in total. A character is dropped whole, so the result
    // is 61 bytes and not 62.
    EXPECT_EQ(accented.name.getNumBytesAsUTF8(), 61u);
    EXPECT_EQ(accented.Describe(), "The name was shortened to 39 characters to fit the preset file.");

    // The file keeps one preset header per line with the name between double quotes, so a quote or
    // a line break in a name would end it early. The quote becomes an apostrophe and the line
    // break is dropped.
    const HvPresetNameCheck quoted = Mgr().CheckPresetName("12\" vinyl\n");
    EXPECT_EQ(quoted.name, "12' vinyl");
    EXPECT_TRUE(quoted.Describe().contains("apostrophes"));
    EXPECT_TRUE(quoted.Describe().contains("Line breaks"));
    EXPECT_TRUE(Mgr().CheckPresetName("Plain, fine").IsUnchanged());
    EXPECT_EQ(Mgr().CheckPresetName("Plain, fine").Describe(), "");

    // The name goes in as typed: AddUserPreset has to clean it by the same rules as
    // CheckPresetName.
    ASSERT_TRUE(Mgr().AddUserPreset("12\" vinyl"));
    ASSERT_TRUE(Mgr().AddUserPreset(longName));
    EXPECT_EQ(Name(), longName.substring(0, 62).toStdString());
    // Another editor reading the file gets exactly these names.
    auto other = vlmtest::MakeProcessor();
    presettest::Editor otherEditor(*other);
    juce::StringArray expected;
    expected.add("12' vinyl");
    expected.add(longName.substring(0, 62));
    EXPECT_EQ(otherEditor.Manager().GetUserPresetNames(), expected);
}

// Two instances of one process, each with its editor open.
class TwoInstancesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processorX = vlmtest::MakeProcessor();
        processorY = vlmtest::MakeProcessor();
        // The tests below depend on this: a save in X reaches Y through the broadcaster they
        // share.
        ASSERT_EQ(processorX->getPresetChangeMgr(), processorY->getPresetChangeMgr()) << "one broadcaster per process";
        x = std::make_unique<presettest::Editor>(*processorX);
        y = std::make_unique<presettest::Editor>(*processorY);
    }
    void TearDown() override
    {
        plugintest::PumpMessages(20);  // nothing may arrive at a closed editor
        x.reset();
        y.reset();
        processorX.reset();
        processorY.reset();
    }

    // Until the change message has reached every listener (or far longer).
    void Deliver(const juce::StringArray& expectedInY)
    {
        // Ends as soon as Y shows the names, or after 400 rounds of 5 ms, about 2 s. A timeout is
        // not reported here, so callers compare the list themselves.
        for (int i = 0; i < 400 && y->Manager().GetUserPresetNames() != expectedInY; ++i)
            plugintest::PumpMessages(5);
        // The loop watches Y alone; this gives the same message time to reach X.
        plugintest::PumpMessages(10);
    }

    // Reads the file without a manager, so a test can tell what was saved from what an editor
    // holds. The names come in file order, each taken between the first two quotes of its header
    // line; stored names contain no double quote that could end one early.
    static juce::StringArray NamesInFile()
    {
        juce::StringArray names;
        for (const juce::String& line : juce::StringArray::fromLines(UserPresetFile().loadFileAsString()))
            if (line.startsWith("preset name = \""))
                names.add(line.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false));
        return names;
    }

    presettest::ScopedHome home;
    std::unique_ptr<VlmProcessor> processorX, processorY;
    std::unique_ptr<presettest::Editor> x, y;
};

TEST_F(TwoInstancesTest, ASaveInOneShowsInTheOtherAfterTheMessage)
{
    x->Automate(2, -31);
    ASSERT_TRUE(x->Manager().AddUserPreset("From X"));
    // The message loop has not run since the save, so Y cannot have heard of it yet.
    EXPECT_EQ(y->Manager().GetUserPresetNames().size(), 0) << "nothing before the message is delivered";
    // Written into the file behind X's back before delivery: a manager that
    // rereads its own file would show it.
    juce::String text = UserPresetFile().loadFileAsString();
    // A complete entry with a single value, added without any message being sent. Y lists it
    // because X's message makes Y read the file, while X ignores the message it sent itself.
    UserPresetFile().replaceWithText(text + "preset name = \"Behind\", plug = Velmora 6, version = 605, numparam = 1\n1\n");

    Deliver({ "From X", "Behind" });
    EXPECT_EQ(y->Manager().GetUserPresetNames(), juce::StringArray({ "From X", "Behind" }));
    EXPECT_EQ(x->Manager().GetUserPresetNames(), juce::StringArray({ "From X" })) << "X does not reread its own save";
}

TEST_F(TwoInstancesTest, SavesInBothBeforeAnyDeliveryKeepBothEverywhere)
{
    x->Automate(2, -31);
    ASSERT_TRUE(x->Manager().AddUserPreset("From X"));
    y->Automate(2, -32);
    // Y has not heard of "From X" at this point. Saving therefore has to take in what the file
    // holds before rewriting it; Y's own preset comes first and the one it found follows.
    ASSERT_TRUE(y->Manager().AddUserPreset("From Y"));
    EXPECT_EQ(NamesInFile(), juce::StringArray({ "From Y", "From X" })) << "Y's rewrite kept what X had saved";

    // The two messages merge into one callback each: X sent one of them too,
    // and must still take Y's preset.
    Deliver({ "From Y", "From X" });
    // Deliver waits for Y's list only, so X gets a wait of its own with the same bound.
    for (int i = 0; i < 400 && x->Manager().GetUserPresetNames().size() < 2; ++i)
        plugintest::PumpMessages(5);
    EXPECT_EQ(x->Manager().GetUserPresetNames(), juce::StringArray({ "From Y", "From X" }));
    EXPECT_EQ(y->Manager().GetUserPresetNames(), juce::StringArray({ "From Y", "From X" }));

    // X now holds both names in file order, so its next save appends the new one and changes
    // nothing before it.
    ASSERT_TRUE(x->Manager().AddUserPreset("Again X"));
    EXPECT_EQ(NamesInFile(), juce::StringArray({ "From Y", "From X", "Again X" }));
}
}
