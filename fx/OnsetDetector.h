// Onset detection: the starts of loud events in a signal. The detector follows
// the peak envelope of its summed input channels, smooths that envelope with a
// slow low-pass and reports the sample index at which the envelope rises a
// given ratio above its smoothed version (and above an absolute floor), with
// hysteresis for the fall. PeakEnvelope is the peak follower it uses. Records
// plus free functions; memory from the allocation hooks. Audio thread only.
#pragma once

#include "Biquad.h"

#include <cstdint>

enum
{
    kOnsetMaxChannels = 8,
    kOnsetChunk = 512  // samples analysed per chunk
};

struct OnsetParams
{
    float envelopeTime;   // s: release time of the peak follower
    float smoothingTime;  // s: 1 / cut-off of the smoothing low-pass
    float onRatioDb;      // envelope over smoothed envelope needed to switch on
    float offRatioDb;     // below envelope x this ratio the detector switches off
    float floorDb;        // level the envelope must exceed to switch on
};

// {0.1, 0.1, 9, -1, -40}.
OnsetParams OnsetParamsDefault();

struct PeakEnvelope
{
    float sampleRate;
    float time;     // s
    float decay;    // per-sample factor
    int32_t unused;
    double state;
};

typedef void (*OnsetCallback)(void* user, uint32_t sampleIndex);

struct OnsetDetector
{
    int32_t numChannels;        // 1 after creation, at most 8
    PeakEnvelope* envelope;     // owned
    OnsetParams params;         // the last parameters set
    float sampleRate;
    OnsetCallback callback;     // called at each onset; null: no report
    uint32_t sampleCounter;     // samples processed so far
    void* user;                 // passed to the callback
    BiquadCoeffs smoothing;     // low-pass of the envelope
    double smoothingState[2];
    float* envelopeBuf;         // kOnsetChunk, owned
    float* smoothedBuf;         // kOnsetChunk, owned
    int32_t on;                 // 0 off, 1 on
    float onRatio;              // linear factors of params
    float offRatio;
    float floor;
};

// A zeroed detector: numChannels 1, an envelope for the default envelope
// time, the default parameters, both buffers zeroed. Null on failure.
OnsetDetector* OnsetDetectorCreate(float sampleRate);
// The same into an existing zero-filled record; false on failure.
bool OnsetDetectorInit(OnsetDetector* od, float sampleRate);
// Frees the envelope and the buffers; the record stays.
void OnsetDetectorDestroy(OnsetDetector* od);
// Destroys and frees the record; null is ignored.
void OnsetDetectorFree(OnsetDetector* od);
// Stores params; the envelope's time, the smoothing low-pass (1 / smoothing
// time) and the linear ratios follow. Smoothing and on state stay.
void OnsetDetectorSetParams(OnsetDetector* od, const OnsetParams& params);
// Analyses numChannels channels of n samples (summed when there are several)
// in chunks of kOnsetChunk; produces no audio. Each off-to-on transition above
// the floor calls the callback with the running sample counter. The caller's
// pointer array is left as it is.
void OnsetDetectorProcess(OnsetDetector* od, const float* const in[], uint64_t n);

PeakEnvelope* PeakEnvelopeCreate(float sampleRate, float time);
// decay = OnePoleCoeff(sampleRate, 1 / time), state 0.
void PeakEnvelopeInit(PeakEnvelope* e, float sampleRate, float time);
void PeakEnvelopeSetTime(PeakEnvelope* e, float time);
// Per sample: the state decays by the one-pole factor and jumps to |x| when
// |x| is above it; out is the state. in may equal out.
void PeakEnvelopeProcess(PeakEnvelope* e, const float* in, float* out, uint64_t n);
void PeakEnvelopeFree(PeakEnvelope* e);  // null is ignored
