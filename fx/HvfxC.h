// The host-independent effect container and the description of the audio
// format it runs for.
//
// The processor owns one HvfxC: it asks for a context, has the effect built
// for it (CreateEffect, supplied by a subclass), drives it once per host buffer
// (Process), resets it and reads its latency. The container owns the current
// context, the root effect and the parameter records through which the host
// and the editor reach the engine; the records keep their addresses for the
// container's whole life.
#pragma once

#include "Fx.h"
#include "FxParam.h"
#include "FxTiming.h"

#include <cstddef>
#include <cstdint>

class HvfxContext
{
public:
    HvfxContext() = default;
    virtual ~HvfxContext();

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // False for a null context or different channel counts; otherwise the
    // ordered equality of the sample rates (a NaN rate never equals). Fields
    // added by a derived context take no part.
    virtual bool Equals(const HvfxContext* other) const;

    float sampleRate = 48000.0f;
    int32_t numIn = 2;
    int32_t numSc = 0;
    int32_t numOut = 2;
};

enum
{
    kHvfxNumParams = 157,       // the size of the restoration family's parameter table
    kHvfxMaxIn = 2,
    kHvfxMaxOut = 2,
    kHvfxMaxDriverIn = kFxMaxChannels  // main inputs plus sidechain the effect drivers hold
};

constexpr float kHvfxMaxSampleRate = 192000.0f;

class HvfxC
{
public:
    HvfxC();
    HvfxC(const HvfxC&) = delete;
    HvfxC& operator=(const HvfxC&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // Virtual operations, in this order.
    virtual ~HvfxC();
    // A new context with the defaults, owned by the caller.
    virtual HvfxContext* NewContext() const;
    // True when there is no current context or the given one differs from it.
    virtual bool ContextDiffers(const HvfxContext* context) const;
    virtual bool IsContextSupported(const HvfxContext* context) const;
    // Contract: refuse (return false, keep nothing) when IsContextSupported
    // says no; otherwise take ownership of the context (AdoptContext), create
    // the root effect into m_fx, bind the records, Reset and return true.
    virtual bool CreateEffect(HvfxContext* context) = 0;
    // Deletes the effect and the context, resets owned record names to "" and
    // detaches every record from its engine parameter.
    virtual void DeleteEffect();
    // Audio thread; in-place: in holds numIn + numSc pointers, out numOut.
    virtual void Process(float* in[], float* out[], int64_t n);
    virtual void Reset();
    virtual int GetNumParams() const;
    virtual int ReservedQueryInt() const;
    virtual int Dispatcher(int opcode, int index, int value, void* data, int* count, float option);
    virtual int GetLatency() const;
    virtual bool ReservedQueryFlag() const;
    virtual void SetNumSidechain(int n);

    // Null when index < 0 or index >= GetNumParams().
    FxUIParam* GetParam(int index) const;

    const HvfxContext* GetContext() const { return context; }
    HvfxContext* GetContext() { return context; }
    Fx* GetFx() const { return m_fx; }
    int GetNumOver() const { return numOver; }
    const RunningStats* GetBufferTimes() const { return &bufferTimer.stats; }
    const RunningStats* GetBufferLengths() const { return &bufferLengths; }

protected:
    // Makes the context the current one, owned from now on (a context held
    // before is deleted).
    void AdoptContext(HvfxContext* newContext);

    HvfxContext* context = nullptr;  // owned; null without an effect
    Fx* m_fx = nullptr;              // owned root effect; null when none
    int numParams = 0;
    FxUIParam* params = nullptr;     // numParams records, owned
    HvHighResTimer bufferTimer;      // only its statistics are used: seconds per buffer
    RunningStats bufferLengths;      // samples per buffer
    int numOver = 0;                 // buffers that took longer than their duration

private:
    void LogStatistics() const;
    void CountBuffer(int64_t n, double elapsedSeconds);
};
