// The click repair (Declick) and the crackle repair (Decrackle) alone, each
// run as the chain runs it: in place on a work copy of the input, with the
// removed signal written and the event ring drained, over the ten seconds of
// program material of the gate benchmarks (whose bursts start out of a noise
// floor, so both detectors have work to do).
//
// Arguments: host buffer, channels, sample rate. Counters: rtf (seconds of
// audio per second of CPU) and ms_per_s (CPU milliseconds per second of
// audio).
#include "BenchGate.h"
#include "Declick.h"
#include "Decrackle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The module's create, destroy, fifo and process functions, so one driver
// serves both.
template <typename Module>
struct RepairOps
{
    Module* (*create)(float sampleRate, int numChannels);
    void (*destroy)(Module* m);
    void (*setFifo)(Module* m, MeterFifo* fifo);
    void (*process)(Module* m, const float* const in[], float* const out[], float* const removed[], int64_t n);
};

const RepairOps<Declick> kDeclickOps = { DeclickCreate, DeclickDestroy, DeclickSetFifo, DeclickProcess };
const RepairOps<Decrackle> kDecrackleOps = { DecrackleCreate, DecrackleDestroy, DecrackleSetFifo, DecrackleProcess };

template <typename Module>
struct RepairUnderTest
{
    const RepairOps<Module>& ops;
    Module* module;
    MeterFifo* fifo;
    const bench::Program& program;
    int channels;
    int64_t hostBuffer;
    std::vector<float> work[bench::kMaxChannels];
    std::vector<float> removed[bench::kMaxChannels];

    RepairUnderTest(const RepairOps<Module>& o, double rate, int numChannels, int64_t buffer)
        : ops(o), module(o.create(float(rate), numChannels)), fifo(MeterFifoCreate(float(rate), numChannels, 1600)),
          program(bench::ProgramFor(rate, numChannels)), channels(numChannels), hostBuffer(buffer)
    {
        ops.setFifo(module, fifo);
        for (int c = 0; c < bench::kMaxChannels; ++c) {
            work[c].resize(size_t(buffer));
            removed[c].resize(size_t(buffer));
        }
    }
    ~RepairUnderTest()
    {
        ops.destroy(module);
        MeterFifoFree(fifo);
    }
    RepairUnderTest(const RepairUnderTest&) = delete;
    RepairUnderTest& operator=(const RepairUnderTest&) = delete;

    void RunProgram()
    {
        float* io[bench::kMaxChannels] = { work[0].data(), work[1].data() };
        float* rem[bench::kMaxChannels] = { removed[0].data(), removed[1].data() };
        for (int64_t pos = 0; pos < program.length; pos += hostBuffer) {
            const int64_t n = std::min(hostBuffer, program.length - pos);
            for (int c = 0; c < channels; ++c)
                std::memcpy(io[c], program.ch[c].data() + pos, size_t(n) * sizeof(float));
            ops.process(module, io, io, rem, n);
            MeterFifoAdvance(fifo, n);
            for (int c = 0; c < channels; ++c) {
                MeterEvent drained[64];
                int count = 64;
                MeterFifoPop(fifo, c, drained, &count);
            }
        }
        benchmark::DoNotOptimize(work[0].data());
        benchmark::ClobberMemory();
    }
};

template <typename Module>
void RunRepairBenchmark(benchmark::State& state, const RepairOps<Module>& ops)
{
    const bench::AudioThreadFpMode fpMode;
    RepairUnderTest<Module> r(ops, double(state.range(2)), int(state.range(1)), state.range(0));
    for (auto _ : state)
        r.RunProgram();
    bench::SetRealtimeCounters(state);
}

void BM_Declick(benchmark::State& state)
{
    RunRepairBenchmark(state, kDeclickOps);
}

void BM_Decrackle(benchmark::State& state)
{
    RunRepairBenchmark(state, kDecrackleOps);
}

}  // namespace

BENCHMARK(BM_Declick)->ArgNames({ "buffer", "ch", "rate" })->Args({ 64, 2, 48000 })->Args({ 512, 2, 48000 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrackle)->ArgNames({ "buffer", "ch", "rate" })->Args({ 64, 2, 48000 })->Args({ 512, 2, 48000 })->Unit(benchmark::kMillisecond);
