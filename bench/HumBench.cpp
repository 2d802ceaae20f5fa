// The hum and buzz section alone (HumBuzz, run as the chain runs it, in
// place) and the whole engine with it switched on through its records, over
// the ten seconds of program material of the gate benchmarks. The section has
// everything on: ten notches at 50 Hz, the buzz comb at 100 Hz and both band
// limits; the engine also feeds the hum analyser (32768-point frames every
// 16384 samples) and runs "Fast Gate".
//
// Arguments: host buffer, channels, sample rate, monitor (the section's
// removed signal computed too). Counters: rtf (seconds of audio per second of
// CPU) and ms_per_s (CPU milliseconds per second of audio).
//
// Two of the section's loops also run alone over the same program, in place
// and under flush-to-zero: a band-limit cascade (the five sections of the
// 10th-order low-pass at 1613 Hz, stereo) and the buzz comb at 100 Hz
// (removing mode, stereo). Argument: the call length.
#include "BenchGate.h"
#include "BwFilter.h"
#include "DeBuzzFx.h"
#include "HumBuzz.h"
#include "HvRestC.h"
#include "RestParamTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::kProgramSeconds;

struct FxDeleter
{
    void operator()(Fx* fx) const { delete fx; }
};

struct SectionUnderTest
{
    std::unique_ptr<HumBuzz, FxDeleter> section;
    const bench::Program& program;
    int channels;
    int64_t hostBuffer;
    std::vector<float> work[2];
    std::vector<float> removed[2];

    SectionUnderTest(double rate, int numChannels, int64_t buffer, bool monitor)
        : section(new HumBuzz(float(rate), numChannels)), program(bench::ProgramFor(rate, numChannels)),
          channels(numChannels), hostBuffer(buffer)
    {
        HumBuzz& h = *section;
        const std::pair<FxParam*, float> settings[] = {
            { &h.humEnableParam, 1 }, { &h.humFreqParam, 50 },     { &h.humHarmParam, 10 },
            { &h.buzzEnableParam, 1 }, { &h.buzzFreqParam, 100 },  { &h.bwLoEnableParam, 1 },
            { &h.bwLoFreqParam, 12000 }, { &h.bwHiEnableParam, 1 }, { &h.bwHiFreqParam, 30 },
        };
        for (const auto& s : settings)
            FxParamSetPending(s.first, s.second);
        FxParamSetNow(&h.monitorParam, monitor ? 1.0f : 0.0f);
        for (int c = 0; c < 2; ++c) {
            work[c].resize(size_t(buffer));
            removed[c].resize(size_t(buffer));
        }
    }

    void RunProgram()
    {
        float* in[2] = { work[0].data(), work[1].data() };
        float* out[4] = { work[0].data(), work[1].data(), removed[0].data(), removed[1].data() };
        float* outMono[2] = { work[0].data(), removed[0].data() };
        for (int64_t pos = 0; pos < program.length; pos += hostBuffer) {
            const int64_t n = std::min(hostBuffer, program.length - pos);
            for (int c = 0; c < channels; ++c)
                std::memcpy(in[c], program.ch[c].data() + pos, size_t(n) * sizeof(float));
            section->Run(in, channels == 2 ? out : outMono, n);
        }
        benchmark::DoNotOptimize(work[0].data());
        benchmark::ClobberMemory();
    }
};

void BM_HumSection(benchmark::State& state)
{
    const MxcsrFlushScope flush;
    SectionUnderTest s(double(state.range(2)), int(state.range(1)), state.range(0), state.range(3) != 0);
    for (auto _ : state)
        s.RunProgram();
    bench::SetRealtimeCounters(state);
}

// The section switched on in the product's engine through its records, the
// hum analyser fed.
void SwitchHumOn(bench::ProductEngine& e, bool monitor)
{
    const std::pair<const char*, float> records[] = {
        { "Drennic Enable", 1 }, { "Hum enable", 1 },    { "Hum freq", 50 },      { "Hum #harm", 10 },
        { "Buzz enable", 1 },    { "Buzz freq", 100 },   { "BW Lo Enable", 1 },   { "BW Lo Freq", 12000 },
        { "BW Hi Enable", 1 },   { "BW Hi Freq", 30 },   { "Drennic mon", monitor ? 1.0f : 0.0f },
    };
    for (const auto& r : records)
        e.SetRecord(r.first, r.second);
    e.engine->Dispatcher(kRestSetHumAnalysis, 1, 1, nullptr, nullptr, 0.0f);
}

void BM_EngineWithHum(benchmark::State& state)
{
    bench::ProductEngine e(double(state.range(2)), int(state.range(1)), state.range(0));
    SwitchHumOn(e, state.range(3) != 0);
    const bench::AudioThreadFpMode fpMode;
    for (auto _ : state)
        e.RunProgram();
    bench::SetRealtimeCounters(state);
}

void HumArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "buffer", "channels", "rate", "monitor" });
    for (const int64_t monitor : { 0, 1 })
        for (const int64_t buffer : { 64, 512 })
            b->Args({ buffer, 2, 48000, monitor });
}

// The program through run(in place, n) in calls of the given length.
template <typename Run>
void RunInCalls(benchmark::State& state, Run run)
{
    const bench::Program& program = bench::ProgramFor(48000.0, 2);
    const int64_t len = state.range(0);
    std::vector<float> work[2] = { std::vector<float>(size_t(len)), std::vector<float>(size_t(len)) };
    float* io[2] = { work[0].data(), work[1].data() };
    const MxcsrFlushScope flush;
    for (auto _ : state) {
        for (int64_t pos = 0; pos < program.length; pos += len) {
            const int64_t n = std::min(len, program.length - pos);
            for (int c = 0; c < 2; ++c)
                std::memcpy(io[c], program.ch[c].data() + pos, size_t(n) * sizeof(float));
            run(io, n);
        }
        benchmark::DoNotOptimize(work[0].data());
        benchmark::ClobberMemory();
    }
    bench::SetRealtimeCounters(state);
}

void BM_BandLimitCascade(benchmark::State& state)
{
    SosCascade* cascade = SosCascadeCreate(2, BwDesignCapacity());
    SosCascadeLoad(cascade, *kBwFilterDesignTable[0].set->lowpass[100]);
    RunInCalls(state, [cascade](float* io[2], int64_t n) { SosCascadeProcess(cascade, io, io, uint64_t(n)); });
    SosCascadeFree(cascade);
}

void BM_BuzzComb(benchmark::State& state)
{
    std::unique_ptr<DeBuzzFx, FxDeleter> comb(new DeBuzzFx(48000.0f, 2, kDeBuzzRemove));
    FxParamSetPending(&comb->freqParam, 100);
    FxParamSetPending(&comb->widthParam, 40);
    RunInCalls(state, [&comb](float* io[2], int64_t n) { comb->Run(io, io, n); });
}

BENCHMARK(BM_HumSection)->Apply(HumArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandLimitCascade)->ArgName("buffer")->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuzzComb)->ArgName("buffer")->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineWithHum)->Apply(HumArgs)->Unit(benchmark::kMillisecond);

}  // namespace
