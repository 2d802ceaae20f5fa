// A host may close the plug-in's view inside any call the plug-in makes into
// it. Through the built module, with real X input: the test host closes the
// view inside the latency report that the view's own timer delivers, inside
// the begin, value or end of an edit that a drag, a typed value, a menu pick
// or a click makes, and while a pop-up menu of the view shows. The plug-in
// must use nothing of the closed view afterwards (the test program runs with
// freed memory overwritten, see CMakeLists.txt, so such a use crashes it),
// the host must hear the end of every edit begun, and the next view must work.
#include "DemoSignal.h"
#include "EditorCloser.h"
#include "HostEditorSupport.h"
#include "VelmoraParams.h"

#include <atomic>
#include <ostream>
#include <thread>

namespace
{
using namespace velmora;
// Lookahead 1 ms: 48 samples at 48 kHz while the gate is on.
const float kLookahead1ms = 1.0f / 3.0f;

using Call = EditorCloser::Call;

// Points of the view: the threshold knob, the threshold marker (without its
// picture a press anywhere on it takes it), the ratio's value text, the
// knee's choice text, the lookahead's step button, the monitor button and the
// gate display's two axis labels; the bare panel under the display.
const juce::Point<int> kThresholdKnob { 655 + 22, 101 + 18 };
const juce::Point<int> kThresholdMarker { 548 + 7, 151 + 60 };
const juce::Point<int> kRatioText { 708 + 22, 101 + 36 + 7 };
const juce::Point<int> kKneeText { 550 + 32, 45 + 12 };
const juce::Point<int> kLookaheadStep { 722 + 16, 42 + 16 };
const juce::Point<int> kMonitorButton { 565 + 29, 90 + 16 };
const juce::Point<int> kTimeAxisLabels { 36 + 200, 50 + 6 };
const juce::Point<int> kLevelAxisLabels { 19 + 11, 54 + 100 };
const juce::Point<int> kPanel { 300, 258 };

struct ViewTest : public HostEditorFixture
{
    juce::StringArray moveTo(juce::Point<int> p) const
    {
        const juce::Point<int> screen = onScreen(p.x, p.y);
        return { "mousemove", At(screen.x), At(screen.y) };
    }
    juce::StringArray clickOn(juce::Point<int> p) const
    {
        juce::StringArray commands = moveTo(p);
        commands.addArray({ "sleep", "0.1", "click", "1" });
        return commands;
    }
    // Keys need the view focused, as a window manager would on a click.
    juce::StringArray focusThen(const juce::StringArray& commands) const
    {
        const juce::String view = ViewWindow();
        EXPECT_TRUE(view.isNotEmpty());
        juce::StringArray all { "windowfocus", "--sync", view, "sleep", "0.2" };
        all.addArray(commands);
        return all;
    }
    void reopen()
    {
        juce::String error;
        editor = HostedEditor::Open(*plugin, error);
        ASSERT_NE(editor, nullptr) << error;
    }
};

// ---------------------------------------------------------------------------
// The view's timer

TEST_F(ViewTest, ClosedInsideTheLatencyReportOfItsOwnTimer)
{
    EditorCloser closer(*plugin, *editor, Call::LatencyReport);
    // The host plays and moves the lookahead to 1 ms a tenth of a second in:
    // the engine takes the change on the audio thread, and the view's timer,
    // on the host's UI thread, tells the host of the new latency.
    DemoSignalSpec demo;
    demo.seconds = 0.3;
    RenderOptions options;
    options.playing = true;
    AutomationLane lane;
    lane.parameter = kLookahead;
    lane.shape = AutomationLane::Shape::Steps;
    lane.points = { { 0.1, kLookahead1ms } };
    options.lanes.push_back(lane);
    ASSERT_TRUE(plugin->Render(MakeDemoSignal(demo), options).ok);
    PumpUntil([&] { return closer.HasClosed(); });
    ASSERT_TRUE(closer.HasClosed());
    EXPECT_EQ(plugin->Latency(), 48);

    EXPECT_TRUE(plugin->Render(MakeDemoSignal(demo), {}).ok);
    reopen();
}

// ---------------------------------------------------------------------------
// Edits: the view closed inside the host's begin, value or end

enum class Input
{
    KnobDrag,
    MarkerDrag,
    TypedValue,
    ChoiceMenuPick,
    StepButtonClick,
    MonitorButtonClick,
};

struct EditCase
{
    const char* what;
    Input input;
    int parameter;  // the one edited, whose calls the host closes in
    Call call;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.what << ", closed inside its " << EditorCloser::Describe(c.call);
}

const EditCase kEditCases[] = {
    { "knob drag", Input::KnobDrag, kThreshold, Call::EditBegin },
    { "knob drag", Input::KnobDrag, kThreshold, Call::EditValue },
    { "knob drag", Input::KnobDrag, kThreshold, Call::EditEnd },
    { "marker drag", Input::MarkerDrag, kThreshold, Call::EditBegin },
    { "marker drag", Input::MarkerDrag, kThreshold, Call::EditValue },
    { "marker drag", Input::MarkerDrag, kThreshold, Call::EditEnd },
    { "typed value", Input::TypedValue, kRatio, Call::EditValue },
    { "choice menu pick", Input::ChoiceMenuPick, kKnee, Call::EditValue },
    { "step button click", Input::StepButtonClick, kLookahead, Call::LatencyReport },
    { "step button click", Input::StepButtonClick, kLookahead, Call::EditValue },
    { "monitor button click", Input::MonitorButtonClick, kMonitor, Call::EditValue },
};

struct ClosedInsideAnEdit : public ViewTest, public ::testing::WithParamInterface<EditCase>
{
    juce::StringArray input(Input kind) const
    {
        switch (kind)
        {
        case Input::KnobDrag:
            return dragUp(kThresholdKnob, true);
        case Input::MarkerDrag:
            return dragUp(kThresholdMarker, true);
        case Input::TypedValue:
            // Return follows in a run of its own.
            return typeValue(kRatioText, "4");
        case Input::ChoiceMenuPick:
        {
            juce::StringArray picking = OpenMenuAt(*editor, kKneeText);
            picking.addArray({ "key", "--window", "0", "--delay", "60", "Down", "Down", "Return" });
            return picking;
        }
        case Input::StepButtonClick:
            return clickOn(kLookaheadStep);
        case Input::MonitorButtonClick:
            return clickOn(kMonitorButton);
        }
        return {};
    }
};

TEST_P(ClosedInsideAnEdit, LeavesEveryEditEndedAndTheNextViewWorking)
{
    const EditCase& c = GetParam();
    ParameterWatch watch(*plugin->Parameter(c.parameter));
    EditorCloser closer(*plugin, *editor, c.call, c.parameter);
    ASSERT_TRUE(Xdotool(input(c.input)));
    if (c.input == Input::TypedValue)
    {
        ASSERT_TRUE(Xdotool({ "key", "Return" }));
    }
    PumpUntil([&] { return closer.HasClosed(); });
    ASSERT_TRUE(closer.HasClosed());
    EXPECT_GE(watch.begins, c.call == Call::EditBegin || c.call == Call::EditEnd ? 1 : 0);
    EXPECT_LE(watch.begins, 1) << "no edit begins twice";
    EXPECT_EQ(watch.ends, watch.begins) << "every edit begun is ended";
    reopen();
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedInsideAnEdit, ::testing::ValuesIn(kEditCases));

// ---------------------------------------------------------------------------
// A drag the host closes the view in. A knob deleted with its drag held ends
// the drag from its own destructor and tells its listeners; in the
// AddressSanitizer and UndefinedBehaviorSanitizer tree a call from there into
// the half-deleted view ends the test program.

struct DragCase
{
    const char* what;
    juce::Point<int> from;
};

void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.what;
}

const DragCase kDragCases[] = { { "knob", kThresholdKnob }, { "marker", kThresholdMarker } };

struct ClosedDuringADrag : public ViewTest, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P(ClosedDuringADrag, EndsItsEditAndTheNextViewsDragBeginsOnce)
{
    ParameterWatch watch(*plugin->Parameter(kThreshold));
    ASSERT_TRUE(Xdotool(dragUp(GetParam().from, false)));
    PumpUntil([&] { return watch.values >= 1; });
    ASSERT_EQ(watch.begins, 1);
    ASSERT_EQ(watch.ends, 0);
    // The host closes the view while the mouse button is still held.
    editor.reset();
    EXPECT_EQ(watch.ends, 1) << "the host would keep the parameter touched";
    ASSERT_TRUE(Xdotool({ "mouseup", "1" }));

    reopen();
    // JUCE's record of the mouse, which saw no release after its view went,
    // takes the next press for more of that drag: a click on the panel
    // settles it, as the user's next click would.
    ASSERT_TRUE(Xdotool(clickOn(kPanel)));
    ASSERT_TRUE(Xdotool(dragUp(GetParam().from, true)));
    PumpUntil([&] { return watch.ends >= 2; });
    EXPECT_EQ(watch.begins, 2) << "the next drag begins its edit once";
    EXPECT_EQ(watch.ends, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedDuringADrag, ::testing::ValuesIn(kDragCases));

// ---------------------------------------------------------------------------
// A pop-up menu of the view showing when the host closes it

struct MenuCase
{
    const char* what;
    juce::Point<int> at;
};

void PrintTo(const MenuCase& c, std::ostream* os)
{
    *os << c.what;
}

const MenuCase kMenuCases[] = {
    { "time axis menu", kTimeAxisLabels },
    { "level axis menu", kLevelAxisLabels },
    { "knee choice menu", kKneeText },
};

struct ClosedUnderAMenu : public ViewTest, public ::testing::WithParamInterface<MenuCase>
{
    void showMenuAndClose(const EditorCloser& closer);
};

// Neither the pick that follows nor the menu's end writes through the view
// that is gone: the choice's parameter keeps its value, the axes' preferences
// stay unwritten.
TEST_P(ClosedUnderAMenu, WritesNothingOnceTheViewIsGone)
{
    {
        ParameterWatch knee(*plugin->Parameter(kKnee));
        EditorCloser closer(*plugin, *editor, Call::LatencyReport);
        showMenuAndClose(closer);
        EXPECT_EQ(knee.values, 0);
    }
    // What the axis menus store is in the preferences file once the instance is gone.
    plugin.reset();
    const auto prefs = juce::parseXML(TestFolder().getChildFile("home/.config/Halvorn/Velmora 6/Velmora 6 Prefs.xml"));
    if (prefs == nullptr)
        return;
    for (const auto* entry : prefs->getChildIterator())
        EXPECT_FALSE(entry->getStringAttribute("name").startsWith("Gate")) << entry->toString();
}

// While the menu shows, its loop runs inside the message pump that waits for
// the press: the host's audio thread moves the lookahead meanwhile, and the
// view's timer reports the latency from inside the menu's loop, where the host
// closes the view. Then come the keys that would pick the second item and the
// release of the button.
void ClosedUnderAMenu::showMenuAndClose(const EditorCloser& closer)
{
    // The press and the wait for the menu start here, one after the other,
    // before the audio thread: a program started while another thread starts
    // one inherits that one's output pipe (JUCE's pipes are not closed on
    // exec), and a long wait holding the pipe of the press would keep this
    // thread from ever reading its end.
    juce::StringArray press = moveTo(GetParam().at);
    press.addArray({ "sleep", "0.1", "mousedown", "1" });
    press = focusThen(press);
    juce::ChildProcess wait;
    ASSERT_TRUE(wait.start({ "xdotool", "search", "--sync", "--onlyvisible", "--name", "^menu$" }));
    std::atomic<bool> menuShown { false };
    std::atomic<bool> audioDone { false };
    std::thread audio([&] {
        menuShown = wait.waitForProcessToFinish(60000) && wait.getExitCode() == 0;
        if (menuShown)
        {
            plugin->Parameter(kLookahead)->setValue(kLookahead1ms);
            juce::AudioBuffer<float> block(2, 512);
            block.clear();
            juce::MidiBuffer midi;
            plugin->Instance().processBlock(block, midi);
        }
        for (int waited = 0; waited < 60000 && !closer.HasClosed(); waited += 10)
            juce::Thread::sleep(10);
        juce::ChildProcess keys;
        if (keys.start({ "xdotool", "mouseup", "1", "key", "--window", "0", "--delay", "60", "Down", "Down", "Return" }))
            keys.waitForProcessToFinish(20000);
        audioDone = true;
    });
    // The button stays down until then: a release over the menu could pick an
    // item. The view takes the press only while the message loop runs, so it
    // runs until the audio thread is done (the menu's loop runs inside it).
    const bool clicked = Xdotool(press);
    PumpUntil([&] { return audioDone.load(); });
    audio.join();
    if (wait.isRunning())
        wait.kill();
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(menuShown);
    PumpUntil([&] { return closer.HasClosed(); });
    ASSERT_TRUE(closer.HasClosed());
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedUnderAMenu, ::testing::ValuesIn(kMenuCases));
}
