// The eleven standard sample rates, and the mapping of any rate to the
// nearest of them, which picks per-rate constants.
#pragma once

enum { kNumSampleRates = 11 };

// 8000 ... 192000 Hz, ascending; index 0 to 10.
extern const float SampleRates[kNumSampleRates];

// Index of the nearest standard rate: rate <= 8000 gives 0, rate >= 192000
// gives 10, a rate exactly half-way between two goes to the lower one, and
// NaN gives 0.
int SampleRateIndex(float rate);
