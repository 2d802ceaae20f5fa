// Peak meter: the absolute peak of each channel between two readings. The
// audio thread meters; the readings (Take*) may come from the message thread
// without a lock, so every shared value is a relaxed atomic. A reading that
// overlaps a PeakMeterProcess call may miss that call's peak.
#pragma once

#include <atomic>
#include <cstdint>

enum { kPeakMeterMaxChannels = 8 };

struct PeakMeter
{
    std::atomic<float> peak[kPeakMeterMaxChannels];  // absolute peaks since the last reading
    std::atomic<uint64_t> sampleCount;               // samples metered since the last activity reading
    int32_t numChannels;                             // at most kPeakMeterMaxChannels
};

// Allocated through FxCalloc, then initialised; null when the allocation fails.
PeakMeter* PeakMeterCreate(int numChannels);
void PeakMeterFree(PeakMeter* meter);  // null is ignored

// Peaks 0, sample count 0, numChannels := min(numChannels, 8) (0 when negative).
void PeakMeterInit(PeakMeter* meter, int numChannels);

// For every channel and sample x: peak := max(peak, |x|); samples with
// |x| < 1e-10 are set to 0 in the buffer (the meter doubles as the output's
// last denormal cleanup). NaN samples do not change the peak; an infinite
// one counts as the largest finite float. Then sample count += n. The channel pointer array is not changed.
void PeakMeterProcess(PeakMeter* meter, float* const* ch, int64_t n);

// peak[c], which is then 0; 0 for a channel outside the meter.
float PeakMeterTakeChannel(PeakMeter* meter, int channel);

// The largest peak over all channels (0 when all are 0); then all peaks are 0.
float PeakMeterTakeMax(PeakMeter* meter);

// All peaks := 0.
void PeakMeterReset(PeakMeter* meter);

// True when any sample was metered since the last call; the count returns to 0.
bool PeakMeterTakeActivity(PeakMeter* meter);
