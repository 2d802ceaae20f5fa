/*
 * Runs the Fft functions on real signals and checks the spectra against a direct sum in double,
 * hand-worked values and the signal itself after a round trip. FftCreate's first argument picks
 * the layout: 0 gives n complex bins in 2n floats, 1 packs the non-redundant half into n floats.
 * Transforms work in place, so samples go in at the front of the buffer, FftForward replaces them
 * with the spectrum and FftInverse must follow on that same buffer. Bin hides the layout
 * difference when results are compared with DirectDft.
 */
#include "Fft.h"

#include "AllocProbe.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

// Ties FftFree to the pointer's scope, so a handle is released even when a failed ASSERT returns
// early from a test.
struct FftDeleter
{
    void operator()(Fft* f) const { FftFree(f); }
};
using FftPtr = std::unique_ptr<Fft, FftDeleter>;

const double kPi = 3.14159265358979323846;

// The spectrum by its definition, in double.
std::vector<std::complex<double>> DirectDft(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> X(n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t t = 0; t < n; ++t)
        {
            // The exponential repeats every n steps, so k * t is reduced first to keep the angle
            // within one turn, where cos and sin lose least. For n = 8 and k = t = 7, 49 % 8 = 1
            // and the phase is -pi/4.
            const double phase = -2.0 * kPi * static_cast<double>((k * t) % n) / static_cast<double>(n);
            sum += static_cast<double>(x[t]) * std::complex<double>(std::cos(phase), std::sin(phase));
        }
        X[k] = sum;
    }
    return X;
}

// A fixed seed repeats the same samples on each run, so a failing bin can be reproduced.
std::vector<float> Noise(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = unit(random);
    return x;
}

// Bin k of a spectrum in the given layout.
std::complex<double> Bin(const std::vector<float>& s, size_t n, bool packed, size_t k)
{
    if (!packed)
        return { s[2 * k], s[2 * k + 1] };
    // Bins 0 and n/2 of a real signal have no imaginary part, so the packed layout keeps their
    // real parts in the first two floats. This test comes before the n/2 one because at n = 1 both
    // are bin 0, and s[1] would lie outside a one-float buffer.
    if (k == 0)
        return { s[0], 0.0 };
    if (k == n / 2)
        return { s[1], 0.0 };
    if (k < n / 2)
        return { s[2 * k], s[2 * k + 1] };
    // Upper bins are conjugates of lower ones: for n = 8, bin 6 is the conjugate of bin 2. Here n
    // - k lies below n / 2, so the recursion goes one level deep.
    return std::conj(Bin(s, n, packed, n - k));
}

// Float rounding of a transform grows with log N and the signal's size.
double Tolerance(size_t n)
{
    // The added 1 keeps the bound above zero at n = 1, where the logarithm vanishes. At n = 1024
    // it is 2e-6 * 32 * 11, about 7e-4.
    return 2e-6 * std::sqrt(static_cast<double>(n)) * (1.0 + std::log2(static_cast<double>(n)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Transforms against the definition

struct LayoutCase
{
    uint64_t n;
    bool packed;
};

class FftAgainstDftTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(FftAgainstDftTest, ForwardMatchesTheDirectTransformAndInverseGivesTheSignalBack)
{
    const LayoutCase c = GetParam();
    FftPtr fft(FftCreate(c.packed ? 1 : 0, c.n));
    ASSERT_NE(fft, nullptr);
    const std::vector<float> x = Noise(c.n, static_cast<uint32_t>(c.n) * 7 + (c.packed ? 1 : 0));
    const auto expected = DirectDft(x);

    // The full layout needs room for n complex bins, though the input is n plain floats at the
    // front, not interleaved with zero imaginary parts.
    std::vector<float> buffer(c.packed ? c.n : 2 * c.n, 0.0f);
    std::copy(x.begin(), x.end(), buffer.begin());
    FftForward(fft.get(), buffer.data());
    // Every bin; those the packed layout leaves out through their symmetry.
    for (size_t k = 0; k < c.n; ++k)
    {
        const std::complex<double> got = Bin(buffer, c.n, c.packed, k);
        EXPECT_NEAR(got.real(), expected[k].real(), Tolerance(c.n)) << "bin " << k;
        EXPECT_NEAR(got.imag(), expected[k].imag(), Tolerance(c.n)) << "bin " << k;
    }

    // The result is compared with x without dividing by n, so the inverse has to include the 1/n
    // scale.
    FftInverse(fft.get(), buffer.data());
    for (size_t i = 0; i < c.n; ++i)
        EXPECT_NEAR(buffer[i], x[i], 1e-6 * (1.0 + std::log2(static_cast<double>(c.n)))) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftAgainstDftTest,
                         ::testing::Values(LayoutCase { 1, false }, LayoutCase { 2, false }, LayoutCase { 4, false },
                                           LayoutCase { 8, false }, LayoutCase { 64, false },
                                           LayoutCase { 1024, false }, LayoutCase { 2048, false },
                                           LayoutCase { 1, true }, LayoutCase { 2, true }, LayoutCase { 4, true },
                                           LayoutCase { 8, true }, LayoutCase { 64, true }, LayoutCase { 1024, true },
                                           LayoutCase { 2048, true }),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) {
                             return std::string(param.param.packed ? "Packed" : "Full") +
                                    std::to_string(param.param.n);
                         });

TEST(Fft, AnImpulseHasEveryBinOne)
{
    for (const int packed : { 0, 1 })
    {
        const uint64_t n = 16;
        FftPtr fft(FftCreate(packed, n));
        std::vector<float> buffer(2 * n, 0.0f);
        buffer[0] = 1.0f;
        FftForward(fft.get(), buffer.data());
        if (packed)
        {
            EXPECT_EQ(buffer[0], 1.0f);
            EXPECT_EQ(buffer[1], 1.0f);
            for (uint64_t k = 1; k < n / 2; ++k)
            {
                EXPECT_FLOAT_EQ(buffer[2 * k], 1.0f);
                EXPECT_FLOAT_EQ(buffer[2 * k + 1], 0.0f);
            }
        }
        else
        {
            for (uint64_t k = 0; k < n; ++k)
            {
                EXPECT_FLOAT_EQ(buffer[2 * k], 1.0f) << k;
                EXPECT_FLOAT_EQ(buffer[2 * k + 1], 0.0f) << k;
            }
        }
    }
}

TEST(Fft, ASineOfOnePeriodIsMinusIHalfNAtBinOneAndItsConjugateAtTheTop)
{
    const uint64_t n = 64;
    FftPtr fft(FftCreate(0, n));
    std::vector<float> buffer(2 * n, 0.0f);
    for (uint64_t i = 0; i < n; ++i)
        buffer[i] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n)));
    FftForward(fft.get(), buffer.data());
    // Bin k sits at floats 2k and 2k + 1, so buffer[3] is the imaginary part of bin 1. A unit sine
    // splits evenly between bins 1 and 63, giving each a magnitude of n / 2 = 32.
    EXPECT_NEAR(buffer[2], 0.0, 1e-5);
    EXPECT_NEAR(buffer[3], -32.0, 1e-4);
    EXPECT_NEAR(buffer[2 * (n - 1)], 0.0, 1e-5);
    EXPECT_NEAR(buffer[2 * (n - 1) + 1], 32.0, 1e-4);
    EXPECT_NEAR(buffer[4], 0.0, 1e-4);
}

// FFTW runs its plans on our buffers only when they are aligned as the plan
// expects; a caller's buffer at any other offset goes through the Fft's own.
TEST(Fft, ABufferAtAnyAlignmentGivesTheSameSpectrum)
{
    const uint64_t n = 256;
    for (const int packed : { 0, 1 })
    {
        FftPtr fft(FftCreate(packed, n));
        const std::vector<float> x = Noise(n, 5);
        const size_t len = packed ? n : 2 * n;
        std::vector<std::vector<float>> results;
        // Offsets count floats, so they step by 4 bytes and exactly one of the four lands on a
        // 16-byte boundary. The 16 spare floats in storage leave room for the shift.
        for (const size_t offset : { 0, 1, 2, 3 })
        {
            std::vector<float> storage(len + 16, 0.0f);
            float* buffer = storage.data() + offset;
            std::copy(x.begin(), x.end(), buffer);
            FftForward(fft.get(), buffer);
            // The spectrum is copied out here because the inverse overwrites it.
            results.emplace_back(buffer, buffer + len);
            FftInverse(fft.get(), buffer);
            for (size_t i = 0; i < n; ++i)
                ASSERT_NEAR(buffer[i], x[i], 1e-5) << "offset " << offset;
        }
        // Equality is exact: alignment may change the route the data takes, but not one bit of the
        // result.
        for (size_t r = 1; r < results.size(); ++r)
            EXPECT_EQ(results[r], results[0]) << "offset " << r;
    }
}

// ---------------------------------------------------------------------------
// Short lengths and bad lengths

TEST(Fft, ShortPackedTransformsWriteOnlyWhatTheirBufferHolds)
{
    struct Case
    {
        uint64_t n;
        float input[2];
        float forward[2];  // X[0], then X[1] for n = 2
    };
    // A single sample is its own spectrum. Two samples give their sum and difference, 3 + 1 = 4
    // and 3 - 1 = 2, and X[1] is then also bin n/2, which belongs in the second float.
    const Case cases[] = {
        { 1, { 3.0f, 0.0f }, { 3.0f, 0.0f } },
        { 2, { 3.0f, 1.0f }, { 4.0f, 2.0f } },
    };
    const float kGuard = 12345.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        FftPtr fft(FftCreate(1, c.n));
        ASSERT_NE(fft, nullptr);
        // Four guard floats follow the buffer. At n = 1 the first guard is where the packed n/2
        // slot would fall, so a stray write there shows up.
        std::vector<float> storage(c.n + 4, kGuard);
        std::copy(c.input, c.input + c.n, storage.begin());
        FftForward(fft.get(), storage.data());
        for (uint64_t i = 0; i < c.n; ++i)
            EXPECT_FLOAT_EQ(storage[i], c.forward[i]);
        for (size_t i = c.n; i < storage.size(); ++i)
            EXPECT_EQ(storage[i], kGuard) << "written past the buffer at " << i;
        FftInverse(fft.get(), storage.data());
        for (uint64_t i = 0; i < c.n; ++i)
            EXPECT_FLOAT_EQ(storage[i], c.input[i]);
        for (size_t i = c.n; i < storage.size(); ++i)
            EXPECT_EQ(storage[i], kGuard) << "written past the buffer at " << i;
    }
}

TEST(Fft, LengthsThatAreNotPowersOfTwoAreRefused)
{
    LogCapture log(kHvLogError);
    // The last length is a power of two, so its refusal comes from a limit on size.
    for (const uint64_t n : { 0ull, 3ull, 6ull, 1000ull, (1ull << 31) })
    {
        Fft* fft = FftCreate(0, n);
        EXPECT_EQ(fft, nullptr) << n;
        // The handle is null when the expectation above holds, so this also requires FftFree to
        // accept null.
        FftFree(fft);
    }
    EXPECT_EQ(log.Count("FftCreate"), 5);
}

TEST(Fft, FailedCreationsLeaveNothingAllocated)
{
    ExpectCleanFailures([] { return FftCreate(1, 512); }, [](Fft* f) { FftFree(f); });
}

TEST(Fft, Log2IsTheBitCountOfNMinusOne)
{
    // Lengths between powers round up: 5 - 1 = 4 needs 3 bits, and 1025 - 1 = 1024 needs 11. For n
    // = 1 the value is 0, which needs none.
    const struct
    {
        uint64_t n;
        uint32_t bits;
    } cases[] = { { 1, 0 }, { 2, 1 }, { 4, 2 }, { 5, 3 }, { 1024, 10 }, { 1025, 11 }, { 32768, 15 } };
    for (const auto& c : cases)
        EXPECT_EQ(FftLog2(c.n), c.bits) << c.n;
}

// ---------------------------------------------------------------------------
// Creation from many threads at once (FFTW's planner under our lock)

TEST(Fft, TransformsCreatedOnManyThreadsAtOnceAllWork)
{
    const int kThreads = 6;
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is never resized while they run, so no
    // lock is needed. The totals are read after the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round)
            {
                // The shift runs from 0 to 5, giving lengths 64 to 2048. Adding t starts each
                // thread at a different length, so different plans are requested side by side.
                const uint64_t n = uint64_t { 64 } << ((t + round) % 6);
                FftPtr fft(FftCreate(round & 1, n));
                if (fft == nullptr)
                {
                    ++failures[t];
                    continue;
                }
                std::vector<float> x = Noise(n, static_cast<uint32_t>(t * 100 + round));
                std::vector<float> buffer(2 * n, 0.0f);
                std::copy(x.begin(), x.end(), buffer.begin());
                FftForward(fft.get(), buffer.data());
                FftInverse(fft.get(), buffer.data());
                for (uint64_t i = 0; i < n; ++i)
                    if (std::fabs(buffer[i] - x[i]) > 1e-5f)
                    {
                        ++failures[t];
                        // One bad sample settles the round, so a round adds at most one failure.
                        break;
                    }
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// The layout converters on their own: the full layout mirrors the half
// spectrum, and both layouts convert back to it.
TEST(Fft, LayoutConvertersRoundTripTheHalfSpectrum)
{
    const uint64_t n = 8;
    // A real signal of 8 samples has n / 2 + 1 = 5 independent bins, and the first and last are
    // purely real.
    FxComplex half[5] = { { 1, 0 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 8, 0 } };
    float full[16];
    FftRealToFull(half, full, n);
    // Bins 5 to 7 mirror bins 3 to 1 with the imaginary sign flipped, so bin 5 is (6, -7).
    const float expectedFull[16] = { 1, 0, 2, 3, 4, 5, 6, 7, 8, 0, 6, -7, 4, -5, 2, -3 };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(full[i], expectedFull[i]) << i;
    float packed[8];
    FftRealToPacked(half, packed, n);
    // The real parts of bins 0 and 4 lead as 1 and 8, then bins 1 to 3 follow as pairs.
    const float expectedPacked[8] = { 1, 8, 2, 3, 4, 5, 6, 7 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(packed[i], expectedPacked[i]) << i;
    FxComplex back[5];
    FftFullToReal(full, back, n);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(back[k].re == half[k].re && back[k].im == half[k].im) << k;
    // The packed form has no place for the imaginary parts of bins 0 and 4, so both must come back
    // as zero.
    FftPackedToReal(packed, back, n);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(back[k].re == half[k].re && back[k].im == half[k].im) << k;
}
