// Peak meter over stereo blocks (the chain's output meter and last denormal
// cleanup). Items are samples of both channels.
#include "PeakMeter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_PeakMeter(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        left[static_cast<size_t>(i)] = static_cast<float>(i % 97) / 97.0f - 0.5f;
        right[static_cast<size_t>(i)] = (i % 5 == 0) ? 1e-12f : -static_cast<float>(i % 31) / 31.0f;
    }
    float* ch[2] = { left.data(), right.data() };
    PeakMeter meter;
    PeakMeterInit(&meter, 2);
    for (auto _ : state) {
        PeakMeterProcess(&meter, ch, n);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(PeakMeterTakeMax(&meter));
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_PeakMeter)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
