#include "HostEditorSupport.h"

#include "HostRuntime.h"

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
    const juce::String size = juce::String(width) + "x" + juce::String(height);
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

// While it waits, the pointer moves by a pixel now and then, as a hand on the
// mouse does: an X event that a round trip of the view's painting has already
// read off the connection waits in Xlib's queue until the next event makes
// the connection readable (a view that paints on its own gets that event from
// its painting; this one is idle).
void PumpUntil(const std::function<bool()>& done)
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

void HostEditorFixture::SetUp()
{
    HostedPluginTest::SetUp();
    plugin->Prepare(48000.0, 512);
    juce::String error;
    editor = HostedEditor::Open(*plugin, error);
    ASSERT_NE(editor, nullptr) << error;
}

void HostEditorFixture::TearDown()
{
    editor.reset();
    HostedPluginTest::TearDown();
}
