// What the gate and engine benchmarks share: ten seconds of program material
// whose bursts open and close the gate, and the bare RestGate with "Fast
// Gate" settings (-40 dB, 50:1, 0.1 ms attack, 30 ms release, 2 ms
// lookahead, soft knee) running over it out of place, buffer by buffer, with
// its event ring drained as the display would.
#pragma once

#include "FxTiming.h"
#include "HvRestC.h"
#include "HvfxC.h"
#include "MeterFifo.h"
#include "RestGate.h"
#include "RestParamTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline constexpr double kProgramSeconds = 10.0;
inline constexpr int kMaxChannels = 2;

// Bursts of two partials and noise between 50 and 400 ms long, at -6 to
// -20 dB, separated by a noise floor at -55 to -70 dB: every burst opens the
// gate and every pause closes it. Deterministic for a given rate and channel
// count (mono draws no noise for a second channel, so its samples differ from
// the stereo left channel).
struct Program
{
    std::vector<float> ch[kMaxChannels];
    float* ptr[kMaxChannels] = { nullptr, nullptr };
    int64_t length;

    Program(double rate, int channels) : length(int64_t(rate * kProgramSeconds))
    {
        uint32_t seed = 12345u;
        auto noise = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return float(int32_t(seed)) / 2147483648.0f;
        };
        for (int c = 0; c < channels; ++c)
            ch[c].resize(size_t(length));
        int64_t pos = 0;
        bool loud = true;
        while (pos < length) {
            const int64_t len = int64_t(rate * (0.05 + 0.35 * (0.5 + 0.5 * noise())));
            const double db = loud ? -13.0 + 7.0 * noise() : -62.5 + 7.5 * noise();
            const float amp = float(std::pow(10.0, db / 20.0));
            for (int64_t i = pos; i < pos + len && i < length; ++i) {
                const double t = double(i) / rate;
                const float tone = float(0.6 * std::sin(2 * M_PI * 220.0 * t) + 0.3 * std::sin(2 * M_PI * 1375.0 * t));
                ch[0][size_t(i)] = amp * (tone + 0.1f * noise());
                if (channels > 1)
                    ch[1][size_t(i)] = amp * (0.9f * tone + 0.1f * noise());
            }
            pos += len;
            loud = !loud;
        }
        for (int c = 0; c < channels; ++c)
            ptr[c] = ch[c].data();
    }
};

// One program per rate and channel count, built on first use so that its
// construction stays out of the timed loops.
inline const Program& ProgramFor(double rate, int channels)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Program>> programs;
    auto& p = programs[{ int(rate), channels }];
    if (!p)
        p.reset(new Program(rate, channels));
    return *p;
}

// The gate as the chain runs it: gated and removed outputs, the event ring set.
struct BareGate
{
    std::unique_ptr<RestGate> gate;
    MeterFifo* fifo;
    const Program& program;
    int channels;
    int64_t hostBuffer;
    std::vector<float> out[2 * kMaxChannels];

    BareGate(double rate, int numChannels, int64_t buffer)
        : gate(new RestGate(float(rate), numChannels)), fifo(MeterFifoCreate(float(rate), 1, 5333)),
          program(ProgramFor(rate, numChannels)), channels(numChannels), hostBuffer(buffer)
    {
        gate->SetEventFifo(fifo);
        for (auto& o : out)
            o.resize(size_t(buffer));
        FxParamSetPending(&gate->enableParam, 1);
        FxParamSetPending(&gate->threshParam, -40);
        FxParamSetPending(&gate->ratioParam, 50);
        FxParamSetPending(&gate->attackParam, 0.1f);
        FxParamSetPending(&gate->releaseParam, 30);
        FxParamSetPending(&gate->lookaheadParam, 2);
        FxParamSetPending(&gate->kneeParam, 12);
    }
    ~BareGate()
    {
        gate.reset();
        MeterFifoFree(fifo);
    }
    BareGate(const BareGate&) = delete;
    BareGate& operator=(const BareGate&) = delete;

    void RunProgram()
    {
        float* outPtr[2 * kMaxChannels] = {};
        for (int c = 0; c < channels; ++c) {
            outPtr[c] = out[c].data();
            outPtr[channels + c] = out[channels + c].data();
        }
        for (int64_t pos = 0; pos < program.length; pos += hostBuffer) {
            const int64_t n = std::min(hostBuffer, program.length - pos);
            float* in[kMaxChannels] = { program.ptr[0] + pos, channels > 1 ? program.ptr[1] + pos : nullptr };
            gate->Run(in, outPtr, n);
            // The display drains the ring now and then; keep it from filling.
            // An event pair comes every fourth 1.5 ms control block, so a few
            // per buffer: this pops them all.
            MeterEvent drained[64];
            int count = 64;
            MeterFifoPop(fifo, 0, drained, &count);
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
};

// The floating-point mode of an audio thread, for the life of the object:
// flush-to-zero and denormals-are-zero, as HvfxC::Process sets them around the
// engine. Every timed loop runs in it, so that code that makes denormals (a
// reference gate closing towards zero, say) is not timed on a slow path that
// no audio thread takes.
using AudioThreadFpMode = MxcsrFlushScope;

// Comparisons run long enough to average over many passes of the program.
inline constexpr double kComparisonMinSeconds = 0.5;

// Runs a and then b in every iteration, timing each on its own, and returns
// their total seconds through aSeconds and bSeconds. Both run in the audio
// thread's floating-point mode.
template <typename A, typename B>
void RunSideBySide(benchmark::State& state, A& a, B& b, double& aSeconds, double& bSeconds)
{
    using Clock = std::chrono::steady_clock;
    const AudioThreadFpMode fpMode;
    aSeconds = bSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        a.RunProgram();
        const auto t1 = Clock::now();
        b.RunProgram();
        const auto t2 = Clock::now();
        aSeconds += std::chrono::duration<double>(t1 - t0).count();
        bSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
}

// Deletes an engine container held by a unique_ptr.
struct ContainerDeleter
{
    void operator()(HvfxC* c) const { delete c; }
};

// The product's engine built and set as the processor builds and sets it,
// with its gate on "Fast Gate", run in place over the program in host
// buffers, its gate ring drained every buffer as the display would.
struct ProductEngine
{
    std::unique_ptr<HvRestC, ContainerDeleter> engine;
    const Program& program;
    int channels;
    int64_t hostBuffer;
    std::vector<float> work[kMaxChannels];
    MeterEvent drained[200];

    ProductEngine(double rate, int numChannels, int64_t buffer)
        : engine(new HvRestC()), program(ProgramFor(rate, numChannels)), channels(numChannels), hostBuffer(buffer)
    {
        HvRestContext* context = static_cast<HvRestContext*>(engine->NewContext());
        context->sampleRate = float(rate);
        context->numIn = context->numOut = numChannels;
        context->productId = kHvRestProductVelmora;
        if (!engine->CreateEffect(context))
            delete context;
        const float fastGate[10] = { 1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0 };
        for (int i = 0; i < 10; ++i)
            engine->GetParam(kRestParamGateEnable + i)->SetValue(fastGate[i]);
        for (auto& w : work)
            w.resize(size_t(buffer));
    }

    // Every engine record of that name.
    void SetRecord(const std::string& name, float value)
    {
        for (int i = 0; i < engine->GetNumParams(); ++i)
            if (name == engine->GetParam(i)->GetNameText())
                engine->GetParam(i)->SetValue(value);
    }

    void RunProgram()
    {
        float* ptr[kMaxChannels] = { work[0].data(), work[1].data() };
        for (int64_t pos = 0; pos < program.length; pos += hostBuffer) {
            const int64_t n = std::min(hostBuffer, program.length - pos);
            // The host hands a fresh buffer every time; the engine works in place.
            for (int c = 0; c < channels; ++c)
                std::memcpy(ptr[c], program.ch[c].data() + pos, size_t(n) * sizeof(float));
            engine->Process(ptr, ptr, n);
            int count = 200;
            engine->Dispatcher(kRestReadGateEvents, 0, 0, drained, &count, 0.0f);
        }
        benchmark::DoNotOptimize(work[0].data());
        benchmark::ClobberMemory();
    }
};

// The counters of a benchmark that runs the whole program once per
// iteration: rtf, seconds of audio per second of CPU, and ms_per_s, CPU
// milliseconds per second of audio.
inline void SetRealtimeCounters(benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter(kProgramSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_s"] = benchmark::Counter(
        kProgramSeconds / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench
