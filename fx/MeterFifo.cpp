#include "MeterFifo.h"

#include "FxAlloc.h"
#include "HvLog.h"
#include "MathSafe.h"

#include <cstring>

namespace {

constexpr uint32_t kEntrySize = sizeof(MeterEvent);

uint32_t NextIndex(uint32_t index, int32_t capacity)
{
    ++index;
    return index == static_cast<uint32_t>(capacity) ? 0u : index;
}

// Producer side of one ring: the entry is written before the count is
// raised (release), so the consumer never sees a slot before its contents.
bool RingPush(MeterRing* ring, const void* entry)
{
    if (ring->count.load(std::memory_order_acquire) >= ring->capacity)
        return false;
    memcpy(ring->storage + static_cast<size_t>(ring->writeIndex) * ring->entrySize, entry, ring->entrySize);
    ring->writeIndex = NextIndex(ring->writeIndex, ring->capacity);
    ring->count.fetch_add(1, std::memory_order_release);
    return true;
}

// Consumer side: the count is read (acquire) before the entry, and lowered
// (release) only after the entry is copied out, so the producer never
// overwrites a slot that is still being read.
bool RingPop(MeterRing* ring, void* out)
{
    if (ring->count.load(std::memory_order_acquire) <= 0)
        return false;
    memcpy(out, ring->storage + static_cast<size_t>(ring->readIndex) * ring->entrySize, ring->entrySize);
    ring->readIndex = NextIndex(ring->readIndex, ring->capacity);
    ring->count.fetch_sub(1, std::memory_order_release);
    return true;
}

// Seconds of the sample counter. The division is done in double so that the
// stamp keeps its precision when the counter has outgrown a float's 24 bits.
float CounterSeconds(uint64_t counter, float sampleRate)
{
    return static_cast<float>(MathDivSafe(static_cast<double>(counter), static_cast<double>(sampleRate)));
}

}  // namespace

MeterRing* MeterRingCreate(int capacity)
{
    if (capacity < 0) {
        HV_LOG(kHvLogError, "MeterFifo", "MeterRingCreate: capacity %d, using 0", capacity);
        capacity = 0;
    }
    auto* ring = static_cast<MeterRing*>(FxCalloc(sizeof(MeterRing)));
    if (ring == nullptr)
        return nullptr;
    ring->entrySize = kEntrySize;
    ring->capacity = capacity;
    ring->count.store(0, std::memory_order_relaxed);
    // One spare entry keeps the allocation non-empty for capacity 0.
    ring->storage = static_cast<uint8_t*>(FxCalloc((static_cast<size_t>(capacity) + 1) * kEntrySize));
    if (ring->storage == nullptr) {
        FxFree(ring);
        return nullptr;
    }
    return ring;
}

void MeterRingFree(MeterRing* ring)
{
    if (ring == nullptr)
        return;
    FxFree(ring->storage);
    FxFree(ring);
}

int MeterRingPush(MeterRing* ring, const void* entry)
{
    return RingPush(ring, entry) ? 1 : 0;
}

int MeterRingPop(MeterRing* ring, void* out)
{
    return RingPop(ring, out) ? 1 : 0;
}

MeterFifo* MeterFifoCreate(float sampleRate, int numChannels, int capacity)
{
    if (numChannels < 0 || numChannels > kMeterFifoMaxChannels) {
        const int used = numChannels < 0 ? 0 : kMeterFifoMaxChannels;
        HV_LOG(kHvLogError, "MeterFifo", "MeterFifoCreate: %d channels asked, %d used", numChannels, used);
        numChannels = used;
    }
    if (!(sampleRate > 0.0f))
        HV_LOG(kHvLogError, "MeterFifo", "MeterFifoCreate: sample rate %g is not positive", sampleRate);
    auto* fifo = static_cast<MeterFifo*>(FxCalloc(sizeof(MeterFifo)));
    if (fifo == nullptr)
        return nullptr;
    fifo->sampleRate = sampleRate;
    fifo->sampleCounter = 0;
    for (int c = 0; c < numChannels; ++c) {
        fifo->rings[c] = MeterRingCreate(capacity);
        if (fifo->rings[c] == nullptr) {
            MeterFifoFree(fifo);
            return nullptr;
        }
        fifo->numChannels = c + 1;
    }
    return fifo;
}

void MeterFifoFree(MeterFifo* fifo)
{
    if (fifo == nullptr)
        return;
    for (MeterRing*& ring : fifo->rings) {
        MeterRingFree(ring);
        ring = nullptr;
    }
    FxFree(fifo);
}

void MeterFifoAdvance(MeterFifo* fifo, int64_t n)
{
    if (n > 0)
        fifo->sampleCounter += static_cast<uint64_t>(n);
}

void MeterFifoResetTime(MeterFifo* fifo)
{
    fifo->sampleCounter = 0;
}

void MeterFifoPush(MeterFifo* fifo, int channel, int type, float value)
{
    if (channel < 0 || channel >= fifo->numChannels)
        return;
    const MeterEvent event = { CounterSeconds(fifo->sampleCounter, fifo->sampleRate), type, value };
    RingPush(fifo->rings[channel], &event);
}

void MeterFifoPop(MeterFifo* fifo, int channel, MeterEvent out[], int* count)
{
    if (count == nullptr)
        return;
    const int wanted = *count;
    *count = 0;
    if (channel < 0 || channel >= fifo->numChannels || wanted <= 0 || out == nullptr)
        return;
    MeterRing* ring = fifo->rings[channel];
    int copied = 0;
    while (copied < wanted && RingPop(ring, &out[copied]))
        ++copied;
    *count = copied;
}
