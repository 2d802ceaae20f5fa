#include "Fx.h"

#include "FxAlloc.h"
#include "HvLog.h"

#include <algorithm>

namespace
{
int LimitChannels(int n)
{
    return std::clamp(n, 0, static_cast<int>(kFxMaxChannels));
}

// Local copies of the channel pointers, advanced as a buffer is processed in segments.
struct ChannelPointers
{
    float* in[kFxMaxChannels] = {};
    float* out[kFxMaxChannels] = {};
    int numIn = 0;
    int numOut = 0;

    ChannelPointers(float* const* srcIn, int nIn, float* const* srcOut, int nOut)
        : numIn(LimitChannels(nIn)), numOut(LimitChannels(nOut))
    {
        for (int i = 0; i < numIn; ++i)
            in[i] = srcIn[i];
        for (int i = 0; i < numOut; ++i)
            out[i] = srcOut[i];
    }

    void Advance(int64_t len)
    {
        for (int i = 0; i < numIn; ++i)
            in[i] += len;
        for (int i = 0; i < numOut; ++i)
            out[i] += len;
    }
};
}

// ---------------------------------------------------------------------------
// Fx

Fx::Fx(float sampleRate_, int numIn_, int numOut_, const char* name)
    : sampleRate(sampleRate_), numIn(LimitChannels(numIn_)), numOut(LimitChannels(numOut_))
{
    FxParamListInit(&paramList, name);
}

Fx::~Fx()
{
    FxParamListFree(&paramList);
}

void* Fx::operator new(size_t size) noexcept
{
    return FxCalloc(size);
}

void Fx::operator delete(void* p) noexcept
{
    FxFree(p);
}

void Fx::Reset()
{
    ActiveChanged(false);
    started = false;
    // Fixed blocks start afresh too: their boundaries decide where block
    // work happens, so a run after a reset repeats one after creation.
    blockPos = 0;
    ResetState();
}

void Fx::PostProcess(float* [], float* [], int64_t) {}
void Fx::BlockStart() {}
void Fx::ActiveChanged(bool) {}

void Fx::ResetState()
{
    ClearHistory();
}

void Fx::ClearHistory() {}
void Fx::SidechainChanged() {}

bool Fx::CanApplyParams()
{
    return true;
}

void Fx::SpareHook() {}

void Fx::SetActive(bool active)
{
    ActiveChanged(active);
    started = active;
}

void Fx::SetBlockSize(uint64_t n)
{
    blockSize = n == 0 ? 1 : n;
}

void Fx::SetNumSidechain(int n)
{
    numSc = std::clamp(n, 0, static_cast<int>(kFxMaxChannels) - numIn);
    SidechainChanged();
}

void Fx::CountParamsOwnedElsewhere()
{
    // The list only grows (it is emptied when it is freed): check the new entries.
    if (paramList.count < paramsChecked)
        paramsChecked = paramsOwnedElsewhere = 0;
    for (; paramsChecked < paramList.count; ++paramsChecked)
    {
        const FxParam* param = paramList.params[paramsChecked];
        if (param != nullptr && param->owner != this)
            ++paramsOwnedElsewhere;
    }
}

void Fx::ApplyPendingParams()
{
    if (paramList.count != paramsChecked)
        CountParamsOwnedElsewhere();
    // Taken before the walk: a write racing with it sets the flag again, so
    // its value is applied on the next run at the latest.
    const bool marked = paramsPending.exchange(0, std::memory_order_acquire) != 0;
    if (marked || paramsOwnedElsewhere > 0)
        WalkPendingParams();
}

void Fx::WalkPendingParams()
{
    bool leftPending = false;
    // The count is read again after every parameter: a callback may add one.
    for (int i = 0; i < paramList.count; ++i)
    {
        FxParam* param = paramList.params[i];
        // Most parameters have nothing pending: test the flag here, so that
        // the common case costs one load and no call.
        if (param == nullptr || param->changed.load(std::memory_order_relaxed) == 0)
            continue;
        // Still set after a failed apply: the owner refused the value.
        if (!FxParamApplyPending(param) && param->changed.load(std::memory_order_relaxed) != 0)
            leftPending = true;
    }
    // A value its owner refused stays pending: look again on the next run.
    if (leftPending)
        paramsPending.store(1, std::memory_order_relaxed);
}

void Fx::Run(float* in[], float* out[], int64_t n)
{
    if (n < 0)
        n = 0;
    ApplyPendingParams();
    if (!started)
    {
        ActiveChanged(true);
        started = true;
    }
    if (!fixedBlock)
    {
        Process(in, out, n);
        if (postProcess)
            PostProcess(in, out, n);
        return;
    }
    RunFixedBlocks(in, out, n);
}

void Fx::RunFixedBlocks(float* in[], float* out[], int64_t n)
{
    ChannelPointers ch(in, numIn + numSc, out, numOut);
    if (n == 0)
        return;
    // A block size never set would make no progress: treat it as one sample.
    const uint64_t size = blockSize > 0 ? blockSize : 1;
    uint64_t left = static_cast<uint64_t>(n);
    while (left > 0)
    {
        if (blockPos == 0 && !chunkOnly)
            BlockStart();
        const uint64_t room = blockPos < size ? size - blockPos : 0;
        const uint64_t len = room > 0 ? std::min(room, left) : std::min(size, left);
        Process(ch.in, ch.out, static_cast<int64_t>(len));
        if (postProcess)
            PostProcess(ch.in, ch.out, static_cast<int64_t>(len));
        left -= len;
        blockPos += len;
        if (blockPos >= size || chunkOnly)
            blockPos = 0;
        // The last segment needs no advance: most buffers are one segment.
        if (left > 0)
            ch.Advance(static_cast<int64_t>(len));
    }
}

// ---------------------------------------------------------------------------
// InterpFx

InterpFx::InterpFx(float sampleRate_, int numIn_, int numOut_, const char* name)
    : Fx(sampleRate_, numIn_, numOut_, name)
{
    ArrayListInit(&actions, sizeof(InterpFxAction), kArrayListDefaultCapacity, true);
}

InterpFx::~InterpFx()
{
    ArrayListFree(&actions);
}

void InterpFx::Reset()
{
    if (rampRemaining > 0 || ArrayListCount(&actions) > 0)
        FlushPending();
    samplesProcessed = 0;
    ActiveChanged(false);
    started = false;
    blockPos = 0;
    rampBeginPending = false;
    ResetState();
}

void InterpFx::Process(float* in[], float* out[], int64_t n)
{
    ChannelPointers ch(in, numIn + numSc, out, numOut);
    // The common case, idle with nothing queued, needs no pop.
    if (n > 0 && rampRemaining == 0 && actions.count == 0)
    {
        ProcessSteady(ch.in, ch.out, n);
        samplesProcessed += static_cast<uint64_t>(n);
        return;
    }
    while (n > 0)
    {
        if (rampRemaining == 0)
        {
            InterpFxAction action = nullptr;
            if (!PopAction(&action))
            {
                ProcessSteady(ch.in, ch.out, n);
                samplesProcessed += static_cast<uint64_t>(n);
                return;
            }
            if (action != nullptr)
                action(this);
            continue;
        }
        if (rampBeginPending)
        {
            InterpBegin();
            rampBeginPending = false;
        }
        const int64_t len = static_cast<int64_t>(std::min<uint64_t>(rampRemaining, static_cast<uint64_t>(n)));
        ProcessInterpolating(ch.in, ch.out, len);
        ch.Advance(len);
        rampRemaining -= static_cast<uint64_t>(len);
        samplesProcessed += static_cast<uint64_t>(len);
        n -= len;
        if (rampRemaining == 0)
            InterpEnd();
    }
}

bool InterpFx::CanApplyParams()
{
    return !(started && (rampRemaining > 0 || ArrayListCount(&actions) > 0));
}

void InterpFx::RampLengthChanged(uint64_t) {}
void InterpFx::InterpEnd() {}
void InterpFx::InterpBegin() {}

void InterpFx::SetRampLength(uint64_t n)
{
    rampLength = n;
    rampStep = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    RampLengthChanged(n);
}

void InterpFx::StartInterp()
{
    if (!started || !interpEnabled)
        return;
    rampRemaining = rampLength;
    rampBeginPending = true;
}

void InterpFx::Defer(InterpFxAction action)
{
    if (started && interpEnabled)
        ArrayListPush(&actions, &action);
    else if (action != nullptr)
        action(this);
}

bool InterpFx::PopAction(InterpFxAction* out)
{
    return ArrayListPop(&actions, out);
}

void InterpFx::RunQueuedActions()
{
    InterpFxAction action = nullptr;
    while (PopAction(&action))
        if (action != nullptr)
            action(this);
}

void InterpFx::FlushPending()
{
    const bool wasEnabled = interpEnabled;
    interpEnabled = false;
    InterpEnd();
    rampRemaining = 0;
    RunQueuedActions();
    interpEnabled = wasEnabled;
}
