/*
 * Turns points of the plug-in's view into xdotool command lists and runs them against the real X
 * display. The list builders send no input themselves, so a caller can join several lists and run
 * them through Xdotool as one chain; FocusedAt does query the display at once, to find the view's
 * window. An empty list means that window was not found, and the builders on top of FocusedAt pass
 * it on. The fixture's methods need its editor open, since each position is taken from the view's
 * current screen area.
 */
#include "HostEditorSupport.h"

bool Xdotool(const juce::StringArray& commands)
{
    juce::StringArray command { "xdotool" };
    command.addArray(commands);
    juce::String output;
    const bool ok = RunWhilePumping(command, 20000, output);
    // A failed run is recorded against the test here, with xdotool's output, but does not stop it:
    // a caller that cannot go on must check the result.
    EXPECT_TRUE(ok) << output;
    return ok;
}

juce::String ViewWindow(int width, int height)
{
    juce::String list;
    RunWhilePumping({ "xdotool", "search", "--onlyvisible", "--name", ".*" }, 20000, list);
    const juce::String size = At(width) + "x" + At(height);
    juce::String found;
    // No early exit: a later window of the same size replaces an earlier one, so the last match is
    // returned. With no match the result stays empty.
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
    // Each round ends on the pixel it began on, so later commands still act at the same point. The
    // "--" keeps xdotool from reading -1 as an option.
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

juce::StringArray FocusedAt(const HostedEditor& editor, juce::Point<int> at)
{
    const juce::Rectangle<int> area = editor.ScreenArea();
    const juce::String view = ViewWindow(area.getWidth(), area.getHeight());
    EXPECT_TRUE(view.isNotEmpty()) << "the view's window";
    if (view.isEmpty())
        return {};
    const juce::Point<int> screen = area.getPosition() + at;
    return { "mousemove", At(screen.x), At(screen.y), "windowfocus", "--sync", view, "sleep", "0.2" };
}

juce::StringArray OpenMenuAt(const HostedEditor& editor, juce::Point<int> at)
{
    juce::StringArray commands = FocusedAt(editor, at);
    if (commands.isEmpty())
        return {};
    commands.addArray({ "mousedown", "1", "sleep", "0.1", "mouseup", "1" });
    commands.addArray(WaitForMenuAfterClick());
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
    // Offsets count from the start, not from the last step: a press at y 200 moves to 190, 175 and
    // 160.
    for (int dy : { 10, 25, 40 })
        commands.addArray({ "mousemove", At(at.x), At(at.y - dy), "sleep", dy < 40 ? "0.05" : "0.1" });
    if (release)
        commands.addArray({ "mouseup", "1" });
    return commands;
}

juce::StringArray HostEditorFixture::typeValue(juce::Point<int> text, const juce::String& value) const
{
    juce::StringArray commands = FocusedAt(*editor, text);
    if (commands.isEmpty())
        return {};
    // Twelve presses each way clear up to 12 characters on either side of the caret, wherever the
    // click put it.
    commands.addArray({ "click", "1", "sleep", "0.2", "key", "--delay", "20", "--repeat", "12", "BackSpace", "key",
                        "--delay", "20", "--repeat", "12", "Delete", "type", "--delay", "50", value });
    return commands;
}

bool HostEditorFixture::dragThresholdKnobUp() const
{
    // From the knob's centre.
    return Xdotool(dragUp({ 655 + 22, 101 + 18 }, true));
}

// The preset menu's button on the tool bar; its menu takes the keys: into
// "Factory" (its first preset highlighted), down to the preset, Return. They
// are typed through XTEST (window 0: whatever has the focus, as a person's
// keys would).
bool HostEditorFixture::pickFactoryPreset(int index) const
{
    juce::StringArray commands = OpenMenuAt(*editor, { 430 + 20, 15 });
    if (commands.isEmpty())
        return false;
    commands.addArray({ "key", "--window", "0", "--delay", "60", "Down", "Right" });
    // Index 0 adds no Down and takes the highlighted preset; index 2 adds two and takes the third.
    for (int i = 0; i < index; ++i)
        commands.add("Down");
    commands.add("Return");
    return Xdotool(commands);
}
