// The noise reduction's noise profile and its learning. The profile (noise
// power per bin and channel) is described by 31 floor values per channel, in dB
// on the display scale, at third-octave band frequencies from 20 Hz to 20 kHz;
// the per-bin profile is interpolated from them. Floors are set one by one or
// learned from the input: the module averages the power spectra of a stretch
// of input, smooths the average over half an octave, samples it at the band
// frequencies, stores the result as the new floors and calls its owner back.
// All operations run on the audio thread; the profile spectrum reaches the
// interface only through its SpectData.
#pragma once

#include <cstdint>

struct Denoise;

enum { kDenoiseBands = 31 };

typedef void (*DenoiseLearnCallback)(void* userData);

// The band frequencies f_j = 20 x 1000^(j / 30), j = 0..30 (Hz).
float DenoiseBandFrequency(int band);

// Stores the floor (dB) and marks the profile dirty; ignored unless
// 0 <= channel < numChannels and 0 <= band < 31.
void DenoiseSetFloor(Denoise* d, int channel, int band, float db);
// The floor; -160 for a channel outside 0..numChannels - 1 or a band outside
// 0..30 (also for a null module).
float DenoiseGetFloor(const Denoise* d, int channel, int band);

// "Noise learn": when learning runs, on is false and manual mode is off, the
// learning is abandoned (profile rebuilt from the floors, isLearning 0). Then
// learnMode = on, and the "learnMode ..." line is logged at level Info.
void DenoiseSetLearnMode(Denoise* d, bool on);
// Stores both; learn frames target = seconds x sampleRate / hop, rounded half
// away from zero. Negative or non-finite seconds count as 0 (logged).
void DenoiseSetLearnTime(Denoise* d, bool manual, float seconds);
// Called with userData when a learning completes (when set).
void DenoiseSetLearnCallback(Denoise* d, DenoiseLearnCallback callback, void* userData);

// floors -> band tables -> profiles -> profile spectrum; profile dirty = 0.
void DenoiseRebuildProfile(Denoise* d);
// The profile spectrum receives every channel's profile x scale^2 (replacing
// its rows) under its lock; ready after the last row.
void DenoisePublishProfile(Denoise* d);
// The completion's conversion alone: the smoothed profiles sampled at the band
// frequencies into the floors, then DenoiseRebuildProfile. Each floor is held
// to the floor records' range, -160 to 0 dB (a band without power, NaN
// included, gives -160). Uses the buffers made at initialisation; allocates
// nothing.
void DenoiseLearnFloors(Denoise* d);

// The smoothing buffers of the learning, made at initialisation and freed
// with the module.
bool DenoiseAllocLearnBuffers(Denoise* d);
void DenoiseFreeLearnBuffers(Denoise* d);

// The learning's steps inside a frame, for the frame analysis. Begin, before
// the channels: completes a manual learning whose request has ended, and
// starts a requested one when a channel's newest hop has signal; true when
// the frame is a learning frame (no gains applied). AddFrame: a channel's raw
// power spectrum joins the learn sum. End, after the channels: the running
// average becomes the profile, a timed learning that has its frames (or a
// manual one whose request ended) completes, and the profile is published.
bool DenoiseLearnBeginFrame(Denoise* d);
void DenoiseLearnAddFrame(Denoise* d, int channel, const float* power);
void DenoiseLearnEndFrame(Denoise* d);

// A new array of size / 2 + 1 values (VecAlloc; the caller frees it with
// VecFree): each bin a window-weighted mean over `octaves` around it. Null on
// bad arguments or a failed allocation.
float* SpectSmoothOctave(const float* spectrum, int size, float octaves);
// The same into result (size / 2 + 1 values) with window as scratch for the
// window taps (windowCapacity values, at least SpectSmoothWindowCapacity):
// allocates nothing. False on bad arguments or a window too small.
bool SpectSmoothOctaveInto(const float* spectrum, int size, float octaves, float* result, float* window,
                           int windowCapacity);
// The widest window the smoothing of a spectrum of this size needs.
int SpectSmoothWindowCapacity(int size, float octaves);

// Windows of n values (VecAlloc; free with VecFree); null for n <= 0.
float* SpectWindowRect(int n);
float* SpectWindowTriangle(int n);
// The window named by the build's smoothing window name, "hanning".
float* SpectWindowByName(int n);
// The same for a given name: the first 8 characters of "rectangular",
// "triangular" or "hanning" select a window; any other name gives none (null).
float* SpectWindowByNameFor(const char* name, int n);
// The named window written into w[0..n); false (nothing written) for an
// unknown name or n <= 0.
bool SpectWindowFillByName(const char* name, float* w, int n);
