/*
 * Checks that any float rate maps to the index of the nearest table entry, ties going to the lower
 * one, while zero, negative and NaN rates give index 0.
 */
#include "SampleRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SampleRateIndex, MapsEveryRateToTheNearestStandardRate)
{
    struct Case { float rate; int index; };
    // (44100 + 48000) / 2 = 46050 is a tie and gives 5; the next float above it already gives 6.
    const float halfway = 46050.0f;  // between 44100 and 48000
    const Case cases[] = {
        { 44100.0f, 5 },
        { halfway, 5 },
        { std::nextafter(halfway, 48000.0f), 6 },
        { 47999.0f, 6 },
        { 48000.0f, 6 },
        { 7000.0f, 0 },
        { 8000.0f, 0 },
        { 9512.0f, 0 },   // half-way to 11025 goes down
        { 9513.0f, 1 },
        { 250000.0f, 10 },
        { 192000.0f, 10 },
        { 191999.0f, 10 },
        { 184200.0f, 9 },  // half-way between 176400 and 192000
        { 0.0f, 0 },
        { -48000.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 10 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleRateIndex(c.rate), c.index) << c.rate;
    for (int i = 0; i < kNumSampleRates; ++i)
        EXPECT_EQ(SampleRateIndex(SampleRates[i]), i) << SampleRates[i];
}
