/*
 * Clamps at both ends of an ascending table, then bisects between them and picks the nearer
 * neighbour.
 */
#include "SampleRates.h"

const float SampleRates[kNumSampleRates] = { 8000.0f,  11025.0f, 16000.0f, 22050.0f,  32000.0f, 44100.0f,
                                             48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f };

int SampleRateIndex(float rate)
{
    if (!(rate > SampleRates[0]))  // also NaN
        return 0;
    if (rate >= SampleRates[kNumSampleRates - 1])
        return kNumSampleRates - 1;
    // Bisection for SampleRates[lo] <= rate < SampleRates[lo + 1].
    int lo = 0;
    int hi = kNumSampleRates - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (SampleRates[mid] <= rate)
            lo = mid;
        else
            hi = mid;
    }
    // 46000 lies between 44100 and 48000; 1900 is not above 2000, so lo wins.
    return rate - SampleRates[lo] > SampleRates[hi] - rate ? hi : lo;
}
