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

juce::String ViewWindow(int width, int height)
{
    juce::String list;
    RunWhilePumping({ "xdotool", "search", "--onlyvisible", "--name", ".*" }, 20000, list);
    const juce::String size = At(width) + "x" + At(height);
    juce::String found;
    for (const juce::String& id : juce::StringArray::fromLines(list.trim()))
    {
        juce::String geometry;
        RunWhilePumping({ "xdotool", "getwindowgeometry", id.trim() }, 20000, geometry);
        if (geometry.contains(size))
            found = id.trim();
    }
    return found;
}

juce::String At(int value)
{
    return juce::String(value);
}

juce::StringArray NudgesAfterClick()
{
    juce::StringArray commands;
    for (int i = 0; i < 3; ++i)
        commands.addArray({ "sleep", "0.1", "mousemove_relative", "1", "0", "sleep", "0.1", "mousemove_relative", "--",
                            "-1", "0" });
    return commands;
}

juce::StringArray WaitForMenuAfterClick()
{
    juce::StringArray commands = NudgesAfterClick();
    commands.addArray({ "search", "--sync", "--onlyvisible", "--name", "^menu$" });
    return commands;
}

void OpenView(HostedPlugin& plugin, std::unique_ptr<HostedEditor>& editor)
{
    plugin.Prepare(48000.0, 512);
    juce::String error;
    editor = HostedEditor::Open(plugin, error);
    ASSERT_NE(editor, nullptr) << error;
}

void HostEditorFixture::click(int x, int y) const
{
    const juce::Point<int> at = onScreen(x, y);
    Xdotool({ "mousemove", At(at.x), At(at.y), "sleep", "0.1", "click", "1" });
}

juce::StringArray HostEditorFixture::dragUp(juce::Point<int> from, bool release) const
{
    const juce::Point<int> at = onScreen(from.x, from.y);
    juce::StringArray commands { "mousemove", At(at.x), At(at.y), "sleep", "0.1", "mousedown", "1", "sleep", "0.1" };
    for (int dy : { 10, 25, 40 })
        commands.addArray({ "mousemove", At(at.x), At(at.y - dy), "sleep", dy < 40 ? "0.05" : "0.1" });
    if (release)
        commands.addArray({ "mouseup", "1" });
    return commands;
}

bool HostEditorFixture::dragThresholdKnobUp() const
{
    // From the knob's centre.
    return Xdotool(dragUp({ 655 + 22, 101 + 18 }, true));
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
                                 "0.2", "mousedown", "1", "sleep", "0.1", "mouseup", "1" };
    commands.addArray(WaitForMenuAfterClick());
    commands.addArray({ "key", "--window", "0", "--delay", "60", "Down", "Right" });
    for (int i = 0; i < index; ++i)
        commands.add("Down");
    commands.add("Return");
    return Xdotool(commands);
}
