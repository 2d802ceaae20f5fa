// The hum section's display spectrum as the interface side reads it: through
// the dispatcher, on another thread than the audio, under the spectrum
// record's lock.
#include "RestTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

void SetRecord(HvRestC& c, const char* name, float value)
{
    for (int i = 0; i < c.GetNumParams(); ++i)
        if (std::string(c.GetParam(i)->GetNameText()) == name)
        {
            c.GetParam(i)->SetValue(value);
            return;
        }
    ADD_FAILURE() << "no record " << name;
}

HvRestSpectFormat HumFormat(HvRestC& c)
{
    HvRestSpectFormat f { -1, -1 };
    EXPECT_EQ(c.Dispatcher(kRestGetHumSpectrumFormat, 0, 0, &f, nullptr, 0.0f), 0);
    return f;
}

// A 50 Hz hum with a 1 kHz tone, at the given levels, as host buffers.
struct Player
{
    HvRestC& c;
    double fs;
    size_t pos = 0;
    float humAmp = 0.3f;
    float toneAmp = 0.1f;

    void Play(size_t n, int len)
    {
        std::vector<float> l(static_cast<size_t>(len)), r(static_cast<size_t>(len));
        for (size_t done = 0; done < n; done += static_cast<size_t>(len))
        {
            for (int i = 0; i < len; ++i, ++pos)
            {
                const double t = static_cast<double>(pos) / fs;
                l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = static_cast<float>(
                    humAmp * std::sin(2.0 * kPi * 50.0 * t) + toneAmp * std::sin(2.0 * kPi * 1000.0 * t));
            }
            float* io[2] = { l.data(), r.data() };
            c.Process(io, io, len);
        }
    }
};

size_t PeakBin(const std::vector<float>& row)
{
    size_t best = 1;
    for (size_t k = 1; k < row.size(); ++k)
        if (row[k] > row[best])
            best = k;
    return best;
}

}  // namespace

TEST(HumSpectrum, TheFormatFollowsTheRateAndIsOneRow)
{
    const struct
    {
        float fs;
        int frame;
    } cases[] = { { 44100.0f, 32768 }, { 48000.0f, 32768 }, { 96000.0f, 65536 }, { 192000.0f, 131072 } };
    for (const auto& k : cases)
    {
        HvRestCPtr c = MakeContainer(k.fs, 2);
        const HvRestSpectFormat f = HumFormat(*c);
        EXPECT_EQ(f.frameSize, k.frame) << k.fs;
        EXPECT_EQ(f.numRows, 1) << k.fs;
    }
}

// Frames come only while the hum section runs and the analysis is on; with
// the analysis on the section's input the hum shows, on its output it is gone.
TEST(HumSpectrum, TheAnalyserSeesTheSectionsInputOrOutput)
{
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    SetRecord(*c, "Hum enable", 1);
    SetRecord(*c, "Hum freq", 50);
    std::vector<float> row(32768 / 2 + 1, -1.0f);
    float* rows[1] = { row.data() };
    Player player { *c, 48000.0 };

    c->Dispatcher(kRestSetHumAnalysis, 1, 1, nullptr, nullptr, 0.0f);
    player.Play(40000, 256);
    EXPECT_EQ(c->Dispatcher(kRestReadHumSpectrum, 0, 0, rows, nullptr, 0.0f), 0) << "the section is off";
    EXPECT_EQ(row[0], -1.0f);

    SetRecord(*c, "Drennic Enable", 1);
    player.Play(48000, 256);
    ASSERT_EQ(c->Dispatcher(kRestReadHumSpectrum, 0, 0, rows, nullptr, 0.0f), 1);
    const double binHz = 48000.0 / 32768.0;
    EXPECT_NEAR(static_cast<double>(PeakBin(row)) * binHz, 50.0, binHz);
    const size_t humBin = static_cast<size_t>(std::lround(50.0 / binHz));
    const size_t toneBin = static_cast<size_t>(std::lround(1000.0 / binHz));
    const float humIn = std::max(row[humBin], row[humBin + 1]);
    EXPECT_GT(humIn, 0.01f);
    EXPECT_EQ(c->Dispatcher(kRestReadHumSpectrum, 0, 0, rows, nullptr, 0.0f), 0) << "a frame is read once";

    c->Dispatcher(kRestSetHumAnalysis, 1, 0, nullptr, nullptr, 0.0f);
    player.Play(48000, 256);
    ASSERT_EQ(c->Dispatcher(kRestReadHumSpectrum, 0, 0, rows, nullptr, 0.0f), 1);
    EXPECT_LT(std::max(row[humBin], row[humBin + 1]), humIn * 1e-3f) << "the hum is removed at the output";
    EXPECT_NEAR(static_cast<double>(PeakBin(row)) * binHz, 1000.0, binHz);
    EXPECT_GT(row[toneBin] + row[toneBin + 1], 0.001f);

    c->Dispatcher(kRestSetHumAnalysis, 0, 1, nullptr, nullptr, 0.0f);
    player.Play(48000, 256);
    EXPECT_EQ(c->Dispatcher(kRestReadHumSpectrum, 0, 0, rows, nullptr, 0.0f), 0) << "the analysis is off";
}

// The audio runs on a thread of its own while this one reads through the
// dispatcher (the spectrum record's lock is the only one between them): the
// frames keep coming and each one read is a plausible whole frame.
TEST(HumSpectrum, FramesAreReadFromAnotherThreadWhileAudioRuns)
{
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    SetRecord(*c, "Drennic Enable", 1);
    c->Dispatcher(kRestSetHumAnalysis, 1, 1, nullptr, nullptr, 0.0f);

    std::atomic<bool> done { false };
    std::thread audio([&] {
        Player player { *c, 48000.0 };
        player.toneAmp = 0.01f;
        for (int hop = 0; hop < 40; ++hop)
        {
            player.humAmp = hop % 2 ? 0.3f : 0.1f;
            player.Play(16384, 128);
        }
        done.store(true);
    });

    std::vector<float> row(32768 / 2 + 1);
    float* rows[1] = { row.data() };
    int frames = 0, bad = 0;
    const double binHz = 48000.0 / 32768.0;
    const size_t toneBin = static_cast<size_t>(std::lround(1000.0 / binHz));
    const auto check = [&] {
        ++frames;
        for (float v : row)
            if (!std::isfinite(v) || v < 0.0f)
                ++bad;
        if (std::fabs(static_cast<double>(PeakBin(row)) * binHz - 50.0) > binHz)
            ++bad;
        if (!(row[toneBin] + row[toneBin + 1] > 1e-6f))
            ++bad;
    };
    while (!done.load())
    {
        if (c->Dispatcher(kRestReadHumSpectrum, 0, 0, rows, nullptr, 0.0f) == 1)
            check();
        std::this_thread::yield();
    }
    audio.join();
    if (c->Dispatcher(kRestReadHumSpectrum, 0, 0, rows, nullptr, 0.0f) == 1)
        check();
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 40);
    EXPECT_EQ(bad, 0);
}
