/*
 * Drives a delay line through the function pointers that its creation installs in the record:
 * process, tick, read and the two delay setters. Delays are mostly measured by finding where an
 * impulse comes out. A ramp starts only when the record has a ramp length before the ramped setter
 * is called, and then the delay moves in fractional steps over the following samples.
 */
#include "FracDelay.h"

#include "FxBlockSplits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct FracDeleter
{
    void operator()(FracDelay* d) const { FracDelayFree(d); }
};
using FracPtr = std::unique_ptr<FracDelay, FracDeleter>;

std::vector<float> Impulse(size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Returns the index of the first non-zero output, which equals the delay for an impulse at sample
// 0. A delay of 16 or more gives -1. The call also advances the line, so it needs one with a
// silent history.
int ImpulseDelay(FracDelay* d)
{
    std::vector<float> y(16);
    const std::vector<float> x = Impulse(16);
    d->process(d, x.data(), y.data(), 16);
    for (int i = 0; i < 16; ++i)
        if (y[i] != 0.0f)
            return i;
    return -1;
}

}  // namespace

TEST(FracDelay, CreationSizesTheBufferAndInstallsTheWholeSampleOperations)
{
    struct Case { int maxDelay; int size; };
    // In these cases the size is the smallest power of two that holds maxDelay + 2, and at least
    // 4: 6 needs 8 and gets 8, 7 needs 9 and gets 16. A power of two lets size - 1 serve as the
    // index mask.
    for (const Case& c : { Case{ 0, 4 }, Case{ -3, 4 }, Case{ 1, 4 }, Case{ 2, 4 }, Case{ 5, 8 }, Case{ 6, 8 }, Case{ 7, 16 } }) {
        FracPtr d(FracDelayCreate(c.maxDelay, 0.0));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->size, c.size) << c.maxDelay;
        EXPECT_EQ(d->mask, c.size - 1);
        EXPECT_EQ(d->flags, 0u);
        EXPECT_EQ(d->rampLength, 0u);
        EXPECT_EQ(d->coeffs, nullptr);
        EXPECT_EQ(d->process, &FracDelayProcess);
        EXPECT_EQ(d->tick, &FracDelayTick);
        EXPECT_EQ(d->read, &FracDelayRead);
        EXPECT_EQ(d->setDelayRamped, &FracDelaySetDelayRamped);
        EXPECT_EQ(d->setDelay, &FracDelaySetDelay);
    }
}

TEST(FracDelay, DelaysAreRoundedToWholeSamples)
{
    struct Case { float asked; int delay; };
    // Halves round up, negative delays become 0, and NaN also becomes 0 instead of turning into an
    // arbitrary index.
    const Case cases[] = { { 2.5f, 3 }, { 2.49f, 2 }, { -1.0f, 0 }, { 0.0f, 0 }, { 7.0f, 7 },
                           { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const Case& c : cases) {
        FracPtr d(FracDelayCreate(10, 0.0));
        d->setDelay(d.get(), c.asked);
        EXPECT_EQ(d->wholeDelay, c.delay) << c.asked;
        EXPECT_EQ(d->fraction, 0.0f);
        EXPECT_EQ(ImpulseDelay(d.get()), c.delay) << c.asked;
    }
    // The initial delay follows the same rounding: 4.4 becomes 4.
    FracPtr initial(FracDelayCreate(10, 4.4));
    EXPECT_EQ(ImpulseDelay(initial.get()), 4);
}

TEST(FracDelay, RampedSetIsImmediateWithoutARampLength)
{
    FracPtr d(FracDelayCreate(10, 0.0));
    d->setDelayRamped(d.get(), 5.0f);
    EXPECT_EQ(d->delay, 5.0f);
    EXPECT_EQ(d->rampRemaining, 0u);
    EXPECT_EQ(ImpulseDelay(d.get()), 5);
}

TEST(FracDelay, ReadGivesWhatTheNextTickReturns)
{
    FracPtr d(FracDelayCreate(8, 3.0));
    for (int i = 1; i <= 10; ++i) {
        // With a delay of 3 the next output is already stored, so it can be read before the next
        // input exists. Reading must not move the line, or the tick after it would return a later
        // sample.
        const float next = d->read(d.get());
        EXPECT_EQ(d->tick(d.get(), static_cast<float>(i)), next) << i;
    }
}

TEST(FracDelay, ClearSilencesTheHistory)
{
    FracPtr d(FracDelayCreate(8, 2.0));
    for (int i = 0; i < 5; ++i)
        d->tick(d.get(), 1.0f);
    // Clearing removes the stored ones but keeps the delay of 2: the 5 fed next comes out two
    // ticks later.
    FracDelayClear(d.get());
    EXPECT_EQ(d->writePos, 0);
    EXPECT_EQ(d->tick(d.get(), 5.0f), 0.0f);
    EXPECT_EQ(d->tick(d.get(), 6.0f), 0.0f);
    EXPECT_EQ(d->tick(d.get(), 7.0f), 5.0f);
}

// A ramp (only reachable by giving the record a ramp length) reads between
// two samples and lands on its target.
TEST(FracDelay, RampInterpolatesAndLandsOnTheTarget)
{
    FracPtr d(FracDelayCreate(16, 2.0));
    // The ramp length has to be set before the call below, which derives the step from it: (4 - 2)
    // / 4 = 0.5 per sample.
    d->rampLength = 4;
    d->setDelayRamped(d.get(), 4.0f);
    EXPECT_EQ(d->increment, 0.5f);
    std::vector<float> x(12), y(12);
    for (int i = 0; i < 12; ++i)
        x[i] = static_cast<float>(10 * (i + 1));
    d->process(d.get(), x.data(), y.data(), 12);
    // Delays 2, 2.5, 3, 3.5, then 4 from the fifth sample on.
    EXPECT_EQ(y[2], 0.0f);
    // Sample 3 is read 3.5 back, halfway between x[0] = 10 and the silence before it, which gives
    // 5.
    EXPECT_EQ(y[3], 0.5f * 10.0f);
    EXPECT_EQ(y[4], 10.0f);
    EXPECT_EQ(y[5], 20.0f);
    EXPECT_EQ(y[11], 80.0f);
    EXPECT_EQ(d->delay, 4.0f);
    EXPECT_EQ(d->wholeDelay, 4);
    EXPECT_EQ(d->rampRemaining, 0u);
}

TEST(FracDelay, SameOutputWhetherProcessedWholeTickedOrInPieces)
{
    const int64_t total = 1500;
    const std::vector<float> x = TestSignal(total, 5);
    std::vector<float> ticked(total);
    FracPtr t(FracDelayCreate(40, 0.0));
    t->rampLength = 100;
    t->setDelayRamped(t.get(), 33.0f);
    for (int64_t i = 0; i < total; ++i)
        ticked[i] = t->tick(t.get(), x[i]);
    for (const BlockSplit& split : BlockSplits()) {
        for (bool inPlace : { false, true }) {
            FracPtr d(FracDelayCreate(40, 0.0));
            d->rampLength = 100;
            d->setDelayRamped(d.get(), 33.0f);
            // The separate output starts at 3.0 so that samples a call fails to write show up as
            // differences.
            std::vector<float> y = inPlace ? x : std::vector<float>(total, 3.0f);
            ForEachPiece(total, split, [&](int64_t off, int64_t len) {
                // Pieces cut through the 100-sample ramp, and one split contains a call of length
                // 0, which must not advance the ramp or the position.
                d->process(d.get(), (inPlace ? y.data() : x.data()) + off, y.data() + off, len);
            });
            // Equality is exact, so ticking and block processing must step the fractional delay
            // with identical arithmetic.
            EXPECT_EQ(y, ticked) << split.name << " in place " << inPlace;
        }
    }
}
