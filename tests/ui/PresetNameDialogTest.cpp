// The "Save As" and "Rename" dialogs in their own modal loops, driven by real
// clicks and keys through their windows: every way to end them, the name
// they hand back, and names the preset file could not hold as typed.
#include "DialogDriver.h"
#include "HvPluginDesc.h"
#include "HvPluginPresetMgr.h"
#include "HvPresetDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace uitest;

namespace
{
using Dialog = HvPresetNameDialog;

// Passed as a function, so that the field is looked up in the dialog that is open when the step
// plays, not while the script is being written.
juce::Component& NameField(Dialog& d)
{
    return d.getNameComponent().getNameEditor();
}

// Both values matter, because an empty name can come with OK as well as with Cancel; only ok tells
// the two apart.
struct Outcome
{
    bool ok = false;
    juce::String name;
};

// Runs the dialog (Rename with the initial name, else Save As) while the
// script plays.
Outcome RunDialog(bool rename, const juce::String& initialName, const std::function<void(ModalScript&)>& play,
            const HvPresetNameChecker& checker = SaveAsDialog::productNameChecker())
{
    ModalScript script;
    // This only queues the steps. They play once one of the modal calls below blocks, so the order
    // of script first and dialog second must stay.
    play(script);
    Outcome outcome;
    if (rename)
    {
        RenameDialog dialog(initialName, checker);
        outcome.ok = dialog.runForName(outcome.name);
    }
    else
    {
        outcome.ok = SaveAsDialog::showModal(outcome.name, checker);
    }
    // Checked after the loop has ended: a dialog that closed before its last step would otherwise
    // go unnoticed.
    EXPECT_TRUE(script.finished());
    return outcome;
}

void TypeName(ModalScript& script, const juce::String& text)
{
    // The text is captured by value, since the step runs after this function has returned.
    script.onFocused<Dialog>("type into the name field", NameField, [text](Dialog& d) { Type(d, text); });
}

// One way to end either dialog, with the result it must give. The actions take the common dialog
// type, so the same table serves Save As and Rename.
struct EndCase
{
    const char* how;
    std::function<void(Dialog&)> end;
    bool ok;
};

const EndCase kEndCases[] = {
    { "OK button", [](Dialog& d) { Click(d.getNameComponent().getOkButton()); }, true },
    { "Return in the field", [](Dialog& d) { Key(d, juce::KeyPress(juce::KeyPress::returnKey)); }, true },
    { "Cancel button", [](Dialog& d) { Click(d.getNameComponent().getCancelButton()); }, false },
    { "close button", [](Dialog& d) { Click(*d.getCloseButton()); }, false },
    { "Escape in the field", [](Dialog& d) { Key(d, juce::KeyPress(juce::KeyPress::escapeKey)); }, false },
    { "Escape on a button",
      [](Dialog& d) {
          // Moves the focus away from the name field first, to show that Escape ends the dialog
          // from another control too.
          ASSERT_TRUE(Focus(d.getNameComponent().getCancelButton()));
          Key(d, juce::KeyPress(juce::KeyPress::escapeKey));
      },
      false },
};

// The bool chooses Rename (true) or Save As (false), the int is an index into kEndCases.
class NameDialogEnds : public ::testing::TestWithParam<std::tuple<bool, int>>
{
};

TEST_P(NameDialogEnds, HandsBackTheTypedNameOnlyOnOk)
{
    const bool rename = std::get<0>(GetParam());
    const EndCase& c = kEndCases[std::get<1>(GetParam())];
    const Outcome outcome = RunDialog(rename, "Old Name", [&](ModalScript& script) {
        TypeName(script, "Night Gate");
        script.on<Dialog>(c.how, c.end);
    });
    EXPECT_EQ(outcome.ok, c.ok) << c.how;
    // Without OK the name must stay empty: neither the typed "Night Gate" nor the initial "Old
    // Name" may come back.
    EXPECT_EQ(outcome.name, c.ok ? "Night Gate" : "") << c.how;
}

// Two dialogs times six ways to end them give 12 tests; a new entry in kEndCases adds two more.
INSTANTIATE_TEST_SUITE_P(SaveAsAndRename, NameDialogEnds,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, static_cast<int>(std::size(kEndCases)))),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& param) {
                             return AsTestName(std::string(std::get<0>(param.param) ? "Rename " : "SaveAs ")
                                               + kEndCases[std::get<1>(param.param)].how);
                         });

TEST(NameDialog, OpensTitledWithTheInitialNameSelectedSoTypingReplacesIt)
{
    juce::String title;
    juce::String shownName;
    bool allSelected = false;
    const Outcome outcome = RunDialog(true, "Old Name", [&](ModalScript& script) {
        script.onFocused<Dialog>("look at it", NameField, [&](Dialog& d) {
            title = d.getName();
            auto& field = d.getNameComponent().getNameEditor();
            shownName = field.getText();
            allSelected = field.getHighlightedRegion() == juce::Range<int>(0, shownName.length());
            Screenshot(d, "rename-dialog");
        });
        // Nothing is cleared first. If the initial name were not selected, the result would still
        // hold parts of "Old Name" instead of being just "New".
        TypeName(script, "New");
        script.on<Dialog>("OK", [](Dialog& d) { Click(d.getNameComponent().getOkButton()); });
    });
    EXPECT_EQ(title, "Rename");
    EXPECT_EQ(shownName, "Old Name");
    EXPECT_TRUE(allSelected);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.name, "New");
}

TEST(NameDialog, SaveAsOpensEmptyAndReturnOnTheEmptyFieldIsOk)
{
    juce::String title;
    // Starts as something other than empty, so the check for an empty field fails if the step
    // never reads it.
    juce::String shownName = "?";
    const Outcome outcome = RunDialog(false, {}, [&](ModalScript& script) {
        script.onFocused<Dialog>("look and press Return", NameField, [&](Dialog& d) {
            title = d.getName();
            shownName = d.getNameComponent().getNameEditor().getText();
            // The picture has to be taken before Return, which ends the dialog.
            Screenshot(d, "save-as-dialog");
            Key(d, juce::KeyPress(juce::KeyPress::returnKey));
        });
    });
    EXPECT_EQ(title, "Save As");
    EXPECT_EQ(shownName, "");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.name, "");
}

// What the file takes: the typed name is shown in its stored form with the
// reason, the dialog stays open, and the next OK (or Return) takes it.
struct NameCheckCase
{
    const char* what;
    juce::String typed;
    const char* reason;  // a word of the message
};

// The bool chooses Return (true) or the OK button (false) as the way to confirm, the int selects
// the name from CheckCase.
class NameDialogChecks : public ::testing::TestWithParam<std::tuple<bool, int>>
{
};

// The accented case in numbers: 17 plain letters take 17 of the 62 bytes and leave 45. That holds
// 22 two-byte letters (44 bytes), and the byte left over is too small for another, so 17 + 22 = 39
// characters remain of the 47 typed.
NameCheckCase CheckCase(int i)
{
    // The limit is asked for instead of written down, so the over-long name stays over-long if it
    // changes: "Long" repeated that many times has four times the characters allowed.
    const int longest = HvPluginPresetMgr::CheckPresetNameFor(VlmPluginDesc, "").maxLength;
    const NameCheckCase cases[] = {
        { "a double quote", "Say \"hi\"", "apostrophes" },
        { "an over-long name", juce::String::repeatedString("Long", longest), "shortened" },
        // Said in the characters the person typed: 39 of them fit in the
        // file's 62 bytes here, since each of the accented ones takes two.
        { "an over-long name of accented letters",
          juce::String::repeatedString("a", 17) + juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 30),
          "shortened to 39 characters" },
    };
    return cases[i];
}

TEST_P(NameDialogChecks, ShowsTheStoredFormWithTheReasonBeforeTakingIt)
{
    const bool byReturn = std::get<0>(GetParam());
    const NameCheckCase c = CheckCase(std::get<1>(GetParam()));
    const HvPresetNameCheck expected = HvPluginPresetMgr::CheckPresetNameFor(VlmPluginDesc, c.typed);
    // A name that needs no change would be accepted by the first OK, and the steps after it would
    // have no dialog to act on.
    ASSERT_FALSE(expected.IsUnchanged());
    const auto confirm = [byReturn](Dialog& d) {
        if (byReturn)
            Key(d, juce::KeyPress(juce::KeyPress::returnKey));
        else
            Click(d.getNameComponent().getOkButton());
    };
    juce::String shownAfterFirst;
    juce::String message;
    bool stillOpen = false;
    const Outcome outcome = RunDialog(false, {}, [&](ModalScript& script) {
        TypeName(script, c.typed);
        script.on<Dialog>("first OK", confirm);
        script.on<Dialog>("read the message", [&](Dialog& d) {
            stillOpen = true;
            shownAfterFirst = d.getNameComponent().getNameEditor().getText();
            message = d.getNameComponent().getMessage();
            Screenshot(d, "save-as-refused-name");
        });
        // The same action as before, but the field now holds the stored form, so this time the
        // dialog ends with it.
        script.onFocused<Dialog>("second OK", NameField, confirm);
    });
    EXPECT_TRUE(stillOpen) << c.what;
    EXPECT_EQ(shownAfterFirst, expected.name) << c.what;
    EXPECT_TRUE(message.contains(c.reason)) << message;
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.name, expected.name);
    // The stored form must itself pass the check unchanged; if it were altered again, confirming
    // would never be accepted.
    EXPECT_TRUE(HvPluginPresetMgr::CheckPresetNameFor(VlmPluginDesc, outcome.name).IsUnchanged());
}

std::string CheckCaseName(const ::testing::TestParamInfo<std::tuple<bool, int>>& param)
{
    // Indexed by the same number as the cases in CheckCase, so both lists must keep the same order
    // and length.
    const char* const kinds[] = { "Quote", "Length", "AccentedLength" };
    return std::string(std::get<0>(param.param) ? "Return_" : "OkButton_") + kinds[std::get<1>(param.param)];
}

// The 3 is the number of cases in CheckCase, whose array is local to it; a new case needs this
// range and the names above extended as well.
INSTANTIATE_TEST_SUITE_P(QuoteAndLength, NameDialogChecks, ::testing::Combine(::testing::Bool(), ::testing::Range(0, 3)),
                         CheckCaseName);

TEST(NameDialog, CancelAfterARefusedNameHandsBackNothing)
{
    const Outcome outcome = RunDialog(false, {}, [&](ModalScript& script) {
        // The first OK only replaces the quotes in the field. Cancel must then drop the corrected
        // name as well as the typed one.
        TypeName(script, "A \"quoted\" name");
        script.on<Dialog>("OK", [](Dialog& d) { Click(d.getNameComponent().getOkButton()); });
        script.on<Dialog>("Cancel", [](Dialog& d) { Click(d.getNameComponent().getCancelButton()); });
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.name, "");
}
}
