// Runs a window's modal loop with the window in front of every other one.
//
// A window that opens over another modal window (Rename over the preset
// manager) is not modal yet when its peer first takes focus; JUCE then
// brings the modal windows to the front and the new one ends up behind its
// opener, out of reach of the mouse. Entering the modal state first and
// raising the window then keeps it on top.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

inline int HvRunModalLoopInFront(juce::Component& window)
{
    window.enterModalState(true);
    window.toFront(true);
    return window.runModalLoop();
}
