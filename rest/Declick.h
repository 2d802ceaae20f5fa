// Click repair: finds isolated clicks (short bursts of energy that rise
// suddenly and fall back within about a millisecond) from the variance of a
// 0.5 ms window and repairs them by drawing a straight line across the damaged
// stretch. A container with one channel record per channel; memory from the
// allocation hooks. Audio thread only.
//
// The output is the input delayed by the latency (d + e: 0.5 ms + 10 ms),
// which gives the detector 10 ms of look-ahead: a click is confirmed while the
// samples just before it are still waiting to be output, so the line can
// start there. Non-finite input samples are taken as silence, so one bad
// sample cannot poison the running sums for good.
#pragma once

#include <cstdint>

struct MeterFifo;

enum { kDeclickMaxChannels = 2 };

// DeclickChannel::state.
enum { kDeclickIdle = 0, kDeclickRise = 1, kDeclickFall = 2 };

struct DeclickChannel
{
    float sampleRate;
    float* line;            // input history of lineSize; newest at writeIndex
    int32_t lineSize;       // smallest power of two greater than delay
    int32_t lineMask;       // lineSize - 1
    int32_t writeIndex;     // moves down by one (masked) per sample
    int32_t windowNewest;   // e - 2g: age of the window's newest sample
    int32_t windowOldest;   // e - 2g + d: age of the sample leaving the window
    int32_t delay;          // d + e: age of the sample being output
    int32_t repairEndAge;   // e - h: age of the sample a repair ends on
    float detector;         // peak-hold of the window variance
    float* history;         // the last d detector values (ring)
    int32_t historyIndex;
    int32_t windowLen;      // d
    float varianceNorm;     // 1 / (d (d - 1))
    int32_t riseLen;        // g
    int32_t fallLen;        // g
    int32_t halfMs;         // d
    int32_t latency;        // d + e
    float riseRatio;        // 10^(thresh / 10)
    float fallRatio;        // 10^(-0.75 thresh / 10)
    float decay;            // 10^(-600 / sampleRate / 10) per sample
    int32_t state;          // 0 idle, 1 rise, 2 fall
    float peak;             // largest window variance of the current event
    int32_t stateCount;
    MeterFifo* fifo;        // where click events go; null: none; not owned
    int32_t channel;        // ring index in fifo
    double sum;             // running sum of the window; double so that the
    double sumSq;           // add-and-subtract updates do not drift over hours
    float repairValue;
    float repairStep;
    int32_t repairRemaining;
    int32_t repairLen;      // d + h
};

struct Declick
{
    int32_t numChannels;                         // 1 or 2
    float sampleRate;
    DeclickChannel* channels[kDeclickMaxChannels];  // null beyond numChannels
    MeterFifo* fifo;                             // last handed to the channels; not owned
};

// Sets numChannels (limited to 1..2, logged when changed) and sampleRate and
// makes one zero-filled channel per channel. False when an allocation fails
// (DeclickDestroy still cleans up what was made).
bool DeclickInit(Declick* d, float sampleRate, int numChannels);
// A container from the allocation hooks, initialised; null on failure.
Declick* DeclickCreate(float sampleRate, int numChannels);
// Frees every channel's buffers and record, and the container (which must come
// from the allocation hooks). Null is ignored.
void DeclickDestroy(Declick* d);

// Into the container and every channel (channel = its index).
void DeclickSetFifo(Declick* d, MeterFifo* fifo);
// "Click thresh", dB: riseRatio = 10^(dB / 10), fallRatio = 10^(-0.75 dB / 10).
void DeclickSetThresh(Declick* d, float db);
// "Click time", ms: h = trunc(ms x sampleRate / 1000), repairEndAge =
// delay - h - halfMs, repairLen = halfMs + h. h is limited to 0..e so that the
// repair never ends on a sample the line does not hold.
void DeclickSetClickTime(Declick* d, float ms);
// The first channel's latency: trunc(0.5 ms) + trunc(10 ms) in samples.
int DeclickGetLatency(const Declick* d);

// Every channel: state idle, no repair, line and history zeroed, indexes and
// sums 0. Thresholds, lengths and the fifo stay.
void DeclickReset(Declick* d);
// in[c] -> out[c] (in place allowed), delayed by the latency with every
// confirmed click bridged by a straight line and announced as a kEventClick
// event; removed[c] what the repair took away (0 outside repairs). removed or
// one of its entries may be null.
void DeclickProcess(Declick* d, const float* const in[], float* const out[], float* const removed[], int64_t n);
