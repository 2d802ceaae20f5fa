// Spectrum frames for display.
//
// SpectData hands spectrum frames from the audio thread, which writes them, to
// the editor's timer, which reads them through the engine dispatcher: one row
// of power values per channel behind a TimedLock, and a ready flag that a read
// clears.
//
// SpectAnalyser produces such frames: it collects its input in one ring per
// row and, every hop, windows the last frame, transforms it and writes the
// scaled power spectrum into its SpectData. The writer (the audio thread) and
// the reader hold the record's lock only for copies of one row.
#pragma once

#include "FxTiming.h"
#include "FxVector.h"

#include <cstdint>

struct Fft;

enum { kSpectMaxRows = 2 };

// The frame dimensions, handed out by the dispatcher as one 8-byte value.
struct SpectDims
{
    int32_t frameSize;    // FFT size of the frames
    int32_t numChannels;  // rows, 1 or 2
};
static_assert(sizeof(SpectDims) == 8, "the dimensions travel as one 8-byte value");

struct SpectData
{
    int32_t frameSize;
    int32_t numChannels;
    int32_t numBins;              // frameSize / 2 + 1
    uint8_t locking;              // 1 after SpectDataInit; 0: operations skip the lock
    uint8_t ready;                // a complete frame waits to be read
    TimedLock lock;               // named "SpectData"
    float* rows[kSpectMaxRows];   // numChannels rows of numBins values, owned
};

// Sets the fields (numChannels limited to 1..2, frameSize to at least 0; bad
// values are logged), locking 1, ready 0, initialises the lock and allocates
// each row zeroed. False when an allocation fails; the record can still be
// destroyed.
bool SpectDataInit(SpectData* data, SpectDims dims);
// Frees the rows and destroys the lock (which logs its wait statistics).
void SpectDataDestroy(SpectData* data);
// A record from the allocation hooks, initialised; null on failure.
SpectData* SpectDataCreate(SpectDims dims);
// Destroys a record from SpectDataCreate and frees it; null is ignored.
void SpectDataDelete(SpectData* data);

// Zeroes every row; ready = 0.
void SpectDataClear(SpectData* data);
// replace != 0 copies numBins values into the row; replace = 0 keeps the larger
// of the stored and the new value per bin. Writing the last row sets ready.
// A row outside the record is ignored.
void SpectDataWrite(SpectData* data, const float* values, int row, int replace);
// The same with every value multiplied by scale.
void SpectDataWriteScaled(SpectData* data, const float* values, int row, int replace, float scale);
// When a frame is ready: copies every row (numBins values) into out[row],
// clears ready and returns true. Otherwise copies nothing and returns false.
bool SpectDataRead(SpectData* data, float* out[]);

bool SpectDataIsReady(SpectData* data);
SpectDims SpectDataGetDims(SpectData* data);
inline int SpectDimsNumBins(SpectDims dims)
{
    return dims.frameSize / 2 + 1;
}

struct SpectConfig
{
    int32_t frameLength;  // samples per analysed frame
    int32_t fftSize;      // power of two >= frameLength; the frame is zero-padded to it
    int32_t overlap;      // frames per frame length; hop = frameLength / overlap
    uint8_t peakHold;     // merge frames by per-bin maximum until read
    uint8_t monoMix;      // mix every input into one row
};

// frameLength = fftSize = NextPow2Capped(n), overlap 2, both flags 0.
void SpectConfigInit(SpectConfig* config, int n);
// Sets both sizes to NextPow2Capped(n) and overlap 2; keeps the flags.
void SpectConfigSetSize(SpectConfig* config, int n);

struct SpectAnalyser
{
    SpectConfig config;
    int32_t numInputs;               // 1 or 2
    int32_t numRows;                 // 1 with the mono mix, else numInputs
    int64_t hop;                     // frameLength / overlap
    int32_t numBins;                 // fftSize / 2 + 1
    int32_t overlap;
    float scale;                     // 4 / frameLength
    float* rings[kSpectMaxRows];     // numRows rings of ringLength, owned
    int64_t ringLength;              // = frameLength
    int64_t ringPosition;            // next ring slot written
    int64_t fill;                    // samples fed since the last frame
    float* transform;                // 2 x fftSize: the frame, then its spectrum; owned
    float* power;                    // numBins, owned
    float* window;                   // frameLength, owned
    SpectData* data;                 // {fftSize, numRows}, owned
    Fft* fft;                        // full layout, fftSize; owned
};

// Fills a record that the caller allocated zero-filled (FxCalloc): config
// copied, numInputs limited to 1..2, buffers, window, rings and data
// allocated. The config is sanitised first (sizes to a power of two, fftSize at
// least frameLength, overlap 1..frameLength; logged when changed). False when
// an allocation fails; SpectAnalyserDestroy still cleans up.
bool SpectAnalyserCreate(SpectAnalyser* analyser, const SpectConfig& config, int numInputs);
// Takes numInputs channels of n samples into the rings (mono mix: their mean);
// every hop analyses the last frame length of samples and publishes a frame.
void SpectAnalyserFeed(SpectAnalyser* analyser, const float* const in[], int64_t n);
// Rings zeroed, ring position and fill 0, its data cleared.
void SpectAnalyserReset(SpectAnalyser* analyser);
// SpectDataRead of its data.
bool SpectAnalyserRead(SpectAnalyser* analyser, float* out[]);
SpectDims SpectAnalyserGetDims(SpectAnalyser* analyser);
// Frees everything the analyser owns; the record stays.
void SpectAnalyserDestroy(SpectAnalyser* analyser);
// Destroys and frees a record from FxCalloc; null is ignored.
void SpectAnalyserDelete(SpectAnalyser* analyser);

// A new array (VecAlloc, free with VecFree) of n values
// w[i] = 0.5 (1 - cos(6.28318530718 (i + 1) / (n + 1))): a Hann window without
// its two zero end points. Null for n <= 0 or when the allocation fails.
float* HannWindowCreate(int n);
// The same window written into w[0..n), for callers that may not allocate.
void HannWindowFill(float* w, int n);
// out[k] = re^2 + im^2.
void VecMagSquared(float* out, const FxComplex* in, int64_t n);
