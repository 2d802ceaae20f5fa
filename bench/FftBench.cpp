// The FFT wrapper (FFTW 3, single precision, plans estimated at creation)
// against KISS FFT's real transform doing the same job: forward into the
// wrapper's layout, back, scaled by 1/N, in place in the caller's buffer. The
// sizes are the ones the engine uses: 2048 packed (the noise reduction) and
// the hum analyser's full-layout frames of 8192 to 131072. Both run under
// flush-to-zero, as on the audio thread, in the same iterations.
//
// Times are per forward plus inverse pair; BM_FftAgainstKiss reports both
// sides' microseconds and kiss_over_fftw, the KISS time over the FFTW time in
// the same iterations.
#include "Fft.h"
#include "FxTiming.h"

#include <benchmark/benchmark.h>

#if VLM_BENCH_WITH_KISSFFT
#include <kissfft/kiss_fftr.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<float> Signal(size_t n)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float(0.5 * std::sin(0.01 * double(i)) + 0.25 * std::sin(0.37 * double(i)));
    return x;
}

struct WrapperSide
{
    Fft* fft;
    std::vector<float> buffer;
    explicit WrapperSide(int packed, uint64_t n) : fft(FftCreate(packed, n)), buffer(packed ? n : 2 * n)
    {
        const std::vector<float> x = Signal(size_t(n));
        std::copy(x.begin(), x.end(), buffer.begin());
    }
    ~WrapperSide() { FftFree(fft); }
    void Run()
    {
        FftForward(fft, buffer.data());
        FftInverse(fft, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
};

#if VLM_BENCH_WITH_KISSFFT
// KISS's real transform with the wrapper's layout conversions and scaling.
struct KissSide
{
    uint64_t n;
    int packed;
    kiss_fftr_cfg forward;
    kiss_fftr_cfg inverse;
    std::vector<FxComplex> half;
    std::vector<float> buffer;
    std::vector<float> real;
    KissSide(int packed_, uint64_t n_)
        : n(n_), packed(packed_), forward(kiss_fftr_alloc(int(n_), 0, nullptr, nullptr)),
          inverse(kiss_fftr_alloc(int(n_), 1, nullptr, nullptr)), half(n_ / 2 + 1), buffer(packed_ ? n_ : 2 * n_),
          real(n_)
    {
        const std::vector<float> x = Signal(size_t(n));
        std::copy(x.begin(), x.end(), buffer.begin());
    }
    ~KissSide()
    {
        kiss_fftr_free(forward);
        kiss_fftr_free(inverse);
    }
    void Run()
    {
        kiss_fftr(forward, buffer.data(), reinterpret_cast<kiss_fft_cpx*>(half.data()));
        if (packed)
            FftRealToPacked(half.data(), buffer.data(), n);
        else
            FftRealToFull(half.data(), buffer.data(), n);
        if (packed)
            FftPackedToReal(buffer.data(), half.data(), n);
        else
            FftFullToReal(buffer.data(), half.data(), n);
        kiss_fftri(inverse, reinterpret_cast<const kiss_fft_cpx*>(half.data()), real.data());
        const float scale = 1.0f / float(n);
        for (uint64_t i = 0; i < n; ++i)
            buffer[i] = real[i] * scale;
        benchmark::DoNotOptimize(buffer.data());
    }
};
#endif

void BM_FftForwardInverse(benchmark::State& state)
{
    const MxcsrFlushScope flush;
    WrapperSide fftw(int(state.range(1)), uint64_t(state.range(0)));
    for (auto _ : state)
        fftw.Run();
}

#if VLM_BENCH_WITH_KISSFFT
void BM_FftAgainstKiss(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const MxcsrFlushScope flush;
    const uint64_t n = uint64_t(state.range(0));
    const int packed = int(state.range(1));
    WrapperSide fftw(packed, n);
    KissSide kiss(packed, n);
    double fftwSeconds = 0.0, kissSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        fftw.Run();
        const auto t1 = Clock::now();
        kiss.Run();
        const auto t2 = Clock::now();
        fftwSeconds += std::chrono::duration<double>(t1 - t0).count();
        kissSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double iterations = double(state.iterations());
    state.counters["fftw_us"] = 1e6 * fftwSeconds / iterations;
    state.counters["kiss_us"] = 1e6 * kissSeconds / iterations;
    state.counters["kiss_over_fftw"] = kissSeconds / fftwSeconds;
}
#endif

void FftArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "n", "packed" });
    b->Args({ 2048, 1 });
    for (const int64_t n : { 8192, 16384, 32768, 65536, 131072 })
        b->Args({ n, 0 });
}

BENCHMARK(BM_FftForwardInverse)->Apply(FftArgs)->Unit(benchmark::kMicrosecond);
#if VLM_BENCH_WITH_KISSFFT
BENCHMARK(BM_FftAgainstKiss)->Apply(FftArgs)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
