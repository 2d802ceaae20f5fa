// The built-in input: the same samples on every run, bursts and gaps at the
// levels it promises, and measuring windows that stay inside their segments.
#include "DemoSignal.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DemoSignal, IsTheSameOnEveryRun)
{
    DemoSignalSpec spec;
    spec.sampleRate = 44100.0;
    const auto first = MakeDemoSignal(spec);
    const auto second = MakeDemoSignal(spec);
    ASSERT_EQ(first.getNumSamples(), 88200);
    ASSERT_EQ(first.getNumChannels(), 2);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(std::memcmp(first.getReadPointer(channel), second.getReadPointer(channel), 88200 * sizeof(float)), 0);
    // The noise differs between the channels.
    EXPECT_NE(std::memcmp(first.getReadPointer(0), first.getReadPointer(1), 88200 * sizeof(float)), 0);
}

TEST(DemoSignal, BurstsAndGapsHaveTheirLevels)
{
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        DemoSignalSpec spec;
        spec.sampleRate = rate;
        spec.channels = 1;
        const auto signal = MakeDemoSignal(spec);
        const LevelStats bursts = MeasureLevels(signal, DemoBurstWindows(spec));
        const LevelStats gaps = MeasureLevels(signal, DemoGapWindows(spec));
        EXPECT_NEAR(bursts.peakDb, -12.0, 0.1);
        EXPECT_NEAR(bursts.rmsDb, -15.0, 0.1); // a sine's RMS lies 3 dB below its peak
        EXPECT_NEAR(gaps.rmsDb, -60.0, 0.5);
        EXPECT_LT(gaps.peakDb, -54.0);
        EXPECT_NEAR(MeasureLevels(signal).peakDb, -12.0, 0.1);
    }
}

TEST(DemoSignal, WindowsLieInsideTheirSegments)
{
    DemoSignalSpec spec;
    spec.sampleRate = 1000.0; // one sample a millisecond
    spec.seconds = 2.0;
    const std::vector<SampleRange> bursts = DemoBurstWindows(spec);
    const std::vector<SampleRange> gaps = DemoGapWindows(spec);
    ASSERT_EQ(bursts.size(), 2u); // 0.25-0.75 s and 1.25-1.75 s
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(bursts[0].start, 300);
    EXPECT_EQ(bursts[0].length, 400);
    EXPECT_EQ(gaps[1].start, 850); // release time left out after the burst
    EXPECT_EQ(gaps[1].start + gaps[1].length, 1200);
    // Shifted by a latency.
    EXPECT_EQ(DemoGapWindows(spec, 96)[1].start, 946);
}
