// Level of one to eight channels in dB, by peak or by RMS, over a window of
// about four units (control blocks). The input is cut into half-cycles of the
// waveform; each finished half-cycle is committed to one of five slots, and a
// slot moves on once it holds more than one unit. The level is measured over
// the newest slots that cover the window plus the open half-cycle.
//
// The detector also keeps the lowest and highest level and the number of
// samples fed since the message thread last read them; those three are read
// and reset without a lock.
#pragma once

#include <atomic>
#include <cstdint>

enum { kLevelDetectorMaxChannels = 8, kLevelDetectorSlots = 5 };

struct LevelSlot
{
    float value;    // peak magnitude, or sum of squares, of the committed segments
    int32_t count;  // their number of samples
};

struct LevelChannel
{
    int32_t slotCount;  // kLevelDetectorSlots
    LevelSlot* slots;   // owned
    int32_t currentSlot;
    int32_t window;         // 4 units
    int32_t unit;           // samples of one control block
    int32_t longestSegment; // 33 units
    float accumulator;      // peak or sum of squares of the open segment
    int32_t count;          // samples in the open segment
    float lastSample;       // its sign gives the state at the next feed
    int32_t rms;
};

struct LevelDetector
{
    LevelChannel* channels[kLevelDetectorMaxChannels];  // owned; the first numChannels used
    int32_t numChannels;
    int32_t rms;                        // 1 RMS, 0 peak
    std::atomic<float> highestLevel;    // dB; -144 after creation, reset and read
    std::atomic<float> lowestLevel;     // dB above -144; 0 after creation, reset and read
    float level;                        // the last computed level, dB
    int32_t computed;                   // level is up to date with the feeds
    std::atomic<uint64_t> analysedSamples;
    // The last logarithm with its argument (peak, or mean square in RMS
    // mode): the level often repeats block after block (NaN: none kept).
    double lastLogArg;
    double lastLogScale;
    float lastLogDb;
};

// A detector in peak mode, or null when memory is short. unit >= 1.
LevelDetector* LevelDetectorCreate(int numChannels, int unit);
// Builds the channel states into an existing (zeroed) header; false when
// memory is short (nothing is left allocated then).
bool LevelDetectorInit(LevelDetector* d, int numChannels, int unit);
// Frees the channel states (not the header).
void LevelDetectorDestroy(LevelDetector* d);
// Frees the channel states and the header; null is ignored.
void LevelDetectorFree(LevelDetector* d);

// Feeds n samples of every channel (in[c] for c < numChannels): clears the
// computed flag, feeds each channel by its mode and counts the samples.
void LevelDetectorFeed(LevelDetector* d, const float* const in[], uint64_t n);
// One channel's feed by peak or by RMS.
void LevelDetectorFeedPeak(LevelChannel* ch, const float* in, uint64_t n);
void LevelDetectorFeedRms(LevelChannel* ch, const float* in, uint64_t n);

// The level in dB (at least -144) of what was fed; computed once per feed.
float LevelDetectorLevel(LevelDetector* d);
// rms != 0 selects RMS detection; the state is cleared as by the reset.
void LevelDetectorSetRms(LevelDetector* d, int rms);
// Clears every channel's slots and open segment and the level range; the
// analysed-sample count and the stored level stay.
// A level as the meters, ranges and events report it: always a number, at
// most the level of the largest finite sample, so that one infinite or NaN
// input sample never reaches the editor (the gating itself is not changed).
float LevelDetectorReportedDb(float db);
void LevelDetectorReset(LevelDetector* d);

// Read-and-reset of the range (message thread): returns the analysed-sample
// count since the last read and writes the lowest and highest level.
uint64_t LevelDetectorTakeRange(LevelDetector* d, float* lowest, float* highest);
