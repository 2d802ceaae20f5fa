// The noise reduction alone (Denoise, in place as the chain runs it, its
// removed signal written too), over the ten seconds of program material of
// the gate benchmarks, with every floor at -70 dB so that the noise between
// the bursts is reduced and the bursts pass. Stereo at 48000 Hz: a 512-point
// frame every 128 samples.
//
// Arguments: host buffer, channels, sample rate. Counters: rtf (seconds of
// audio per second of CPU) and ms_per_s (CPU milliseconds per second of
// audio).
#include "BenchGate.h"
#include "Denoise.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct DenoiseUnderTest
{
    Denoise* denoise;
    const bench::Program& program;
    int channels;
    int64_t hostBuffer;
    std::vector<float> work[2];
    std::vector<float> removed[2];

    DenoiseUnderTest(double rate, int numChannels, int64_t buffer)
        : denoise(DenoiseCreate(float(rate), numChannels)), program(bench::ProgramFor(rate, numChannels)),
          channels(numChannels), hostBuffer(buffer)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < kDenoiseBands; ++j)
                DenoiseSetFloor(denoise, c, j, -70.0f);
        DenoiseSetAmount(denoise, 40.0f);
        for (int c = 0; c < 2; ++c) {
            work[c].resize(size_t(buffer));
            removed[c].resize(size_t(buffer));
        }
    }
    ~DenoiseUnderTest() { DenoiseDestroy(denoise); }
    DenoiseUnderTest(const DenoiseUnderTest&) = delete;
    DenoiseUnderTest& operator=(const DenoiseUnderTest&) = delete;

    void RunProgram()
    {
        float* io[2] = { work[0].data(), work[1].data() };
        float* rem[2] = { removed[0].data(), removed[1].data() };
        for (int64_t pos = 0; pos < program.length; pos += hostBuffer) {
            const int64_t n = std::min(hostBuffer, program.length - pos);
            for (int c = 0; c < channels; ++c)
                std::memcpy(io[c], program.ch[c].data() + pos, size_t(n) * sizeof(float));
            DenoiseProcess(denoise, io, io, rem, uint64_t(n));
        }
        benchmark::DoNotOptimize(work[0].data());
        benchmark::ClobberMemory();
    }
};

void BM_Denoise(benchmark::State& state)
{
    const bench::AudioThreadFpMode fpMode;
    DenoiseUnderTest d(double(state.range(2)), int(state.range(1)), state.range(0));
    for (auto _ : state)
        d.RunProgram();
    bench::SetRealtimeCounters(state);
}

void DenoiseArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "buffer", "channels", "rate" });
    for (const int64_t buffer : { 64, 512 })
        b->Args({ buffer, 2, 48000 });
}

BENCHMARK(BM_Denoise)->Apply(DenoiseArgs)->Unit(benchmark::kMillisecond);

}  // namespace
