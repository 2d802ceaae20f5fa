// What the hosted-editor tests share: a watch on one of the host's parameter
// objects (what the host hears of it), real X input through xdotool, the
// message loop run until something has happened, and a fixture with the
// module loaded, prepared and its view open on the virtual display.
#pragma once

#include "HostTestSupport.h"
#include "HostedEditor.h"
#include "HostRuntime.h"

#include <gtest/gtest.h>

#include <memory>

// What the host hears of one parameter.
class ParameterWatch : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWatch(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~ParameterWatch() override { parameter.removeListener(this); }

    void parameterValueChanged(int, float newValue) override
    {
        ++values;
        last = newValue;
    }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int values = 0;
    int begins = 0;
    int ends = 0;
    float last = -1.0f;
};

// xdotool's commands, chained in one run.
bool Xdotool(const juce::StringArray& commands);

// The plug-in's own X window: the innermost visible window of the view's
// size (the host's window and its embedding window come before it).
juce::String ViewWindow(int width = 768, int height = 268);

juce::String At(int value);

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

// The xdotool commands that come after the click that opens a pop-up menu,
// up to the moment its window ("menu") shows: the pointer first moves by a
// pixel and back a few times, as a hand on the mouse does, so that a press or
// release waiting in Xlib's queue reaches the idle view (see PumpUntil), and
// then the run waits for the menu's window. Without them a click the view had
// not yet taken left the run waiting for a menu that never came.
juce::StringArray NudgesAfterClick();
juce::StringArray WaitForMenuAfterClick();

// The xdotool commands that put the pointer on a point of the view (in the
// view's pixels, from its top left) and give the view the keyboard: without
// a window manager nobody does, so it is focused as a manager would on a
// click. Empty, and a failure, when the view's window cannot be found.
juce::StringArray FocusedAt(const HostedEditor& editor, juce::Point<int> at);

// The xdotool commands that open the pop-up menu of a point of the view: the
// view focused, the button pressed there (the menu opens as it goes down) and
// released, and the run waits for the menu's window (WaitForMenuAfterClick).
// The menu's keys must follow in the same run: its loop runs inside the
// message pump that waits for xdotool. Empty when FocusedAt is.
juce::StringArray OpenMenuAt(const HostedEditor& editor, juce::Point<int> at);

// The loaded module prepared, and its view opened as a host opens it.
void OpenView(HostedPlugin& plugin, std::unique_ptr<HostedEditor>& editor);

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
    // A left click at a point of the view.
    void click(int x, int y) const;
    // The xdotool commands of an upward drag of 40 pixels from a point of
    // the view, in steps, the button released or still held at the end.
    juce::StringArray dragUp(juce::Point<int> from, bool release) const;
    // Drags the threshold knob upwards by 40 pixels (one drag), which raises it.
    bool dragThresholdKnobUp() const;
    // The xdotool commands that type `value` into the value text at a point
    // of the view: a click puts the caret in it, the old text is deleted both
    // ways from there, then `value` is typed. The Return that commits it must
    // go in a run of its own: everything after a type is typed. Empty when
    // FocusedAt is.
    juce::StringArray typeValue(juce::Point<int> text, const juce::String& value) const;
    // Picks factory preset `index` from the tool bar's preset menu.
    bool pickFactoryPreset(int index) const;

    std::unique_ptr<HostedEditor> editor;
};
