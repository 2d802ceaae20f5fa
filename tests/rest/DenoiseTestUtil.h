// Helpers shared by the noise-reduction tests: the module as an owned
// pointer, rows to read its spectra into, test signals, a block-wise driver
// and measurements (band power from averaged spectra, the level of a tone).
#pragma once

#include "Denoise.h"
#include "Fft.h"
#include "FxTiming.h"
#include "SpectAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace denoise_test {

const double kPi = 3.14159265358979323846;

struct DenoiseDeleter
{
    void operator()(Denoise* d) const { DenoiseDestroy(d); }
};
using DenoisePtr = std::unique_ptr<Denoise, DenoiseDeleter>;

inline DenoisePtr Make(float rate, int channels = 2)
{
    DenoisePtr d(DenoiseCreate(rate, channels));
    EXPECT_NE(d, nullptr);
    return d;
}

// A short call of silence, which applies pending settings.
inline void ProcessOnce(Denoise* d)
{
    std::vector<float> l(16, 0.0f), r(16, 0.0f);
    float* io[2] = { l.data(), r.data() };
    DenoiseProcess(d, io, io, nullptr, 16);
}

// A profile bin on the display scale, in dB.
inline double DisplayDb(const Denoise* d, int channel, int bin)
{
    return 10.0 * std::log10(d->profiles[channel][bin]) - d->scaleDb;
}

// The display-scale level (dB) of the frames of white noise of the given RMS:
// its power per bin is rms^2 times the analysis window's energy.
inline double WhiteNoiseDisplayDb(const Denoise* d, double rms)
{
    double energy = 0.0;
    for (int i = 0; i < d->frame; ++i)
        energy += static_cast<double>(d->analysisWindow[i]) * d->analysisWindow[i];
    return 10.0 * std::log10(rms * rms * energy) - d->scaleDb;
}

// Rows for reading a module's spectra.
struct SpectRows
{
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    SpectRows(int rows, int bins, float fill)
        : data(static_cast<size_t>(rows), std::vector<float>(static_cast<size_t>(bins), fill))
    {
        for (auto& r : data)
            ptrs.push_back(r.data());
    }
};

// Gaussian noise of the given RMS level, reproducible from its seed.
inline std::vector<float> WhiteNoise(size_t n, double rms, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> g(0.0, rms);
    std::vector<float> x(n);
    for (float& v : x)
        v = static_cast<float>(g(random));
    return x;
}

inline std::vector<float> Tone(size_t n, double fs, double hz, double amplitude)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / fs));
    return x;
}

inline std::vector<float> Sum(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> s(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        s[i] = a[i] + b[i];
    return s;
}

// Output and removed signal of a run.
struct Outputs
{
    std::vector<std::vector<float>> out;
    std::vector<std::vector<float>> removed;
};

// Feeds the channels through the module in host blocks whose lengths come
// round from `blocks`, out of place, in the audio thread's floating-point mode.
inline Outputs Process(Denoise* d, const std::vector<std::vector<float>>& in, const std::vector<int>& blocks = { 512 })
{
    const MxcsrFlushScope flush;
    const size_t channels = in.size();
    const size_t n = in[0].size();
    Outputs r { std::vector<std::vector<float>>(channels, std::vector<float>(n)),
            std::vector<std::vector<float>>(channels, std::vector<float>(n)) };
    size_t at = 0;
    for (size_t call = 0; at < n; ++call)
    {
        const size_t len = std::min(static_cast<size_t>(blocks[call % blocks.size()]), n - at);
        const float* ins[2] = {};
        float* outs[2] = {};
        float* removed[2] = {};
        for (size_t c = 0; c < channels; ++c)
        {
            ins[c] = in[c].data() + at;
            outs[c] = r.out[c].data() + at;
            removed[c] = r.removed[c].data() + at;
        }
        DenoiseProcess(d, ins, outs, removed, static_cast<uint64_t>(len));
        at += len;
    }
    return r;
}

// The module's input high-pass over x, in double, as a reference.
inline std::vector<double> HighPassed(const Denoise* d, const std::vector<float>& x)
{
    std::vector<double> y(x.size());
    double s = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = x[i] - d->hpA1 * s;
        y[i] = d->hpB0 * w + d->hpB1 * s;
        s = w;
    }
    return y;
}

// Mean power per bin (Hann-windowed 4096-point frames, half overlapping) of
// x[from, to), summed over the bins from loHz to hiHz, in dB.
inline double BandPowerDb(const std::vector<float>& x, size_t from, size_t to, double fs, double loHz, double hiHz)
{
    const int n = 4096;
    Fft* fft = FftCreate(1, n);
    std::vector<float> frame(static_cast<size_t>(n));
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = 0.5 * (1.0 - std::cos(2.0 * kPi * i / n));
    const int lo = static_cast<int>(std::ceil(loHz * n / fs));
    const int hi = std::min(n / 2 - 1, static_cast<int>(std::floor(hiHz * n / fs)));
    double total = 0.0;
    int frames = 0;
    for (size_t start = from; start + static_cast<size_t>(n) <= to; start += static_cast<size_t>(n / 2), ++frames)
    {
        for (int i = 0; i < n; ++i)
            frame[static_cast<size_t>(i)] = static_cast<float>(x[start + static_cast<size_t>(i)] * w[static_cast<size_t>(i)]);
        FftForward(fft, frame.data());
        for (int k = lo; k <= hi; ++k)
            total += static_cast<double>(frame[static_cast<size_t>(2 * k)]) * frame[static_cast<size_t>(2 * k)] +
                     static_cast<double>(frame[static_cast<size_t>(2 * k + 1)]) * frame[static_cast<size_t>(2 * k + 1)];
    }
    FftFree(fft);
    return 10.0 * std::log10(std::max(total / std::max(frames, 1), 1e-300));
}

// The amplitude of a tone of known frequency in x[from, to), by least squares
// on its sine and cosine (over whole periods the two are orthogonal enough).
inline double ToneAmplitude(const std::vector<float>& x, size_t from, size_t to, double fs, double hz)
{
    double s = 0.0, c = 0.0, ss = 0.0, cc = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double ph = 2.0 * kPi * hz * static_cast<double>(i) / fs;
        s += x[i] * std::sin(ph);
        c += x[i] * std::cos(ph);
        ss += std::sin(ph) * std::sin(ph);
        cc += std::cos(ph) * std::cos(ph);
    }
    return std::hypot(s / ss, c / cc);
}

inline double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

}  // namespace denoise_test
