#include "HostEditorSupport.h"

bool Xdotool(const juce::StringArray& commands)
{
    juce::StringArray command { "xdotool" };
    command.addArray(commands);
    juce::String output;
    const bool ok = RunWhilePumping(command, 20000, output);
    EXPECT_TRUE(ok) << output;
    return ok;
}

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

void HostEditorFixture::click(int x, int y) const
{
    const juce::Point<int> at = onScreen(x, y);
    Xdotool({ "mousemove", At(at.x), At(at.y), "sleep", "0.1", "click", "1" });
}

bool HostEditorFixture::dragThresholdKnobUp() const
{
    // The knob's centre.
    const juce::Point<int> knob = onScreen(655 + 22, 101 + 18);
    return Xdotool({ "mousemove", At(knob.x), At(knob.y), "sleep", "0.1", "mousedown", "1", "sleep", "0.1",
                     "mousemove", At(knob.x), At(knob.y - 10), "sleep", "0.05", "mousemove", At(knob.x),
                     At(knob.y - 25), "sleep", "0.05", "mousemove", At(knob.x), At(knob.y - 40), "sleep", "0.1",
                     "mouseup", "1" });
}

// The preset menu's button on the tool bar; its menu opens as the mouse
// button goes down, and takes the keys meanwhile: into "Factory" (its first
// preset highlighted), down to the preset, Return. The keys must come in the
// same xdotool run: the menu's loop runs inside the message pump that waits
// for it. The run waits for the menu's window ("menu") to show, then types
// through XTEST (window 0: whatever has the focus, as a person's keys would).
bool HostEditorFixture::pickFactoryPreset(int index) const
{
    const juce::Point<int> button = onScreen(430 + 20, 15);
    const juce::String view = ViewWindow();
    EXPECT_TRUE(view.isNotEmpty());
    if (view.isEmpty())
        return false;
    juce::StringArray commands { "mousemove", At(button.x), At(button.y), "windowfocus", "--sync", view, "sleep",
                                 "0.2", "mousedown", "1", "sleep", "0.1", "mouseup", "1", "search", "--sync",
                                 "--onlyvisible", "--name", "^menu$", "key", "--window", "0", "--delay", "60",
                                 "Down", "Right" };
    for (int i = 0; i < index; ++i)
        commands.add("Down");
    commands.add("Return");
    return Xdotool(commands);
}
