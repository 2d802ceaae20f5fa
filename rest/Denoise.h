// Spectral noise reduction: a short-time Fourier transform processor that
// compares each frame's power spectrum with a noise profile and lowers every
// bin by a gain from a knee table, never below a floor gain, smoothed over time
// with attack and release and sped up on transients. It writes the processed
// and the removed signal, publishes three display spectra (input, output and
// noise profile) and learns its noise profile on request (DenoiseProfile.h).
// A record plus free functions; memory from the allocation hooks. Processing,
// setters and reset run on the audio thread; the spectra reach the message
// thread only through their SpectData.
//
// The path delays by N + hop samples: frames of N samples every hop = N / 4,
// zero-padded to 4 N, gains per bin, overlap-added back; the removed signal is
// the high-passed input at the same delay minus the output.
#pragma once

#include "DenoiseProfile.h"
#include "SpectAnalyser.h"
#include "TableLookup.h"

#include <cstdint>

struct Fft;

enum
{
    kDenoiseMaxChannels = 2,
    kDenoiseScalePoints = 11,
    kDenoiseHistory = 4,    // hops of transient history
    kDenoiseKneeSoft = 0,
    kDenoiseKneeMedium = 1,
    kDenoiseKneeHard = 2,
    kDenoiseNumKnees = 3
};

// A parameter over frequency: value x scale point at 11 points about an octave
// apart, mapped and interpolated to every bin.
struct DenoiseCurve
{
    float value;
    float* curve;                          // per bin, owned
    float points[kDenoiseScalePoints];     // scale points, 1 after initialisation
    float computed[kDenoiseScalePoints];   // mapped value x point
    int32_t dirty;                         // rebuilt at the next DenoiseProcess
};

enum DenoiseCurveId
{
    kDenoiseThreshold = 0,  // dB; max(1, 10^(x / 10)) times the profile
    kDenoiseAmount,         // dB; min(1, 10^(-x / 20)) floor gain
    kDenoiseAttack,         // ms; a / max(a, x / 1000), a = 1 / frame rate
    kDenoiseRelease,        // ms; the same
    kDenoiseNumCurves
};

struct Denoise
{
    float sampleRate;
    int32_t numChannels;   // min(requested, 2)
    int32_t frame;         // N, by sample-rate class
    int32_t hop;           // N / 4
    int32_t fftSize;       // 4 N
    int32_t bins;          // fftSize / 2 + 1
    float scale;           // 4 / N, the display scale
    float scaleDb;         // -20 log10(scale)
    float* inputRings[kDenoiseMaxChannels];   // N + hop, high-passed input
    int32_t inputRingSize;
    int32_t inputPosition;                    // next slot written (the oldest)
    int32_t hopPosition;                      // samples since the last frame
    float* outputRings[kDenoiseMaxChannels];  // N + 2 hop, overlap-added output
    int32_t outputRingSize;
    int32_t outputPosition;                   // next slot read
    float* work;                              // 2 fftSize: frame and spectrum
    float* power;                             // bins
    float* learnSums[kDenoiseMaxChannels];    // bins
    float* profiles[kDenoiseMaxChannels];     // bins, noise power (raw scale)
    float* analysisWindow;                    // N
    float* riseWindow;                        // hop
    float* fallWindow;                        // hop
    float* outputPower;                       // bins
    SpectDims spectFormat;                    // {fftSize, numChannels}
    SpectData inputSpectrum;
    SpectData outputSpectrum;
    SpectData profileSpectrum;
    int32_t bandCount;                                       // 31
    PwlPoint* bandPoints[kDenoiseMaxChannels];              // 31 {Hz, dB}, owned
    PwlTable bandTables[kDenoiseMaxChannels];
    int32_t profileDirty;
    float floors[kDenoiseMaxChannels][kDenoiseBands];        // dB, display scale
    const LinearTable* kneeTable;
    int32_t learnMode;            // the owner asks for learning ("Noise learn")
    int32_t isLearning;
    int32_t manualMode;           // learning ends with the request, not after a time
    int32_t learnedFrames;
    int32_t learnFramesTarget;
    float learnTimeSec;
    int32_t autoAttack;
    float frameRate;              // sampleRate / hop
    float* gainStates[kDenoiseMaxChannels];  // bins, smoothed gain per bin
    int32_t scalePointBins[kDenoiseScalePoints];
    DenoiseCurve curves[kDenoiseNumCurves];
    float hopPowers[kDenoiseMaxChannels][kDenoiseHistory];
    float heldPowers[kDenoiseMaxChannels][kDenoiseHistory];
    float holdDecay;              // OnePoleCoeff(frame rate, 10)
    int32_t historyIndex;
    double hpState[kDenoiseMaxChannels];
    double hpB0;
    double hpB1;
    double hpA1;
    void* learnUserData;
    DenoiseLearnCallback learnCallback;
    Fft* transform;               // packed, fftSize
    // The learning's smoothing buffers, so that a completion on the audio
    // thread allocates nothing.
    float* smoothed;                  // fftSize / 2 + 1
    float* smoothingWindow;           // smoothingWindowCapacity taps
    int32_t smoothingWindowCapacity;  // the widest window of the smoothing
};

// Initialises a record for the rate and channel count (limited to 1..2,
// logged when changed): sizes by sample-rate class, arrays, the three spectra,
// windows, rings, bands with every floor at -160 dB and the profile built from
// them (which publishes the profile spectrum once), curve values 9 dB, 24 dB,
// 10 ms, 100 ms, soft knee, learn time 0.5 s, auto attack on, the input
// high-pass. False when an allocation fails; DenoiseDestroy still cleans up.
bool DenoiseInit(Denoise* d, float sampleRate, int numChannels);
// A record from the allocation hooks, initialised; null on failure.
Denoise* DenoiseCreate(float sampleRate, int numChannels);
// Frees every array, the three spectra, the transform and the record (which
// must come from the allocation hooks). Null is ignored.
void DenoiseDestroy(Denoise* d);

// Zeroes the input and output rings and the high-pass states and sets the
// input, hop and output positions to 0. Gains, curves, profile, floors,
// learning and transient history stay.
void DenoiseReset(Denoise* d);
// in[c] -> out[c] (in place allowed), removed[c] = delayed input - output;
// removed or one of its entries may be null. Non-finite input samples enter
// as 0 (logged), so they cannot stay in the high-pass state.
void DenoiseProcess(Denoise* d, const float* const in[], float* const out[], float* const removed[], uint64_t n);

// Curve values; each marks its curve dirty.
void DenoiseSetThreshold(Denoise* d, float db);
void DenoiseSetAmount(Denoise* d, float db);
void DenoiseSetAttack(Denoise* d, float ms);
void DenoiseSetRelease(Denoise* d, float ms);
// Scale point index 0..10 of a curve; any other index is ignored.
void DenoiseSetThresholdPoint(Denoise* d, int index, float value);
void DenoiseSetAmountPoint(Denoise* d, int index, float value);
void DenoiseSetAttackPoint(Denoise* d, int index, float value);
void DenoiseSetReleasePoint(Denoise* d, int index, float value);
// Rebuilds a curve's per-bin values from its value and points; dirty = 0.
void DenoiseBuildCurve(Denoise* d, DenoiseCurveId id);
// "Noise knee": index clamped to 0..2 selects soft, medium or hard.
void DenoiseSetKnee(Denoise* d, int index);
// "Noise auto attack"; switching it on clears the transient history.
void DenoiseSetAutoAttack(Denoise* d, bool on);
void DenoiseClearTransientHistory(Denoise* d);

// N + hop samples (640 at 44100 and 48000 Hz).
int DenoiseLatency(const Denoise* d);
// {fftSize, numChannels} of the three display spectra.
SpectDims DenoiseGetSpectFormat(const Denoise* d);
// SpectDataRead of the spectra: true and numChannels rows of bins values when a
// new frame was ready. Right after initialisation only the profile spectrum
// has a frame (the profile of the initial floors); the input and output spectra
// have one once a frame has been analysed, the per-bin maximum of all frames
// since the last read.
bool DenoiseReadInputSpectrum(Denoise* d, float* out[]);
bool DenoiseReadOutputSpectrum(Denoise* d, float* out[]);
bool DenoiseReadProfileSpectrum(Denoise* d, float* out[]);

// The knee tables: 101 segments over 0..1, 1/step 101.
const LinearTable* DenoiseKneeTable(int index);
// Frame length N for a rate's class.
int DenoiseFrameForRate(float sampleRate);
// Analysis-synthesis windows of hop values.
float* SpectWindowRise(int hop);
float* SpectWindowFall(int hop);
