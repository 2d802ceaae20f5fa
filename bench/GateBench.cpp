// The gate on its own: stereo, 48000 Hz, "Fast Gate" settings (-40 dB,
// 50:1, 0.1 ms attack, 30 ms release, 2 ms lookahead, soft knee), over ten
// seconds of program material whose bursts open and close the gate, in host
// buffers of 64 and of 512 samples (the argument). With JUCE, a plain
// juce::dsp::NoiseGate with the same threshold, ratio and times runs over the
// same audio as a reference.
//
// Both gates run with flush-to-zero and denormals-are-zero set, as on an
// audio thread (without it JUCE's gate makes denormals in the gaps and is
// timed on their slow path).
//
// Counters: rtf is the realtime factor (seconds of audio per second of
// processing) and ms_per_s its inverse in milliseconds of processing per
// second of audio; the combined case times both gates in the same iterations,
// for at least half a second, and reports both factors and their ratio.
#include "BenchGate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#if VLM_BENCH_WITH_JUCE
#include <juce_dsp/juce_dsp.h>
#endif

namespace {

using bench::kProgramSeconds;

const double kRate = 48000.0;
const int kChannels = 2;

const bench::Program& TheProgram()
{
    return bench::ProgramFor(kRate, kChannels);
}

// The loop is timed here as well, so that the two counters are plain
// numbers: seconds of audio per second of processing, and milliseconds of
// processing per second of audio. It runs in the audio thread's
// floating-point mode.
template <typename Gate>
void RunTimed(benchmark::State& state, Gate& g)
{
    using Clock = std::chrono::steady_clock;
    const bench::AudioThreadFpMode fpMode;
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
    bench::BareGate g(kRate, kChannels, state.range(0));
    RunTimed(state, g);
}
BENCHMARK(BM_RestGateFastGate)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

#if VLM_BENCH_WITH_JUCE

struct JuceGateUnderTest
{
    juce::dsp::NoiseGate<float> gate;
    const bench::Program& program;
    std::vector<float> out[kChannels];
    int64_t hostBuffer;

    explicit JuceGateUnderTest(int64_t buffer) : program(TheProgram()), hostBuffer(buffer)
    {
        for (auto& o : out)
            o.resize(size_t(hostBuffer));
        gate.setThreshold(-40.0f);
        gate.setRatio(50.0f);
        gate.setAttack(0.1f);
        gate.setRelease(30.0f);
        gate.prepare({ kRate, juce::uint32(hostBuffer), juce::uint32(kChannels) });
    }

    void RunProgram()
    {
        float* outPtr[kChannels] = { out[0].data(), out[1].data() };
        for (int64_t pos = 0; pos < program.length; pos += hostBuffer) {
            const size_t n = size_t(std::min(hostBuffer, program.length - pos));
            const float* in[kChannels] = { program.ptr[0] + pos, program.ptr[1] + pos };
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
    bench::BareGate ours(kRate, kChannels, state.range(0));
    JuceGateUnderTest reference(state.range(0));
    double oursSeconds = 0.0, referenceSeconds = 0.0;
    bench::RunSideBySide(state, ours, reference, oursSeconds, referenceSeconds);
    const double audio = kProgramSeconds * double(state.iterations());
    state.counters["rtf_gate"] = audio / oursSeconds;
    state.counters["rtf_juce"] = audio / referenceSeconds;
    state.counters["juce_over_gate"] = oursSeconds / referenceSeconds;
}
BENCHMARK(BM_RestGateVsJuceNoiseGate)
    ->Arg(64)
    ->Arg(512)
    ->MinTime(bench::kComparisonMinSeconds)
    ->Unit(benchmark::kMillisecond);

#endif

}  // namespace
