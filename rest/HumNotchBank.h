// Ten interpolated filter bands tuned to the hum fundamental and its
// harmonics 2 to 10. The notch kind removes the hum by running its active
// notches in series; the band-pass kind isolates the same hum by summing ten
// band-pass filters run in parallel (for the section's monitor). Record plus
// module functions; memory from the allocation hooks. Audio thread only.
#pragma once

#include "EqObjInterp.h"

#include <cstdint>

enum
{
    kHumBands = 10,
    kHumBankMaxChannels = 2,
    kHumBankPiece = 512  // samples per piece of the band-pass sum
};

enum HumNotchBankKind
{
    kHumBankNotch = 0,     // removes the hum
    kHumBankBandPass = 1   // isolates the hum the notch bank removes
};

struct HumNotchBank
{
    float sampleRate;
    int32_t numChannels;                  // at most 2
    EqObjInterp* bands[kHumBands];        // band k - 1 tuned to harmonic k
    float* partial[kHumBankMaxChannels];  // band-pass kind: one band's output
    float* sum[kHumBankMaxChannels];      // band-pass kind: the running sum
    float freq;                           // fundamental, Hz; 60 after creation
    float width;                          // octaves; 0.1 after creation
    int32_t harmonics;                    // active bands, 1..10; 1 after creation
    int32_t kind;                         // HumNotchBankKind
    int32_t bypass;                       // nonzero: notch passes, band-pass is silent
};

// Tuned to 60 Hz, width 0.1, one harmonic, not bypassed. Null on failure.
HumNotchBank* HumNotchBankCreate(float sampleRate, int numChannels, int kind);
void HumNotchBankFree(HumNotchBank* bank);  // null is ignored

// Setters; HumNotchBankUpdate hands the values to the bands.
void HumNotchBankSetFreq(HumNotchBank* bank, float freq);
void HumNotchBankSetWidth(HumNotchBank* bank, float width);
// Truncated toward zero and limited to 1..10.
void HumNotchBankSetHarmonics(HumNotchBank* bank, float harmonics);
void HumNotchBankSetBypass(HumNotchBank* bank, int bypass);
// Truncation and limits of HumNotchBankSetHarmonics.
int HumHarmonicsOf(float v);

// Every band gets its new description; ramp != 0 lets them ramp.
void HumNotchBankUpdate(HumNotchBank* bank, int ramp);
// In place allowed; the pointer arrays are not changed.
void HumNotchBankProcess(HumNotchBank* bank, float* const in[], float* const out[], uint64_t n);
// Ramps end at their targets, waiting changes apply, filter states clear.
void HumNotchBankReset(HumNotchBank* bank);
