/*
 * Checks MultiDelay with ramps, whose sample values tell which input sample came out, and with a
 * per-sample model of one line. Setting a delay merely files a request; the next process call
 * takes it up, as a jump or as a fade out followed by a fade in, unless a fade is still running.
 * Many tests prime a line with LineAt, push further samples through RunLine and then look at the
 * output and the line's fields. The last test drives model and runner through one schedule of
 * requests for the available buffer splits.
 */
#include "DelayLine.h"

#include "FxBlockSplits.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Lets unique_ptr release the delay through its own free function. unique_ptr skips the deleter
// for a null pointer, so a failed creation needs no special handling here.
struct DelayDeleter
{
    void operator()(MultiDelay* d) const { MultiDelayFree(d); }
};
using DelayPtr = std::unique_ptr<MultiDelay, DelayDeleter>;

DelayPtr MakeDelay(int channels, int maxDelay)
{
    return DelayPtr(MultiDelayCreate(channels, maxDelay));
}

// Plain per-sample model of one line: every step writes, then reads, one
// sample at a time; the fade is a single countdown.
struct RefLine
{
    std::vector<float> buf;
    // Wrapping by mask needs a power-of-two size, and it handles negative positions as well: with
    // 512 samples, w = 10 and a delay of 37, -27 & 511 gives 485.
    int64_t mask;
    // Three stages of a delay: requested is what was last asked for, newDelay the target of the
    // running fade, delay the one in use now.
    uint64_t maxDelay, delay = 0, newDelay = 0, requested = 0;
    // fadeRemaining counts both halves of a fade down to zero. fadeHalf keeps the length from the
    // start of the fade, so a later change of fadeLength does not move the switch point.
    uint64_t fadeLength = 256, fadeHalf = 0, fadeRemaining = 0;
    int64_t w = 0, r = 0;
    float gain = 0.0f, step = 0.0f;
    bool fromZero = false, pending = false, fadeRequested = false;

    RefLine(uint64_t size, uint64_t maxD) : buf(size, 0.0f), mask(static_cast<int64_t>(size) - 1), maxDelay(maxD) {}

    void Request(int d, int interpolate)
    {
        // Through the unsigned type a negative request becomes a huge one and ends up at the
        // maximum: -1 turns into 4294967295 and then into maxDelay.
        const uint64_t asked = static_cast<uint32_t>(d);
        requested = asked < maxDelay ? asked : maxDelay;
        fadeRequested = interpolate != 0;
        pending = true;
    }

    // Takes up the filed request, if there is one and no fade is running; during a fade it stays
    // pending. A request for the delay already in use is dropped without a fade.
    void StartCall()
    {
        if (fadeRemaining != 0 || !pending)
            return;
        pending = false;
        if (requested == delay)
            return;
        if (fadeRequested && fadeLength != 0) {
            newDelay = requested;
            gain = 1.0f;
            fromZero = delay == 0;
            fadeHalf = fadeLength;
            fadeRemaining = 2 * fadeLength;
            step = static_cast<float>(1.0 / static_cast<double>(fadeLength));
        } else {
            // At delay 0 Step does not write, so the buffer still holds samples from before. They
            // are wiped before the read position moves back into them.
            if (delay == 0)
                std::fill(buf.begin(), buf.end(), 0.0f);
            delay = requested;
            r = (w - static_cast<int64_t>(delay)) & mask;
        }
    }

    // One sample in, one out. The branches are tried in order: fading out at the old delay, fading
    // in after a start from zero, ordinary fading in, pass-through at delay 0, and steady delay.
    // Writing precedes reading, so that a read at delay 0 finds the current sample.
    float Step(float x)
    {
        float y;
        if (fadeRemaining > fadeHalf) {
            buf[w] = x;
            y = buf[r] * gain;
            gain -= step;
        } else if (fadeRemaining > 0 && fromZero) {
            // Leaving zero, the gain goes onto what is written instead of what is read. The rise
            // is therefore heard one delay later, when those samples come out.
            buf[w] = x * gain;
            y = buf[r];
            gain += step;
        } else if (fadeRemaining > 0) {
            buf[w] = x;
            y = buf[r] * gain;
            gain += step;
        } else if (delay == 0) {
            // Returns before the positions advance, so at delay 0 both w and r stand still.
            return x;
        } else {
            buf[w] = x;
            y = buf[r];
        }
        w = (w + 1) & mask;
        r = (r + 1) & mask;
        // Halfway point: with a fade length of 150 the countdown starts at 300 and this is met
        // after 150 samples. The read position is derived from the already advanced w, so the next
        // sample is the first at the new delay.
        if (fadeRemaining > 0 && --fadeRemaining == fadeHalf) {
            delay = newDelay;
            r = (w - static_cast<int64_t>(delay)) & mask;
            if (fromZero)
                std::fill(buf.begin(), buf.end(), 0.0f);
        }
        return y;
    }
};

// Works in place on its own copy of the input and returns it, leaving the caller's vector alone.
// It passes a single channel pointer, so the delay must have been made with one channel.
std::vector<float> RunLine(MultiDelay* d, std::vector<float> x)
{
    float* ch[1] = { x.data() };
    MultiDelayProcess(d, ch, ch, static_cast<int64_t>(x.size()));
    return x;
}

// Whole numbers one apart, exact in float at the sizes used here, so a delay shows as a constant
// offset and outputs can be compared for equality.
std::vector<float> Ramp(size_t n, float first)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = first + static_cast<float>(i);
    return x;
}

// Puts a one-channel line at a delay with a clean history of the 100 values
// start - 100 ... start - 1 (so output sample t of the next call is
// start + t - delay).
DelayPtr LineAt(int delaySamples, float start, int maxDelay = 256)
{
    DelayPtr d = MakeDelay(1, maxDelay);
    // Without interpolation the delay is taken up at the start of the priming call, so the ramp
    // below is already written to the buffer.
    MultiDelaySetDelay(d.get(), delaySamples, 0);
    RunLine(d.get(), Ramp(100, start - 100.0f));
    return d;
}

}  // namespace

TEST(MultiDelay, BufferIsThePowerOfTwoAboveTheMaximumDelay)
{
    struct Case { int maxDelay; uint64_t limit; int size; };
    // Limits below 1 are raised to 1, and the size is the next power of two strictly above the
    // limit. 255 fits in 256 samples, while 256 needs 512 because the current sample takes a place
    // too.
    for (const Case& c : { Case{ 0, 1, 2 }, Case{ -7, 1, 2 }, Case{ 1, 1, 2 }, Case{ 255, 255, 256 }, Case{ 256, 256, 512 } }) {
        DelayPtr d = MakeDelay(2, c.maxDelay);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numChannels, 2);
        for (int ch = 0; ch < 2; ++ch) {
            const DelayLine* line = d->lines[ch];
            EXPECT_EQ(line->maxDelay, c.limit) << c.maxDelay;
            EXPECT_EQ(line->size, c.size) << c.maxDelay;
            EXPECT_EQ(line->mask, c.size - 1);
            EXPECT_EQ(line->delay, 0u);
            EXPECT_EQ(line->fadeLength, 256u);
        }
    }
    // Zero channels still gives a usable object; processing it must not touch the null channel
    // arrays.
    DelayPtr none = MakeDelay(0, 10);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->numChannels, 0);
    MultiDelayProcess(none.get(), nullptr, nullptr, 10);
}

TEST(MultiDelay, DelayZeroPassesTheInputThrough)
{
    DelayPtr d = MakeDelay(1, 16);
    std::vector<float> x = TestSignal(40, 3), y(40, 0.0f);
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    MultiDelayProcess(d.get(), in, out, 40);
    EXPECT_EQ(y, x);
}

TEST(MultiDelay, RequestsAreLimitedToTheMaximumDelay)
{
    struct Case { int asked; uint64_t used; };
    for (const Case& c : { Case{ 1000, 256 }, Case{ -1, 256 }, Case{ 256, 256 }, Case{ 3, 3 } }) {
        DelayPtr d = MakeDelay(1, 256);
        MultiDelaySetDelay(d.get(), c.asked, 0);
        EXPECT_EQ(d->lines[0]->requestedDelay, c.used);
        EXPECT_EQ(d->lines[0]->delay, 0u);  // nothing before the next process call
        RunLine(d.get(), { 1.0f });
        EXPECT_EQ(d->lines[0]->delay, c.used) << c.asked;
    }
}

TEST(MultiDelay, JumpAppliesAtTheFirstSampleOfTheNextCall)
{
    // Two ways to a jump: no interpolation asked for, or interpolation asked for with a fade
    // length of 0.
    for (bool fadeLengthZero : { false, true }) {
        DelayPtr d = LineAt(4, 100.0f);
        if (fadeLengthZero)
            MultiDelaySetFadeLength(d.get(), 0);
        MultiDelaySetDelay(d.get(), 6, fadeLengthZero ? 1 : 0);
        // History ... 96 97 98 99; the new delay of 6 reads 94 first.
        const std::vector<float> y = RunLine(d.get(), Ramp(8, 100.0f));
        EXPECT_EQ(y, Ramp(8, 94.0f)) << fadeLengthZero;
        EXPECT_EQ(d->lines[0]->fadeRemaining, 0u);
    }
}

TEST(MultiDelay, RequestingTheCurrentDelayClearsTheRequestAndChangesNothing)
{
    DelayPtr d = LineAt(5, 50.0f);
    // Asks for a fade on purpose: had one started, the output would dip instead of following the
    // plain ramp.
    MultiDelaySetDelay(d.get(), 5, 1);
    const std::vector<float> y = RunLine(d.get(), Ramp(10, 50.0f));
    EXPECT_EQ(y, Ramp(10, 45.0f));
    EXPECT_EQ(d->lines[0]->changePending, 0);
    EXPECT_EQ(d->lines[0]->fadeRemaining, 0u);
}

TEST(MultiDelay, FadedChangeFadesOutAtTheOldDelayAndInAtTheNew)
{
    DelayPtr d = LineAt(10, 1000.0f);
    MultiDelaySetDelay(d.get(), 20, 1);
    const std::vector<float> y = RunLine(d.get(), Ramp(600, 1000.0f));
    // A power of two, so g has no rounding error and reaches exactly 0 after 256 steps. Halfway
    // up, at t = 384, the expected output is 1364 * 0.5 = 682.
    const float step = 1.0f / 256.0f;
    float g = 1.0f;
    for (int t = 0; t < 256; ++t, g -= step)
        ASSERT_EQ(y[t], (1000.0f + t - 10) * g) << t;
    EXPECT_EQ(g, 0.0f);
    for (int t = 256; t < 512; ++t, g += step)
        ASSERT_EQ(y[t], (1000.0f + t - 20) * g) << t;
    for (int t = 512; t < 600; ++t)
        ASSERT_EQ(y[t], 1000.0f + t - 20) << t;
    EXPECT_EQ(d->lines[0]->delay, 20u);
}

TEST(MultiDelay, FadeAwayFromZeroInPlaceStartsTheNewDelayFromSilence)
{
    DelayPtr d = MakeDelay(1, 256);
    MultiDelaySetFadeLength(d.get(), 64);
    RunLine(d.get(), TestSignal(300, 9));  // at delay 0 nothing is written
    MultiDelaySetDelay(d.get(), 30, 1);
    const std::vector<float> x = Ramp(200, 1.0f);
    const std::vector<float> y = RunLine(d.get(), x);
    const float step = 1.0f / 64.0f;
    float g = 1.0f;
    for (int t = 0; t < 64; ++t, g -= step)
        ASSERT_EQ(y[t], x[t] * g) << t;
    // The rise is applied on the way into the buffer, so the gain belongs to the input index.
    // Output 126 is input 96 at half gain: 97 * 0.5 = 48.5.
    std::vector<float> writtenGain(200, 1.0f);
    for (int t = 64; t < 128; ++t, g += step)
        writtenGain[t] = g;
    // The buffer is wiped at the switch, so the first 30 samples at the new delay are silent;
    // input 64 emerges at t = 94.
    for (int t = 64; t < 94; ++t)
        ASSERT_EQ(y[t], 0.0f) << t;
    for (int t = 94; t < 200; ++t)
        ASSERT_EQ(y[t], x[t - 30] * writtenGain[t - 30]) << t;
}

// At delay 0 the line does not write its buffer; jumping away from 0 must
// not play what the buffer held from before.
TEST(MultiDelay, JumpAwayFromZeroDoesNotPlayStaleSamples)
{
    DelayPtr d = LineAt(50, 500.0f);
    // Leaves the values up to 699 in the buffer. Without the wipe, the later jump back to 50 would
    // begin by playing 650 to 699.
    RunLine(d.get(), Ramp(200, 500.0f));
    MultiDelaySetDelay(d.get(), 0, 0);
    const std::vector<float> passed = RunLine(d.get(), Ramp(100, -100.0f));
    EXPECT_EQ(passed, Ramp(100, -100.0f));
    MultiDelaySetDelay(d.get(), 50, 0);
    const std::vector<float> y = RunLine(d.get(), Ramp(120, 1.0f));
    for (int t = 0; t < 50; ++t)
        ASSERT_EQ(y[t], 0.0f) << t;
    for (int t = 50; t < 120; ++t)
        ASSERT_EQ(y[t], 1.0f + t - 50) << t;
}

TEST(MultiDelay, RequestDuringAFadeWaitsForItsEnd)
{
    DelayPtr d = LineAt(10, 1000.0f);
    MultiDelaySetDelay(d.get(), 20, 1);
    // 300 samples end 44 into the fade-in; the 212 below complete the 512 of the whole fade,
    // leaving the request waiting for the call after it.
    std::vector<float> y = RunLine(d.get(), Ramp(300, 1000.0f));
    MultiDelaySetDelay(d.get(), 3, 0);
    MultiDelaySetDelay(d.get(), 40, 0);  // replaces the one before
    std::vector<float> rest = RunLine(d.get(), Ramp(212, 1300.0f));
    y.insert(y.end(), rest.begin(), rest.end());
    DelayPtr undisturbed = LineAt(10, 1000.0f);
    MultiDelaySetDelay(undisturbed.get(), 20, 1);
    EXPECT_EQ(y, RunLine(undisturbed.get(), Ramp(512, 1000.0f)));
    EXPECT_EQ(d->lines[0]->delay, 20u);
    EXPECT_EQ(d->lines[0]->changePending, 1);
    EXPECT_EQ(RunLine(d.get(), Ramp(5, 1512.0f)), Ramp(5, 1472.0f));  // now at 40
}

// A fade keeps the length it started with; a new length mid-fade would
// otherwise skip the switch or fade past unity gain.
TEST(MultiDelay, FadeLengthChangedDuringAFadeAppliesToTheNextFade)
{
    // Longer than the running fade, shorter than the part already done, and zero. Sample 100 lies
    // in the fade-out, so the switch is still to come when the length changes.
    for (uint64_t newLength : { 1000u, 10u, 0u }) {
        DelayPtr d = LineAt(10, 1000.0f);
        MultiDelaySetDelay(d.get(), 20, 1);
        std::vector<float> y = RunLine(d.get(), Ramp(100, 1000.0f));
        MultiDelaySetFadeLength(d.get(), newLength);
        std::vector<float> rest = RunLine(d.get(), Ramp(500, 1100.0f));
        y.insert(y.end(), rest.begin(), rest.end());
        DelayPtr ref = LineAt(10, 1000.0f);
        MultiDelaySetDelay(ref.get(), 20, 1);
        EXPECT_EQ(y, RunLine(ref.get(), Ramp(600, 1000.0f))) << newLength;
        EXPECT_EQ(d->lines[0]->delay, 20u);
        EXPECT_EQ(d->lines[0]->fadeLength, newLength);
    }
}

TEST(MultiDelay, ClearSilencesTheHistoryAndKeepsTheDelay)
{
    DelayPtr d = LineAt(8, 10.0f);
    MultiDelayClear(d.get());
    // The write goes on after the clear, so the new ramp emerges after 8 zeros.
    const std::vector<float> y = RunLine(d.get(), Ramp(12, 10.0f));
    EXPECT_EQ(std::vector<float>(y.begin(), y.begin() + 8), std::vector<float>(8, 0.0f));
    EXPECT_EQ(std::vector<float>(y.begin() + 8, y.end()), Ramp(4, 10.0f));
    EXPECT_EQ(d->lines[0]->delay, 8u);
}

// The block-copy runner against the per-sample model, for every way of
// cutting the buffer, in place and out of place, across jumps and fades
// (also from and to delay 0) and delays near the buffer size.
TEST(MultiDelay, MatchesTheReferenceHoweverTheBufferIsSplit)
{
    const int maxDelay = 300;  // buffer of 512
    struct Request { int64_t at; int delay; int interpolate; };
    // The request for 511 is held to 300. Each fade takes 300 samples and has at least 700 before
    // the next request or the end. That gap matters: the model takes up requests once per segment
    // but the runner on every piece, so a fade running over a segment's end could make them start
    // the next change at different samples.
    const Request requests[] = {
        { 0, 37, 0 }, { 400, 300, 1 }, { 1500, 0, 1 }, { 2200, 120, 0 }, { 2900, 0, 0 },
        { 3100, 250, 1 }, { 4000, 1, 0 }, { 4600, 511, 1 }, { 5300, 64, 1 },
    };
    const int64_t total = 6000;
    const int numChannels = 2;
    for (bool inPlace : { false, true }) {
        for (const BlockSplit& split : BlockSplits()) {
            std::vector<std::vector<float>> in, out, refOut;
            for (int c = 0; c < numChannels; ++c)
                in.push_back(TestSignal(total, 11u + static_cast<uint32_t>(c)));
            // Out of place, the output starts filled with 7, so a sample the runner failed to
            // write would stand out against the model.
            out = inPlace ? in : std::vector<std::vector<float>>(numChannels, std::vector<float>(total, 7.0f));
            refOut = out;
            DelayPtr d = MakeDelay(numChannels, maxDelay);
            MultiDelaySetFadeLength(d.get(), 150);
            std::vector<RefLine> ref(numChannels, RefLine(512, maxDelay));
            for (RefLine& line : ref)
                line.fadeLength = 150;
            for (size_t k = 0; k < std::size(requests); ++k) {
                const int64_t start = requests[k].at;
                const int64_t end = k + 1 < std::size(requests) ? requests[k + 1].at : total;
                MultiDelaySetDelay(d.get(), requests[k].delay, requests[k].interpolate);
                ForEachPiece(end - start, split, [&](int64_t off, int64_t len) {
                    auto inP = ChannelPointers(inPlace ? out : in, start + off);
                    auto outP = ChannelPointers(out, start + off);
                    std::vector<const float*> inC(inP.begin(), inP.end());
                    MultiDelayProcess(d.get(), inC.data(), outP.data(), len);
                });
                for (int c = 0; c < numChannels; ++c) {
                    ref[c].Request(requests[k].delay, requests[k].interpolate);
                    ref[c].StartCall();
                    // The model reads from in, which keeps the original signal even when the
                    // runner has overwritten its own input in out.
                    for (int64_t i = start; i < end; ++i)
                        refOut[c][i] = ref[c].Step(in[c][i]);
                }
            }
            for (int c = 0; c < numChannels; ++c)
                ASSERT_EQ(out[c], refOut[c]) << split.name << ", channel " << c << ", in place " << inPlace;
        }
    }
}
