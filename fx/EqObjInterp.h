// One biquad band over up to eight channels whose band, type or bypass can
// change while audio runs. A small change ramps the coefficients linearly over
// interpCount samples; a large one (another type, a big jump of frequency, Q or
// gain, a bypass request) crossfades the old and the new filter. Changes made
// through the Set operations while a ramp is half done wait for its end.
// Audio thread only.
#pragma once

#include "Biquad.h"

#include <cstdint>

enum { kEqObjInterpMaxChannels = 8 };

enum EqObjInterpFlags
{
    kEqObjBypassRequested = 1,
    kEqObjBypassInEffect = 2,
    kEqObjCrossfading = 4  // the running ramp is a crossfade, not a coefficient ramp
};

struct EqObjInterp
{
    int32_t bandPending;
    EqBand pendingBand;
    int32_t typePending;
    int32_t pendingType;
    int32_t bypassPending;
    int32_t pendingBypass;
    uint32_t flags;
    int32_t currentType;
    int32_t newType;
    int32_t numChannels;
    EqBand currentBand;
    EqBand newBand;
    BiquadCoeffs coeffs;       // in use; stepped during a coefficient ramp
    BiquadCoeffs target;       // the new design; the per-sample increments during a coefficient ramp
    BiquadCoeffs savedTarget;  // the new design during a coefficient ramp
    double* statesA;           // running filter, 2 per channel
    double* statesB;           // new filter during a crossfade, 2 per channel
    float crossfadeWeight;
    float crossfadeStep;
    uint64_t interpCount;  // ramp length; 0 makes every change immediate
    uint64_t remaining;    // samples left in the running ramp; 0 = none
    int32_t stateFaultLogged;  // a cleared non-finite state was reported since the last init or reset
};

// A zeroed band (silent until its first update); null when memory is short.
// numChannels outside 1..8 is logged and clamped.
EqObjInterp* EqObjInterpCreate(int type, int numChannels);
// The same on a zeroed, destroyed or earlier initialised record; returns 0
// when memory is short (the band then passes its input through).
int EqObjInterpInit(EqObjInterp* eq, int type, int numChannels);
void EqObjInterpDestroy(EqObjInterp* eq);  // frees the state arrays
void EqObjInterpFree(EqObjInterp* eq);     // frees them and the record

void EqObjInterpSetInterpCount(EqObjInterp* eq, uint64_t n);

// The core change. With interpolate != 0 and interpCount != 0 a ramp is set
// up (replacing one that has not processed a sample yet); otherwise the change
// takes effect at once and ends any running ramp.
void EqObjInterpUpdate(EqObjInterp* eq, const EqBand& band, int type, int interpolate);
void EqObjInterpSetBand(EqObjInterp* eq, const EqBand& band, int interpolate);
void EqObjInterpSetType(EqObjInterp* eq, int type, int interpolate);
void EqObjInterpSetBypass(EqObjInterp* eq, int bypass, int interpolate);

// Filters n samples of each channel (in place allowed); the caller's pointer
// arrays are not changed. Returns 1 while a ramp is still running afterwards.
int EqObjInterpProcess(EqObjInterp* eq, float* const in[], float* const out[], uint64_t n);

// Ends a running ramp at once and applies the waiting changes without ramps.
void EqObjInterpFlush(EqObjInterp* eq);
// Flush, then clear the filter states.
void EqObjInterpReset(EqObjInterp* eq);

int EqObjInterpIsBypassed(const EqObjInterp* eq);
int EqObjInterpIsIdle(const EqObjInterp* eq);  // no ramp half done
int EqObjInterpGetType(const EqObjInterp* eq);
EqBand EqObjInterpGetBand(const EqObjInterp* eq);

// The frequency, Q and gain part of the large-change test.
bool EqObjIsLargeChange(const EqBand& a, const EqBand& b);
