// "Save As..." from the view's preset menu, through the built module in the
// test host with real X input (xdotool), writes the user-preset file of the
// test's HOME as it should, whatever stood there before the module was
// loaded or was put there by another host while the view is open: damaged
// presets among good ones (the view first says what it left out), another
// host's changes, a link to a file elsewhere, comments, a read-only file, a
// link to /dev/null.
#include "HostEditorSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::File UserPresetFile()
{
    return juce::File(juce::String::fromUTF8(std::getenv("HOME")))
        .getChildFile(".config/Halvorn/Velmora 6/Velmora 6 Presets.txt");
}

juce::File SiblingOf(const juce::File& file, const char* suffix)
{
    return file.getSiblingFile(file.getFileName() + suffix);
}

std::string PresetText(const std::string& name, int threshold = -40)
{
    return "preset name = \"" + name + "\", plug = Velmora 6, version = 605, numparam = 10\n1 0 "
           + std::to_string(threshold) + " 50 0.1 30\n2 0 0 0\n";
}

void WriteText(const juce::File& file, const std::string& text)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
}

// "name threshold" of each preset header and its first value line.
juce::StringArray PresetsIn(const juce::File& file)
{
    juce::StringArray presets;
    const juce::StringArray lines = juce::StringArray::fromLines(file.loadFileAsString());
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith("preset name = \""))
            presets.add(lines[i].fromFirstOccurrenceOf("\"", false, false).upToLastOccurrenceOf("\", plug", false, false)
                        + " " + juce::StringArray::fromTokens(lines[i + 1], " ", "")[2]);
    return presets;
}

bool IsLink(const juce::File& file)
{
    struct stat info {};
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

struct PresetFileCase
{
    const char* name;
    std::function<void()> arrange;    // the files before the module is loaded
    bool toldFirst;                   // the first click on the preset menu says the file was read in part
    std::function<void()> meanwhile;  // another host's change while the view is open
    bool hasUserPresets;              // the menu's "User" sub-menu can be entered
    bool saves;
    std::function<void()> check;      // the files afterwards
};

const juce::File& Elsewhere()
{
    static const juce::File folder = TestFolder().getChildFile("elsewhere");
    return folder;
}

const std::string kDamaged = PresetText("Good") + PresetText(std::string(200, 'L')) + PresetText("Say \"hi\"")
                             + "preset name = \"N" + std::string(1, '\0') + "UL\", numparam = 1\n1\n"
                             + std::string(1 << 20, '7') + "\n" + "preset name = \"Cr\", plug = Velmora 6, version = "
                             + "605, numparam = 10\r1 0 -20 50 0.1 30\r2 0 0 0\r" + PresetText("After");

std::vector<PresetFileCase> PresetFileCases()
{
    return {
        { "damaged presets among good ones", [] { WriteText(UserPresetFile(), kDamaged); }, true, {}, true, true,
          [] {
              EXPECT_EQ(PresetsIn(UserPresetFile()), juce::StringArray({ "Good -40", "Cr -20", "After -40", "New -40" }));
              juce::MemoryBlock copy;
              ASSERT_TRUE(SiblingOf(UserPresetFile(), ".bak").loadFileAsData(copy));
              EXPECT_TRUE(copy == juce::MemoryBlock(kDamaged.data(), kDamaged.size())) << "the copy is the file as it was";
          } },
        { "another host removed U2 and changed U1",
          [] { WriteText(UserPresetFile(), PresetText("U1") + PresetText("U2")); }, false,
          [] { WriteText(UserPresetFile(), PresetText("U1", -30)); }, true, true,
          [] { EXPECT_EQ(PresetsIn(UserPresetFile()), juce::StringArray({ "New -40", "U1 -30" })); } },
        { "a link to a file elsewhere",
          [] {
              WriteText(Elsewhere().getChildFile("mine.txt"), PresetText("Old"));
              ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
              ASSERT_EQ(symlink(Elsewhere().getChildFile("mine.txt").getFullPathName().toRawUTF8(),
                                UserPresetFile().getFullPathName().toRawUTF8()),
                        0);
          },
          false, {}, true, true,
          [] {
              EXPECT_TRUE(IsLink(UserPresetFile()));
              EXPECT_EQ(PresetsIn(Elsewhere().getChildFile("mine.txt")), juce::StringArray({ "Old -40", "New -40" }));
          } },
        { "comments in the file",
          [] { WriteText(UserPresetFile(), "; sorted by room\n" + PresetText("Old")); }, false, {}, true, true,
          [] {
              EXPECT_EQ(PresetsIn(UserPresetFile()), juce::StringArray({ "Old -40", "New -40" }));
              EXPECT_EQ(SiblingOf(UserPresetFile(), ".bak").loadFileAsString().toStdString(),
                        "; sorted by room\n" + PresetText("Old"));
          } },
        { "a read-only file",
          [] {
              WriteText(UserPresetFile(), PresetText("Old"));
              ASSERT_EQ(chmod(UserPresetFile().getFullPathName().toRawUTF8(), 0444), 0);
          },
          false, {}, true, false,
          [] { EXPECT_EQ(UserPresetFile().loadFileAsString().toStdString(), PresetText("Old")); } },
        { "a link to /dev/null",
          [] {
              ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
              ASSERT_EQ(symlink("/dev/null", UserPresetFile().getFullPathName().toRawUTF8()), 0);
          },
          false, {}, false, false,
          [] {
              EXPECT_TRUE(IsLink(UserPresetFile()));
              struct stat info {};
              ASSERT_EQ(stat("/dev/null", &info), 0);
              EXPECT_TRUE(S_ISCHR(info.st_mode));
          } },
    };
}

struct HostPresetFileTest : public ::testing::TestWithParam<int>
{
    void SetUp() override
    {
        // The files are in place before the module is loaded: it may read
        // them as the instance is made or as its view opens.
        UserPresetFile().getParentDirectory().deleteRecursively();
        Elsewhere().deleteRecursively();
        test.arrange();
        ASSERT_FALSE(HasFatalFailure());
        plugin = LoadPluginUnderTest();
        ASSERT_NE(plugin, nullptr);
        OpenView(*plugin, editor);
    }
    void TearDown() override
    {
        editor.reset();
        plugin.reset();
    }

    // Presses the preset menu's button, then runs the shell commands that
    // answer the menu or window it opens. One shell runs it all: the menus
    // and dialogs run their loops inside the message pump that waits for it.
    // Each xdotool run that acts on a window found by a search sends real
    // input (XTEST) in a run of its own: within the search's run, clicks and
    // keys would go to that window as synthetic events, which JUCE ignores.
    // A key after typed text goes in a run of its own too (within the typing
    // run it was lost).
    bool pressPresetButton(const juce::String& then)
    {
        const juce::Point<int> button = editor->ScreenArea().getPosition() + juce::Point<int>(430 + 20, 15);
        const juce::String view = ViewWindow();
        EXPECT_TRUE(view.isNotEmpty());
        const juce::String script = "xdotool mousemove " + At(button.x) + " " + At(button.y) + " windowfocus --sync "
                                    + view + " sleep 0.2 mousedown 1 sleep 0.1 mouseup 1 "
                                    + NudgesAfterClick().joinIntoString(" ") + " && " + then;
        juce::String output;
        const bool ok = RunWhilePumping({ "sh", "-c", script }, 60000, output);
        EXPECT_TRUE(ok) << script << "\n" << output;
        return ok;
    }

    // Waits for the window of this title ($w), then runs the input until
    // that window is gone: the input is given again (it must do the same
    // each time) should the window not have taken it, as a loaded machine
    // may show a window before it takes input.
    static juce::String untilClosed(const char* title, const juce::String& input)
    {
        return juce::String("w=$(xdotool search --sync --onlyvisible --name '^") + title
               + "$' | head -n 1) && for try in $(seq 10); do xdotool windowfocus --sync $w && " + input
               + "; for wait in $(seq 30); do xdotool search --onlyvisible --name '^" + title
               + "$' | grep -qx $w || exit 0; sleep 0.1; done; done; exit 1";
    }

    // Closes the message box of this title with Return.
    static bool closeMessageBox(const char* title)
    {
        juce::String output;
        const bool ok = RunWhilePumping({ "sh", "-c", untilClosed(title, "xdotool key Return") }, 30000, output);
        EXPECT_TRUE(ok) << output;
        return ok;
    }

    // "Save As..." from the preset menu (Down to it past the sub-menus that
    // can be entered), then a click into its dialog's name field (the middle
    // of its bounds, below the dialog's title bar), the name over whatever
    // it holds, Return.
    bool saveAs(const char* name)
    {
        const juce::String downs = test.hasUserPresets ? "Down Down Down" : "Down Down";
        return pressPresetButton("xdotool search --sync --onlyvisible --name '^menu$' key --window 0 --delay 60 "
                                 + downs + " Return && "
                                 + untilClosed("Save As", "xdotool mousemove --window $w 257 55 sleep 0.2 click 1 && "
                                                          "xdotool key ctrl+a && xdotool type --delay 50 '"
                                                              + juce::String(name) + "' && xdotool key Return"));
    }

    const PresetFileCase test = PresetFileCases()[static_cast<size_t>(GetParam())];
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<HostedEditor> editor;
};
}

TEST_P(HostPresetFileTest, SaveAsFromTheViewWritesTheUserPresetFileAsItShould)
{
    if (test.toldFirst)
    {
        // The module read the file in part: the copy is there already, and
        // the next click on the preset menu says so instead of opening it.
        ASSERT_TRUE(SiblingOf(UserPresetFile(), ".bak").existsAsFile()) << "no copy of the damaged file";
        ASSERT_TRUE(pressPresetButton(untilClosed("User Presets", "xdotool key Return")));
    }
    if (test.meanwhile)
        test.meanwhile();
    ASSERT_TRUE(saveAs("New"));
    // The save has been tried once its lock beside the file is there.
    PumpUntil([] { return SiblingOf(UserPresetFile(), ".lock").exists(); });
    ASSERT_TRUE(SiblingOf(UserPresetFile(), ".lock").exists()) << "no save was made";
    if (test.saves)
        PumpUntil([] { return UserPresetFile().loadFileAsString().contains("\"New\""); });
    test.check();
    if (!test.saves && !HasFailure())
    {
        EXPECT_TRUE(closeMessageBox("Save As")) << "the refused save is said";
    }
}

namespace
{
std::string PresetFileCaseName(const ::testing::TestParamInfo<int>& param)
{
    std::string name = PresetFileCases()[static_cast<size_t>(param.param)].name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}
}

INSTANTIATE_TEST_SUITE_P(UserPresetFile, HostPresetFileTest,
                         ::testing::Range(0, static_cast<int>(PresetFileCases().size())), PresetFileCaseName);
