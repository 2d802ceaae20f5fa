// The latency the plug-in itself answers (its IAudioProcessor), read on the
// calling thread as a host reads it, not the value JUCE's hosting cached
// when the plug-in last announced a change.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// -1 when the instance is not a VST 3 plug-in.
int ReadPluginLatency(juce::AudioPluginInstance& instance);
