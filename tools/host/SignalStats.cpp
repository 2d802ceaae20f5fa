/*
 * Measures peak and RMS levels and counts abnormal floats in rendered audio. The MeasureLevels
 * overloads feed one accumulator, which pools the samples of all channels and ranges and turns
 * them into decibels once at the end.
 */
#include "SignalStats.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Accumulator
{
    double peak = 0.0;
    double sumOfSquares = 0.0;
    int64_t samples = 0;

    void Add(const juce::AudioBuffer<float>& buffer, SampleRange range)
    {
        // Both ends are clipped: in a 512-sample buffer, start 500 with length 100 measures
        // samples 500 to 511, and a range wholly outside measures nothing.
        const int start = juce::jlimit(0, buffer.getNumSamples(), range.start);
        const int end = juce::jlimit(start, buffer.getNumSamples(), range.start + range.length);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* samplesOfChannel = buffer.getReadPointer(channel);
            for (int i = start; i < end; ++i)
            {
                const double x = samplesOfChannel[i];
                // One NaN or infinity would spoil the sum for good, so such samples count neither
                // in the level nor in the divisor.
                if (!std::isfinite(x))
                    continue;
                peak = std::max(peak, std::abs(x));
                sumOfSquares += x * x;
                ++samples;
            }
        }
    }

    LevelStats Result() const
    {
        LevelStats stats;
        stats.samples = samples;
        stats.peakDb = GainToDb(peak);
        stats.rmsDb = samples > 0 ? GainToDb(std::sqrt(sumOfSquares / (double) samples)) : kLevelFloorDb;
        return stats;
    }
};
}

double GainToDb(double gain)
{
    // Written as a negation so that NaN lands here too, along with zero and negative gains.
    if (!(gain > 0.0))
        return kLevelFloorDb;
    // A gain of 0.5 gives about -6.02 dB; 1e-11 would give -220 and is raised to -200.
    return std::max(kLevelFloorDb, 20.0 * std::log10(gain));
}

LevelStats MeasureLevels(const juce::AudioBuffer<float>& buffer, SampleRange range)
{
    Accumulator accumulator;
    accumulator.Add(buffer, range);
    return accumulator.Result();
}

LevelStats MeasureLevels(const juce::AudioBuffer<float>& buffer)
{
    return MeasureLevels(buffer, SampleRange { 0, buffer.getNumSamples() });
}

LevelStats MeasureLevels(const juce::AudioBuffer<float>& buffer, const std::vector<SampleRange>& ranges)
{
    Accumulator accumulator;
    // Energy is summed before the root is taken, so longer ranges weigh more; overlapping ranges
    // count their shared samples twice.
    for (const SampleRange& range : ranges)
        accumulator.Add(buffer, range);
    return accumulator.Result();
}

SampleHealth CheckSamples(const juce::AudioBuffer<float>& buffer)
{
    SampleHealth health;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer(channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            switch (std::fpclassify(samples[i]))
            {
                case FP_NAN: ++health.nans; break;
                case FP_INFINITE: ++health.infinities; break;
                case FP_SUBNORMAL: ++health.subnormals; break;
                default: break;
            }
        }
    }
    return health;
}
