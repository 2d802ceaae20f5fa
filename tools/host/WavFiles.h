// Reading and writing WAV files for the host's input and output.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct WavContents
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// False with `error` set when the file is missing or not a readable WAV file.
bool ReadWavFile(const juce::File& file, WavContents& contents, juce::String& error);
// 32-bit float samples, so that what the plug-in produced is kept exactly.
bool WriteWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                  juce::String& error);
