/*
 * Reads time through one replaceable function pointer, which is never null because the setter
 * substitutes the counter.
 */
#include "HvClock.h"

#include <juce_core/juce_core.h>

namespace
{
double CounterSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

HvSecondsClock gClock = &CounterSeconds;
}

double HvHighResSeconds()
{
    return gClock();
}

void HvSetSecondsClock(HvSecondsClock clock)
{
    gClock = clock != nullptr ? clock : &CounterSeconds;
}
