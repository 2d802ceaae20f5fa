// The one driver of modal loops in the interface tests (dialogs, pop-up
// menus): a script of steps that a timer runs while the loop runs, each
// waiting for its moment before it acts, and real mouse and key events
// through the peer of the window that holds the target.
//
//   ModalScript script;                         // ticks while any message loop runs
//   script.onMenu("pick the third item", [](juce::Component& menu) {
//       for (int i = 0; i < 3; ++i)
//           Key(menu, juce::KeyPress(juce::KeyPress::downKey));
//       Key(menu, juce::KeyPress(juce::KeyPress::returnKey));
//   });
//   script.on<AboutDialog>("OK", [](AboutDialog& d) { Click(d.getAboutComponent().getOkButton()); });
//   window.click(button, {});                   // opens the menu; returns when its loops have ended
//   EXPECT_TRUE(script.finished());
//
// - then(what, ready, act): a step whose moment is when ready() is true.
//   on<T>(what, act): a T on top of the modal loops, showing; act gets it.
//   onFocused<T>(what, focusTarget, act): the same, once focusTarget(T&)
//   has taken the keyboard focus. onMenu(what, act): a pop-up menu on top
//   (the innermost sub-menu when one is open); act gets the menu's window.
// - Steps run in order, each once; an action runs as a message of its own,
//   so one that opens another modal loop does not hold up the script.
// - Time-out: a step waits at most ticksPerStep ticks of the script's own
//   timer (counted, never read off a clock), and once the last step has
//   acted, the loops must end within as many ticks. Otherwise the test fails
//   with the step's name ("the step "..." never found its moment") and every
//   modal loop is cancelled, so a broken menu or dialog ends the test
//   instead of hanging it. The default (kTicksPerStep) is far more than any
//   window takes; a test of a step that must fail gives a few:
//   ModalScript script(30).
// - A script destroyed before its last step acted fails the test, naming
//   the step it waited for.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uitest
{
// Gives c the keyboard focus when its window can take it; true once c has it.
bool Focus(juce::Component& c);

class ModalScript : private juce::Timer
{
public:
    // Asked at each tick: true once the step's moment has come.
    using Ready = std::function<bool()>;
    // Runs as a message of its own, so an action that opens another modal
    // loop (a click on "Rename") does not hold up the script.
    using Action = std::function<void()>;

    // Ticks a step may wait for its moment: far more than a window takes to
    // appear and take focus (the timer ticks every millisecond or later).
    static constexpr int kTicksPerStep = 20000;

    explicit ModalScript(int ticksPerStep = kTicksPerStep);
    ~ModalScript() override;

    ModalScript& then(const std::string& what, Ready ready, Action act);
    // A step whose moment is a T on top of the modal loops, showing; the
    // action gets that T (and does nothing should it be gone meanwhile).
    template <typename T>
    ModalScript& on(const std::string& what, std::function<void(T&)> act)
    {
        return then(
            what, [] { return Top<T>() != nullptr; },
            [act] {
                if (T* top = Top<T>())
                    act(*top);
            });
    }
    // The same, with keyboard focus given to what focusTarget names first.
    template <typename T>
    ModalScript& onFocused(const std::string& what, std::function<juce::Component&(T&)> focusTarget,
                           std::function<void(T&)> act)
    {
        return then(
            what, [focusTarget] { T* top = Top<T>(); return top != nullptr && Focus(focusTarget(*top)); },
            [act] {
                if (T* top = Top<T>())
                    act(*top);
            });
    }
    // A step whose moment is a pop-up menu on top of the modal loops; the
    // action gets the menu's window (keys sent to it go to the menu).
    ModalScript& onMenu(const std::string& what, std::function<void(juce::Component&)> act);
    // Every step has acted and none timed out.
    bool finished() const { return next == steps.size() && !timedOut; }

    template <typename T>
    static T* Top()
    {
        auto* top = dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent());
        return top != nullptr && top->isShowing() ? top : nullptr;
    }
    // The open pop-up menu's window on top of the modal loops, or null.
    static juce::Component* TopMenu();

private:
    void timerCallback() override;

    struct Entry
    {
        std::string what;
        Ready ready;
        Action act;
    };
    std::vector<Entry> steps;
    size_t next = 0;
    const int ticksPerStep;
    int ticksOnStep = 0;
    bool timedOut = false;
    // An action was posted and has not started yet.
    std::shared_ptr<bool> posted = std::make_shared<bool>(false);
};

// Mouse and keys through the peer of the window that holds c; points are in
// c's coordinates (default: its centre).
void Click(juce::Component& c);
void Click(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {});
void DoubleClick(juce::Component& c, juce::Point<int> p);
// Keys go where the window's peer sends them: the focused component first.
bool Key(juce::Component& inWindow, const juce::KeyPress& key);
void Type(juce::Component& inWindow, const juce::String& text);

// The first child of c, at any depth, of type T with this component name
// (any name when empty).
template <typename T>
T* FindChild(juce::Component& c, const juce::String& name = {})
{
    for (auto* child : c.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child))
            if (name.isEmpty() || typed->getName() == name)
                return typed;
        if (auto* deeper = FindChild<T>(*child, name))
            return deeper;
    }
    return nullptr;
}

// Every descendant of c of type T, in child order.
template <typename T>
std::vector<T*> FindChildren(juce::Component& c)
{
    std::vector<T*> found;
    for (auto* child : c.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child))
            found.push_back(typed);
        for (T* deeper : FindChildren<T>(*child))
            found.push_back(deeper);
    }
    return found;
}

// A case's description as a test name: what is not a letter or digit becomes "_".
inline std::string AsTestName(std::string text)
{
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

// Writes a snapshot of the window to $VLM_DIALOG_SHOTS/<name>.png when that
// folder is set (to look at a dialog); otherwise does nothing.
void Screenshot(juce::Component& window, const juce::String& name);
}
