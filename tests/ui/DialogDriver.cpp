/*
 * Steps a queue of test actions through modal loops from a 1 ms timer, and sends mouse and key
 * events straight to the JUCE peer of the target's window. A tick waits for a posted action to
 * start, polls the current step's condition or counts towards the time-out, which records a
 * failure and cancels the modal components. Actions go through the message queue, so a nested loop
 * opened by one still lets the timer tick. The mouse helpers share one event clock, advanced by
 * hand, so single and double clicks do not depend on how fast the test runs.
 */
#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace uitest
{
namespace
{
juce::int64 gEventTime = juce::Time::currentTimeMillis();

void Send(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    juce::ComponentPeer* peer = c.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "no window holds " << c.getName();
        return;
    }
    gEventTime += 20;
    // Code that asks for the global modifier state while it handles the event then sees the same
    // keys and buttons as the event carries.
    juce::ModifierKeys::currentModifiers = mods;
    const juce::Point<float> at = peer->getComponent().getLocalPoint(&c, p).toFloat();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           gEventTime);
}

void ClickOnce(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    Send(c, p, mods.withoutMouseButtons());
    Send(c, p, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
    // The window may be gone after the press (a click that closes it).
    if (c.getPeer() != nullptr)
        Send(c, p, mods.withoutMouseButtons());
    // Cleared even when the window is gone, or the left button would still count as held
    // afterwards.
    juce::ModifierKeys::currentModifiers = {};
}
}

ModalScript::ModalScript(int ticksPerStep) : ticksPerStep(ticksPerStep)
{
    startTimer(1);
}

ModalScript::~ModalScript()
{
    stopTimer();
    // A step that timed out has said so already.
    if (next < steps.size())
        ADD_FAILURE() << "the script ended before its step \"" << steps[next].what << "\"";
}

ModalScript& ModalScript::then(const std::string& what, Ready ready, Action act)
{
    steps.push_back({ what, std::move(ready), std::move(act) });
    return *this;
}

ModalScript& ModalScript::onMenu(const std::string& what, std::function<void(juce::Component&)> act)
{
    return then(
        what, [] { return TopMenu() != nullptr; },
        [act] {
            // Looked up again, because the menu may close between the tick that found it and this
            // message; the action is then skipped and the script goes on.
            if (juce::Component* menu = TopMenu())
                act(*menu);
        });
}

juce::Component* ModalScript::TopMenu()
{
    // JUCE's menu windows are plain components named "menu"; the windows of
    // dialogs, message boxes and choosers are top-level windows.
    juce::Component* top = juce::Component::getCurrentlyModalComponent();
    if (top == nullptr || !top->isShowing() || top->getName() != "menu"
        || dynamic_cast<juce::TopLevelWindow*>(top) != nullptr)
        return nullptr;
    return top;
}

void ModalScript::timerCallback()
{
    // While an action waits in the queue nothing is polled or counted, so the next step cannot
    // overtake it.
    if (*posted)
        return;
    // A script without steps comes here too (0 == 0), so it also cancels a modal loop that stays
    // open.
    if (next == steps.size())
    {
        // The last action should have ended the loops.
        if (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 || ++ticksOnStep < ticksPerStep)
            return;
        ADD_FAILURE() << "a modal window stayed open after the script's last step \""
                      << (steps.empty() ? std::string() : steps.back().what) << "\"";
        timedOut = true;
        // A window that outlives the cancelling gets another ticksPerStep ticks before the next
        // failure and cancel.
        ticksOnStep = 0;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        return;
    }
    if (steps[next].ready())
    {
        *posted = true;
        // The message holds its own copies of the flag and the action, so it does not need the
        // script to be alive. The flag is cleared before act(), since act() may return only after
        // a nested loop that needs the following steps.
        juce::MessageManager::callAsync([flag = posted, act = steps[next].act] {
            *flag = false;
            act();
        });
        ++next;
        ticksOnStep = 0;
        return;
    }
    if (++ticksOnStep < ticksPerStep)
        return;
    auto* top = juce::Component::getCurrentlyModalComponent();
    ADD_FAILURE() << "the step \"" << steps[next].what << "\" never found its moment (on top: "
                  << (top != nullptr ? top->getName() : juce::String("nothing")) << ")";
    // Drops the remaining steps and keeps the destructor from reporting a second failure; timedOut
    // keeps finished() false.
    next = steps.size();
    timedOut = true;
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}

void Click(juce::Component& c)
{
    Click(c, c.getLocalBounds().getCentre());
}

void Click(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
{
    // A later click does not join this one into a double click.
    gEventTime += 2000;
    ClickOnce(c, p, mods);
}

void DoubleClick(juce::Component& c, juce::Point<int> p)
{
    // Only the gap before the pair is long: at 20 ms an event, the two presses come 60 ms apart.
    gEventTime += 2000;
    ClickOnce(c, p, {});
    ClickOnce(c, p, {});
}

bool Key(juce::Component& inWindow, const juce::KeyPress& key)
{
    juce::ComponentPeer* peer = inWindow.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "no window for the key " << key.getTextDescription();
        return false;
    }
    juce::ModifierKeys::currentModifiers = key.getModifiers();
    const bool used = peer->handleKeyPress(key);
    juce::ModifierKeys::currentModifiers = {};
    return used;
}

void Type(juce::Component& inWindow, const juce::String& text)
{
    for (const juce::juce_wchar c : text)
        Key(inWindow, juce::KeyPress(static_cast<int>(c), {}, c));
}

bool Focus(juce::Component& c)
{
    if (!c.hasKeyboardFocus(false))
        c.grabKeyboardFocus();
    return c.hasKeyboardFocus(false);
}

void Screenshot(juce::Component& window, const juce::String& name)
{
    const char* folder = std::getenv("VLM_DIALOG_SHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    const juce::Image shot = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    juce::File file = juce::File(folder).getChildFile(name + ".png");
    // FileOutputStream starts at the end of an existing file, so an older shot would otherwise
    // stay in front of the new data.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(shot, out);
}
}
