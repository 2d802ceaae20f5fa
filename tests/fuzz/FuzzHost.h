// The plug-in under fuzzing: the built module, loaded once per fuzzing process
// through the project's test host, prepared, on this thread (the message
// thread, which also processes: a fuzz input is one short step at a time).
#pragma once

#include "HostedPlugin.h"

// The loaded plug-in; the first call starts JUCE, points HOME at a fresh
// temporary folder and loads the bundle ($VLM_PLUGIN_BUNDLE, else the one this
// build made). Ends the process when the bundle cannot be loaded.
HostedPlugin& FuzzedPlugin();

// One process call of the prepared block size on silence with a little noise.
void ProcessOneBlock(HostedPlugin& plugin);

// Lets what the plug-in posted to the message thread land, now and then (each
// pump takes a millisecond at least).
void SettleNowAndThen();
