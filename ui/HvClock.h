// The clock the interface's timing rules are measured from: meter hold, fall
// and validity, and the caret's blink. Seconds as a double, from JUCE's
// high-resolution counter, unless a test has put its own clock in place so
// that it can step time by itself instead of waiting. Message thread.
#pragma once

using HvSecondsClock = double (*)();

double HvHighResSeconds();

// Replaces the clock process-wide; null restores the counter.
void HvSetSecondsClock(HvSecondsClock clock);
