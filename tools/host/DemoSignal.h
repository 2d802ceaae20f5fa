// The built-in input: tone bursts over a low noise floor, so that a gate's
// work shows in the levels of the gaps between the bursts. Deterministic: the
// same settings give the same samples on every run and machine.
#pragma once

#include "SignalStats.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct DemoSignalSpec
{
    double sampleRate = 48000.0;
    int channels = 2;
    double seconds = 2.0;
    double toneHz = 440.0;
    double tonePeakDb = -12.0;  // peak level of the bursts
    double noiseRmsDb = -60.0;  // level of the noise floor under everything
    uint32_t seed = 1;
};

// Each second holds a gap of 0.25 s, a burst of 0.5 s and a gap of 0.25 s, so
// that bursts and gaps of 0.5 s alternate after the first quarter second.
juce::AudioBuffer<float> MakeDemoSignal(const DemoSignalSpec& spec);

// The settled middle of every burst and of every gap, leaving out the edges
// where a gate's attack, release and lookahead act. `offset` shifts the windows
// (by a plug-in's latency, to measure its output).
std::vector<SampleRange> DemoBurstWindows(const DemoSignalSpec& spec, int offset = 0);
std::vector<SampleRange> DemoGapWindows(const DemoSignalSpec& spec, int offset = 0);

// One line for people: "440 Hz bursts at -12 dBFS over a -60 dBFS noise floor, 2.00 s".
juce::String DescribeDemoSignal(const DemoSignalSpec& spec);
