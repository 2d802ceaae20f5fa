// Gain ramp over stereo blocks: the steady gain (every gain stage of the chain
// most of the time) and a ramp that never ends within a block. Items are
// samples of both channels.
#include "GainRamp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct StereoBlock
{
    std::vector<float> left, right;
    float* ch[2];

    explicit StereoBlock(int64_t n) : left(static_cast<size_t>(n), 0.5f), right(static_cast<size_t>(n), -0.25f)
    {
        ch[0] = left.data();
        ch[1] = right.data();
    }
};

void BM_GainRampSteady(benchmark::State& state)
{
    const int64_t n = state.range(0);
    StereoBlock block(n);
    GainRamp ramp;
    GainRampInit(&ramp, 2);
    GainRampJump(&ramp, 0.999999f);
    for (auto _ : state) {
        GainRampProcess(&ramp, block.ch, block.ch, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_GainRampSteady)->Arg(64)->Arg(256)->Arg(1024);

void BM_GainRampRamping(benchmark::State& state)
{
    const int64_t n = state.range(0);
    StereoBlock block(n);
    GainRamp ramp;
    GainRampInit(&ramp, 2);
    GainRampSetLength(&ramp, static_cast<uint64_t>(n) * 4);
    bool up = false;
    for (auto _ : state) {
        if (ramp.remaining < static_cast<uint64_t>(n)) {
            GainRampSetTarget(&ramp, up ? 1.0f : 0.5f);
            up = !up;
        }
        GainRampProcess(&ramp, block.ch, block.ch, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_GainRampRamping)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
