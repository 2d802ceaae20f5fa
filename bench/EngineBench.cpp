// The whole engine as the plug-in drives it: an HvRestC for product 58 with
// "Fast Gate" (-40 dB, 50:1, 0.1 ms attack, 30 ms release, 2 ms lookahead,
// soft knee) written through its records 147..156, processing in place
// through HvfxC::Process in host buffers of 32 to 1024 samples, over ten
// seconds of program material whose bursts open and close the gate. The gate
// ring is drained every buffer, as the display would.
//
// Arguments: host buffer, channels, sample rate. Counters: rtf is the
// realtime factor (seconds of audio per second of CPU), ms_per_s the CPU
// milliseconds per second of audio. BM_EngineOverGate times the engine and a
// bare RestGate with the same settings over the same audio in the same
// iterations; engine_over_gate is the engine's cost over the gate's.
#include "HvRestC.h"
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
#include <vector>

namespace {

const double kProgramSeconds = 10.0;

// Bursts of two partials and noise, 50 to 400 ms long at -6 to -20 dB,
// between pauses of a noise floor at -55 to -70 dB. Deterministic.
struct Program
{
    std::vector<float> ch[2];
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
    }
};

const Program& ProgramFor(double rate, int channels)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Program>> programs;
    auto& p = programs[{ int(rate), channels }];
    if (!p)
        p.reset(new Program(rate, channels));
    return *p;
}

struct ContainerDeleter
{
    void operator()(HvRestC* c) const { delete c; }
};

// The engine built and set as the processor builds and sets it.
struct EngineUnderTest
{
    std::unique_ptr<HvRestC, ContainerDeleter> engine;
    const Program& program;
    int channels;
    int64_t hostBuffer;
    std::vector<float> work[2];
    MeterEvent drained[200];

    EngineUnderTest(double rate, int numChannels, int64_t buffer)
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

    void RunProgram()
    {
        float* ptr[2] = { work[0].data(), work[1].data() };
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

struct FxDeleter
{
    void operator()(Fx* fx) const { delete fx; }
};

// The gate alone with the same settings, out of place as GateBench runs it.
struct BareGateUnderTest
{
    std::unique_ptr<RestGate, FxDeleter> gate;
    MeterFifo* fifo;
    const Program& program;
    int64_t hostBuffer;
    std::vector<float> out[4];

    BareGateUnderTest(double rate, int channels, int64_t buffer)
        : gate(new RestGate(float(rate), channels)), fifo(MeterFifoCreate(float(rate), 1, 5333)),
          program(ProgramFor(rate, channels)), hostBuffer(buffer)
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
    ~BareGateUnderTest()
    {
        gate.reset();
        MeterFifoFree(fifo);
    }

    void RunProgram()
    {
        const int n = gate->GetNumIn();
        float* outPtr[4];
        for (int c = 0; c < n; ++c) {
            outPtr[c] = out[c].data();
            outPtr[n + c] = out[n + c].data();
        }
        for (int64_t pos = 0; pos < program.length; pos += hostBuffer) {
            const int64_t len = std::min(hostBuffer, program.length - pos);
            float* in[2] = { const_cast<float*>(program.ch[0].data()) + pos,
                             n > 1 ? const_cast<float*>(program.ch[1].data()) + pos : nullptr };
            gate->Run(in, outPtr, len);
            MeterEvent drained[200];
            int count = 200;
            MeterFifoPop(fifo, 0, drained, &count);
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
};

void SetRealtimeCounters(benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter(kProgramSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_s"] = benchmark::Counter(kProgramSeconds / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}

void BM_Engine(benchmark::State& state)
{
    EngineUnderTest e(double(state.range(2)), int(state.range(1)), state.range(0));
    for (auto _ : state)
        e.RunProgram();
    SetRealtimeCounters(state);
}

void BM_EngineOverGate(benchmark::State& state)
{
    const double rate = double(state.range(2));
    const int channels = int(state.range(1));
    EngineUnderTest engine(rate, channels, state.range(0));
    BareGateUnderTest gate(rate, channels, state.range(0));
    double engineSeconds = 0.0, gateSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine.RunProgram();
        const auto t1 = Clock::now();
        gate.RunProgram();
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        gateSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double audio = kProgramSeconds * double(state.iterations());
    state.counters["rtf_engine"] = audio / engineSeconds;
    state.counters["rtf_gate"] = audio / gateSeconds;
    state.counters["engine_over_gate"] = engineSeconds / gateSeconds;
}

void EngineArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "buffer", "channels", "rate" });
    const int64_t formats[][2] = { { 2, 48000 }, { 1, 48000 }, { 2, 96000 } };
    for (const auto& f : formats)
        for (const int64_t buffer : { 32, 64, 256, 512, 1024 })
            b->Args({ buffer, f[0], f[1] });
}

BENCHMARK(BM_Engine)->Apply(EngineArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOverGate)->Apply(EngineArgs)->Unit(benchmark::kMillisecond);

}  // namespace
