// Sample delays. A DelayLine delays one channel by a whole number of
// samples; a MultiDelay is a bank of lines, one per channel, sharing one delay
// setting. A delay change either jumps or is click-free: the output fades out,
// the read position switches, the output fades in (2 x fade length samples).
// Create allocates, Init fills an existing record, Destroy releases what the
// record owns, Free releases the record too. Audio-thread only after creation.
#pragma once

#include <cstdint>

enum { kDelayDefaultFadeLength = 256, kDelayMaxDelay = (1 << 30) - 1 };

struct DelayLine
{
    uint64_t delay;           // current delay in samples; 0 = pass-through
    uint64_t newDelay;        // the delay that takes effect at the switch point of a fade
    uint64_t maxDelay;        // largest allowed delay, at least 1
    float* buffer;            // size samples, owned
    int32_t size;             // smallest power of two greater than maxDelay
    int32_t mask;             // size - 1
    int64_t writeIndex;       // next slot written
    int64_t readIndex;        // next slot read: (writeIndex - delay) & mask
    float fadeGain;           // 1 at the start of a fade
    float fadeStep;           // 1 / fade length of the running fade
    int32_t fromZero;         // the running fade started from delay 0
    uint64_t fadeRemaining;   // samples left in the running fade; 0 = no fade
    uint64_t fadeLength;      // samples of each fade half for fades started from now on; 256 after creation
    int32_t changePending;    // a delay request waits to be applied
    int32_t fadeRequested;    // the waiting request is to be faded
    uint64_t requestedDelay;  // the waiting request, already limited to maxDelay
    uint64_t fadeHalf;        // samples of each half of the running fade
};

struct MultiDelay
{
    int numChannels;
    DelayLine** lines;  // numChannels lines, owned with the array
};

// A new bank of numChannels lines (negative counts give 0) that delay by up to
// maxDelay samples (at least 1, at most kDelayMaxDelay); null when an
// allocation fails.
MultiDelay* MultiDelayCreate(int numChannels, int maxDelay);
// Fills an existing container: per channel a zeroed line with a zeroed buffer,
// delay 0, fade length 256. False when an allocation fails; the container
// then holds no lines and owns nothing.
bool MultiDelayInit(MultiDelay* delay, int numChannels, int maxDelay);
void MultiDelayDestroy(MultiDelay* delay);  // lines, buffers and the line array
void MultiDelayFree(MultiDelay* delay);     // the same, and the container; null is ignored

// Every line on its channel, in[c] to out[c], n samples. in[c] may equal
// out[c]; otherwise the two must not overlap. The pointer arrays are not
// changed. A pending request is applied at the start of the call when no fade
// runs.
void MultiDelayProcess(MultiDelay* delay, const float* const* in, float* const* out, int64_t n);

// True when the next MultiDelayProcess over n samples gives the same as any
// cutting of those n samples into several calls. Only a request that waits
// for a running fade depends on the cutting (it is applied at the first call
// after the fade has ended), so this is false just while one waits.
bool MultiDelayCallsJoinable(const MultiDelay* delay);

// Requests a new delay on every line: min(maxDelay, delay) compared unsigned
// (so a negative delay asks for the maximum), faded when interpolate != 0 and
// the fade length is not 0. Nothing changes before the next MultiDelayProcess;
// a request made while a fade runs waits until the fade has ended, and a later
// request replaces an earlier one.
void MultiDelaySetDelay(MultiDelay* delay, int samples, int interpolate);

// Samples of each fade half for the fades started from now on; a running fade
// finishes with the length it started with.
void MultiDelaySetFadeLength(MultiDelay* delay, uint64_t n);

// Zeroes every line's buffer; delays, indexes and a running fade stay as they are.
void MultiDelayClear(MultiDelay* delay);
