// The restoration family's effect container: builds the whole restoration
// chain (RestFx) for a context, binds its 157 parameter records to the chain's
// engine parameters, keeps the engine latency and the noise floors the noise
// reduction learned last.
//
// The latency is recomputed whenever one of the six latency records
// ("Pashko Enable", "Click enable", "Crack enable", "Ulvetta enable",
// "Velmora enable", "Gate look") is written, on the writing thread. A processor
// that must tell its host about every change sets a latency listener: it is
// called on that same thread each time the recomputed latency differs from
// the value before, so that the processor can post a report to its message
// thread.
#pragma once

#include "HvfxC.h"

#include <atomic>
#include <cstdint>

class RestFx;

// The context of the restoration family: an HvfxContext with the identifier of
// the family member that hosts the engine. Equals is inherited, so productId
// never makes two contexts differ.
class HvRestContext : public HvfxContext
{
public:
    HvRestContext() = default;
    ~HvRestContext() override;

    int32_t productId = 0;  // 57 selects the click-removal latency rule
};

enum
{
    kHvRestProductClickRemoval = 57,
    kHvRestProductVelmora = 58,
    kHvRestNumLearnedFloors = 62  // 31 bands of channel 0, then 31 of channel 1
};

// Requests of the numeric dispatcher.
enum HvRestDispatchOp
{
    kRestGetOutputPeaks = 121,            // data: HvRestRangeReading, output peak per channel (dB)
    kRestGetGateLevelRange = 122,         // data: HvRestRangeReading, lowest and highest detector level
    kRestGetGateGainRange = 123,          // data: HvRestRangeReading, lowest and highest gate gain
    kRestReadChannelEvents = 124,         // index channel, data MeterEvent[*count]
    kRestReadGateEvents = 125,            // index ring (0), data MeterEvent[*count]
    kRestGetNoiseSpectrumFormat = 126,    // data: HvRestSpectFormat
    kRestReadNoiseInputSpectrum = 127,    // data: float* rows[]; result 1 when a new frame was copied
    kRestReadNoiseOutputSpectrum = 128,
    kRestReadNoiseProfileSpectrum = 129,
    kRestGetHumSpectrumFormat = 130,      // data: HvRestSpectFormat
    kRestReadHumSpectrum = 131,           // data: float* rows[]
    kRestSetHumAnalysis = 132,            // index: on, value: feed the section's input
    kRestTakeLearnDone = 133,             // data: int, 1 when a learn completed; clears the flag
    kRestGetLearnedFloor = 134            // index 0..61, data: float
};

// What the range requests write: both values only when valid is 1 for the
// gate ranges; the output peaks are always written.
struct HvRestRangeReading
{
    float first;
    float second;
    int32_t valid;
};

struct HvRestSpectFormat
{
    int32_t frameSize;  // FFT size of the spectrum; rows hold frameSize / 2 + 1 values
    int32_t numRows;
};

// Called when the engine latency changed, on the thread that wrote the record
// (the message thread or the audio thread, under the processor's lock). Must
// not block or allocate: post a message and return.
typedef void (*HvRestLatencyListener)(void* userData, int latency);

class HvRestC : public HvfxC
{
public:
    HvRestC();
    ~HvRestC() override;

    // A new HvRestContext (48000 Hz, 2 in, 0 sidechain, 2 out, productId 0),
    // owned by the caller.
    HvfxContext* NewContext() const override;
    // The context must come from NewContext. False (nothing kept) when the
    // context is not supported.
    bool CreateEffect(HvfxContext* context) override;
    int ReservedQueryInt() const override;
    int Dispatcher(int opcode, int index, int value, void* data, int* count, float option) override;
    // The latency last computed, in samples; never recomputed here.
    int GetLatency() const override;
    bool ReservedQueryFlag() const override;

    // Recomputes the latency from the six latency records and hands it to the
    // chain's bypass delay. Nothing happens without an effect.
    void UpdateLatency();

    // The listener told of latency changes; null switches it off. Set it while
    // no record is being written (under the processor's lock).
    void SetLatencyListener(HvRestLatencyListener listener, void* userData);

    // Change callbacks of records, user data the container.
    static void UpdateLatencyCallback(FxUIParam* param, void* userData, float value);
    static void NoiseLearnChanged(FxUIParam* param, void* userData, float value);

    // Called by the noise reduction when a learn has completed (audio thread).
    void LearnCompletionCallback();
    static void LearnCompletionThunk(void* userData);

    // The chain, null without an effect.
    RestFx* GetRestFx() const;
    // Noise floor of entry 0..61 learned last (-160 when none); -160 outside.
    float GetLearnedFloor(int index) const;
    bool IsLearnDone() const { return learnDone.load(std::memory_order_relaxed); }
    // Reads the learn-done flag and clears it.
    bool TakeLearnDone() { return learnDone.exchange(false, std::memory_order_relaxed); }

private:
    std::atomic<float> learnedFloor[kHvRestNumLearnedFloors];
    std::atomic<int32_t> latency { 0 };
    std::atomic<bool> learnDone { false };
    HvRestLatencyListener latencyListener = nullptr;
    void* latencyListenerUser = nullptr;
    // The dispatcher has said that there is no effect since the last one was
    // made (message thread: the editor asks on every meter tick).
    bool noEffectLogged = false;
};
