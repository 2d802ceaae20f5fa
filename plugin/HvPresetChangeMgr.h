// The process-wide broadcaster on which the open editors' preset managers
// announce that the user-preset file changed. A product derives its own.
#pragma once

#include <juce_events/juce_events.h>

class HvPresetChangeMgr : public juce::ChangeBroadcaster
{
};
