// The plug-in's own view, opened the way a host opens it: JUCE asks the
// instance for its editor (the VST 3 view, embedded through X11 on Linux)
// and shows it in a window on the desktop. The window's area can be written
// as a PNG from what the X server shows, and external input tools (xdotool)
// can be run against it while the message loop keeps the view alive.
// Message thread only.
#pragma once

#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HostedEditor
{
public:
    // Null with `error` set when the plug-in has no view or there is no display.
    static std::unique_ptr<HostedEditor> Open(HostedPlugin& plugin, juce::String& error);
    ~HostedEditor();
    HostedEditor(const HostedEditor&) = delete;
    HostedEditor& operator=(const HostedEditor&) = delete;

    // Closes the view the way a host does, its window going away and the
    // plug-in's editor with it; may be called from inside a call the plug-in
    // makes into the host. Nothing when it is closed already.
    void Close();
    // The view's area on the X screen, in physical pixels.
    juce::Rectangle<int> ScreenArea() const;
    // What the screen shows of the view now; invalid with `error` set when
    // it cannot be read.
    juce::Image Grab(juce::String& error) const;
    // The same, as a PNG file.
    bool WriteScreenshot(const juce::File& file, juce::String& error) const;

private:
    class Window;
    HostedEditor() = default;

    std::unique_ptr<Window> window;
    juce::AudioProcessorEditor* editor = nullptr;  // owned by the window
};

// Runs a program to its end (or until the timeout) while the message loop
// keeps running, so that what it does to the display reaches the windows.
// False when it could not start, timed out or failed; `output` has its output.
bool RunWhilePumping(const juce::StringArray& command, int timeoutMs, juce::String& output);
