// Stereo delay lines at the gate's largest lookahead (5 ms at 48 kHz), in
// place as the gate runs them and out of place, and continuously fading.
// Items are samples of both channels.
#include "DelayLine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kLookahead = 240;

struct StereoBuffers
{
    std::vector<float> in[2], out[2];
    const float* inCh[2];
    float* outCh[2];
    float* ioCh[2];

    explicit StereoBuffers(int64_t n)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(static_cast<size_t>(n), 0.25f * static_cast<float>(c + 1));
            out[c].assign(static_cast<size_t>(n), 0.0f);
            inCh[c] = in[c].data();
            outCh[c] = out[c].data();
            ioCh[c] = in[c].data();
        }
    }
};

MultiDelay* DelayAt(int samples)
{
    MultiDelay* d = MultiDelayCreate(2, kLookahead);
    MultiDelaySetDelay(d, samples, 0);
    return d;
}

void BM_DelayLineInPlace(benchmark::State& state)
{
    const int64_t n = state.range(0);
    StereoBuffers b(n);
    MultiDelay* d = DelayAt(kLookahead);
    for (auto _ : state) {
        MultiDelayProcess(d, b.ioCh, b.ioCh, n);
        benchmark::ClobberMemory();
    }
    MultiDelayFree(d);
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_DelayLineInPlace)->Arg(64)->Arg(256)->Arg(1024);

void BM_DelayLineOutOfPlace(benchmark::State& state)
{
    const int64_t n = state.range(0);
    StereoBuffers b(n);
    MultiDelay* d = DelayAt(kLookahead);
    for (auto _ : state) {
        MultiDelayProcess(d, b.inCh, b.outCh, n);
        benchmark::ClobberMemory();
    }
    MultiDelayFree(d);
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_DelayLineOutOfPlace)->Arg(64)->Arg(256)->Arg(1024);

// A fade of one block per half, restarted whenever one ends: the per-sample
// fade path all the time.
void BM_DelayLineFading(benchmark::State& state)
{
    const int64_t n = state.range(0);
    StereoBuffers b(n);
    MultiDelay* d = DelayAt(kLookahead);
    MultiDelaySetFadeLength(d, static_cast<uint64_t>(n));
    bool longer = false;
    for (auto _ : state) {
        if (d->lines[0]->fadeRemaining == 0) {
            MultiDelaySetDelay(d, longer ? kLookahead : kLookahead / 2, 1);
            longer = !longer;
        }
        MultiDelayProcess(d, b.ioCh, b.ioCh, n);
        benchmark::ClobberMemory();
    }
    MultiDelayFree(d);
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_DelayLineFading)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
