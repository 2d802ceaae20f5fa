/*
 * Builds a test signal of faded tone bursts over noise, and the sample ranges in which to measure
 * it. Signal and ranges both derive from one burst schedule in seconds, with the gaps computed as
 * its complement, so a timing change reaches both. Times become samples only when the ranges are
 * cut or the samples are written.
 */
#include "DemoSignal.h"

#include "HvPlatform.h"

#include <cmath>

namespace
{
constexpr double kPeriodSeconds = 1.0;
constexpr double kBurstStart = 0.25;    // within each period
constexpr double kBurstLength = 0.5;
constexpr double kFadeSeconds = 0.005;  // raised-cosine edges: no clicks
constexpr double kBurstMargin = 0.05;   // left out of a burst's window at each end
constexpr double kGapLeadMargin = 0.1;  // left out after a burst (release)
constexpr double kGapTailMargin = 0.05; // left out before a burst (lookahead, attack)

// Small deterministic generator (32-bit LCG, top bits used).
struct NoiseSource
{
    uint32_t state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        // The shift keeps 24 bits, 0 to 16777215, which a float in this range holds exactly; the
        // top value stays just below 1.
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0); // uniform in [-1, 1)
    }
};

struct Segment
{
    double start;
    double end;
};

std::vector<Segment> BurstSegments(double seconds)
{
    std::vector<Segment> bursts;
    // A burst running past the end is cut there: 1.5 s gives 0.25-0.75 and 1.25-1.5.
    for (double period = 0.0; period + kBurstStart < seconds; period += kPeriodSeconds)
        bursts.push_back({ period + kBurstStart, std::min(seconds, period + kBurstStart + kBurstLength) });
    return bursts;
}

std::vector<Segment> GapSegments(double seconds)
{
    std::vector<Segment> gaps;
    double gapStart = 0.0;
    for (const Segment& burst : BurstSegments(seconds))
    {
        gaps.push_back({ gapStart, burst.start });
        gapStart = burst.end;
    }
    // For 2 s the gaps are 0-0.25, 0.75-1.25 and 1.75-2. A signal ending inside a burst has no
    // closing gap.
    if (gapStart < seconds)
        gaps.push_back({ gapStart, seconds });
    return gaps;
}

double BurstEnvelope(double t, const std::vector<Segment>& bursts)
{
    for (const Segment& burst : bursts)
    {
        if (t < burst.start || t >= burst.end)
            continue;
        // Distance to the nearer edge, so one formula serves both fades: gain is 0 at the edge,
        // 0.5 after 2.5 ms and 1 from 5 ms. A burst cut short by the signal's end fades out too.
        const double edge = std::min(t - burst.start, burst.end - t);
        if (edge >= kFadeSeconds)
            return 1.0;
        return 0.5 - 0.5 * std::cos(juce::MathConstants<double>::pi * edge / kFadeSeconds);
    }
    return 0.0;
}

std::vector<SampleRange> Windows(const DemoSignalSpec& spec, const std::vector<Segment>& segments,
                                 double leadMargin, double tailMargin, int offset)
{
    std::vector<SampleRange> windows;
    for (const Segment& segment : segments)
    {
        // A segment touching the signal's start or end has no burst on that side, so the plain
        // margin applies there. At 48 kHz the gap 0.75-1.25 becomes 0.85-1.2, or 16800 samples
        // from 40800.
        const double start = segment.start + (segment.start > 0.0 ? leadMargin : kBurstMargin);
        const double end = segment.end - (segment.end < spec.seconds ? tailMargin : kBurstMargin);
        const int first = (int) std::lround(start * spec.sampleRate);
        const int last = (int) std::lround(end * spec.sampleRate);
        // Segments used up by their margins are dropped. The offset moves a window without
        // changing its length or clamping it to the signal.
        if (last > first)
            windows.push_back({ first + offset, last - first });
    }
    return windows;
}
}

juce::AudioBuffer<float> MakeDemoSignal(const DemoSignalSpec& spec)
{
    const int length = std::max(0, (int) std::lround(spec.seconds * spec.sampleRate));
    const int channels = std::max(1, spec.channels);
    juce::AudioBuffer<float> buffer(channels, length);

    const double toneAmplitude = std::pow(10.0, spec.tonePeakDb / 20.0);
    // Uniform noise in [-a, a] has an RMS of a / sqrt(3).
    const double noiseAmplitude = std::pow(10.0, spec.noiseRmsDb / 20.0) * std::sqrt(3.0);
    const std::vector<Segment> bursts = BurstSegments(spec.seconds);
    const double phaseStep = 2.0 * juce::MathConstants<double>::pi * spec.toneHz / spec.sampleRate;

    for (int channel = 0; channel < channels; ++channel)
    {
        // Each channel starts its own generator, so the tone is identical across channels but the
        // noise is not: seed 1 gives states 7920 and 112649.
        NoiseSource noise { spec.seed * 7919u + (uint32_t) channel * 104729u + 1u };
        float* out = buffer.getWritePointer(channel);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / spec.sampleRate;
            // The phase counts from the first sample of the signal, not from each burst's start.
            const double tone = toneAmplitude * BurstEnvelope(t, bursts) * std::sin(phaseStep * i);
            out[i] = (float) (tone + noiseAmplitude * noise.Next());
        }
    }
    return buffer;
}

std::vector<SampleRange> DemoBurstWindows(const DemoSignalSpec& spec, int offset)
{
    return Windows(spec, BurstSegments(spec.seconds), kBurstMargin, kBurstMargin, offset);
}

std::vector<SampleRange> DemoGapWindows(const DemoSignalSpec& spec, int offset)
{
    return Windows(spec, GapSegments(spec.seconds), kGapLeadMargin, kGapTailMargin, offset);
}

juce::String DescribeDemoSignal(const DemoSignalSpec& spec)
{
    char text[160];
    HvPlatformFormat(text, sizeof(text), "%.0f Hz bursts at %.0f dBFS over a %.0f dBFS noise floor, %.2f s",
                     spec.toneHz, spec.tonePeakDb, spec.noiseRmsDb, spec.seconds);
    return text;
}
