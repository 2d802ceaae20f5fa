// Helpers shared by the restoration-engine tests: audio buffers with channel
// pointer arrays, and a container built for a context.
#pragma once

#include "HvRestC.h"
#include "RestFx.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// n channels of len samples with the pointer arrays the effect drivers take.
struct TestAudio
{
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;

    TestAudio(int numChannels, int len, float fill = 0.0f)
        : data(static_cast<size_t>(numChannels), std::vector<float>(static_cast<size_t>(len), fill))
    {
        for (auto& ch : data)
            ptrs.push_back(ch.data());
    }
    float** channels() { return ptrs.data(); }
};

struct HvRestCDeleter
{
    void operator()(HvRestC* c) const { delete c; }
};
using HvRestCPtr = std::unique_ptr<HvRestC, HvRestCDeleter>;

// A container with an effect for the given format, the product's identifier
// written into the context as the processor does.
inline HvRestCPtr MakeContainer(float sampleRate = 48000.0f, int numIn = 2, int productId = kHvRestProductVelmora)
{
    HvRestCPtr c(new HvRestC());
    HvRestContext* ctx = static_cast<HvRestContext*>(c->NewContext());
    ctx->sampleRate = sampleRate;
    ctx->numIn = numIn;
    ctx->numOut = numIn;
    ctx->productId = productId;
    if (!c->CreateEffect(ctx))
    {
        delete ctx;
        ADD_FAILURE() << "CreateEffect refused the context";
    }
    return c;
}

// Runs a chain (or any effect) over len samples of silence in place.
inline void RunSilence(Fx* fx, int numChannels, int len)
{
    TestAudio audio(numChannels, len);
    fx->Run(audio.channels(), audio.channels(), len);
}

// Hands v to an engine parameter as the container's records do.
inline void SetPending(FxParam* p, float v)
{
    FxParamSetPending(p, v);
}
