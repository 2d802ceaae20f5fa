// The "Preset Manager" window as the bank runs it on its user presets, with
// real clicks and keys: rename, delete, move up and down on the working copy,
// and what OK, Cancel and the close button leave in the bank and in the
// user-preset file of the temporary HOME.
#include "DialogDriver.h"
#include "HvPluginDesc.h"
#include "HvPreset.h"
#include "HvPresetDialogs.h"
#include "HvPresetMgr.h"
#include "RecordingProcessor.h"
#include "plugin/PresetTestEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace
{
using Names = std::vector<std::string>;
using WindowAction = std::function<void(PresetMgrWindow&)>;
using RenameAction = std::function<void(RenameDialog&)>;

// User presets the fixture writes to the file before each test, in this order: row 0 is "One", row
// 2 is "Three". Table cases that must change nothing expect exactly this list.
const Names kStored = { "One", "Two", "Three" };

// One scripted action, kept as a function because it runs later, inside the modal loop. Only the
// function that inRename selects is filled; the other stays empty, and calling an empty
// std::function throws.
struct Step
{
    bool inRename;  // acts on the "Rename" dialog over the window
    std::string what;
    WindowAction onWindow;
    RenameAction onRename;
};

Step Window(const std::string& what, WindowAction act)
{
    return { false, what, std::move(act), {} };
}

Step Rename(const std::string& what, RenameAction act)
{
    return { true, what, {}, std::move(act) };
}

juce::ListBox& List(PresetMgrWindow& w)
{
    return w.getListEditor().getListBox();
}

// Where a click on the row lands, in the list box.
juce::Point<int> RowCentre(PresetMgrWindow& w, int row)
{
    // Passing true makes the position relative to the list box itself, the component that gets the
    // click, so scrolling is accounted for.
    return List(w).getRowPosition(row, true).getCentre();
}

Step Select(int row)
{
    // The row number is copied into the action, but its position is looked up when the step plays.
    // Select(2) therefore means whatever preset sits in the third row after the earlier moves and
    // deletes.
    return Window("select row " + std::to_string(row), [row](PresetMgrWindow& w) { Click(List(w), RowCentre(w, row)); });
}

Step Press(const std::string& button)
{
    return Window("press " + button, [button](PresetMgrWindow& w) {
        auto* found = FindChild<juce::TextButton>(w.getManagerComponent(), button);
        // A missing button records a failure and leaves this lambda before the pointer is
        // dereferenced; it does not by itself end the test.
        ASSERT_NE(found, nullptr) << button;
        Click(*found);
    });
}

// A step list closes with one of these three, since the modal loop runs until the window is ended.
const Step kOk = Press("okButton");
const Step kCancel = Press("cancelButton");
const Step kClose = Window("close button", [](PresetMgrWindow& w) { Click(*w.getCloseButton()); });

Step TypeNewName(const juce::String& name)
{
    // Typing alone renames nothing: a later step has to end the dialog, and after kRenameCancel
    // the row keeps its old name.
    return Rename("type " + name.toStdString(), [name](RenameDialog& d) { Type(d, name); });
}

const Step kRenameOk = Rename("OK in Rename", [](RenameDialog& d) { Click(d.getNameComponent().getOkButton()); });
const Step kRenameCancel =
    Rename("Cancel in Rename", [](RenameDialog& d) { Click(d.getNameComponent().getCancelButton()); });

Names NamesOf(const juce::StringArray& names)
{
    Names out;
    for (const juce::String& name : names)
        out.push_back(name.toStdString());
    return out;
}

// The names of the presets in the file, in file order.
Names NamesInFile(const juce::File& file)
{
    // Reads the raw text instead of asking a bank, so the file is checked independently of what
    // the editor holds. A line that begins preset name = "One", plug gives One: the cut starts
    // after the first quote and ends at the last quote that is followed by the plug field.
    Names out;
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    for (const juce::String& line : lines)
        if (line.startsWith("preset name = \""))
            out.push_back(line.fromFirstOccurrenceOf("\"", false, false).upToLastOccurrenceOf("\", plug", false, false).toStdString());
    return out;
}

// Gives each test a fresh preset file and an editor whose bank works on it. Tests describe the
// user's actions as steps, Run plays them in the modal window, and the test then compares bank and
// file with the expected names.
class PresetMgrWindowTest : public ::testing::Test
{
protected:
    PresetMgrWindowTest()
    {
        file.getParentDirectory().createDirectory();
        std::string text;
        // The presets differ in a value as well as in name: values[2] becomes -10, -15 and -20 for
        // "One", "Two" and "Three", while the other values come from the first factory preset.
        float threshold = -10.0f;
        for (const std::string& name : kStored)
        {
            HvPresetPtr preset(HvPresetCreate(name.c_str(), VlmPluginDesc.name, VlmPluginDesc.productInfo->version,
                                              VlmPluginDesc.numParams));
            HvPresetSetValues(VlmPluginDesc.presets[0].values, preset.get());
            preset->values[2] = threshold;
            threshold -= 5.0f;
            text += HvPresetToText(preset.get());
        }
        file.replaceWithText(text);
        // Read back with the same call the tests use later, because replaceWithText may change
        // line endings; comparing with the text built above could then fail on an untouched file.
        stored = file.loadFileAsString();
        // Made only after the file is written, so that the bank starts out with the three stored
        // presets.
        editor = std::make_unique<presettest::Editor>(processor);
    }
    ~PresetMgrWindowTest() override
    {
        // The editor goes before the file, so no bank is still working on the file when it is
        // deleted.
        editor.reset();
        file.deleteFile();
    }

    // Needs a live editor: a test that resets it during the run can only look at the file
    // afterwards.
    HvPresetMgr& Bank() { return editor->Bank(); }

    // Runs the bank's preset manager while the steps play.
    bool Run(const std::vector<Step>& steps)
    {
        // All steps are queued before the window opens, because RunUserPresetManager does not
        // return until the modal loop has ended.
        ModalScript script;
        for (const Step& step : steps)
        {
            if (step.inRename)
                script.on<RenameDialog>(step.what, step.onRename);
            else
                script.on<PresetMgrWindow>(step.what, step.onWindow);
        }
        const bool ok = Bank().RunUserPresetManager();
        // Without this check, a window that closed early would leave steps unplayed and the test
        // could still pass.
        EXPECT_TRUE(script.finished());
        return ok;
    }

    // Declared before the editor, which is built on it, so that it is also destroyed after the
    // editor.
    RecordingProcessor processor;
    // Set by its initialiser before the constructor body runs, which already writes to it.
    juce::File file = HvGetUserPresetsFile(VlmPluginDesc.name);
    juce::String stored;
    std::unique_ptr<presettest::Editor> editor;
};

struct ManagerCase
{
    const char* what;
    std::vector<Step> steps;  // the last one ends the window
    bool ok;
    Names expected;  // with OK; the stored names otherwise
};

// Two cases need tracing. With quotes, the first Rename OK only turns the text into 'so' form and
// the second accepts it. In the combined case, "Three" moves up twice to give Three, One, Two; it
// is still selected and becomes "Top"; then row 2 is "Two", and deleting it leaves Top, One.
std::vector<ManagerCase> AllManagerCases()
{
    return {
        { "delete the middle row", { Select(1), Press("deleteButton"), kOk }, true, { "One", "Three" } },
        { "delete, then Cancel", { Select(1), Press("deleteButton"), kCancel }, false, kStored },
        { "delete, then the close button", { Select(1), Press("deleteButton"), kClose }, false, kStored },
        { "Delete key on a row",
          { Select(0),
            Window("Delete key",
                   [](PresetMgrWindow& w) {
                       // The Delete key has to reach the list, so the step fails here, before the
                       // key is sent, if the list cannot take the focus.
                       ASSERT_TRUE(Focus(List(w)));
                       Key(w, juce::KeyPress(juce::KeyPress::deleteKey));
                   }),
            kOk },
          true,
          { "Two", "Three" } },
        { "move the first row down", { Select(0), Press("downButton"), kOk }, true, { "Two", "One", "Three" } },
        { "move the last row up", { Select(2), Press("upButton"), kOk }, true, { "One", "Three", "Two" } },
        { "Move Up on the first row", { Select(0), Press("upButton"), kOk }, true, kStored },
        { "Move Dn on the last row", { Select(2), Press("downButton"), kOk }, true, kStored },
        { "buttons without a selection",
          { Press("renameButton"), Press("deleteButton"), Press("upButton"), Press("downButton"), kOk },
          true,
          kStored },
        { "rename by the button",
          { Select(1), Press("renameButton"), TypeNewName("Zwei"), kRenameOk, kOk },
          true,
          { "One", "Zwei", "Three" } },
        { "rename, then Cancel", { Select(1), Press("renameButton"), TypeNewName("Zwei"), kRenameOk, kCancel },
          false, kStored },
        { "rename cancelled, then OK",
          { Select(1), Press("renameButton"), TypeNewName("Zwei"), kRenameCancel, kOk },
          true,
          kStored },
        { "rename by a double click with Return",
          { Window("double-click row 2",
                   [](PresetMgrWindow& w) { DoubleClick(List(w), RowCentre(w, 2)); }),
            TypeNewName("Drei"),
            Rename("Return", [](RenameDialog& d) { Key(d, juce::KeyPress(juce::KeyPress::returnKey)); }), kOk },
          true,
          { "One", "Two", "Drei" } },
        { "rename to a name with double quotes",
          { Select(0), Press("renameButton"), TypeNewName("Say \"so\""), kRenameOk, kRenameOk, kOk },
          true,
          { "Say 'so'", "Two", "Three" } },
        { "move, rename and delete, then OK",
          { Select(2), Press("upButton"), Press("upButton"), Press("renameButton"), TypeNewName("Top"), kRenameOk,
            Select(2), Press("deleteButton"), kOk },
          true,
          { "Top", "One" } },
    };
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ManagerCases : public PresetMgrWindowTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(ManagerCases, OkCommitsTheWorkingCopyAndAnythingElseLeavesBankAndFile)
{
    const ManagerCase c = AllManagerCases()[GetParam()];
    const bool ok = Run(c.steps);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(NamesOf(Bank().GetUserPresetNames()), c.expected) << c.what;
    // After OK the names in the file are compared; otherwise the whole text must be unchanged,
    // values included.
    if (c.ok)
        EXPECT_EQ(NamesInFile(file), c.expected) << c.what;
    else
        EXPECT_EQ(file.loadFileAsString(), stored) << c.what;
}

// The parameter is an index into the table, so a new case is picked up through size(). GoogleTest
// needs unique test names, so each description must stay distinct once AsTestName has converted
// it.
INSTANTIATE_TEST_SUITE_P(Table, ManagerCases, ::testing::Range<size_t>(0, AllManagerCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             // The temporary vector dies here, but what points to a string literal
                             // and stays valid.
                             return AsTestName(AllManagerCases()[param.param].what);
                         });

TEST_F(PresetMgrWindowTest, OpensOnTheUserPresetsAndRenameStartsWithTheRowsName)
{
    // The steps fill these locals by reference while Run blocks. The flags start at the opposite
    // of what is expected, so a look that never happened cannot pass.
    juce::String title;
    bool canMinimise = true;
    Names shown;
    juce::String renameText;
    bool renameSelected = false;
    const bool ok = Run({ Window("look at it",
                                 [&](PresetMgrWindow& w) {
                                     title = w.getName();
                                     canMinimise = w.getMinimiseButton() != nullptr;
                                     for (const HvPresetPtr& preset : w.getListEditor().getPresets())
                                         shown.push_back(preset->name);
                                     Screenshot(w, "preset-manager");
                                 }),
                          Select(1), Press("renameButton"),
                          Rename("look at Rename",
                                 [&](RenameDialog& d) {
                                     auto& field = d.getNameComponent().getNameEditor();
                                     renameText = field.getText();
                                     // The highlight must cover the text from 0 to its full
                                     // length, which is what lets typing replace the old name.
                                     renameSelected = field.getHighlightedRegion() == juce::Range<int>(0, field.getTotalNumChars());
                                 }),
                          kRenameCancel, kCancel });
    EXPECT_FALSE(ok);
    EXPECT_EQ(title, "Preset Manager");
    // A minimised window would end the loop as a Cancel, edits lost.
    EXPECT_FALSE(canMinimise);
    EXPECT_EQ(shown, kStored);
    EXPECT_EQ(renameText, "Two");
    EXPECT_TRUE(renameSelected);
}

TEST_F(PresetMgrWindowTest, DeletingTheLastRowSelectsTheOneAboveAndTheOnlyRowLeavesNoSelection)
{
    std::vector<int> selected;
    std::vector<int> rows;
    // Builds a step that changes nothing and records the selection and the row count at that point
    // in the script.
    const auto note = [&](const std::string& what) {
        return Window(what, [&](PresetMgrWindow& w) {
            selected.push_back(List(w).getSelectedRow());
            rows.push_back(List(w).getModel()->getNumRows());
        });
    };
    const bool ok = Run({ Select(2), Press("deleteButton"), note("after the last row"), Press("deleteButton"),
                          note("after the next last row"), Press("deleteButton"), note("after the only row"),
                          Press("deleteButton"), note("with nothing left"), kOk });
    EXPECT_TRUE(ok);
    // From three rows with row 2 selected, deleting selects row 1, then row 0, then nothing, which
    // JUCE reports as -1. The fourth delete finds an empty list and must change nothing.
    EXPECT_EQ(selected, (std::vector<int> { 1, 0, -1, -1 }));
    EXPECT_EQ(rows, (std::vector<int> { 2, 1, 0, 0 }));
    EXPECT_TRUE(Bank().GetUserPresetNames().isEmpty());
    EXPECT_TRUE(NamesInFile(file).empty());
}

TEST_F(PresetMgrWindowTest, OkLowersACurrentIndexBeyondTheShortenedList)
{
    const int factory = Bank().GetNumFactoryPresets();
    // The index runs through the factory presets first and then the user presets, so factory + 2
    // is "Three". Once that is deleted, the last valid index is factory + 1.
    Bank().SetCurPreset(factory + 2);
    ASSERT_EQ(Bank().GetCurIndex(), factory + 2);
    ASSERT_TRUE(Run({ Select(2), Press("deleteButton"), kOk }));
    EXPECT_EQ(Bank().GetCurIndex(), factory + 1);
}

TEST_F(PresetMgrWindowTest, CancelKeepsTheCurrentIndex)
{
    const int factory = Bank().GetNumFactoryPresets();
    Bank().SetCurPreset(factory + 2);
    // The row deleted in the window is the current preset itself, yet only the working copy loses
    // it, so the index stays valid.
    ASSERT_FALSE(Run({ Select(2), Press("deleteButton"), kCancel }));
    EXPECT_EQ(Bank().GetCurIndex(), factory + 2);
}
}

namespace
{
// The host may close the editor (and with it the bank) while the window's
// loop runs; OK then has nothing to commit to and must not touch the bank.
TEST_F(PresetMgrWindowTest, OkAfterTheEditorClosedChangesNothing)
{
    // The window outlives the editor here, since the OK click is still played after the reset. The
    // result is then false, as for a Cancel, and the file keeps all three presets.
    const bool ok = Run({ Select(1), Press("deleteButton"),
                          Window("the host closes the editor", [&](PresetMgrWindow&) { editor.reset(); }), kOk });
    EXPECT_FALSE(ok);
    EXPECT_EQ(file.loadFileAsString(), stored);
}
}

namespace
{
// Another open editor saves a preset while this one's manager window is open;
// this editor reloads the file meanwhile. OK keeps that preset: the window
// only ever showed the presets it opened with.
TEST_F(PresetMgrWindowTest, OkKeepsAPresetAnotherEditorSavedWhileTheWindowWasOpen)
{
    // A second editor on its own processor but the same preset file, as when the plug-in is open
    // twice.
    RecordingProcessor otherProcessor;
    presettest::Editor other(otherProcessor);
    ModalScript script;
    script.on<PresetMgrWindow>("the other editor saves", [&](PresetMgrWindow&) {
        ASSERT_TRUE(other.Manager().AddUserPreset("Other"));
    });
    // Holds the script until this bank has seen the save: three stored presets plus "Other" make
    // 4. Pressing OK earlier would not test the merge with a reloaded list.
    script.then(
        "this editor has reloaded", [&] { return Bank().GetNumUserPresets() == 4; }, [] {});
    for (const Step& step : { Select(1), Press("deleteButton"), kOk })
        script.on<PresetMgrWindow>(step.what, step.onWindow);
    // Called directly instead of through Run, whose steps cannot express the wait above.
    EXPECT_TRUE(Bank().RunUserPresetManager());
    EXPECT_TRUE(script.finished());
    // "Two" was deleted in the window, while "Other" was never shown there and so does not count
    // as deleted.
    const Names expected = { "One", "Three", "Other" };
    EXPECT_EQ(NamesOf(Bank().GetUserPresetNames()), expected);
    EXPECT_EQ(NamesInFile(file), expected);
}
}
