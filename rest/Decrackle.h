// Crackle repair: watches the energy of the signal's second difference and,
// whenever its short-term average jumps far above its long-term average,
// crossfades the output to a low-passed copy of the signal for as long as the
// burst lasts. An onset detector on the low band recognises musical attacks;
// with "Onset bypass" on, bursts starting within 25 ms after an attack are
// left alone. A container with one channel record per channel; memory from the
// allocation hooks. Audio thread only.
//
// The output is the input delayed by the latency; the detector reads the
// signal 2f samples (2 x 0.25 ms) before it is output, so the crossfade to the
// repair signal is complete when a burst's first detected sample comes out.
// Non-finite input samples are taken as silence, and absurd values (beyond
// +120 dB over full scale) are limited on their way into the two paths and
// the detector, so that no filter state overflows or sticks.
#pragma once

#include "Biquad.h"

#include <cstdint>

struct FirFilter;
struct FracDelay;
struct MeterFifo;
struct OnsetDetector;

enum
{
    kDecrackleMaxChannels = 8,
    kDecracklePieceSize = 512  // samples per processing piece
};

// DecrackleChannel::repairState.
enum
{
    kDecrackleIdle = 0,
    kDecrackleFadeInBurst = 1,  // fading in while the burst runs
    kDecrackleFadeInOver = 2,   // fading in, the burst already over
    kDecrackleHoldBurst = 3,    // holding while the burst runs
    kDecrackleHoldOver = 4,     // holding after the burst
    kDecrackleFadeOut = 5
};

struct DecrackleChannel
{
    float sampleRate;
    BiquadCoeffs lowBand;         // 500 Hz low-pass of the onset path
    double lowBandState[2];
    FracDelay* onsetDelay;        // delays the onset path's input; owned
    int32_t onsetDelayLen;
    OnsetDetector* onsetDetector; // finds attacks in the low band; owned
    uint64_t onsetPending;        // an onset was reported and not yet reached
    uint64_t onsetIndex;          // sample index of the reported onset
    uint64_t processed;           // samples processed since creation
    int32_t repairDelayLen;
    FracDelay* repairDelay;       // delays the repair path's input; owned
    FirFilter* repairFilter;      // linear-phase low-pass of the repair path; owned
    float repairBuf[kDecracklePieceSize];
    float onsetBuf[kDecracklePieceSize];
    float* line;                  // input history of lineSize; newest at writeIndex
    int32_t lineSize;             // smallest power of two greater than latency
    int32_t lineMask;
    int32_t writeIndex;
    int32_t tap;                  // age of the sample the detector reads
    int32_t latency;              // age of the sample being output
    float prev2;
    float prev1;
    double shortEnergy;           // fast average of the squared second difference
    float shortCoef;              // OnePoleCoeff(fs, 1000)
    double longEnergy;            // slow average (both double: filter state)
    float longCoef;               // in use for longEnergy
    float longCoefSlow;           // OnePoleCoeff(fs, 4)
    uint64_t warmup;
    int32_t burstActive;
    int32_t onsetActive;
    int32_t skipBurst;
    int32_t onsetHold;
    int32_t onsetHoldLen;         // 25 ms
    float ratio;                  // 10^(threshold dB / 20)
    float k0;                     // second-difference taps G, -2G, G
    float k1;
    float k2;
    MeterFifo* fifo;              // where events go; null: none; not owned
    int32_t channel;              // ring index in fifo
    int32_t repairState;          // 0..5
    int32_t repairCount;
    int32_t holdCount;
    float mix;                    // weight of the repair signal: 0 or 1 at rest, within 0..1 in fades
    float mixStep;
    int32_t fadeLen;              // 0.25 ms
    int32_t holdExtra;            // 0.25 ms
    int32_t onsetBypass;
};

struct Decrackle
{
    int32_t numChannels;                                // at most 8
    float sampleRate;
    DecrackleChannel* channels[kDecrackleMaxChannels];  // null beyond numChannels
    MeterFifo* fifo;                                    // not owned
};

// Sets the container fields (numChannels limited to 1..8, logged when changed)
// and makes each channel with DecrackleInitChannel. False when an allocation
// fails (DecrackleDestroy still cleans up what was made).
bool DecrackleInit(Decrackle* d, float sampleRate, int numChannels);
// A container from the allocation hooks, initialised; null on failure.
Decrackle* DecrackleCreate(float sampleRate, int numChannels);
// Initialises a zero-filled channel record for the rate: onset detector, repair
// filter of the rate's class, delays, line, coefficients, lengths. False when an
// allocation fails.
bool DecrackleInitChannel(DecrackleChannel* c, float sampleRate);
// Frees every channel (filters, delays, detector, line) and the container
// (which must come from the allocation hooks). Null is ignored.
void DecrackleDestroy(Decrackle* d);

// Into the container and every channel (channel = its index).
void DecrackleSetFifo(Decrackle* d, MeterFifo* fifo);
// "Crack thresh", dB: ratio = 10^(dB / 20).
void DecrackleSetThresh(Decrackle* d, float db);
// "Onset bypass".
void DecrackleSetOnsetBypass(Decrackle* d, bool on);
// "Onset thresh", dB: every onset detector gets the default parameters with
// this on ratio.
void DecrackleSetOnsetThresh(Decrackle* d, float db);
// The first channel's latency (144 samples at 48000 Hz, 132 at 44100 Hz).
int DecrackleGetLatency(const Decrackle* d);

// Every channel: energies, states, mix and line cleared, low band, repair
// filter and both delays cleared, long coefficient back to the fast one. The
// onset detector, processed, onsetPending and onsetIndex carry on; thresholds,
// onsetBypass and fifo stay.
void DecrackleReset(Decrackle* d);
// in[c] -> out[c] (in place allowed), delayed by the latency and crossfaded to
// the repair signal during bursts, in pieces of at most kDecracklePieceSize;
// burst starts and reached onsets are announced as events. removed[c] what
// the repair took away (0 while no repair runs); removed or one of its
// entries may be null.
void DecrackleProcess(Decrackle* d, const float* const in[], float* const out[], float* const removed[], int64_t n);

// The repair filter of a rate's class: tap count and coefficients (symmetric).
int DecrackleFirLength(float sampleRate);
const float* DecrackleFirCoeffs(float sampleRate);
