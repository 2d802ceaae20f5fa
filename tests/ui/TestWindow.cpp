#include "TestWindow.h"

#include <gtest/gtest.h>

namespace uitest
{
TestWindow::TestWindow(int width, int height) : time(juce::Time::currentTimeMillis())
{
    // A keyboard focus container, so Tab walks the children by their focus order.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    // Top left: away from the virtual screen's pointer, which rests at its centre.
    setBounds(0, 0, width, height);
    addToDesktop(0);
    setVisible(true);
    waitUntilFocused();
}

void TestWindow::waitUntilFocused()
{
    // The display maps a new window in its own time; keyboard focus (which a
    // click gives a text) only takes once it has. Its focus event is taken
    // in here too, so it cannot arrive in the middle of a test.
    for (int i = 0; i < 400 && !peer().isFocused(); ++i)
    {
        peer().grabFocus();
        if (!peer().isFocused())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    if (!peer().isFocused())
        ADD_FAILURE() << "the test window never took keyboard focus: is there an X display?";
}

TestWindow::~TestWindow()
{
    removeFromDesktop();
}

void TestWindow::add(juce::Component& c, juce::Rectangle<int> bounds)
{
    addAndMakeVisible(c);
    c.setBounds(bounds);
}

juce::ComponentPeer& TestWindow::peer()
{
    return *getPeer();
}

juce::Point<float> TestWindow::inPeer(juce::Component& c, juce::Point<int> p)
{
    return getLocalPoint(&c, p).toFloat();
}

void TestWindow::send(juce::Point<float> position, juce::ModifierKeys mods)
{
    time += 20;
    // As the platform layer does: the keyboard modifiers of an event come
    // from the current modifier state, the buttons from the event.
    juce::ModifierKeys::currentModifiers = mods;
    peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            time);
}

void TestWindow::move(juce::Component& c, juce::Point<int> p)
{
    send(inPeer(c, p), {});
}

void TestWindow::press(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    const juce::Point<float> at = inPeer(c, p);
    send(at, mods.withoutMouseButtons());  // the pointer arrives first
    if (!mods.isAnyMouseButtonDown())
        mods = mods.withFlags(juce::ModifierKeys::leftButtonModifier);
    send(at, mods);
}

void TestWindow::drag(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    if (!mods.isAnyMouseButtonDown())
        mods = mods.withFlags(juce::ModifierKeys::leftButtonModifier);
    send(inPeer(c, p), mods);
}

void TestWindow::release(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    send(inPeer(c, p), mods.withoutMouseButtons());
}

void TestWindow::click(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    press(c, p, mods);
    release(c, p, mods);
}

void TestWindow::doubleClick(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    click(c, p, mods);
    click(c, p, mods);
}

void TestWindow::wheel(juce::Component& c, juce::Point<int> p, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    time += 20;
    peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, inPeer(c, p), time, details);
}

bool TestWindow::key(const juce::KeyPress& k)
{
    juce::ModifierKeys::currentModifiers = k.getModifiers();
    const bool used = peer().handleKeyPress(k);
    juce::ModifierKeys::currentModifiers = {};
    return used;
}

bool TestWindow::key(int code, juce::ModifierKeys mods, juce::juce_wchar character)
{
    return key(juce::KeyPress(code, mods, character));
}

void TestWindow::type(const juce::String& text)
{
    for (const juce::juce_wchar c : text)
        key(static_cast<int>(c), {}, c);
}

bool TestWindow::keyPressed(const juce::KeyPress& k)
{
    keysReachingWindow.push_back(k);
    return false;
}

juce::Image Snapshot(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

RepaintCounter& RepaintCounter::InstallOn(juce::Component& c)
{
    auto* counter = new RepaintCounter(c);
    c.setCachedComponentImage(counter);
    counter->count = 0;  // installing it repaints once
    return *counter;
}
}
