/*
 * Compares the filter with a double-precision convolution computed from its definition, then
 * examines the state that survives between calls: history, write position, coefficient ramp and
 * pending order. Some tests set the record's fields directly to start a ramp or an order change,
 * and the next processing call carries it out. Outputs therefore depend on every sample fed to the
 * same filter since its creation or last reset.
 */
#include "FirFilter.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct FirDeleter
{
    void operator()(FirFilter* f) const { FirFilterFree(f); }
};
using FirPtr = std::unique_ptr<FirFilter, FirDeleter>;

// The sine plus a slow slope does not repeat, so a tap that reads a neighbouring sample or a stale
// history slot gives a visibly different sum.
std::vector<float> Ramp(size_t n)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(0.3 * static_cast<double>(i)) + 0.01 * static_cast<double>(i));
    return x;
}

// The convolution by its definition, from a zero history.
std::vector<float> Convolve(const std::vector<float>& c, const std::vector<float>& x)
{
    std::vector<float> y(x.size(), 0.0f);
    for (size_t n = 0; n < x.size(); ++n)
    {
        // Summing in double keeps the reference's own rounding well below the 1e-5 that the
        // comparison allows.
        double sum = 0.0;
        // The k <= n bound stands for the zero history: at n = 1 only c[0] and c[1] contribute.
        // Without it the unsigned n - k would wrap and index far outside x.
        for (size_t k = 0; k < c.size() && k <= n; ++k)
            sum += static_cast<double>(c[k]) * x[n - k];
        y[n] = static_cast<float>(sum);
    }
    return y;
}

}  // namespace

TEST(FirFilter, FiltersAsTheConvolutionOfItsCoefficients)
{
    const struct
    {
        std::vector<float> c;
        const char* what;
    } cases[] = {
        { { 1, 0, 0 }, "order 2 passing the input" },
        { { 0, 0, 1 }, "order 2 delaying by two samples" },
        { { 0.5f }, "order 0, a gain" },
        { { 0.25f, 0.5f, 0.25f }, "a smoother" },
        { { 1, -0.9f, 0.3f, 0.2f, -0.1f, 0.05f, 0.7f }, "order 6" },
    };
    const std::vector<float> x = Ramp(300);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The order is one less than the number of coefficients, so the seven-tap case is created
        // with order 6 and the plain gain with order 0.
        FirPtr f(FirFilterCreate(static_cast<int>(c.c.size()) - 1, c.c.data()));
        std::vector<float> y(x.size());
        FirFilterProcess(f.get(), x.data(), y.data(), x.size());
        const std::vector<float> expected = Convolve(c.c, x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-5) << i;
    }
}

TEST(FirFilter, OneCallOrManyPiecesInPlaceGiveTheSameOutput)
{
    const float c[5] = { 0.3f, -0.2f, 0.1f, 0.7f, -0.4f };
    const std::vector<float> x = Ramp(1000);
    FirPtr whole(FirFilterCreate(4, c));
    FirPtr split(FirFilterCreate(4, c));
    // b holds the input and is also the output buffer of the split filter, while x stays untouched
    // for the whole run.
    std::vector<float> a(x.size()), b = x;
    FirFilterProcess(whole.get(), x.data(), a.data(), x.size());
    size_t pos = 0;
    // The lengths add up to 1000, the size of x. The first pieces lie below, at and just above the
    // order of 4, so the history has to be joined correctly across calls shorter than itself.
    for (const size_t len : { 1, 3, 4, 5, 7, 100, 380, 500 })
    {
        // Each input sample is overwritten by its output, so later taps can only be right if the
        // filter reads older inputs from its own history.
        FirFilterProcessInterp(split.get(), b.data() + pos, b.data() + pos, len);
        pos += len;
    }
    ASSERT_EQ(pos, x.size());
    // The comparison is exact: without a ramp both entry points have to add the products in the
    // same order, since another order could round differently.
    EXPECT_EQ(a, b);
}

TEST(FirFilter, AfterAResetAnImpulseGivesTheCoefficientsThenZeros)
{
    const float c[4] = { 0.4f, 0.3f, 0.2f, 0.1f };
    FirPtr f(FirFilterCreate(3, c));
    // 37 is not a multiple of the order 3, so a position that wraps at the order is not back at
    // zero by itself before the reset.
    const std::vector<float> noise = Ramp(37);
    std::vector<float> y(40);
    FirFilterProcess(f.get(), noise.data(), y.data(), noise.size());
    FirFilterReset(f.get());
    EXPECT_EQ(f->position, 0);
    std::vector<float> impulse(8, 0.0f);
    impulse[0] = 1.0f;
    FirFilterProcess(f.get(), impulse.data(), y.data(), 8);
    // The impulse meets one coefficient per sample and leaves the three-value history after the
    // fourth output. Any noise left by the reset would add to the first three outputs.
    const float expected[8] = { 0.4f, 0.3f, 0.2f, 0.1f, 0, 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(y[static_cast<size_t>(i)], expected[i]) << i;
}

// The position rule wraps at N; at N = 0 it has nothing to wrap at, so order 0
// keeps no history at all instead of walking past its one value.
TEST(FirFilter, OrderZeroNeverWritesPastItsOneValueHistory)
{
    const float c[1] = { 2.0f };
    FirPtr f(FirFilterCreate(0, c));
    const float guard = 777.0f;
    // The guard sits in the only history slot. If order 0 stored its input, the slot would become
    // 0.25 and the check below would fail.
    f->history[0] = guard;
    std::vector<float> x(4096, 0.25f), y(4096);
    FirFilterProcessInterp(f.get(), x.data(), y.data(), x.size());
    // The ramp path is called directly as well, because with no ramp pending the call above need
    // not reach it.
    FirFilterProcessRamp(f.get(), x.data(), y.data(), 10);
    EXPECT_EQ(f->position, 0);
    EXPECT_EQ(f->history[0], guard);
    // With no history the output is just the gain: 2.0 * 0.25 = 0.5 at both ends of the buffer.
    EXPECT_EQ(y[0], 0.5f);
    EXPECT_EQ(y[4095], 0.5f);
}

TEST(FirFilter, ARampStepsEveryCoefficientAfterUseThenRunsStatic)
{
    const float c[3] = { 1.0f, 0.0f, 0.0f };
    FirPtr f(FirFilterCreate(2, c));
    f->increments[0] = -0.1f;
    f->increments[2] = 0.1f;
    // Five steps follow samples 0 to 4, so from sample 5 on c0 = 1 - 5 * 0.1 = 0.5 and c2 = 0.5.
    // Stepping before use would already give 0.9 for the first sample.
    f->rampRemaining = 5;
    std::vector<float> x(8, 1.0f), y(8);
    FirFilterProcessInterp(f.get(), x.data(), y.data(), 8);
    // Sample i uses c0 = 1 - 0.1 i and c2 = 0.1 i (x[n-2] is 0 for the first two).
    const float expected[8] = { 1.0f, 0.9f, 0.8f + 0.2f, 0.7f + 0.3f, 0.6f + 0.4f, 0.5f + 0.5f, 1.0f, 1.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(y[static_cast<size_t>(i)], expected[i], 1e-6) << i;
    EXPECT_EQ(f->rampRemaining, 0u);
    EXPECT_NEAR(f->coefficients[0], 0.5f, 1e-6) << "the accumulated values stay";
}

// Order changes commit at the end of a ramp: the newest inputs stay the newest
// history values (zeros before them when the order grows).
TEST(FirFilter, AnOrderChangeKeepsTheNewestHistory)
{
    const struct
    {
        int from;
        int to;
        int capacity;
    } cases[] = { { 4, 6, 6 }, { 6, 4, 6 }, { 4, 0, 4 }, { 0, 3, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        // Creating at the capacity and lowering the order afterwards leaves room for the larger of
        // the two orders, so a growing order stays inside the arrays.
        FirPtr f(FirFilterCreate(c.capacity, nullptr));
        f->order = c.from;
        // Inputs 1, 2, 3, ... through a filter that passes nothing.
        std::vector<float> x(11), y(11);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(i + 1);
        FirFilterProcess(f.get(), x.data(), y.data(), x.size());
        f->newOrder = c.to;
        // A ramp of one sample ends within the next call, which is where the new order is
        // committed. That call's input, 12, must be part of the history that is carried over.
        f->rampRemaining = 1;
        const float last = 12.0f;
        FirFilterProcessInterp(f.get(), &last, y.data(), 1);
        EXPECT_EQ(f->order, c.to);
        EXPECT_EQ(f->position, 0);
        // Oldest first from position 0: zeros, then the newest kept inputs.
        const int kept = c.from < c.to ? c.from : c.to;
        for (int j = 0; j < c.to; ++j)
        {
            const int fromNewest = c.to - 1 - j;  // 0 = the newest value
            const float expected = fromNewest < kept ? 12.0f - static_cast<float>(fromNewest) : 0.0f;
            EXPECT_EQ(f->history[j], expected) << "slot " << j;
        }
        // The taps now see the kept history: x[n - k] for k = 1..to.
        for (int k = 0; k <= c.to; ++k)
            f->coefficients[k] = k == c.to ? 1.0f : 0.0f;
        // Only the last tap is open now, so a zero probe returns the oldest history value: 12 - 3
        // = 9 for order 4, and 0 for order 6, where that slot was filled with a zero.
        const float probe = 0.0f;
        float out = -1.0f;
        FirFilterProcess(f.get(), &probe, &out, 1);
        EXPECT_EQ(out, c.to >= 1 && c.to <= kept ? 12.0f - static_cast<float>(c.to - 1) : 0.0f);
    }
}

TEST(FirFilter, AnOrderAboveTheCapacityIsLimitedAndLogged)
{
    LogCapture log(kHvLogError);
    FirPtr f(FirFilterCreate(4, nullptr));
    f->newOrder = 9;
    FirFilterCommitOrder(f.get());
    EXPECT_EQ(f->order, 4);
    // Counted before the negative order is tried, so the single line belongs to the request for 9.
    EXPECT_EQ(log.Count("FirFilterCommitOrder"), 1);
    f->newOrder = -2;
    FirFilterCommitOrder(f.get());
    EXPECT_EQ(f->order, 0);
}

TEST(FirFilter, SetCoeffWithoutAFilterOrCoefficientsCopiesNothingAndLogs)
{
    LogCapture log(kHvLogError);
    const float c[3] = { 1, 2, 3 };
    FirPtr f(FirFilterCreate(2, c));
    FirFilterSetCoeff(f.get(), nullptr);
    FirFilterSetCoeff(nullptr, c);
    // Each of the two calls lacks one argument and writes its own line; the coefficients given at
    // creation stay in place.
    EXPECT_EQ(log.Count("FirFilterSetCoeff: f"), 2);
    EXPECT_EQ(f->coefficients[2], 3.0f);
}
