/*
 * Tests the path from audio samples to power spectra. Feeding an analyser writes the inputs, or
 * their average, into one ring per row; each completed hop windows the latest frame, transforms it
 * and writes the scaled power rows into a SpectData record. That record marks a frame ready once
 * its last row is written and hands it out a single time, possibly to another thread. With peak
 * hold, unread frames are merged by the maximum of each bin; otherwise a newer frame replaces
 * them. One helper computes expected spectra straight from the definition.
 */
#include "SpectAnalyser.h"

#include "AllocProbe.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A SpectData record of its own, destroyed with the fixture.
class SpectDataTest : public ::testing::Test
{
protected:
    // The assertion only leaves Make, not the test, and skips setting made, so TearDown never
    // destroys a record whose init failed.
    void Make(int frameSize, int rows)
    {
        ASSERT_TRUE(SpectDataInit(&data, { frameSize, rows }));
        made = true;
    }
    void TearDown() override
    {
        if (made)
            SpectDataDestroy(&data);
    }
    std::vector<float> Row(float v) const { return std::vector<float>(static_cast<size_t>(data.numBins), v); }

    SpectData data {};
    bool made = false;
};

struct AnalyserDeleter
{
    void operator()(SpectAnalyser* a) const { SpectAnalyserDelete(a); }
};
using AnalyserPtr = std::unique_ptr<SpectAnalyser, AnalyserDeleter>;

AnalyserPtr MakeAnalyser(int frame, bool monoMix, int inputs)
{
    SpectConfig config;
    SpectConfigInit(&config, frame);
    config.monoMix = monoMix ? 1 : 0;
    AnalyserPtr a(FxCallocArray<SpectAnalyser>(1));
    // EXPECT, since an ASSERT returns without a value and does not compile in a function that
    // returns one.
    EXPECT_TRUE(SpectAnalyserCreate(a.get(), config, inputs));
    return a;
}

}  // namespace

TEST_F(SpectDataTest, InitSetsDimensionsAndStartsWithNothingToRead)
{
    Make(2048, 2);
    EXPECT_EQ(data.numBins, 1025);
    EXPECT_EQ(data.locking, 1);
    EXPECT_FALSE(SpectDataIsReady(&data));
    const SpectDims dims = SpectDataGetDims(&data);
    EXPECT_EQ(dims.frameSize, 2048);
    EXPECT_EQ(dims.numChannels, 2);
    EXPECT_EQ(SpectDimsNumBins(dims), 1025);

    std::vector<float> a(1025, 7.0f), b(1025, 7.0f);
    float* out[2] = { a.data(), b.data() };
    EXPECT_FALSE(SpectDataRead(&data, out));
    EXPECT_EQ(a[0], 7.0f) << "a read without a frame must leave the output untouched";
    EXPECT_EQ(b[1024], 7.0f);
}

TEST_F(SpectDataTest, FrameIsReadOnceAfterItsLastRowIsWritten)
{
    Make(8, 2);
    std::vector<float> r0 = Row(1.0f), r1 = Row(2.0f);
    // The last two arguments are the row and whether the write replaces it (1) or merges into it
    // (0).
    SpectDataWrite(&data, r0.data(), 0, 1);
    EXPECT_FALSE(SpectDataIsReady(&data)) << "only the last row completes a frame";
    SpectDataWrite(&data, r1.data(), 1, 1);
    EXPECT_TRUE(SpectDataIsReady(&data));

    std::vector<float> a(5), b(5);
    float* out[2] = { a.data(), b.data() };
    EXPECT_TRUE(SpectDataRead(&data, out));
    EXPECT_EQ(a, r0);
    EXPECT_EQ(b, r1);
    EXPECT_FALSE(SpectDataRead(&data, out)) << "the same frame is handed out only once";
}

TEST_F(SpectDataTest, MergingKeepsThePerBinMaximumAndScalingApplies)
{
    Make(4, 1);
    const std::vector<float> first = { 1.0f, 5.0f, 2.0f };
    const std::vector<float> second = { 3.0f, 1.0f, 2.5f };
    SpectDataWrite(&data, first.data(), 0, 1);
    // Merged bin by bin: max(1, 3) = 3, max(5, 1) = 5 and max(2, 2.5) = 2.5.
    SpectDataWrite(&data, second.data(), 0, 0);
    std::vector<float> a(3);
    float* out[1] = { a.data() };
    ASSERT_TRUE(SpectDataRead(&data, out));
    EXPECT_EQ(a, (std::vector<float> { 3.0f, 5.0f, 2.5f }));

    // With the replace flag set, the scaled row overwrites the maxima: 1 * 0.5 gives 0.5, not the
    // 3 held before.
    SpectDataWriteScaled(&data, first.data(), 0, 1, 0.5f);
    ASSERT_TRUE(SpectDataRead(&data, out));
    EXPECT_EQ(a, (std::vector<float> { 0.5f, 2.5f, 1.0f }));
}

TEST_F(SpectDataTest, ClearZeroesRowsAndDropsTheWaitingFrame)
{
    Make(4, 1);
    std::vector<float> r = Row(4.0f);
    SpectDataWrite(&data, r.data(), 0, 1);
    // Rows cannot be read without a ready frame, so zeros are merged in afterwards to publish
    // them: a 4 left behind would win the maximum and show up.
    SpectDataClear(&data);
    EXPECT_FALSE(SpectDataIsReady(&data));
    SpectDataWrite(&data, Row(0.0f).data(), 0, 0);  // merge with the cleared row
    std::vector<float> a(3, 9.0f);
    float* out[1] = { a.data() };
    ASSERT_TRUE(SpectDataRead(&data, out));
    EXPECT_EQ(a, Row(0.0f));
}

TEST_F(SpectDataTest, BadRowsAndDimensionsAreHarmless)
{
    Make(4, 3);  // limited to two rows
    EXPECT_EQ(data.numChannels, 2);
    std::vector<float> r = Row(1.0f);
    SpectDataWrite(&data, r.data(), 2, 1);
    SpectDataWrite(&data, r.data(), -1, 1);
    // Row 1 is the last row and would complete a frame, so a null source must be refused before
    // anything is marked ready.
    SpectDataWrite(&data, nullptr, 1, 1);
    EXPECT_FALSE(SpectDataIsReady(&data));
    EXPECT_FALSE(SpectDataRead(&data, nullptr));
}

TEST(SpectData, CreateDeleteFreesEverythingAndFailuresCleanUp)
{
    ExpectCleanFailures([] { return SpectDataCreate({ 1024, 2 }); }, [](SpectData* d) { SpectDataDelete(d); });
    SpectDataDelete(nullptr);
}

// The writer publishes frames whose every value is the frame number; the reader
// must never see a row mixing two frames, and frames only move forward.
TEST(SpectData, HandsFramesOverBetweenTwoThreadsWithoutTearingRows)
{
    SpectData* data = SpectDataCreate({ 2048, 2 });
    ASSERT_NE(data, nullptr);
    const int bins = data->numBins;
    const int frames = 3000;
    std::atomic<bool> done { false };

    std::thread writer([&] {
        std::vector<float> row(static_cast<size_t>(bins));
        for (int f = 1; f <= frames; ++f)
        {
            std::fill(row.begin(), row.end(), static_cast<float>(f));
            SpectDataWrite(data, row.data(), 0, 1);
            SpectDataWrite(data, row.data(), 1, 1);
        }
        done = true;
    });

    std::vector<float> a(static_cast<size_t>(bins)), b(static_cast<size_t>(bins));
    float* out[2] = { a.data(), b.data() };
    // Each row has its own last value and the two are not compared, because the writer fills them
    // in separate calls and a read can fall in between.
    float last[2] = { 0.0f, 0.0f };
    int reads = 0;
    bool torn = false, backwards = false;
    auto check = [&] {
        for (int r = 0; r < 2; ++r)
        {
            const std::vector<float>& v = r == 0 ? a : b;
            for (float x : v)
                torn = torn || x != v[0];
            backwards = backwards || v[0] < last[r];
            last[r] = v[0];
        }
    };
    while (!done)
    {
        if (SpectDataRead(data, out))
        {
            ++reads;
            check();
        }
    }
    writer.join();
    // The writer may publish its last frame and set the flag after the loop's final read, so one
    // more read is needed. If the loop already took that frame, last holds 3000 and this read
    // returns false.
    if (SpectDataRead(data, out))
    {
        ++reads;
        check();
    }
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_GE(reads, 1);
    // A frame is handed out once at most, and one overwritten before a read is lost, so there may
    // be far fewer reads than frames.
    EXPECT_LE(reads, frames);
    EXPECT_EQ(last[0], static_cast<float>(frames)) << "the last frame written is the last one read";
    EXPECT_EQ(last[1], static_cast<float>(frames));
    EXPECT_FALSE(SpectDataRead(data, out));
    SpectDataDelete(data);
}

TEST(SpectConfig, InitRoundsToAPowerOfTwoAndSetSizeKeepsTheFlags)
{
    SpectConfig c;
    SpectConfigInit(&c, 1000);
    EXPECT_EQ(c.frameLength, 1024);
    EXPECT_EQ(c.fftSize, 1024);
    EXPECT_EQ(c.overlap, 2);
    EXPECT_EQ(c.peakHold, 0);
    EXPECT_EQ(c.monoMix, 0);
    c.peakHold = 1;
    c.monoMix = 1;
    // Set to 4 to show that a size change puts the overlap back to 2, unlike the two flags.
    c.overlap = 4;
    SpectConfigSetSize(&c, 32768);
    EXPECT_EQ(c.frameLength, 32768);
    EXPECT_EQ(c.fftSize, 32768);
    EXPECT_EQ(c.overlap, 2);
    EXPECT_EQ(c.peakHold, 1);
    EXPECT_EQ(c.monoMix, 1);
}

TEST(SpectAnalyser, CreateDerivesHopScaleAndDataDimensions)
{
    AnalyserPtr mono = MakeAnalyser(32768, true, 2);
    EXPECT_EQ(mono->numRows, 1);
    // An overlap of 2 gives 32768 / 2 = 16384 samples per hop, while the ring holds just one
    // frame.
    EXPECT_EQ(mono->hop, 16384);
    EXPECT_EQ(mono->numBins, 16385);
    EXPECT_FLOAT_EQ(mono->scale, 4.0f / 32768.0f);
    EXPECT_EQ(mono->ringLength, 32768);
    const SpectDims dims = SpectAnalyserGetDims(mono.get());
    EXPECT_EQ(dims.frameSize, 32768);
    EXPECT_EQ(dims.numChannels, 1);

    AnalyserPtr stereo = MakeAnalyser(1024, false, 2);
    EXPECT_EQ(stereo->numRows, 2);
    EXPECT_EQ(SpectAnalyserGetDims(stereo.get()).numChannels, 2);
}

TEST(SpectAnalyser, FeedFillsTheRingsAndCountsTheHop)
{
    AnalyserPtr a = MakeAnalyser(1024, false, 2);
    std::vector<float> l(700), r(700);
    for (int i = 0; i < 700; ++i)
    {
        l[static_cast<size_t>(i)] = static_cast<float>(i);
        r[static_cast<size_t>(i)] = -static_cast<float>(i);
    }
    const float* in[2] = { l.data(), r.data() };
    SpectAnalyserFeed(a.get(), in, 700);
    EXPECT_EQ(a->ringPosition, 700);
    EXPECT_EQ(a->fill, 700 - 512) << "the hop of 512 completed once and started again";
    EXPECT_EQ(a->rings[0][699], 699.0f);
    EXPECT_EQ(a->rings[1][10], -10.0f);

    // Fed past the end of the ring in odd pieces, it wraps without losing a sample.
    for (int k = 0; k < 3; ++k)
        SpectAnalyserFeed(a.get(), in, 333);
    // Three more pieces of 333 bring the total to 1699, which is position 675 in a ring of 1024.
    // The last sample written, 332, sits one place before it, at 674.
    EXPECT_EQ(a->ringPosition, (700 + 999) % 1024);
    EXPECT_EQ(a->rings[0][(700 + 666 + 332) % 1024], 332.0f);
}

TEST(SpectAnalyser, MonoMixAveragesTheInputs)
{
    AnalyserPtr a = MakeAnalyser(64, true, 2);
    std::vector<float> x(64, 0.5f), y(64, -0.5f), z(64, 0.25f);
    const float* opposite[2] = { x.data(), y.data() };
    SpectAnalyserFeed(a.get(), opposite, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(a->rings[0][i], 0.0f);
    const float* mixed[2] = { x.data(), z.data() };
    // The first 64 samples filled the ring exactly, so these ten land in places 0 to 9, and (0.5 +
    // 0.25) / 2 = 0.375.
    SpectAnalyserFeed(a.get(), mixed, 10);
    EXPECT_FLOAT_EQ(a->rings[0][5], 0.375f);
}

// The power of one windowed, zero-padded frame by the definition, in double,
// scaled as the analyser scales it.
std::vector<double> DirectFramePower(const std::vector<float>& frame, const float* window, int fftSize)
{
    const int n = static_cast<int>(frame.size());
    const double pi = 3.14159265358979323846;
    // The scale follows the frame length, not the transform size, so zero-padding leaves the level
    // of a tone unchanged.
    const double scale = 4.0 / n;
    std::vector<double> power(static_cast<size_t>(fftSize / 2 + 1));
    for (int k = 0; k <= fftSize / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        // Stopping at n does the zero-padding: the samples from n to fftSize would add nothing.
        for (int t = 0; t < n; ++t)
        {
            const double v = static_cast<double>(frame[static_cast<size_t>(t)]) * window[t];
            // Reducing k * t modulo fftSize drops whole turns, which keeps the angle small and the
            // cosine and sine accurate.
            const double phase = -2.0 * pi * static_cast<double>((static_cast<long>(k) * t) % fftSize) / fftSize;
            re += v * std::cos(phase);
            im += v * std::sin(phase);
        }
        power[static_cast<size_t>(k)] = (re * re + im * im) * scale * scale;
    }
    return power;
}

TEST(SpectAnalyser, EachHopPublishesTheLastFrameOldestFirstWindowedAndScaled)
{
    struct Case
    {
        int frame;
        int fftSize;
        int rows;
        std::vector<int> pieces;  // fed in these lengths
    };
    const Case cases[] = {
        { 64, 64, 1, { 32 } },               // first hop: the older half is the zeroed ring
        { 64, 64, 2, { 7, 50, 39 } },        // three hops in odd pieces: samples 32..95
        { 64, 256, 1, { 100, 60 } },         // zero-padded to four times the frame
        { 128, 128, 2, { 1000 } },           // one long call past many hops and ring ends
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.frame << "/" << c.fftSize << " rows " << c.rows);
        SpectConfig config;
        SpectConfigInit(&config, c.frame);
        config.fftSize = c.fftSize;
        AnalyserPtr a(FxCallocArray<SpectAnalyser>(1));
        ASSERT_TRUE(SpectAnalyserCreate(a.get(), config, c.rows));

        int total = 0;
        for (const int piece : c.pieces)
            total += piece;
        std::vector<std::vector<float>> x(2, std::vector<float>(static_cast<size_t>(total)));
        for (int i = 0; i < total; ++i)
        {
            x[0][static_cast<size_t>(i)] = static_cast<float>(std::sin(0.37 * i) + 0.1 * (i % 5));
            x[1][static_cast<size_t>(i)] = static_cast<float>(std::cos(1.1 * i));
        }
        int pos = 0;
        for (const int piece : c.pieces)
        {
            const float* in[2] = { x[0].data() + pos, x[1].data() + pos };
            SpectAnalyserFeed(a.get(), in, piece);
            pos += piece;
        }

        // The last complete hop ends at the largest multiple of the hop fed.
        const int hop = c.frame / 2;
        // Integer division drops the unfinished hop: 1000 / 64 * 64 = 960, so the last 40 samples
        // are not in the expected frame, which covers 832 to 959.
        const int end = total / hop * hop;
        // A power is never negative, so a bin the read did not write stands out as -1.
        std::vector<std::vector<float>> rows(2, std::vector<float>(static_cast<size_t>(c.fftSize / 2 + 1), -1.0f));
        float* out[2] = { rows[0].data(), rows[1].data() };
        // Several hops may have passed by now; without peak hold the read gives only the newest
        // frame.
        ASSERT_TRUE(SpectAnalyserRead(a.get(), out));
        for (int r = 0; r < c.rows; ++r)
        {
            std::vector<float> frame(static_cast<size_t>(c.frame), 0.0f);
            for (int t = 0; t < c.frame; ++t)
            {
                // Negative when the first hop ends before a full frame exists: with 32 samples
                // fed, i runs from -32 to 31 and the first half of the frame is zero.
                const int i = end - c.frame + t;
                frame[static_cast<size_t>(t)] = i >= 0 ? x[static_cast<size_t>(r)][static_cast<size_t>(i)] : 0.0f;
            }
            const std::vector<double> expected = DirectFramePower(frame, a->window, c.fftSize);
            // The tolerance is in effect absolute for bins near zero and relative for strong ones,
            // to allow for float rounding.
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_NEAR(rows[static_cast<size_t>(r)][k], expected[k], 1e-4 * (1.0 + expected[k])) << "row " << r
                                                                                                   << " bin " << k;
        }
        EXPECT_FALSE(SpectAnalyserRead(a.get(), out)) << "a frame is read once";
    }
}

// The hop is 512, so 511 samples give nothing and the next one completes the frame. The older half
// of that first frame is still the zeroed ring.
TEST(SpectAnalyser, TheFirstFrameComesAfterHalfAFrameAndThenEveryHop)
{
    AnalyserPtr a = MakeAnalyser(1024, true, 1);
    std::vector<float> x(4096, 0.5f), row(513, 3.0f);
    const float* in[1] = { x.data() };
    float* out[1] = { row.data() };
    EXPECT_FALSE(SpectAnalyserRead(a.get(), out));
    SpectAnalyserFeed(a.get(), in, 511);
    EXPECT_FALSE(SpectAnalyserRead(a.get(), out));
    EXPECT_EQ(row[0], 3.0f) << "nothing copied without a frame";
    SpectAnalyserFeed(a.get(), in, 1);
    EXPECT_TRUE(SpectAnalyserRead(a.get(), out));
    EXPECT_GT(row[0], 0.0f);
    EXPECT_FALSE(SpectAnalyserRead(a.get(), out));
    SpectAnalyserFeed(a.get(), in, 511);
    EXPECT_FALSE(SpectAnalyserRead(a.get(), out));
    SpectAnalyserFeed(a.get(), in, 1);
    EXPECT_TRUE(SpectAnalyserRead(a.get(), out));
}

TEST(SpectAnalyser, AFullScaleSineAtABinCentreReadsAboutOne)
{
    const int n = 1024;
    for (const int k : { 10, 100, 300 })
    {
        AnalyserPtr a = MakeAnalyser(n, false, 1);
        std::vector<float> x(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * k * i / n));
        const float* in[1] = { x.data() };
        // n samples are two hops: the second frame holds the whole sine and replaces the
        // half-filled first.
        SpectAnalyserFeed(a.get(), in, n);
        std::vector<float> row(513);
        float* out[1] = { row.data() };
        ASSERT_TRUE(SpectAnalyserRead(a.get(), out));
        // The window's samples add up to about n / 2 and a real sine splits its amplitude over two
        // mirrored bins, so the magnitude is n / 4; times the scale 4 / n that is 1. The
        // neighbours get half the amplitude, hence a quarter of the power.
        EXPECT_NEAR(row[static_cast<size_t>(k)], 1.0f, 0.01f) << "bin " << k;
        EXPECT_NEAR(row[static_cast<size_t>(k + 1)], 0.25f, 0.01f) << "the Hann window's neighbour bins";
        EXPECT_LT(row[static_cast<size_t>(k + 5)], 1e-6f);
    }
}

TEST(SpectAnalyser, PeakHoldKeepsEachBinsMaximumUntilReadThenReplaces)
{
    SpectConfig config;
    SpectConfigInit(&config, 256);
    config.peakHold = 1;
    AnalyserPtr a(FxCallocArray<SpectAnalyser>(1));
    ASSERT_TRUE(SpectAnalyserCreate(a.get(), config, 1));
    const auto tone = [](int bin, float amp) {
        std::vector<float> x(256);
        for (int i = 0; i < 256; ++i)
            x[static_cast<size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * 3.14159265358979 * bin * i / 256));
        return x;
    };
    std::vector<float> row(129);
    float* out[1] = { row.data() };
    const std::vector<float> loud20 = tone(20, 1.0f), soft20 = tone(20, 0.1f), loud60 = tone(60, 1.0f);
    const float* in[1] = { loud20.data() };
    SpectAnalyserFeed(a.get(), in, 256);  // two frames: the tone fills the second
    in[0] = loud60.data();
    SpectAnalyserFeed(a.get(), in, 256);  // two more, unread: merged
    ASSERT_TRUE(SpectAnalyserRead(a.get(), out));
    EXPECT_NEAR(row[20], 1.0f, 0.02f);
    EXPECT_NEAR(row[60], 1.0f, 0.02f);

    // Two frames again. The first has 128 samples of the bin 60 tone and 128 of the soft one and
    // replaces the rows; the second, all soft, is merged.
    in[0] = soft20.data();
    SpectAnalyserFeed(a.get(), in, 256);
    ASSERT_TRUE(SpectAnalyserRead(a.get(), out));
    // The limit is not near 0, because that mixed frame holds the loud tone under half of the
    // window: half the amplitude, about 0.25 in power.
    EXPECT_LT(row[60], 0.5f) << "the first frame after a read replaces the rows";
    EXPECT_NEAR(row[20], 0.01f, 0.002f);
}

TEST(SpectAnalyser, MonoMixOfOppositeInputsGivesASilentSpectrum)
{
    AnalyserPtr a = MakeAnalyser(512, true, 2);
    std::vector<float> x(512), y(512);
    for (int i = 0; i < 512; ++i)
    {
        x[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.2 * i));
        y[static_cast<size_t>(i)] = -x[static_cast<size_t>(i)];
    }
    const float* in[2] = { x.data(), y.data() };
    SpectAnalyserFeed(a.get(), in, 512);
    std::vector<float> row(257, 1.0f);
    float* out[1] = { row.data() };
    ASSERT_TRUE(SpectAnalyserRead(a.get(), out));
    // x plus -x is exactly 0 in float, and sums and products of zeros stay zero, so no tolerance
    // is needed.
    for (float v : row)
        ASSERT_EQ(v, 0.0f);
}

TEST(SpectAnalyser, ResetEmptiesRingsAndData)
{
    AnalyserPtr a = MakeAnalyser(256, false, 1);
    std::vector<float> x(300, 1.0f), v(129, 1.0f);
    const float* in[1] = { x.data() };
    // 300 samples wrap the ring of 256 and leave 44 of the next hop counted, so position and fill
    // both have something to reset.
    SpectAnalyserFeed(a.get(), in, 300);
    // Written straight into the record, so that a frame is sure to be waiting when the reset
    // comes.
    SpectDataWrite(a->data, v.data(), 0, 1);
    SpectAnalyserReset(a.get());
    EXPECT_EQ(a->ringPosition, 0);
    EXPECT_EQ(a->fill, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(a->rings[0][i], 0.0f);
    float* out[1] = { v.data() };
    EXPECT_FALSE(SpectAnalyserRead(a.get(), out));
}

TEST(SpectAnalyser, BadConfigAndInputsAreLimited)
{
    // The frame of 1000 rounds up to 1024, the transform of 100 is raised to the frame length, and
    // the overlap of 0 becomes 1, which makes the hop a whole frame.
    SpectConfig c { 1000, 100, 0, 0, 0 };
    AnalyserPtr a(FxCallocArray<SpectAnalyser>(1));
    ASSERT_TRUE(SpectAnalyserCreate(a.get(), c, 5));
    EXPECT_EQ(a->numInputs, 2);
    EXPECT_EQ(a->config.frameLength, 1024);
    EXPECT_EQ(a->config.fftSize, 1024);
    EXPECT_EQ(a->config.overlap, 1);
    EXPECT_EQ(a->hop, 1024);
    SpectAnalyserFeed(a.get(), nullptr, 10);
    const float* none[2] = { nullptr, nullptr };
    SpectAnalyserFeed(a.get(), none, 10);
    EXPECT_EQ(a->ringPosition, 0);
}

// An overlap of 0 would divide by zero, one above the frame length would give
// a hop of 0 on which the feed never advances: both are clamped and logged, and
// the analyser still publishes frames.
TEST(SpectAnalyser, AnOverlapOfZeroOrAboveTheFrameLengthIsClampedAndLogged)
{
    // With a frame of 64 the overlap is held between 1 and 64, so 65 and 1 << 20 both end at a hop
    // of 1. An overlap of 3 is kept, and 64 / 3 rounds down to 21.
    const struct
    {
        int overlap;
        int usedOverlap;
        int64_t hop;
    } cases[] = { { 0, 1, 64 }, { -3, 1, 64 }, { 65, 64, 1 }, { 1 << 20, 64, 1 }, { 3, 3, 21 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.overlap);
        LogCapture log(kHvLogError);
        SpectConfig config { 64, 64, c.overlap, 0, 0 };
        AnalyserPtr a(FxCallocArray<SpectAnalyser>(1));
        ASSERT_TRUE(SpectAnalyserCreate(a.get(), config, 1));
        EXPECT_EQ(a->config.overlap, c.usedOverlap);
        EXPECT_EQ(a->hop, c.hop);
        EXPECT_EQ(log.Count("SpectAnalyserCreate"), c.overlap == c.usedOverlap ? 0 : 1);
        std::vector<float> x(200, 0.25f), row(33);
        const float* in[1] = { x.data() };
        float* out[1] = { row.data() };
        SpectAnalyserFeed(a.get(), in, 200);
        EXPECT_TRUE(SpectAnalyserRead(a.get(), out));
        EXPECT_EQ(a->ringPosition, 200 % 64);
    }
}

TEST(SpectAnalyser, CreateDestroyFreesEverythingAndFailuresCleanUp)
{
    SpectConfig config;
    SpectConfigInit(&config, 32768);
    config.monoMix = 1;
    const long needed = ExpectCleanFailures(
        [&]() -> SpectAnalyser* {
            SpectAnalyser* a = FxCallocArray<SpectAnalyser>(1);
            if (a != nullptr && !SpectAnalyserCreate(a, config, 2))
            {
                // A failed create leaves the struct to its caller, so it is deleted here before
                // null reports the failure.
                SpectAnalyserDelete(a);
                return nullptr;
            }
            return a;
        },
        [](SpectAnalyser* a) { SpectAnalyserDelete(a); });
    EXPECT_GT(needed, 5);
    SpectAnalyserDelete(nullptr);
}

TEST(HannWindow, HasNoZeroEndPointsAndIsSymmetric)
{
    float* w = HannWindowCreate(7);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 7; ++i)
    {
        // The cosine runs over n + 1 steps starting at 1, which leaves the zeros just outside the
        // array. For 7 values the first is 0.5 * (1 - cos(45 degrees)), about 0.146, and the
        // middle one, i = 3, is 1.
        EXPECT_NEAR(w[i], 0.5 * (1.0 - std::cos(6.28318530718 * (i + 1) / 8.0)), 1e-7);
        EXPECT_GT(w[i], 0.0f);
        EXPECT_NEAR(w[i], w[6 - i], 1e-7);
    }
    EXPECT_FLOAT_EQ(w[3], 1.0f);
    VecFree(w);
    EXPECT_EQ(HannWindowCreate(0), nullptr);
}

TEST(VecMagSquaredTest, SumsSquaresOfBothParts)
{
    const FxComplex in[3] = { { 3.0f, 4.0f }, { 0.0f, -2.0f }, { 1.0f, 0.0f } };
    float out[3];
    VecMagSquared(out, in, 3);
    // 3 * 3 + 4 * 4 = 25: no square root is taken, and a negative part counts like a positive one.
    EXPECT_EQ(out[0], 25.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], 1.0f);
}
