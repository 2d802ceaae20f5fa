// What every interface test runs in: JUCE's GUI (on the X display the test
// command provides), HOME in a fresh temporary folder, the probe pictures in
// another one in place of the installed interface images, and a clock that
// only the tests move.
#pragma once

#include <juce_core/juce_core.h>

namespace uitest
{
// The folder the probe pictures were written to.
juce::File ProbeFolder();
// A fresh, empty folder (mkdtemp) below the temporary HOME.
juce::File NewFolder(const char* prefix);

// The interface clock, in seconds; starts at 1000.
double Now();
void SetNow(double seconds);
void Advance(double seconds);
}
