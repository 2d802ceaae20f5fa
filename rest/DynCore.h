// The gain computer and gain applier of the dynamics processor. Once per
// control block it takes the detector's level, reads the gain curve, smooths
// the resulting gain with separate attack and release coefficients and ramps
// the gain linearly across the next block. It writes the gated signal and,
// for the gate, the removed signal (input x (1 - gain)); it keeps the gain
// range since the message thread last read it and writes the gate's level and
// gain events.
//
// Logarithms, powers and the curve run once per control block; per sample
// there are only the ramps' multiply-adds.
#pragma once

#include "DynCurve.h"
#include "LevelDetector.h"

#include <atomic>
#include <cstdint>

struct GainRamp;
struct MeterFifo;

enum DynCoreFlags
{
    kDynCoreSharedDetector = 4,  // the detector belongs to the caller
    kDynCoreAutoMakeup = 8       // automatic makeup for compressor curves
};

struct DynCore
{
    float sampleRate;
    int32_t numChannels;
    uint32_t flags;
    int32_t controlBlock;  // samples
    float gain;            // dB, output gain of the curve (the makeup)
    float threshold;       // dB
    float ratio;           // as stored; at most 1 for the gate
    float makeupFactor;    // 10^(gain at the corner / 20)
    float attack;          // ms
    float release;         // ms
    float knee;            // dB
    GainRamp* gatedRamp;   // applies the gain
    GainRamp* removedRamp; // applies 1 - gain
    LevelDetector* detector;
    float level;           // dB, the level of the last control block
    float gainReduction;   // dB, at least -144
    float targetGain;
    float smoothedGain;    // the gain in force
    uint64_t blockRemaining;
    float attackCoeff;
    float releaseCoeff;
    float settle;          // 0.85: share of a step done after the attack or release time
    std::atomic<float> lowestGain;   // smoothed gain / makeup since the last read
    std::atomic<float> highestGain;
    std::atomic<uint64_t> processedSamples;
    DynCurve curve;
    MeterFifo* gateEvents;  // not owned
    int32_t eventCount;
    int32_t eventPeriod;    // control blocks per event pair
    float eventLowestGain;
    float eventHighestLevel;
    // The last power and logarithm with their arguments: a closed or fully
    // open gate asks for the same ones block after block (NaN: none kept).
    float lastReduction;
    float lastTargetGain;
    float lastEventGain;
    float lastEventGainDb;
};

// Initialises a record for sampleRate, numChannels and a control block of
// controlMs; with a shared detector the core uses it and never frees it,
// otherwise it creates its own. False when memory is short (the record then
// holds nothing that needs freeing).
bool DynCoreInit(DynCore* core, float sampleRate, int numChannels, float controlMs, LevelDetector* shared);
// A new initialised record, or null.
DynCore* DynCoreCreate(float sampleRate, int numChannels, float controlMs, LevelDetector* shared);
// Frees the ramps, the detector unless shared, and the record. Null is ignored.
void DynCoreDestroy(DynCore* core);

void DynCoreSetAttack(DynCore* core, float ms);
void DynCoreSetRelease(DynCore* core, float ms);
void DynCoreSetRatio(DynCore* core, float ratio);
void DynCoreSetThreshold(DynCore* core, float db);
void DynCoreSetGain(DynCore* core, float db);
void DynCoreSetKnee(DynCore* core, float db);
// Redesigns the curve from the stored settings and recomputes the makeup factor.
void DynCoreUpdateCurve(DynCore* core);
// The smoothing coefficient per control block for a time in ms.
float DynCoreTimeCoeff(const DynCore* core, float ms);

// One control-block step of the gain computer for a level in dB.
void DynCoreComputeGain(DynCore* core, float level);

// Gated signal into out[0..numChannels-1], removed signal into
// out[numChannels..2*numChannels-1]; level and gain events. The caller feeds
// the detector with each chunk first and never passes a chunk that crosses a
// control-block boundary.
void DynCoreProcess(DynCore* core, const float* const in[], float* const out[], uint64_t n);
// The same control-block steps, applying only the gain in place; no removed
// signal and no events.
void DynCoreProcessGainOnly(DynCore* core, float* const io[], uint64_t n);
// Back to the state after initialisation; times, coefficients, curve and ring stay.
void DynCoreReset(DynCore* core);

// Samples left in the current control block (0 right after a reset).
inline uint64_t DynCoreBlockRemaining(const DynCore* core) { return core->blockRemaining; }

// Read-and-reset of the gain range (message thread): returns the processed
// sample count since the last read and writes the lowest and highest gain in dB
// (-1e10 for a gain <= 0).
uint64_t DynCoreTakeGainRange(DynCore* core, float* minDb, float* maxDb);
