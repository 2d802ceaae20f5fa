// Second-order filter designs for the equaliser band types and the loops that
// run them over audio. Coefficients and filter states are double; audio is
// float. Every design returns usable coefficients: parameters that would give
// an unstable, degenerate or non-finite filter give the identity instead.
#pragma once

#include "TableLookup.h"

#include <cstdint>

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoeffs
{
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

// b0 = 1, the rest 0: passes the signal unchanged (not scaled by a band's gain).
extern const BiquadCoeffs kBiquadIdentity;

struct EqBand
{
    float sampleRate;  // Hz
    float freq;        // Hz
    float q;           // Q of the shelves; bandwidth in octaves of peak, notch and band-pass
    float gainDb;      // boost or cut of the peak and shelf types
    float gain;        // linear output gain, multiplies b0, b1 and b2
};

// Band types as passed to EqObjDesign; any other value designs the identity.
enum EqType
{
    kEqTypeLowpass = 0,          // two poles, one zero at z = -1
    kEqTypeLowpass2 = 1,         // two poles, double zero at z = -1
    kEqTypeHighpass = 2,         // two poles, double zero at z = +1
    kEqTypePeak = 3,
    kEqTypeNotch = 4,
    kEqTypeBandpass = 5,         // inverted polarity at the centre
    kEqTypeLowShelf = 6,
    kEqTypeHighShelf = 7,
    kEqTypeVintageLowShelf = 8,
    kEqTypeVintageHighShelf = 9,
    kEqTypeResLowShelf = 10,
    kEqTypeResHighShelf = 11,
    kEqTypeNone = 12             // pass-through
};

struct EqTypeName
{
    int code;
    const char* name;
};

// The selectable types in menu order; readers use the names by position.
enum { kEqTypeNameCount = 11 };
extern const EqTypeName EqTypeNames[kEqTypeNameCount];

// The vintage shelves' {q, frequency scale} curve.
extern const PwlTable kEqVintageShelfTable;

BiquadCoeffs EqObjDesign(int type, const EqBand& band);

BiquadCoeffs BiquadDesignLowpass(float fs, float f, float gain);
BiquadCoeffs BiquadDesignLowpass2(float fs, float f, float gain);
BiquadCoeffs BiquadDesignHighpass2(float fs, float f, float gain);
BiquadCoeffs BiquadDesignPeak(float fs, float f, float bandwidthOct, float gainDb, float gain);
BiquadCoeffs BiquadDesignNotch(float fs, float f, float bandwidthOct, float gain);
BiquadCoeffs BiquadDesignBandpass(float fs, float f, float bandwidthOct, float gain);
BiquadCoeffs BiquadDesignShelf(float fs, float f, float gainDb, float q, float gain, bool high);
BiquadCoeffs BiquadDesignShelf2Q(float fs, float f, float gainDb, float qZero, float qPole, float gain, bool high);
BiquadCoeffs BiquadDesignVintageShelf(float fs, float f, float gainDb, float q, float gain, bool high);

BiquadCoeffs BiquadDesignLowShelf(float fs, float f, float gainDb, float gain);
BiquadCoeffs BiquadDesignHighShelf(float fs, float f, float gainDb, float gain);
BiquadCoeffs BiquadDesignResLowShelf(float fs, float f, float gainDb, float q, float gain);
BiquadCoeffs BiquadDesignResHighShelf(float fs, float f, float gainDb, float q, float gain);
BiquadCoeffs BiquadDesignVintageLowShelf(float fs, float f, float gainDb, float q, float gain);
BiquadCoeffs BiquadDesignVintageHighShelf(float fs, float f, float gainDb, float q, float gain);

// Pole radius of a one-pole smoother y += (1 - p)(x - y) with cut-off f;
// 1 at f = 0. A non-finite result (NaN or infinite input) gives 0, no smoothing.
double OnePoleCoeff(float fs, float f);

// Runners. A biquad state is two doubles per channel, w1 then w2 (direct
// form II). Input and output may be the same buffer. The multi-channel runners
// advance every in[c] and out[c] by n, so the next segment of a block can be
// run with the same arrays.
void BiquadRun(const float* in, float* out, uint64_t n, const BiquadCoeffs& coeffs, double state[2]);

void BiquadRunMulti(int numChannels, float* in[], float* out[], uint64_t n, const BiquadCoeffs& coeffs,
                    double* states[]);

// The coefficients are stepped by the increments before every sample; every
// channel starts from the same values and coeffs holds the values after n steps.
void BiquadRunInterp(int numChannels, float* in[], float* out[], uint64_t n, BiquadCoeffs& coeffs,
                     const BiquadCoeffs& increments, double* states[]);

// Runs two filters on the same input and mixes (1 - g) * old + g * new, g
// starting at weight and growing by step after every sample. Returns the
// weight after n samples.
float BiquadRunCrossfade(int numChannels, float* in[], float* out[], uint64_t n, const BiquadCoeffs& oldCoeffs,
                         double* oldStates[], const BiquadCoeffs& newCoeffs, double* newStates[], float weight,
                         float step);
