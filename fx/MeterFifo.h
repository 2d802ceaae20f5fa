// Meter event rings: time-stamped engine events (detector levels, gate gains,
// clicks, crackles, resets) pass from the audio thread to the editor without
// locks. Each ring has exactly one producer (the audio thread) and one consumer
// (the message thread). A full ring drops new events; it never blocks or
// overwrites.
#pragma once

#include <atomic>
#include <cstdint>

enum MeterEventType
{
    kEventLevel = 1,         // detector or input level in dB
    kEventClick = 2,         // 10 x log10 of the click detector's peak
    kEventCrackleStart = 3,  // 20 x log10 of the short-term energy at the start of a crackle burst
    kEventOnset = 4,         // an onset of the crackle onset detector is reached; value 0
    kEventGain = 5,          // gate gain in dB
    kEventReset = 6          // the chain's state was reset; value 0
};

// The unit stored in the rings and handed to the reader: 12 bytes.
struct MeterEvent
{
    float time;    // seconds since the FIFO's counter was last reset
    int32_t type;  // a MeterEventType
    float value;   // the event's value (dB for levels and gains)
};
static_assert(sizeof(MeterEvent) == 12, "MeterEvent is shared as 12-byte entries");

struct MeterRing
{
    uint32_t entrySize;          // bytes per entry; 12
    int32_t capacity;            // entries
    std::atomic<int32_t> count;  // entries waiting; the only field both threads write
    uint8_t* storage;            // capacity x entrySize bytes, zero-filled at creation
    uint32_t readIndex;          // next entry to read; consumer only
    uint32_t writeIndex;         // next entry to write; producer only
};

enum { kMeterFifoMaxChannels = 8 };

struct MeterFifo
{
    float sampleRate;
    int32_t numChannels;                       // at most kMeterFifoMaxChannels
    MeterRing* rings[kMeterFifoMaxChannels];   // the first numChannels used, owned
    uint64_t sampleCounter;                    // samples since the last time reset
};

// One ring per channel with the given capacity, all empty; sample counter 0.
// numChannels is limited to 0..8 and a negative capacity to 0 (logged). Null
// when an allocation fails (nothing is left allocated).
MeterFifo* MeterFifoCreate(float sampleRate, int numChannels, int capacity);
void MeterFifoFree(MeterFifo* fifo);  // every ring and the FIFO; null is ignored

// Producer: sample counter += n (once per processed block; n <= 0 is ignored).
void MeterFifoAdvance(MeterFifo* fifo, int64_t n);
// Producer: sample counter := 0.
void MeterFifoResetTime(MeterFifo* fifo);

// Producer: pushes {sample counter / sample rate, type, value} into the
// channel's ring. Dropped when the ring is full or the channel is outside the
// FIFO. Constant time, no allocation, no lock.
void MeterFifoPush(MeterFifo* fifo, int channel, int type, float value);

// Consumer: copies up to *count events of the channel's ring into out, oldest
// first, removes them and sets *count to the number copied (0 for a channel
// outside the FIFO or a requested count <= 0). Fewer than asked means the ring
// is drained.
void MeterFifoPop(MeterFifo* fifo, int channel, MeterEvent out[], int* count);

// Single rings (entry size 12, zero-filled storage); null when allocation fails.
MeterRing* MeterRingCreate(int capacity);
void MeterRingFree(MeterRing* ring);  // null is ignored
// Producer: copies one 12-byte entry in; 1 when stored, 0 when the ring is full
// (the entry is dropped).
int MeterRingPush(MeterRing* ring, const void* entry);
// Consumer: 1 when an entry was copied to out and removed, 0 when empty.
int MeterRingPop(MeterRing* ring, void* out);
