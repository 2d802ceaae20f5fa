/*
 * Holds the vector kernels to plain loops and to small results worked out by hand. The
 * element-wise kernels sit in a table beside their references, and one test runs them over many
 * lengths and source offsets in a single block of memory, comparing results bit for bit. Other
 * tests cover copies that overlap, the per-channel versions, allocation, rounding up to a power of
 * two and the small complex and 2-D helpers. Test signals and channel pointers come from
 * FxBlockSplits.h.
 */
#include "FxVector.h"

#include "FxBlockSplits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Plain element-by-element references, in increasing index order.
void RefMul(float* d, const float* s, uint64_t n) { for (uint64_t i = 0; i < n; ++i) d[i] = d[i] * s[i]; }
void RefAdd(float* d, const float* s, uint64_t n) { for (uint64_t i = 0; i < n; ++i) d[i] = d[i] + s[i]; }
// The factor 0.75 must match the one passed to VecScaleCopy in the table below, as the two are
// compared exactly.
void RefScaleCopy(float* d, const float* s, uint64_t n) { for (uint64_t i = 0; i < n; ++i) d[i] = 0.75f * s[i]; }

using Kernel = std::function<void(float*, const float*, uint64_t)>;

struct KernelCase
{
    const char* name;
    Kernel kernel;
    Kernel reference;
};

// The lambdas give the kernels one common signature. VecMul counts in int, hence the cast, and
// VecScaleCopy gets its fixed factor here.
std::vector<KernelCase> ElementwiseKernels()
{
    return {
        { "VecMul", [](float* d, const float* s, uint64_t n) { VecMul(d, s, static_cast<int>(n)); }, RefMul },
        { "VecAdd", [](float* d, const float* s, uint64_t n) { VecAdd(d, s, n); }, RefAdd },
        { "VecAddTo", [](float* d, const float* s, uint64_t n) { VecAddTo(d, s, n); }, RefAdd },
        { "VecScaleCopy", [](float* d, const float* s, uint64_t n) { VecScaleCopy(d, s, n, 0.75f); }, RefScaleCopy },
    };
}

}  // namespace

// Disjoint, identical and overlapping ranges, around the group size of 16:
// each kernel gives exactly what the in-order loop gives (in place VecMul
// squares and VecAdd doubles; an overlap sees values already written).
TEST(VecKernels, MatchTheInOrderLoopForDisjointAndOverlappingRanges)
{
    // At -1 each element reads the one just written, so a result runs on through the range; at 1
    // the source is still unwritten. An offset of 5 overlaps inside a group, -16 by exactly one
    // group.
    const int64_t srcOffsets[] = { 100, 0, 1, -1, 5, -16 };  // from dst; 100 is disjoint
    for (const KernelCase& k : ElementwiseKernels()) {
        if (std::string(k.name) == "VecAddTo")
            continue;  // plain loop, defined for disjoint or identical ranges only
        for (uint64_t n : { 0, 1, 15, 16, 17, 31, 32, 33, 64, 70 }) {
            for (int64_t off : srcOffsets) {
                // With 300 floats and dst at 100, the longest run of 70 stays inside for each
                // offset: 84 at the low end, 269 at the high end. Comparing the whole block also
                // shows writes outside the range.
                std::vector<float> mem = TestSignal(300, static_cast<uint32_t>(n + 7));
                std::vector<float> ref = mem;
                float* dst = mem.data() + 100;
                k.kernel(dst, dst + off, n);
                k.reference(ref.data() + 100, ref.data() + 100 + off, n);
                EXPECT_EQ(mem, ref) << k.name << " n " << n << " src offset " << off;
            }
        }
    }
}

TEST(VecKernels, PlainAddToAgreesInPlaceAndDisjoint)
{
    for (uint64_t n : { 0, 3, 16, 50 }) {
        std::vector<float> a = TestSignal(n, 1), b = TestSignal(n, 2);
        std::vector<float> ra = a;
        VecAddTo(a.data(), b.data(), n);
        RefAdd(ra.data(), b.data(), n);
        EXPECT_EQ(a, ra);
        // In place, source and destination are the same, so the values double. It starts from the
        // sum left by the call before.
        VecAddTo(a.data(), a.data(), n);
        RefAdd(ra.data(), ra.data(), n);
        EXPECT_EQ(a, ra);
    }
}

TEST(VecKernels, ScaleAndClear)
{
    for (uint64_t n : { 0, 3, 4, 15, 16, 21, 36 }) {
        std::vector<float> a = TestSignal(n + 1, 3);
        // One element beyond the range; it must come through both scaling and clearing unchanged,
        // also when n is 0.
        const float guard = a[n];
        std::vector<float> ref = a;
        VecScale(a.data(), n, -2.5f);
        for (uint64_t i = 0; i < n; ++i)
            ref[i] *= -2.5f;
        EXPECT_EQ(a, ref) << n;
        VecClear(a.data(), n);
        for (uint64_t i = 0; i < n; ++i)
            EXPECT_EQ(a[i], 0.0f);
        EXPECT_EQ(a[n], guard);
    }
}

TEST(VecCopy, ShiftsOverlappingBuffersWithoutSmearing)
{
    std::vector<float> up = { 1, 2, 3, 4, 5, 0 };
    // A copy running upwards would read what it had just written and turn the result into six
    // ones.
    VecCopy(up.data() + 1, up.data(), 5);  // destination above source
    EXPECT_EQ(up, (std::vector<float>{ 1, 1, 2, 3, 4, 5 }));
    std::vector<float> down = { 0, 1, 2, 3, 4, 5 };
    VecCopy(down.data(), down.data() + 1, 5);
    EXPECT_EQ(down, (std::vector<float>{ 1, 2, 3, 4, 5, 5 }));
    VecCopy(down.data(), down.data(), 6);
    // A length of zero copies nothing: up holds other values, so a copy would show in down.
    VecCopy(down.data(), up.data(), 0);
    EXPECT_EQ(down, (std::vector<float>{ 1, 2, 3, 4, 5, 5 }));
}

TEST(VecMulti, ApplyPerChannelAndLeaveThePointerArraysAlone)
{
    std::vector<std::vector<float>> a = { { 1, 2, 3 }, { 4, 5, 6 } }, b = { { 10, 20, 30 }, { 40, 50, 60 } };
    auto pa = ChannelPointers(a, 0);
    auto pb = ChannelPointers(b, 0);
    const auto pa0 = pa, pb0 = pb;
    VecAddMulti(pa.data(), pb.data(), 2, 3);
    EXPECT_EQ(a[1], (std::vector<float>{ 44, 55, 66 }));
    // Copies two of the three samples, so the last one of b[0] stays 30.
    VecCopyMulti(pb.data(), pa.data(), 2, 2);
    EXPECT_EQ(b[0], (std::vector<float>{ 11, 22, 30 }));
    // Channel 1 takes its samples from b[1], now 44, 55, 60, where the last value was left by the
    // shorter copy above.
    const float* same[2] = { pa[0], pb[1] };
    VecCopyMulti(pa.data(), same, 2, 3);  // channel 0 is its own source: skipped
    EXPECT_EQ(a[0], (std::vector<float>{ 11, 22, 33 }));
    EXPECT_EQ(a[1], (std::vector<float>{ 44, 55, 60 }));
    VecClearMulti(pb.data(), 2, 3);
    EXPECT_EQ(b[1], (std::vector<float>{ 0, 0, 0 }));
    // The kernels must step through the samples with pointers of their own, since callers use
    // these arrays again.
    EXPECT_EQ(pa, pa0);
    EXPECT_EQ(pb, pb0);
}

TEST(VecAlloc, GivesZeroedBuffersAndFreeAcceptsNull)
{
    // 33 is one more than two groups of 16, so the element after the last whole group is checked
    // too.
    float* buf = VecAlloc(33);
    ASSERT_NE(buf, nullptr);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(buf[i], 0.0f);
    VecFree(buf);
    VecFree(nullptr);
}

TEST(NextPow2, SmallestPowerOfTwoNotBelowN)
{
    struct Case { int n; int pow2; int capped; };
    // Zero and negative input give 1. Above 2^30 the result stays at 2^30, which is then below n,
    // because 2^31 does not fit in an int.
    const Case cases[] = {
        { -5, 1, 1 }, { 0, 1, 1 }, { 1, 1, 1 }, { 2, 2, 2 }, { 5, 8, 8 }, { 8, 8, 8 }, { 257, 512, 512 },
        { 1 << 30, 1 << 30, 1 << 30 }, { (1 << 30) + 1, 1 << 30, 1 << 30 }, { 0x7fffffff, 1 << 30, 1 << 30 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextPow2(c.n), c.pow2) << c.n;
        EXPECT_EQ(NextPow2Capped(c.n), c.capped) << c.n;
    }
}

TEST(SmallMath, ComplexAndVectorHelpers)
{
    EXPECT_EQ(MagSquared({ 3.0f, -4.0f }), 25.0f);
    const FxComplex c = ComplexConj({ 1.5f, 2.0f });
    EXPECT_EQ(c.re, 1.5f);
    EXPECT_EQ(c.im, -2.0f);
    const Vec2 s = Vec2Scale({ 1.0f, -2.0f }, 3.0f);
    EXPECT_EQ(s.x, 3.0f);
    EXPECT_EQ(s.y, -6.0f);
    const Vec2 sum = Vec2Add({ 1.0f, 2.0f }, { 0.5f, -4.0f });
    EXPECT_EQ(sum.x, 1.5f);
    EXPECT_EQ(sum.y, -2.0f);
    EXPECT_EQ(Vec2Distance({ 1.0f, 1.0f }, { 4.0f, 5.0f }), 5.0f);
    const Vec2 p = Vec2Perp({ 2.0f, 3.0f });
    // The vector (x, y) becomes (y, -x), a quarter turn clockwise with y pointing up.
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, -2.0f);
    EXPECT_EQ(Square(-3.0f), 9.0f);
    EXPECT_EQ(Square(1.5), 2.25);
}

TEST(SmallMath, NormalizeScalesToUnitLengthAndLeavesZeroAlone)
{
    Vec2 v = { 3.0f, 4.0f };
    // The return value is the length before scaling, 5 for (3, 4).
    EXPECT_EQ(Vec2Normalize(&v), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    Vec2 zero = { 0.0f, 0.0f };
    // A zero vector has no direction; dividing by its length would give NaN.
    EXPECT_EQ(Vec2Normalize(&zero), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}
