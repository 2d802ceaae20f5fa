// Test material and measurements shared by the click and crackle repair
// tests: a deterministic music-like signal of plucked notes, the damage added
// to it, and error, event and onset read-outs against the clean signal.
#pragma once

#include "MeterFifo.h"
#include "OnsetDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace repair_test {

// A small deterministic noise source, so every run sees the same material.
struct Noise
{
    uint32_t seed = 2024u;
    float Next()  // -1..1
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
};

// How the notes start, and what lies under them.
struct MusicStyle
{
    double pickLevel = 0.05;     // a short noisy pick at each start: a sharp top end
    double attackSeconds = 0.0;  // 0: at once
    double floorLevel = 0.0;     // rms of a steady white noise floor (surface noise)
};

// Plucked chords: every 0.25 s a triad of four harmonics a voice starts and decays
// exponentially, ringing on under the next ones; fundamentals walk through a
// low register.
struct Music
{
    std::vector<float> samples;
    std::vector<int64_t> noteStarts;
};

inline Music MakeMusic(float rate, double seconds, const MusicStyle& style = MusicStyle())
{
    static const double kFundamentals[] = { 110.0, 146.8, 196.0, 164.8, 220.0, 130.8 };
    const double noteSeconds = 0.25;
    const float level = 0.3f;
    Music m;
    const int64_t n = static_cast<int64_t>(rate * seconds);
    const int64_t noteLen = static_cast<int64_t>(rate * noteSeconds);
    m.samples.assign(static_cast<size_t>(n), 0.0f);
    Noise noise;
    for (int64_t start = noteLen / 4, k = 0; start < n; start += noteLen, ++k)
    {
        m.noteStarts.push_back(start);
        const double f0 = kFundamentals[k % 6];
        const int64_t pick = static_cast<int64_t>(rate * 0.003);
        // Each note rings on under the next ones until it has died away.
        for (int64_t i = 0; i < 4 * noteLen && start + i < n; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            // A triad, each voice of four harmonics.
            double v = 0.0;
            const double amps[] = { 1.0, 0.5, 0.25, 0.12 };
            const double voices[] = { 1.0, 1.26, 1.5 };
            for (double voice : voices)
                for (int h = 0; h < 4; ++h)
                    v += amps[h] * std::sin(2.0 * M_PI * f0 * voice * (h + 1) * t + voice);
            v *= std::exp(-t / 0.06) / 4.0;
            if (t < style.attackSeconds)
                v *= t / style.attackSeconds;
            if (i < pick)
                v += style.pickLevel * noise.Next() * (1.0 - static_cast<double>(i) / pick);
            m.samples[static_cast<size_t>(start + i)] += level * static_cast<float>(v);
        }
    }
    if (style.floorLevel > 0.0)
        for (float& x : m.samples)
            x += static_cast<float>(style.floorLevel * std::sqrt(3.0) * noise.Next());
    return m;
}

// Crackle: a burst of small sharp ticks of random sign, one every 0.1 to
// 0.5 ms, added to x from start for len samples.
inline void AddCrackle(std::vector<float>& x, int64_t start, int64_t len, float rate, float level, Noise& noise)
{
    const double minGap = rate * 0.0001;
    const double spread = rate * 0.0004;
    for (double t = static_cast<double>(start); t < static_cast<double>(start + len);
         t += minGap + spread * (0.5 + 0.5 * noise.Next()))
    {
        const size_t i = static_cast<size_t>(t);
        if (i + 1 >= x.size())
            return;
        const float h = level * (0.6f + 0.4f * noise.Next()) * (noise.Next() < 0.0f ? -1.0f : 1.0f);
        x[i] += h;
        x[i + 1] -= 0.4f * h;
    }
}

// Root-mean-square in dB of (a[i + aOffset] - b[i]) over the given ranges.
struct Range
{
    int64_t begin;
    int64_t end;
};

inline double ErrorDb(const std::vector<float>& a, int64_t aOffset, const std::vector<float>& b,
                      const std::vector<Range>& ranges)
{
    double sum = 0.0;
    int64_t count = 0;
    for (const Range& r : ranges)
        for (int64_t i = r.begin; i < r.end; ++i)
        {
            const int64_t j = i + aOffset;
            if (i < 0 || j < 0 || i >= static_cast<int64_t>(b.size()) || j >= static_cast<int64_t>(a.size()))
                continue;
            const double e = static_cast<double>(a[static_cast<size_t>(j)]) - b[static_cast<size_t>(i)];
            sum += e * e;
            ++count;
        }
    return 10.0 * std::log10(std::max(sum / std::max<int64_t>(count, 1), 1e-30));
}

// Largest |a[i + aOffset] - b[i]| over the given ranges.
inline double PeakError(const std::vector<float>& a, int64_t aOffset, const std::vector<float>& b,
                        const std::vector<Range>& ranges)
{
    double peak = 0.0;
    for (const Range& r : ranges)
        for (int64_t i = std::max<int64_t>(r.begin, 0); i < r.end && i < static_cast<int64_t>(b.size()); ++i)
        {
            const int64_t j = i + aOffset;
            if (j >= 0 && j < static_cast<int64_t>(a.size()))
                peak = std::max(peak, std::fabs(static_cast<double>(a[static_cast<size_t>(j)]) - b[static_cast<size_t>(i)]));
        }
    return peak;
}

// Every event of a channel's ring.
inline std::vector<MeterEvent> DrainEvents(MeterFifo* fifo, int channel)
{
    std::vector<MeterEvent> all;
    MeterEvent buf[64];
    for (;;)
    {
        int count = 64;
        MeterFifoPop(fifo, channel, buf, &count);
        all.insert(all.end(), buf, buf + count);
        if (count < 64)
            return all;
    }
}

// One channel of a repair module (Declick or Decrackle, through their
// SetFifo and Process functions) run over a whole signal in calls of the
// given size, with its output, removed signal and events.
struct MonoRun
{
    std::vector<float> out;
    std::vector<float> removed;
    std::vector<MeterEvent> events;
};

template <typename Module, typename SetFifo, typename Process>
MonoRun RunMono(Module* d, const std::vector<float>& in, int64_t block, SetFifo setFifo, Process process)
{
    MonoRun r;
    r.out.assign(in.size(), 0.0f);
    r.removed.assign(in.size(), 0.0f);
    MeterFifo* fifo = MeterFifoCreate(d->sampleRate, 1, 1600);
    setFifo(d, fifo);
    const int64_t n = static_cast<int64_t>(in.size());
    for (int64_t pos = 0; pos < n; pos += block)
    {
        const int64_t len = std::min(block, n - pos);
        const float* ins[1] = { in.data() + pos };
        float* outs[1] = { r.out.data() + pos };
        float* rem[1] = { r.removed.data() + pos };
        process(d, ins, outs, rem, len);
        MeterFifoAdvance(fifo, len);
        const std::vector<MeterEvent> e = DrainEvents(fifo, 0);
        r.events.insert(r.events.end(), e.begin(), e.end());
    }
    setFifo(d, nullptr);
    MeterFifoFree(fifo);
    return r;
}

// The output is finite and, wherever nothing was removed, the input delayed
// by the latency (silence before it).
inline void ExpectDelayedWhereUnrepaired(const MonoRun& r, const std::vector<float>& in, int latency)
{
    for (size_t o = 0; o < r.out.size(); ++o)
    {
        ASSERT_TRUE(std::isfinite(r.out[o]) && std::isfinite(r.removed[o])) << o;
        const int64_t i = static_cast<int64_t>(o) - latency;
        if (r.removed[o] == 0.0f)
        {
            ASSERT_EQ(r.out[o], i >= 0 ? in[static_cast<size_t>(i)] : 0.0f) << "output sample " << o;
        }
    }
}

// Noise at -20 dB with a full-scale impulse: material for odd set-ups.
inline std::vector<float> NoiseWithImpulse(size_t n)
{
    Noise noise;
    std::vector<float> x(n);
    for (float& v : x)
        v = 0.1f * noise.Next();
    x[n / 4] = 1.0f;
    return x;
}

inline int CountType(const std::vector<MeterEvent>& events, int type)
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [type](const MeterEvent& e) { return e.type == type; }));
}

// Onsets of a signal as an independent listener hears them: a default onset
// detector over the whole band, with the sample index of each report.
inline std::vector<int64_t> FindOnsets(float rate, const std::vector<float>& x, int64_t from = 0)
{
    struct Sink
    {
        std::vector<int64_t> at;
        static void Report(void* user, uint32_t index) { static_cast<Sink*>(user)->at.push_back(index); }
    } sink;
    OnsetDetector* od = OnsetDetectorCreate(rate);
    od->callback = &Sink::Report;
    od->user = &sink;
    const float* in[1] = { x.data() + from };
    OnsetDetectorProcess(od, in, x.size() - static_cast<size_t>(from));
    OnsetDetectorFree(od);
    for (int64_t& i : sink.at)
        i += from;
    return sink.at;
}

// RMS in dB of the first ms milliseconds from index i.
inline double LevelDb(const std::vector<float>& x, int64_t i, float rate, double ms)
{
    const int64_t n = static_cast<int64_t>(rate * ms / 1000.0);
    double sum = 0.0;
    for (int64_t k = i; k < i + n && k < static_cast<int64_t>(x.size()); ++k)
        sum += static_cast<double>(x[static_cast<size_t>(k)]) * x[static_cast<size_t>(k)];
    return 10.0 * std::log10(std::max(sum / std::max<int64_t>(n, 1), 1e-30));
}

}  // namespace repair_test
