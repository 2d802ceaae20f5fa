// The preferences dialog as the processor runs it, with real keys and clicks:
// its rows, what OK writes to the preferences file (the values shown, limited
// as they are read, a value the rows do not offer kept) and that every other
// way out writes nothing.
#include "DialogDriver.h"
#include "HvPrefs.h"
#include "HvPrefsDialog.h"
#include "RecordingProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace uitest;

namespace
{
using Keys = std::map<std::string, int>;

// The keys that must still be present after the dialog is left without OK.
const char* const kWrittenKeys[] = { HvPrefs::kInterfaceScale, HvPrefs::kKnobDragMode, HvPrefs::kMeterUpdateMsec,
                                     HvPrefs::kLogLevel };

// Collected afresh from the content component on each call, in the order the children are found.
// The test of the row names compares that order too.
std::vector<juce::ChoicePropertyComponent*> Rows(HvPrefsDialog& d)
{
    return FindChildren<juce::ChoicePropertyComponent>(*d.getContentComponent());
}

// Looks the row up by its label and returns the combo box inside it. A missing row is recorded as
// a failure, and an empty static box is returned so that the caller still has a valid reference
// and the script can go on.
juce::ComboBox& Choice(HvPrefsDialog& d, const juce::String& row)
{
    for (juce::ChoicePropertyComponent* r : Rows(d))
        if (r->getName() == row)
            if (auto* box = FindChild<juce::ComboBox>(*r))
                return *box;
    ADD_FAILURE() << "no row " << row;
    static juce::ComboBox none;
    return none;
}

// The cast is unchecked: it holds as long as the dialog's content component is an
// HvPrefsComponent.
HvPrefsComponent& Content(HvPrefsDialog& d)
{
    return *static_cast<HvPrefsComponent*>(d.getContentComponent());
}

class PrefsDialogTest : public ::testing::Test
{
protected:
    // Writes reach the file at once, merged with what it holds: each test
    // starts from no file.
    PrefsDialogTest()
    {
        // Both the file and the values in memory have to go: values left in memory would be saved
        // into the new file.
        processor.getPrefs()->getFile().deleteFile();
        props().clear();
    }

    juce::PropertiesFile& props() { return processor.getPrefs()->getProperties(); }
    void store(const Keys& keys)
    {
        for (const auto& [key, value] : keys)
            processor.getPrefs()->setInt(key.c_str(), value);
        // Saved at once, so that the dialog starts from a file that really holds these values.
        ASSERT_TRUE(props().saveIfNeeded());
    }
    // What the file holds once the processor's view is saved.
    juce::String fileText()
    {
        // Saving first brings out a change that exists only in memory, so a test that expects
        // nothing written would notice that as well.
        EXPECT_TRUE(props().saveIfNeeded());
        return processor.getPrefs()->getFile().loadFileAsString();
    }
    // Reads the saved XML itself and not the properties object, so it shows what a later start
    // would load. Text that does not parse as XML gives an empty map.
    Keys written()
    {
        std::unique_ptr<juce::XmlElement> xml = juce::parseXML(fileText());
        Keys keys;
        if (xml == nullptr)
            return keys;
        for (auto* value : xml->getChildIterator())
            keys[value->getStringAttribute("name").toStdString()] = value->getIntAttribute("val");
        return keys;
    }

    // The steps are queued before the dialog opens, because showPrefsDialog returns only once the
    // dialog is closed. The last step therefore has to close it. The finished check catches steps
    // that were never reached, and the result is true when the dialog was left with OK.
    bool run(bool showLogging, const std::function<void(ModalScript&)>& play)
    {
        ModalScript script;
        play(script);
        const bool ok = processor.showPrefsDialog(showLogging);
        EXPECT_TRUE(script.finished());
        return ok;
    }

    RecordingProcessor processor;
};

const auto kOk = [](HvPrefsDialog& d) { Click(Content(d).getOkButton()); };

TEST_F(PrefsDialogTest, ShowsThreeRowsAndTheLoggingRowOnlyWhenAskedFor)
{
    for (const bool showLogging : { false, true })
    {
        juce::StringArray names;
        juce::String title;
        juce::Rectangle<int> content;
        // The lambda runs inside run() and stores what it sees in the locals above, which are
        // checked after the dialog is gone.
        const bool ok = run(showLogging, [&](ModalScript& script) {
            script.on<HvPrefsDialog>("look at it", [&](HvPrefsDialog& d) {
                title = d.getName();
                content = d.getContentComponent()->getBounds();
                for (juce::ChoicePropertyComponent* row : Rows(d))
                    names.add(row->getName());
                Screenshot(d, showLogging ? "preferences-with-logging" : "preferences");
                kOk(d);
            });
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(title, "Preferences");
        juce::StringArray expected { "Interface scale:", "Knob drag mode:", "Meter update time:" };
        if (showLogging)
            expected.add("Logging:");
        EXPECT_EQ(names, expected) << showLogging;
        EXPECT_EQ(content.getWidth(), 400);
    }
}

// The values stored before the dialog opens and those expected after OK, which take precedence
// over stored ones of the same key.
struct OkCase
{
    const char* what;
    Keys stored;
    Keys expected;
};

// A knob mode of 7 comes back as 3, a log level of 9 as 5 and a meter time of 1000 as 500, while a
// scale of -50 becomes 100. A meter time of 35 lies within its limits and survives although no
// choice stands for it.
const OkCase kOkCases[] = {
    { "an empty file gets the defaults", {}, { { "InterfaceScale", 100 }, { "KnobDragMode", 2 }, { "MeterUpdateMsec", 50 }, { "LogLevel", 0 } } },
    { "values beyond the limits are written limited",
      { { "KnobDragMode", 7 }, { "LogLevel", 9 }, { "InterfaceScale", -50 }, { "MeterUpdateMsec", 1000 } },
      { { "InterfaceScale", 100 }, { "KnobDragMode", 3 }, { "MeterUpdateMsec", 500 }, { "LogLevel", 5 } } },
    { "values the rows hold are kept",
      { { "KnobDragMode", 0 }, { "LogLevel", 4 }, { "InterfaceScale", 150 }, { "MeterUpdateMsec", 250 } },
      { { "InterfaceScale", 150 }, { "KnobDragMode", 0 }, { "MeterUpdateMsec", 250 }, { "LogLevel", 4 } } },
    { "a meter period the row does not offer is kept",
      { { "MeterUpdateMsec", 35 }, { "InterfaceScale", 175 } },
      { { "InterfaceScale", 175 }, { "KnobDragMode", 2 }, { "MeterUpdateMsec", 35 }, { "LogLevel", 0 } } },
};

// The parameter pairs whether the logging row is shown with an index into kOkCases.
class PrefsOk : public PrefsDialogTest, public ::testing::WithParamInterface<std::tuple<bool, int>>
{
};

TEST_P(PrefsOk, WritesTheFourKeysAsTheRowsHoldThem)
{
    const bool showLogging = std::get<0>(GetParam());
    const OkCase& c = kOkCases[std::get<1>(GetParam())];
    store(c.stored);
    ASSERT_TRUE(run(showLogging, [&](ModalScript& script) { script.on<HvPrefsDialog>("OK", kOk); }));
    Keys expected = c.stored;
    for (const auto& [key, value] : c.expected)
        expected[key] = value;
    // Whole maps are compared, so an extra key fails too. LogLevel is expected in both variants,
    // which means OK writes it even when its row is not shown.
    EXPECT_EQ(written(), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PrefsOk, ::testing::Combine(::testing::Bool(), ::testing::Range(0, static_cast<int>(std::size(kOkCases)))),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& param) {
                             // The prefix keeps the two runs of a case apart, since test names
                             // within a suite must be unique.
                             return AsTestName(std::string(std::get<0>(param.param) ? "WithLogging " : "")
                                               + kOkCases[std::get<1>(param.param)].what);
                         });

TEST_F(PrefsDialogTest, AStoredMeterPeriodOfThirtyFiveShowsNoChoice)
{
    store({ { "MeterUpdateMsec", 35 } });
    // Start values that no dialog would give, so a step that did not run cannot pass for an empty
    // choice.
    int shownId = -1;
    juce::String shownText = "?";
    ASSERT_TRUE(run(false, [&](ModalScript& script) {
        script.on<HvPrefsDialog>("look at the row", [&](HvPrefsDialog& d) {
            shownId = Choice(d, "Meter update time:").getSelectedId();
            shownText = Choice(d, "Meter update time:").getText();
            kOk(d);
        });
    }));
    // Id 0 is what a JUCE combo box reports when nothing is selected.
    EXPECT_EQ(shownId, 0);
    EXPECT_EQ(shownText, "");
    EXPECT_EQ(written()["MeterUpdateMsec"], 35);
}

// Every row one choice further down, by the keyboard.
void ChangeEveryRow(ModalScript& script)
{
    // The script runs these steps later, in the dialog's loop, so the row's name is captured by
    // value. The logging row must be showing, or its lookup fails.
    for (const char* row : { "Interface scale:", "Knob drag mode:", "Meter update time:", "Logging:" })
        script.onFocused<HvPrefsDialog>(
            std::string("next choice in ") + row,
            [row](HvPrefsDialog& d) -> juce::Component& { return Choice(d, row); },
            [](HvPrefsDialog& d) { Key(d, juce::KeyPress(juce::KeyPress::downKey)); });
}

TEST_F(PrefsDialogTest, OkAfterChangingEveryRowWritesTheChosenValues)
{
    store({ { "InterfaceScale", 100 }, { "KnobDragMode", 2 }, { "MeterUpdateMsec", 50 }, { "LogLevel", 0 } });
    ASSERT_TRUE(run(true, [&](ModalScript& script) {
        ChangeEveryRow(script);
        script.on<HvPrefsDialog>("OK", kOk);
    }));
    // One step down in each row: 100 to 125, mode 2 to 3, 50 to 100 ms and log level 0 to 1.
    EXPECT_EQ(written(), (Keys { { "InterfaceScale", 125 }, { "KnobDragMode", 3 }, { "MeterUpdateMsec", 100 }, { "LogLevel", 1 } }));
}

struct LeaveCase
{
    const char* how;
    std::function<void(HvPrefsDialog&)> act;
};

const LeaveCase kLeaveCases[] = {
    { "Cancel button", [](HvPrefsDialog& d) { Click(Content(d).getCancelButton()); } },
    { "close button", [](HvPrefsDialog& d) { Click(*d.getCloseButton()); } },
    { "Escape key",
      [](HvPrefsDialog& d) {
          // Focus is still in the last choice box after ChangeEveryRow, so it is moved to a button
          // before Escape is pressed.
          ASSERT_TRUE(Focus(Content(d).getCancelButton()));
          Key(d, juce::KeyPress(juce::KeyPress::escapeKey));
      } },
};

class PrefsLeave : public PrefsDialogTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PrefsLeave, AfterChangingEveryRowWritesNothing)
{
    const LeaveCase& c = kLeaveCases[GetParam()];
    // 7 and 9 are beyond the limits and OK would write them as 3 and 5. An unchanged file thus
    // shows that neither the new choices nor the limited values were written.
    store({ { "InterfaceScale", 150 }, { "KnobDragMode", 7 }, { "MeterUpdateMsec", 35 }, { "LogLevel", 9 } });
    const juce::String before = fileText();
    const bool ok = run(true, [&](ModalScript& script) {
        ChangeEveryRow(script);
        script.on<HvPrefsDialog>(c.how, c.act);
    });
    EXPECT_FALSE(ok) << c.how;
    EXPECT_EQ(fileText(), before) << c.how;
    for (const char* key : kWrittenKeys)
        EXPECT_TRUE(props().containsKey(key)) << key;
}

INSTANTIATE_TEST_SUITE_P(Table, PrefsLeave, ::testing::Range(0, static_cast<int>(std::size(kLeaveCases))),
                         [](const ::testing::TestParamInfo<int>& param) { return AsTestName(kLeaveCases[param.param].how); });
}

namespace
{
// A host may delete the plug-in while the dialog's loop runs: OK then has no
// processor to write through and must not touch it.
TEST(PrefsDialogLife, OkAfterTheProcessorWasDeletedWritesNothing)
{
    auto processor = std::make_unique<RecordingProcessor>();
    // A copy of the file's path, which remains usable once the processor and its preferences are
    // gone.
    const juce::File file = processor->getPrefs()->getFile();
    file.deleteFile();
    processor->getPrefs()->setInt(HvPrefs::kKnobDragMode, 7);
    const juce::String before = file.loadFileAsString();
    // The call goes through a plain pointer because the unique_ptr is emptied by the first step,
    // while showPrefsDialog is still running. The pointer must not be used after that call.
    RecordingProcessor* running = processor.get();
    ModalScript script;
    script.on<HvPrefsDialog>("the host deletes the plug-in", [&](HvPrefsDialog&) { processor.reset(); });
    script.on<HvPrefsDialog>("OK", kOk);
    // False although OK was clicked: with the processor gone there is nothing to confirm to, and
    // the file stays as it was.
    EXPECT_FALSE(running->showPrefsDialog(true));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(file.loadFileAsString(), before);
}
}
