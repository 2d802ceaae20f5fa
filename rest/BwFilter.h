// The band-limiting filters of the hum and buzz section: a steep high-pass and
// low-pass whose coefficients come from the design table, not from a design at
// run time. Changing a cutoff or a switch selects another design; the change
// crossfades between two cascades so that it never clicks.
//
// SosCascade: second-order sections in double precision over up to 8 channels.
// BwFilter: one switchable filter (two cascades, two fades, the selection).
// BwFilterPair: the high-pass then the low-pass on the signal path.
// BwMonitorPair: their complements summed, what the band limiting removes.
//
// Records plus module functions; memory from the allocation hooks. Audio
// thread only after creation; nothing allocates after creation.
#pragma once

#include "BwFilterDesigns.h"

#include <cstdint>

struct GainRamp;

enum
{
    kBwMaxChannels = 8,
    kBwFilterPiece = 1024,   // samples per piece of a BwFilter call (its scratch)
    kBwMonitorPiece = 512,   // samples per piece of a BwMonitorPair call
    kBwMonitorMaxChannels = 2
};

struct SosCascade
{
    int32_t numChannels;  // at most 8
    int32_t capacity;     // sections the record has room for
    int32_t numSections;  // in use, at most capacity
    double gain;          // overall gain of the loaded design
    double* coeffs;       // capacity sections of (a2, b2, a1, b1)
    double* states[kBwMaxChannels];  // per channel capacity pairs (s0, s1): s1 the latest
};

// Zero coefficients and states, numSections = capacity, gain 0. Null on failure.
SosCascade* SosCascadeCreate(int numChannels, int capacity);
// Loads a design (at most capacity sections) and clears the states.
void SosCascadeLoad(SosCascade* cascade, const BwDesign& design);
void SosCascadeLoadSingle(SosCascade* cascade, const BwDesignSingle& design);
// In place allowed; the pointer arrays are not changed. A channel whose state
// is no longer finite at the end of the call (a NaN or infinite input) is
// cleared and the fact logged, once and then counted.
void SosCascadeProcess(SosCascade* cascade, const float* const in[], float* const out[], uint64_t n);
void SosCascadeReset(SosCascade* cascade);
void SosCascadeFree(SosCascade* cascade);  // null is ignored

struct BwFilter
{
    int32_t numChannels;
    int32_t capacity;
    SosCascade* current;          // heard
    SosCascade* next;             // faded in by a crossfade
    GainRamp* fadeOut;
    GainRamp* fadeIn;
    int32_t crossfadeLength;      // samples; 512 at creation
    int64_t crossfadeRemaining;   // 0: no crossfade
    const void* design;           // the design asked for last: a BwDesign, or the identity
    int32_t allowCrossfade;
    int32_t selectPending;
    int32_t designIsDouble;       // 1: design is a BwDesign; 0: the identity (BwDesignSingle)
    float* scratch[kBwMaxChannels];  // kBwFilterPiece floats each
};

// Starts off (the identity loaded). Null on failure.
BwFilter* BwFilterCreate(int numChannels, int capacity);
// Asks for a table design or the identity, then BwFilterSelect.
void BwFilterRequest(BwFilter* filter, const BwDesign* design, bool allowCrossfade);
void BwFilterRequestIdentity(BwFilter* filter, bool allowCrossfade);
// Carries out a waiting selection unless a crossfade runs: at once (the state
// cleared) when crossfades are not allowed, else as a crossfade into next.
void BwFilterSelect(BwFilter* filter);
// In place allowed.
void BwFilterProcess(BwFilter* filter, const float* const in[], float* const out[], uint64_t n);
void BwFilterSetCrossfadeLength(BwFilter* filter, int length);
// Clears both cascades' states; a running crossfade carries on.
void BwFilterReset(BwFilter* filter);
// The identity heard, nothing waiting, no crossfade.
bool BwFilterIsOff(const BwFilter* filter);
void BwFilterFree(BwFilter* filter);  // null is ignored

struct BwFilterPair
{
    float sampleRate;
    int32_t numChannels;
    const BwDesignSet* designSet;  // always set 0
    float loFreq;
    int32_t loIndex;
    int32_t loEnabled;
    float hiFreq;
    int32_t hiIndex;
    int32_t hiEnabled;
    BwFilter* lo;  // low-pass
    BwFilter* hi;  // high-pass
};

BwFilterPair* BwFilterPairCreate(int numChannels, float sampleRate);
// The high-pass, then the low-pass; a plain copy (none in place) while both are off.
void BwFilterPairProcess(BwFilterPair* pair, const float* const in[], float* const out[], uint64_t n);
void BwFilterPairSetLoFreq(BwFilterPair* pair, float f, bool allowCrossfade);
void BwFilterPairSetHiFreq(BwFilterPair* pair, float f, bool allowCrossfade);
void BwFilterPairSetLoEnable(BwFilterPair* pair, bool on, bool allowCrossfade);
void BwFilterPairSetHiEnable(BwFilterPair* pair, bool on, bool allowCrossfade);
void BwFilterPairSetCrossfadeLength(BwFilterPair* pair, int length);
void BwFilterPairReset(BwFilterPair* pair);
void BwFilterPairFree(BwFilterPair* pair);

struct BwMonitorPair
{
    float sampleRate;
    int32_t numChannels;  // at most 2
    int32_t hiIndex;
    int32_t hiEnabled;
    int32_t loIndex;
    int32_t loEnabled;
    BwFilter* hiComp;   // low-pass at the high-pass cutoff: what the high-pass removes
    BwFilter* loComp;   // high-pass at the low-pass cutoff: what the low-pass removes
    GainRamp* hiGate;   // 128 samples, never changed
    GainRamp* loGate;
    float* scratch[kBwMonitorMaxChannels];  // kBwMonitorPiece floats each
};

BwMonitorPair* BwMonitorPairCreate(int numChannels, float sampleRate);
// out = hiGate x hiComp(in) + loGate x loComp(in), in pieces of kBwMonitorPiece.
void BwMonitorPairProcess(BwMonitorPair* pair, const float* const in[], float* const out[], uint64_t n);
void BwMonitorPairSetLoFreq(BwMonitorPair* pair, float f, bool allowCrossfade);
void BwMonitorPairSetHiFreq(BwMonitorPair* pair, float f, bool allowCrossfade);
void BwMonitorPairSetLoEnable(BwMonitorPair* pair, bool on, bool allowCrossfade);
void BwMonitorPairSetHiEnable(BwMonitorPair* pair, bool on, bool allowCrossfade);
// The two filters' crossfades; the gates keep 128 samples.
void BwMonitorPairSetCrossfadeLength(BwMonitorPair* pair, int length);
void BwMonitorPairReset(BwMonitorPair* pair);
void BwMonitorPairFree(BwMonitorPair* pair);
