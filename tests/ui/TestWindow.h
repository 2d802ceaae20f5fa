// A window on the (virtual) desktop that holds the widgets under test, and
// real input delivered through its peer, so that every event takes JUCE's own
// way: mouse source, hit test, focus, key dispatch up the parents. Event
// times are the window's own, so double clicks are exactly what a test makes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace uitest
{
class TestWindow : public juce::Component
{
public:
    TestWindow(int width = 320, int height = 200);
    ~TestWindow() override;

    void add(juce::Component& c, juce::Rectangle<int> bounds);
    juce::ComponentPeer& peer();

    // Points are in the given component's coordinates.
    void press(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {});
    void drag(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {});
    void release(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {});
    void move(juce::Component& c, juce::Point<int> p);
    void click(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {});
    void doubleClick(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {});
    void wheel(juce::Component& c, juce::Point<int> p, float deltaY);
    // Leaves time so that the next press does not count as a double click.
    void pause() { time += 2000; }

    // True when some component consumed the key.
    bool key(const juce::KeyPress& k);
    bool key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0);
    // Types each character as a key press.
    void type(const juce::String& text);

    // Keys that no child consumed and reached the window.
    std::vector<juce::KeyPress> keysReachingWindow;

    bool keyPressed(const juce::KeyPress& k) override;

private:
    void waitUntilFocused();
    juce::Point<float> inPeer(juce::Component& c, juce::Point<int> p);
    void send(juce::Point<float> position, juce::ModifierKeys mods);

    juce::int64 time;
};

// A snapshot of the component as it paints itself.
juce::Image Snapshot(juce::Component& c);

// Counts the repaints a component asks for (it must be visible). The
// component owns the counter once it is installed.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& InstallOn(juce::Component& c);

    int count = 0;

    void paint(juce::Graphics& g) override { owner.paintEntireComponent(g, false); }
    bool invalidateAll() override { return ++count, true; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}

private:
    explicit RepaintCounter(juce::Component& c) : owner(c) {}
    juce::Component& owner;
};
}
