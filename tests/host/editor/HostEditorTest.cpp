// The plug-in's own view through the built module, as a host shows it: the
// test host opens it in an X window on a virtual display, real X input
// (xdotool) drags the threshold knob, types a value into a value text and
// picks a factory preset from the tool bar's preset menu, and the host sees
// its parameters move. A screenshot of the window is
// written as PNG. Opening views of two instances at once, or one many times,
// leaves the audio as it is without them. "Save As..." from the preset menu
// writes the user-preset file of the test's HOME as it should, whatever
// stood there (damaged presets, another host's changes, links, a read-only
// file, comments).
#include "DemoSignal.h"
#include "HostTestSupport.h"
#include "HostedEditor.h"
#include "HostRuntime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const int kThreshold = 2;
const int kRatio = 3;

// What the host hears of one parameter.
class ParameterWatch : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWatch(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~ParameterWatch() override { parameter.removeListener(this); }

    void parameterValueChanged(int, float) override { ++values; }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int values = 0;
    int begins = 0;
    int ends = 0;
};

// xdotool's commands, chained in one run.
bool Xdotool(const juce::StringArray& commands)
{
    juce::StringArray command { "xdotool" };
    command.addArray(commands);
    juce::String output;
    const bool ok = RunWhilePumping(command, 20000, output);
    EXPECT_TRUE(ok) << output;
    return ok;
}

// The plug-in's own X window: the innermost visible window of the view's
// size (the host's window and its embedding window come before it).
juce::String ViewWindow()
{
    juce::String list;
    RunWhilePumping({ "xdotool", "search", "--onlyvisible", "--name", ".*" }, 20000, list);
    juce::String found;
    for (const juce::String& id : juce::StringArray::fromLines(list.trim()))
    {
        juce::String geometry;
        RunWhilePumping({ "xdotool", "getwindowgeometry", id.trim() }, 20000, geometry);
        if (geometry.contains("768x268"))
            found = id.trim();
    }
    return found;
}

juce::String At(int value)
{
    return juce::String(value);
}

// xdotool has ended when its X events are sent, not when the view has taken
// them: the message loop runs until what they cause has arrived (a minute at
// most, for a loaded machine), then a little longer, so that a second,
// unwanted effect would be seen too. While it waits, the pointer moves by a
// pixel now and then, as a hand on the mouse does: an X event that a round
// trip of the view's painting has already read off the connection waits in
// Xlib's queue until the next event makes the connection readable (a view
// that paints on its own gets that event from its painting; this one is idle).
template <typename Done>
void PumpUntil(Done done)
{
    for (int waited = 0, nudge = 1; waited < 60000 && !done(); waited += 10)
    {
        HostRuntime::PumpMessages(10);
        if (waited % 1000 == 990)
        {
            Xdotool({ "mousemove_relative", "--", At(nudge), "0" });
            nudge = -nudge;
        }
    }
    HostRuntime::PumpMessages(100);
}

// The loaded module prepared, and its view opened as a host opens it.
void OpenView(HostedPlugin& plugin, std::unique_ptr<HostedEditor>& editor)
{
    plugin.Prepare(48000.0, 512);
    juce::String error;
    editor = HostedEditor::Open(plugin, error);
    ASSERT_NE(editor, nullptr) << error;
}

struct HostEditorFixture : public HostedPluginTest
{
    void SetUp() override
    {
        HostedPluginTest::SetUp();
        OpenView(*plugin, editor);
    }
    void TearDown() override
    {
        editor.reset();
        HostedPluginTest::TearDown();
    }
    // A point of the view, on the screen.
    juce::Point<int> onScreen(int x, int y) const { return editor->ScreenArea().getPosition() + juce::Point<int>(x, y); }

    std::unique_ptr<HostedEditor> editor;
};
}

TEST_F(HostEditorFixture, TheViewIsTheProductsOwnAtItsFixedSize)
{
    const juce::Rectangle<int> area = editor->ScreenArea();
    EXPECT_EQ(area.getWidth(), 768);
    EXPECT_EQ(area.getHeight(), 268);

    const juce::File shot = TestFolder().getChildFile("editor.png");
    juce::String error;
    ASSERT_TRUE(editor->WriteScreenshot(shot, error)) << error;
    const juce::Image image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 768);
    EXPECT_EQ(image.getHeight(), 268);
}

TEST_F(HostEditorFixture, DraggingTheThresholdKnobIsOneGestureTheHostSees)
{
    juce::AudioProcessorParameter& threshold = *plugin->Parameter(kThreshold);
    const float before = threshold.getValue();
    ParameterWatch watch(threshold);
    // The threshold knob's centre; a drag upwards raises it.
    const juce::Point<int> knob = onScreen(655 + 22, 101 + 18);
    ASSERT_TRUE(Xdotool({ "mousemove", At(knob.x), At(knob.y), "sleep", "0.1", "mousedown", "1", "sleep", "0.1",
                          "mousemove", At(knob.x), At(knob.y - 10), "sleep", "0.05", "mousemove", At(knob.x),
                          At(knob.y - 25), "sleep", "0.05", "mousemove", At(knob.x), At(knob.y - 40), "sleep", "0.1",
                          "mouseup", "1" }));
    PumpUntil([&] { return watch.ends >= 1; });
    EXPECT_GT(threshold.getValue(), before);
    EXPECT_GT(watch.values, 1);
    EXPECT_EQ(watch.begins, 1);
    EXPECT_EQ(watch.ends, 1);
}

TEST_F(HostEditorFixture, AValueTypedIntoAValueTextReachesTheHost)
{
    juce::AudioProcessorParameter& ratio = *plugin->Parameter(kRatio);
    ParameterWatch watch(ratio);
    const float expected = ratio.getValueForText("4");
    ASSERT_NE(ratio.getValue(), expected);

    // The ratio's value text under its knob: a click puts the caret in it, the
    // old text is deleted both ways from there.
    const juce::Point<int> text = onScreen(708 + 22, 101 + 36 + 7);
    // Without a window manager nobody gives the view the keyboard: it is
    // focused as a manager would on a click, then clicked.
    const juce::String view = ViewWindow();
    ASSERT_TRUE(view.isNotEmpty());
    ASSERT_TRUE(Xdotool({ "mousemove", At(text.x), At(text.y), "windowfocus", "--sync", view, "sleep", "0.2", "click",
                          "1", "sleep", "0.2", "key", "--delay", "20", "--repeat", "12", "BackSpace", "key", "--delay",
                          "20", "--repeat", "12", "Delete",
                          "type", "--delay", "50", "4" }));
    // Everything after a type is typed: the commit goes on its own.
    ASSERT_TRUE(Xdotool({ "key", "Return" }));
    PumpUntil([&] { return std::abs(ratio.getValue() - expected) <= 1e-4f; });
    EXPECT_NEAR(ratio.getValue(), expected, 1e-4);
    EXPECT_EQ(watch.begins, 0);  // a typed value is no drag
    EXPECT_GE(watch.values, 1);
}

TEST_F(HostEditorFixture, AFactoryPresetPickedFromThePresetMenuReachesTheHost)
{
    const int numParams = plugin->NumParameters();
    ASSERT_GT(numParams, kRatio);
    std::vector<std::unique_ptr<ParameterWatch>> watches;
    std::vector<float> before;
    for (int i = 0; i < numParams; ++i)
    {
        watches.push_back(std::make_unique<ParameterWatch>(*plugin->Parameter(i)));
        before.push_back(plugin->Parameter(i)->getValue());
    }
    // The preset menu's button on the tool bar; its menu opens as the mouse
    // button goes down, and takes the keys meanwhile: into "Factory", down to
    // its last preset, Return. The keys must come in the same xdotool run:
    // the menu's loop runs inside the message pump that waits for it. The run
    // waits for the menu's window ("menu") to show, then types through XTEST
    // (window 0: whatever has the focus, as a person's keys would).
    const juce::Point<int> button = onScreen(430 + 20, 15);
    const juce::String view = ViewWindow();
    ASSERT_TRUE(view.isNotEmpty());
    ASSERT_TRUE(Xdotool({ "mousemove", At(button.x), At(button.y), "windowfocus", "--sync", view, "sleep", "0.2",
                          "mousedown", "1", "sleep", "0.1", "mouseup", "1", "search", "--sync", "--onlyvisible",
                          "--name", "^menu$", "key", "--window", "0", "--delay", "60", "Down", "Right", "Down",
                          "Down", "Down", "Return" }));
    juce::AudioProcessorParameter& threshold = *plugin->Parameter(kThreshold);
    juce::AudioProcessorParameter& ratio = *plugin->Parameter(kRatio);
    PumpUntil([&] { return std::abs(threshold.getValue() - threshold.getValueForText("-24")) <= 1e-4f; });
    int changed = 0;
    for (int i = 0; i < numParams; ++i)
        if (std::abs(plugin->Parameter(i)->getValue() - before[static_cast<size_t>(i)]) > 1e-4f)
        {
            ++changed;
            EXPECT_GE(watches[static_cast<size_t>(i)]->values, 1) << "parameter " << i;
            EXPECT_EQ(watches[static_cast<size_t>(i)]->begins, 0) << "a preset load is no drag";
        }
    EXPECT_GT(changed, 0);
    // The last factory preset, "Mild Gate": threshold -24 dB, ratio 2:1.
    EXPECT_NEAR(threshold.getValue(), threshold.getValueForText("-24"), 1e-4);
    EXPECT_NEAR(ratio.getValue(), ratio.getValueForText("2"), 1e-4);
}

TEST(HostEditorLifetime, ViewsOfTwoInstancesAtOnceAndManyOpeningsLeaveTheAudioAsItIs)
{
    DemoSignalSpec demo;
    demo.seconds = 1.0;
    const juce::AudioBuffer<float> input = MakeDemoSignal(demo);

    auto plain = LoadPluginUnderTest();
    auto first = LoadPluginUnderTest();
    auto second = LoadPluginUnderTest();
    ASSERT_TRUE(plain != nullptr && first != nullptr && second != nullptr);
    for (HostedPlugin* p : { plain.get(), first.get(), second.get() })
        p->Prepare(48000.0, 512);

    juce::String error;
    for (int i = 0; i < 5; ++i)
    {
        auto opened = HostedEditor::Open(*first, error);
        ASSERT_NE(opened, nullptr) << error;
    }
    auto a = HostedEditor::Open(*first, error);
    auto b = HostedEditor::Open(*second, error);
    ASSERT_TRUE(a != nullptr && b != nullptr) << error;

    const RenderResult without = plain->Render(input, {});
    const RenderResult withFirst = first->Render(input, {});
    const RenderResult withSecond = second->Render(input, {});
    ASSERT_TRUE(without.ok && withFirst.ok && withSecond.ok);
    for (const RenderResult* r : { &withFirst, &withSecond })
        for (int ch = 0; ch < without.output.getNumChannels(); ++ch)
            for (int i = 0; i < without.output.getNumSamples(); ++i)
                ASSERT_EQ(r->output.getSample(ch, i), without.output.getSample(ch, i)) << "channel " << ch << " sample " << i;
    a.reset();
    b.reset();
}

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
                                    + view + " sleep 0.2 mousedown 1 sleep 0.1 mouseup 1 && " + then;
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
