// The gate on its own: stereo, 48000 Hz, "Fast Gate" settings (-40 dB,
// 50:1, 0.1 ms attack, 30 ms release, 2 ms lookahead, soft knee), over ten
// seconds of program material whose bursts open and close the gate, in host
// buffers of 64 and of 512 samples (the argument). With JUCE, a plain
// juce::dsp::NoiseGate with the same threshold, ratio and times runs over the
// same audio as a reference.
//
// Counters: rtf is the realtime factor (seconds of audio per second of
// processing) and ms_per_s its inverse in milliseconds of processing per
// second of audio; the combined case times both gates in the same iterations
// and reports both factors and their ratio.
#include "MeterFifo.h"
#include "RestGate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#if VLM_BENCH_WITH_JUCE
#include <juce_dsp/juce_dsp.h>
#endif

namespace {

const double kRate = 48000.0;
const int kChannels = 2;
const int64_t kMaxHostBuffer = 512;
const double kProgramSeconds = 10.0;

// Bursts of two partials and noise between 50 and 400 ms long, at -6 to
// -20 dB, separated by a noise floor at -55 to -70 dB: every burst opens the
// gate and every pause closes it. Deterministic.
struct Program
{
    std::vector<float> ch[kChannels];
    float* ptr[kChannels];
    int64_t length;

    Program() : length(int64_t(kRate * kProgramSeconds))
    {
        uint32_t seed = 12345u;
        auto noise = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return float(int32_t(seed)) / 2147483648.0f;
        };
        for (auto& c : ch)
            c.resize(size_t(length));
        int64_t pos = 0;
        bool loud = true;
        while (pos < length) {
            const int64_t len = int64_t(kRate * (0.05 + 0.35 * (0.5 + 0.5 * noise())));
            const double db = loud ? -13.0 + 7.0 * noise() : -62.5 + 7.5 * noise();
            const float amp = float(std::pow(10.0, db / 20.0));
            for (int64_t i = pos; i < pos + len && i < length; ++i) {
                const double t = double(i) / kRate;
                const float tone = float(0.6 * std::sin(2 * M_PI * 220.0 * t) + 0.3 * std::sin(2 * M_PI * 1375.0 * t));
                ch[0][size_t(i)] = amp * (tone + 0.1f * noise());
                ch[1][size_t(i)] = amp * (0.9f * tone + 0.1f * noise());
            }
            pos += len;
            loud = !loud;
        }
        for (int c = 0; c < kChannels; ++c)
            ptr[c] = ch[c].data();
    }
};

const Program& TheProgram()
{
    static const Program program;
    return program;
}

// The gate as the chain runs it: gated and removed outputs, the event ring set.
struct GateUnderTest
{
    std::unique_ptr<RestGate> gate;
    MeterFifo* fifo;
    std::vector<float> out[2 * kChannels];

    int64_t hostBuffer;

    explicit GateUnderTest(int64_t buffer)
        : gate(new RestGate(float(kRate), kChannels)), fifo(MeterFifoCreate(float(kRate), 1, 5333)),
          hostBuffer(buffer)
    {
        gate->SetEventFifo(fifo);
        for (auto& o : out)
            o.resize(size_t(kMaxHostBuffer));
        FxParamSetPending(&gate->enableParam, 1);
        FxParamSetPending(&gate->threshParam, -40);
        FxParamSetPending(&gate->ratioParam, 50);
        FxParamSetPending(&gate->attackParam, 0.1f);
        FxParamSetPending(&gate->releaseParam, 30);
        FxParamSetPending(&gate->lookaheadParam, 2);
        FxParamSetPending(&gate->kneeParam, 12);
    }
    ~GateUnderTest()
    {
        gate.reset();
        MeterFifoFree(fifo);
    }

    void RunProgram()
    {
        const Program& p = TheProgram();
        float* outPtr[2 * kChannels];
        for (int c = 0; c < 2 * kChannels; ++c)
            outPtr[c] = out[c].data();
        for (int64_t pos = 0; pos < p.length; pos += hostBuffer) {
            const int64_t n = std::min(hostBuffer, p.length - pos);
            float* in[kChannels] = { p.ptr[0] + pos, p.ptr[1] + pos };
            gate->Run(in, outPtr, n);
            // The display drains the ring now and then; keep it from filling.
            MeterEvent drained[64];
            int count = 64;
            MeterFifoPop(fifo, 0, drained, &count);
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
};

// The loop is timed here as well, so that the two counters are plain
// numbers: seconds of audio per second of processing, and milliseconds of
// processing per second of audio.
template <typename Gate>
void RunTimed(benchmark::State& state, Gate& g)
{
    using Clock = std::chrono::steady_clock;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        g.RunProgram();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double audio = kProgramSeconds * double(state.iterations());
    state.counters["rtf"] = audio / seconds;
    state.counters["ms_per_s"] = 1000.0 * seconds / audio;
    state.SetItemsProcessed(state.iterations() * TheProgram().length * kChannels);
}

void BM_RestGateFastGate(benchmark::State& state)
{
    GateUnderTest g(state.range(0));
    RunTimed(state, g);
}
BENCHMARK(BM_RestGateFastGate)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

#if VLM_BENCH_WITH_JUCE

struct JuceGateUnderTest
{
    juce::dsp::NoiseGate<float> gate;
    std::vector<float> out[kChannels];
    int64_t hostBuffer;

    explicit JuceGateUnderTest(int64_t buffer) : hostBuffer(buffer)
    {
        for (auto& o : out)
            o.resize(size_t(kMaxHostBuffer));
        gate.setThreshold(-40.0f);
        gate.setRatio(50.0f);
        gate.setAttack(0.1f);
        gate.setRelease(30.0f);
        gate.prepare({ kRate, juce::uint32(hostBuffer), juce::uint32(kChannels) });
    }

    void RunProgram()
    {
        const Program& p = TheProgram();
        float* outPtr[kChannels] = { out[0].data(), out[1].data() };
        for (int64_t pos = 0; pos < p.length; pos += hostBuffer) {
            const size_t n = size_t(std::min(hostBuffer, p.length - pos));
            const float* in[kChannels] = { p.ptr[0] + pos, p.ptr[1] + pos };
            juce::dsp::AudioBlock<const float> inBlock(in, size_t(kChannels), n);
            juce::dsp::AudioBlock<float> outBlock(outPtr, size_t(kChannels), n);
            gate.process(juce::dsp::ProcessContextNonReplacing<float>(inBlock, outBlock));
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
};

void BM_JuceNoiseGate(benchmark::State& state)
{
    JuceGateUnderTest g(state.range(0));
    RunTimed(state, g);
}
BENCHMARK(BM_JuceNoiseGate)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

// Both gates in the same iterations, timed separately: the ratio is the
// reference's realtime factor over the gate's (below 1: the gate is faster).
void BM_RestGateVsJuceNoiseGate(benchmark::State& state)
{
    GateUnderTest ours(state.range(0));
    JuceGateUnderTest reference(state.range(0));
    double oursSeconds = 0.0, referenceSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours.RunProgram();
        const auto t1 = Clock::now();
        reference.RunProgram();
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double audio = kProgramSeconds * double(state.iterations());
    state.counters["rtf_gate"] = audio / oursSeconds;
    state.counters["rtf_juce"] = audio / referenceSeconds;
    state.counters["juce_over_gate"] = oursSeconds / referenceSeconds;
}
BENCHMARK(BM_RestGateVsJuceNoiseGate)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
