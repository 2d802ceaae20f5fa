// What every in-process test of the plug-in's code runs in: JUCE's message
// manager, and HOME in a fresh temporary folder so that the per-user files
// (preferences, log, presets) land there and nowhere else.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace plugintest
{
// The temporary HOME of this test process.
juce::File Home();
// A fresh, empty folder below it.
juce::File NewFolder(const juce::String& prefix);
// Runs the message loop for a while, so that timers and posted messages are
// delivered: enough to show that nothing arrives that should not.
void PumpMessages(int milliseconds);
// Runs the message loop until done() holds, for up to a minute (a loaded
// machine may deliver a timer late); returns whether it came to hold. What
// must arrive is waited for with this, never for a fixed time.
bool PumpMessagesUntil(const std::function<bool()>& done);
}
