// The whole engine as the plug-in drives it: an HvRestC for product 58 with
// "Fast Gate" (-40 dB, 50:1, 0.1 ms attack, 30 ms release, 2 ms lookahead,
// soft knee) written through its records 147..156, processing in place
// through HvfxC::Process in host buffers of 32 to 1024 samples, over ten
// seconds of program material whose bursts open and close the gate. The gate
// ring is drained every buffer, as the display would.
//
// Arguments: host buffer, channels, sample rate. Counters: rtf is the
// realtime factor (seconds of audio per second of CPU), ms_per_s the CPU
// milliseconds per second of audio. BM_EngineOverGate times the engine and
// the bare RestGate of GateBench (BenchGate.h) with the same settings over the
// same audio in the same iterations, both in the audio thread's floating-point
// mode (flush-to-zero, denormals-are-zero); engine_over_gate is the engine's
// cost over the gate's. BM_EngineEverythingOn switches every module of the
// chain on through its records as well (hum notches and buzz comb, both band
// limits, click and crackle repair, noise reduction with every floor at
// -70 dB), with the hum analyser fed.
#include "BenchGate.h"
#include "HvRestC.h"
#include "MeterFifo.h"
#include "RestParamTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::kProgramSeconds;

// Every module of the chain on through its records, the hum analyser fed.
void SwitchEverythingOn(bench::ProductEngine& e)
{
    const std::pair<const char*, float> records[] = {
        { "Drennic Enable", 1 }, { "Hum enable", 1 },     { "Hum freq", 50 },        { "Hum #harm", 10 },
        { "Buzz enable", 1 },    { "Buzz freq", 100 },    { "BW Lo Enable", 1 },     { "BW Lo Freq", 12000 },
        { "BW Hi Enable", 1 },   { "BW Hi Freq", 30 },    { "Pashko Enable", 1 },    { "Click enable", 1 },
        { "Crack enable", 1 },   { "Ulvetta enable", 1 }, { "Noise amount", 40 },
    };
    for (const auto& r : records)
        e.SetRecord(r.first, r.second);
    for (int k = 1; k <= 31; ++k) {
        e.SetRecord("Floor L " + std::to_string(k), -70.0f);
        e.SetRecord("Floor R " + std::to_string(k), -70.0f);
    }
    e.engine->Dispatcher(kRestSetHumAnalysis, 1, 1, nullptr, nullptr, 0.0f);
}

void BM_Engine(benchmark::State& state)
{
    bench::ProductEngine e(double(state.range(2)), int(state.range(1)), state.range(0));
    const bench::AudioThreadFpMode fpMode;
    for (auto _ : state)
        e.RunProgram();
    bench::SetRealtimeCounters(state);
}

void BM_EngineEverythingOn(benchmark::State& state)
{
    bench::ProductEngine e(double(state.range(2)), int(state.range(1)), state.range(0));
    SwitchEverythingOn(e);
    const bench::AudioThreadFpMode fpMode;
    for (auto _ : state)
        e.RunProgram();
    bench::SetRealtimeCounters(state);
}

void BM_EngineOverGate(benchmark::State& state)
{
    const double rate = double(state.range(2));
    const int channels = int(state.range(1));
    bench::ProductEngine engine(rate, channels, state.range(0));
    bench::BareGate gate(rate, channels, state.range(0));
    double engineSeconds = 0.0, gateSeconds = 0.0;
    bench::RunSideBySide(state, engine, gate, engineSeconds, gateSeconds);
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
void EverythingOnArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "buffer", "channels", "rate" });
    for (const int64_t buffer : { 64, 512 })
        b->Args({ buffer, 2, 48000 });
}

BENCHMARK(BM_EngineEverythingOn)->Apply(EverythingOnArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOverGate)->Apply(EngineArgs)->MinTime(bench::kComparisonMinSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
