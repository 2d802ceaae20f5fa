// Levels and sample health of rendered audio, over all channels of a buffer.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Level below which a measurement reads as silence (the report's floor).
constexpr double kLevelFloorDb = -200.0;

struct LevelStats
{
    double peakDb = kLevelFloorDb; // largest absolute finite sample, dBFS
    double rmsDb = kLevelFloorDb;  // root mean square of the finite samples, dBFS
    int64_t samples = 0;           // samples measured (all channels)
};

struct SampleHealth
{
    int64_t nans = 0;
    int64_t infinities = 0;
    int64_t subnormals = 0;
    bool IsClean() const { return nans == 0 && infinities == 0 && subnormals == 0; }
};

// A stretch of samples: [start, start + length).
struct SampleRange
{
    int start = 0;
    int length = 0;
};

double GainToDb(double gain);

// Levels of the samples in the range (clipped to the buffer) of every channel.
LevelStats MeasureLevels(const juce::AudioBuffer<float>& buffer, SampleRange range);
LevelStats MeasureLevels(const juce::AudioBuffer<float>& buffer);

// Levels over several ranges taken together.
LevelStats MeasureLevels(const juce::AudioBuffer<float>& buffer, const std::vector<SampleRange>& ranges);

SampleHealth CheckSamples(const juce::AudioBuffer<float>& buffer);
