// Gain ramp: multiplies up to eight channels by a gain that moves linearly to
// a new target over a fixed number of samples, so that gain changes, mutes and
// crossfades never click. Audio-thread only after creation.
#pragma once

#include <cstdint>

enum { kGainRampMaxChannels = 8, kGainRampDefaultLength = 128 };

struct GainRamp
{
    int32_t numChannels;  // channels processed (at most kGainRampMaxChannels)
    float gain;           // the current gain; 1 after initialisation
    float increment;      // gain change per sample while ramping
    float target;         // the gain at the end of the running ramp
    uint64_t length;      // ramp length in samples; 128 after initialisation
    uint64_t remaining;   // samples left in the running ramp; 0 = not ramping
};

// Allocated through FxCalloc, then initialised; null when the allocation fails.
GainRamp* GainRampCreate(int numChannels);
void GainRampFree(GainRamp* ramp);  // null is ignored

// numChannels (limited to 0..8); gain 1; increment 0; target 0; length 128; not ramping.
void GainRampInit(GainRamp* ramp, int numChannels);

// Length of the ramps started from now on; a running ramp keeps its increment
// and remaining count.
void GainRampSetLength(GainRamp* ramp, uint64_t length);

// gain := g at once; any running ramp stops.
void GainRampJump(GainRamp* ramp, float g);

// A new ramp from the current gain to g over the ramp length, replacing any
// running one. When g equals the current gain or the length is 0 there is
// nothing to ramp: the gain becomes g at once and any running ramp stops, so
// the gain always ends at the value asked for last.
void GainRampSetTarget(GainRamp* ramp, float g);

// With doRamp as GainRampSetTarget, without as GainRampJump.
void GainRampSet(GainRamp* ramp, float g, bool doRamp);

// out[c][i] := gain(i) * in[c][i] for every channel and n samples, advancing
// the ramp by n samples. in may equal out (per channel). The channel pointer
// arrays are not changed. Every channel runs through the same gains, and the
// result does not depend on how a buffer is split into calls.
void GainRampProcess(GainRamp* ramp, const float* const* in, float* const* out, int64_t n);

// Two ramps on the same input in one pass: the result of
// GainRampProcess(a, in, outA, n) followed by GainRampProcess(b, in, outB, n),
// bit for bit. outB[c] may be in[c]; when an output overlaps an input or an
// outA an outB otherwise (so that one ramp's output would feed a later read),
// or the ramps have different channel counts, the two calls are made in turn.
void GainRampProcessPair(GainRamp* a, GainRamp* b, const float* const* in, float* const* outA,
                         float* const* outB, int64_t n);

// out[c][i] := gain * in[c][i], no ramp logic.
void GainRampApplyConstant(const GainRamp* ramp, const float* const* in, float* const* out, int64_t n);

// Every channel multiplied by a gain that starts at the current gain and grows
// by the increment per sample, regardless of the remaining count; the gain
// reached at the end is stored.
void GainRampApplySlope(GainRamp* ramp, const float* const* in, float* const* out, int64_t n);
