// The biquad runners on a stereo block; items are stereo sample frames.
#include "Biquad.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
const float kFs = 48000.0f;

// Holds the audio and the filter memory for one benchmark run. Input and output are separate
// buffers, so the runners work out of place. The states start at zero and are not cleared between
// iterations: each pass carries on from the filter memory the last one left.
struct StereoBlock
{
    std::vector<float> in[2];
    std::vector<float> out[2];
    // Two doubles per channel: channel 0 has elements 0 and 1, channel 1 has 2 and 3.
    double states[4] = {};
    // Same layout, for the second filter of the crossfade, which needs its own memory while both
    // run.
    double statesNew[4] = {};

    explicit StereoBlock(size_t n)
    {
        // Seeded once, outside the channel loop, so the right channel continues the sequence and
        // differs from the left.
        uint32_t s = 12345u;
        for (int c = 0; c < 2; ++c)
        {
            in[c].resize(n);
            out[c].resize(n);
            for (float& v : in[c])
            {
                s = s * 1664525u + 1013904223u;
                // The top 24 bits, which a float holds exactly: 0 gives -1.0, 8388608 gives 0.0,
                // and the largest, 16777215, stays just below 1.0.
                v = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
            }
        }
    }

    // Fresh pointer arrays: the runners move them on.
    void Pointers(float* inPtrs[2], float* outPtrs[2], double* statePtrs[2], double* newPtrs[2])
    {
        for (int c = 0; c < 2; ++c)
        {
            inPtrs[c] = in[c].data();
            outPtrs[c] = out[c].data();
            statePtrs[c] = states + 2 * c;
            newPtrs[c] = statesNew + 2 * c;
        }
    }
};

void Finish(benchmark::State& state, uint64_t n)
{
    // A frame counts once, not once per channel, so the rates of all four benchmarks compare
    // directly.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    state.SetLabel("stereo frames");
}

// Two mono calls: one recursion chain at a time.
void BM_BiquadRunTwoMono(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    StereoBlock b(n);
    const BiquadCoeffs c = BiquadDesignPeak(kFs, 1000, 1, 6, 1);
    for (auto _ : state)
    {
        BiquadRun(b.in[0].data(), b.out[0].data(), n, c, b.states);
        BiquadRun(b.in[1].data(), b.out[1].data(), n, c, b.states + 2);
        benchmark::ClobberMemory();
    }
    Finish(state, n);
}

void BM_BiquadRunMulti(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    StereoBlock b(n);
    const BiquadCoeffs c = BiquadDesignPeak(kFs, 1000, 1, 6, 1);
    float* in[2];
    float* out[2];
    double* s[2];
    double* unused[2];
    for (auto _ : state)
    {
        // Must stay inside the loop: with pointers left where the last pass moved them, the next
        // would start n samples in, past the end of the buffers.
        b.Pointers(in, out, s, unused);
        BiquadRunMulti(2, in, out, n, c, s);
        benchmark::ClobberMemory();
    }
    Finish(state, n);
}

void BM_BiquadRunInterp(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    StereoBlock b(n);
    const BiquadCoeffs from = BiquadDesignPeak(kFs, 1000, 1, 6, 1);
    const BiquadCoeffs to = BiquadDesignPeak(kFs, 1500, 1, 6, 1);
    const double steps = static_cast<double>(n);
    // The change per sample: n additions of it lead from one filter to the other, up to rounding.
    const BiquadCoeffs inc = { (to.b0 - from.b0) / steps, (to.b1 - from.b1) / steps, (to.b2 - from.b2) / steps,
                               (to.a1 - from.a1) / steps, (to.a2 - from.a2) / steps };
    float* in[2];
    float* out[2];
    double* s[2];
    double* unused[2];
    for (auto _ : state)
    {
        b.Pointers(in, out, s, unused);
        // A new copy each time, so every iteration sweeps from the same start.
        BiquadCoeffs c = from;
        BiquadRunInterp(2, in, out, n, c, inc, s);
        benchmark::DoNotOptimize(c);
        benchmark::ClobberMemory();
    }
    Finish(state, n);
}

void BM_BiquadRunCrossfade(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    StereoBlock b(n);
    const BiquadCoeffs oldC = BiquadDesignPeak(kFs, 1000, 1, 6, 1);
    const BiquadCoeffs newC = BiquadDesignBandpass(kFs, 3000, 1, 1);
    float* in[2];
    float* out[2];
    double* so[2];
    double* sn[2];
    for (auto _ : state)
    {
        b.Pointers(in, out, so, sn);
        // The weight starts at 0 and steps by 1/n, 0.015625 for 64 frames, so one block spans the
        // whole fade.
        float w = BiquadRunCrossfade(2, in, out, n, oldC, so, newC, sn, 0.0f, 1.0f / static_cast<float>(n));
        benchmark::DoNotOptimize(w);
        benchmark::ClobberMemory();
    }
    Finish(state, n);
}
}

BENCHMARK(BM_BiquadRunTwoMono)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_BiquadRunMulti)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_BiquadRunInterp)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_BiquadRunCrossfade)->Arg(64)->Arg(256)->Arg(1024);
