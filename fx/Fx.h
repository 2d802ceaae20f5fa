// The effect object model.
//
// Every processing object of the engine is an Fx, driven once per host buffer
// through Fx::Run: Run applies the parameter values other threads handed over,
// activates the effect on its first run and calls Process, optionally cut into
// fixed blocks. InterpFx adds sample-accurate ramps and a queue of deferred
// actions that run one after another on the audio thread.
#pragma once

#include "ArrayList.h"
#include "FxParam.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

enum { kFxMaxChannels = 4 };  // the drivers hold at most four input and four output pointers

class Fx
{
public:
    Fx(float sampleRate, int numIn, int numOut, const char* name);
    Fx(const Fx&) = delete;
    Fx& operator=(const Fx&) = delete;

    // Effects live in memory from the allocation hooks; a failed allocation
    // makes the new-expression yield null.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // Virtual operations, in this order.
    virtual ~Fx() = 0;
    virtual void Reset();
    // in holds numIn + numSc channel pointers (main inputs first), out numOut.
    virtual void Process(float* in[], float* out[], int64_t n) = 0;
    virtual void PostProcess(float* in[], float* out[], int64_t n);
    virtual void BlockStart();
    virtual void ActiveChanged(bool active);
    virtual void ResetState();
    virtual void ClearHistory();
    virtual void SidechainChanged();
    virtual bool CanApplyParams();
    virtual void SpareHook();

    void Run(float* in[], float* out[], int64_t n);
    void SetActive(bool active);
    void SetBlockSize(uint64_t n);
    // Limited so that numIn + numSc stays within kFxMaxChannels.
    void SetNumSidechain(int n);

    FxParamList* GetParamList() { return &paramList; }
    const FxParamList* GetParamList() const { return &paramList; }
    const char* GetName() const { return paramList.name; }
    int GetNumParams() const { return paramList.count; }
    FxParam* GetParam(int index) const { return FxParamListGet(&paramList, index); }
    float GetSampleRate() const { return sampleRate; }
    int GetNumIn() const { return numIn; }
    int GetNumOut() const { return numOut; }
    int GetNumSc() const { return numSc; }
    uint64_t GetBlockSize() const { return blockSize; }
    uint64_t GetBlockPos() const { return blockPos; }
    bool IsStarted() const { return started; }
    bool IsFixedBlock() const { return fixedBlock; }
    void SetFixedBlock(bool on) { fixedBlock = on; }
    bool IsChunkOnly() const { return chunkOnly; }
    void SetChunkOnly(bool on) { chunkOnly = on; }
    bool IsPostProcess() const { return postProcess; }
    void SetPostProcess(bool on) { postProcess = on; }
    bool IsInterpEnabled() const { return interpEnabled; }
    void SetInterpEnabled(bool on) { interpEnabled = on; }

    // Any thread, after it set the changed flag of a parameter this effect
    // owns: the next run looks at the parameter list again.
    void MarkParamsPending() { paramsPending.store(1, std::memory_order_release); }

protected:
    FxParamList paramList;
    float sampleRate;
    int numIn;
    int numOut;
    int numSc = 0;
    uint64_t blockSize = 0;
    uint64_t blockPos = 0;
    bool started = false;
    bool fixedBlock = false;
    bool chunkOnly = false;
    bool postProcess = false;
    bool interpEnabled = true;

private:
    void ApplyPendingParams();
    void WalkPendingParams();
    void CountParamsOwnedElsewhere();
    void RunFixedBlocks(float* in[], float* out[], int64_t n);

    // Set by every writer of a parameter this effect owns, taken by the run
    // before it walks the list; starts set, so the first run looks at all.
    std::atomic<int> paramsPending { 1 };
    // List entries already checked for their owner, and how many of them
    // belong to another effect or to none: their writers cannot set
    // paramsPending, so while any exists every run walks the list.
    int paramsChecked = 0;
    int paramsOwnedElsewhere = 0;
};

class InterpFx;
// A deferred action: one function taking the effect.
typedef void (*InterpFxAction)(InterpFx* fx);

class InterpFx : public Fx
{
public:
    InterpFx(float sampleRate, int numIn, int numOut, const char* name);

    // Virtual operations overridden from Fx.
    ~InterpFx() override;
    void Reset() override;
    void Process(float* in[], float* out[], int64_t n) override;
    bool CanApplyParams() override;

    // New virtual operations, in this order.
    virtual void RampLengthChanged(uint64_t length);
    virtual void ProcessInterpolating(float* in[], float* out[], int64_t n) = 0;
    virtual void ProcessSteady(float* in[], float* out[], int64_t n) = 0;
    virtual void InterpEnd();
    virtual void InterpBegin();

    void SetRampLength(uint64_t n);
    uint64_t GetRampLength() const { return rampLength; }
    void StartInterp();
    void Defer(InterpFxAction action);
    bool PopAction(InterpFxAction* out);
    void FlushPending();

    uint64_t GetRampRemaining() const { return rampRemaining; }
    float GetRampStep() const { return rampStep; }
    bool IsRampBeginPending() const { return rampBeginPending; }
    uint64_t GetSamplesProcessed() const { return samplesProcessed; }
    uint32_t GetNumQueuedActions() const { return ArrayListCount(&actions); }
    bool IsRamping() const { return rampRemaining > 0; }

protected:
    uint64_t rampRemaining = 0;
    uint64_t rampLength = 0;
    float rampStep = 0.0f;
    bool rampBeginPending = false;
    ArrayList actions;
    uint64_t samplesProcessed = 0;

private:
    void RunQueuedActions();
};
