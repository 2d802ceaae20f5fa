// Real FFT of N samples (a power of two), in place in the caller's buffer, in
// one of two spectrum layouts, for bins X[k] = sum x[n] e^(-2 pi i k n / N):
//
// - full: N complex values {re, im}, X[0] and X[N/2] real, X[N - k] the
//   conjugate of X[k]; the buffer holds 2N floats.
// - packed: N floats: [0] = X[0], [1] = X[N/2] (both real), then for
//   k = 1..N/2-1: [2k] = Re X[k], [2k+1] = Im X[k].
//
// The forward transform is unscaled; the inverse is scaled by 1/N, so
// FftInverse(FftForward(x)) gives x back.
//
// The transform itself is FFTW's (single precision). Its plans are made when
// the Fft is created and destroyed when it is freed, both under one
// process-wide lock, since FFTW's planner is not thread-safe; executing a plan
// is, so transforms take no lock and allocate nothing. Create and free off the
// audio thread.
#pragma once

#include "FxVector.h"

#include <cstdint>

struct fftwf_plan_s;

struct Fft
{
    uint64_t n;                   // transform length, a power of two
    int32_t packed;               // 0: full layout; otherwise packed
    FxComplex* work;              // the transform's half spectrum X[0..N/2]; SIMD-aligned, owned
    float* real;                  // N floats, SIMD-aligned: the real side when the caller's buffer is not
    fftwf_plan_s* forwardPlan;    // real to half spectrum, out of place
    fftwf_plan_s* inversePlan;    // half spectrum to real, unscaled
    void* block;                  // the one allocation holding work and real
};

// A new Fft of length n in the given layout, its plans made now. Null (and
// logged) when n is not a power of two of at least 1, or memory or a plan
// cannot be had.
Fft* FftCreate(int packed, uint64_t n);
// Destroys the plans and frees the buffers and the record; null is ignored.
void FftFree(Fft* fft);

// buffer: N real samples in, the spectrum in the Fft's layout out.
void FftForward(Fft* fft, float* buffer);
// buffer: a spectrum in the Fft's layout in, N real samples out. In the full
// layout only X[0..N/2] are read: the rest is taken as their conjugates.
void FftInverse(Fft* fft, float* buffer);

// Layout converters between the transform's own half spectrum (X[0..N/2],
// N/2 + 1 complex values) and the two layouts, each (source, destination, N).
// For N < 4 only the values the layouts hold are written: a packed spectrum
// of length 1 is X[0] alone.
void FftRealToFull(const FxComplex* half, float* full, uint64_t n);
void FftRealToPacked(const FxComplex* half, float* packed, uint64_t n);
void FftFullToReal(const float* full, FxComplex* half, uint64_t n);
void FftPackedToReal(const float* packed, FxComplex* half, uint64_t n);

// The number of bits of n - 1: log2 n for a power of two.
uint32_t FftLog2(uint64_t n);
