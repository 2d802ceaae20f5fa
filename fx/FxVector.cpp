#include "FxVector.h"

#include "FxAlloc.h"

#include <cmath>
#include <cstring>

namespace {

bool RangesOverlap(const float* a, const float* b, uint64_t n)
{
    // Compared as integers: pointers into different objects have no ordering.
    const auto ua = reinterpret_cast<uintptr_t>(a);
    const auto ub = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(float);
    return ua < ub + bytes && ub < ua + bytes;
}

// The vector path is taken only for disjoint ranges of at least 16 values.
// It runs in groups of 16 that the compiler turns into four-wide vector
// operations (at -O2 as well as -O3); the tail runs element by element.
constexpr uint64_t kGroup = 16;

bool UseVectorPath(const float* dst, const float* src, uint64_t n)
{
    return n >= kGroup && !RangesOverlap(dst, src, n);
}

uint64_t GroupedCount(uint64_t n)
{
    return n - n % kGroup;
}

void MulGroups(float* __restrict dst, const float* __restrict src, uint64_t n)
{
    for (uint64_t i = 0; i < n; i += kGroup)
        for (uint64_t j = 0; j < kGroup; ++j)
            dst[i + j] *= src[i + j];
}

void ScaleCopyGroups(float* __restrict dst, const float* __restrict src, uint64_t n, float x)
{
    for (uint64_t i = 0; i < n; i += kGroup)
        for (uint64_t j = 0; j < kGroup; ++j)
            dst[i + j] = x * src[i + j];
}

void AddGroups(float* __restrict dst, const float* __restrict src, uint64_t n)
{
    for (uint64_t i = 0; i < n; i += kGroup)
        for (uint64_t j = 0; j < kGroup; ++j)
            dst[i + j] += src[i + j];
}

// Element by element in increasing index order, as overlapping ranges need.
// The compiler may still vectorise these behind its own overlap test, which
// keeps the in-order result.
void MulInOrder(float* dst, const float* src, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void ScaleCopyInOrder(float* dst, const float* src, uint64_t n, float x)
{
    for (uint64_t i = 0; i < n; ++i)
        dst[i] = x * src[i];
}

void AddInOrder(float* dst, const float* src, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

int NextPow2Limited(int n)
{
    int p = 1;
    for (int step = 0; step < 30 && p < n; ++step)
        p <<= 1;
    return p;
}

}  // namespace

void VecMul(float* dst, const float* src, int n)
{
    if (n <= 0)
        return;
    const auto un = static_cast<uint64_t>(n);
    uint64_t done = 0;
    if (UseVectorPath(dst, src, un)) {
        done = GroupedCount(un);
        MulGroups(dst, src, done);
    }
    MulInOrder(dst + done, src + done, un - done);
}

void VecScaleCopy(float* dst, const float* src, uint64_t n, float x)
{
    uint64_t done = 0;
    if (UseVectorPath(dst, src, n)) {
        done = GroupedCount(n);
        ScaleCopyGroups(dst, src, done, x);
    }
    ScaleCopyInOrder(dst + done, src + done, n - done, x);
}

void VecAdd(float* dst, const float* src, uint64_t n)
{
    uint64_t done = 0;
    if (UseVectorPath(dst, src, n)) {
        done = GroupedCount(n);
        AddGroups(dst, src, done);
    }
    AddInOrder(dst + done, src + done, n - done);
}

void VecScale(float* buf, uint64_t n, float x)
{
    const uint64_t grouped = GroupedCount(n);
    for (uint64_t i = 0; i < grouped; i += kGroup)
        for (uint64_t j = 0; j < kGroup; ++j)
            buf[i + j] *= x;
    for (uint64_t i = grouped; i < n; ++i)
        buf[i] *= x;
}

void VecClear(float* buf, uint64_t n)
{
    if (n != 0)
        memset(buf, 0, static_cast<size_t>(n) * sizeof(float));
}

void VecCopy(float* dst, const float* src, uint64_t n)
{
    // memmove copies front to back when src is above dst and back to front
    // otherwise, so overlapping buffers shift without smearing.
    if (n != 0 && dst != src)
        memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}

void VecAddTo(float* dst, const float* src, uint64_t n)
{
    AddInOrder(dst, src, n);
}

void VecAddMulti(float* const dst[], const float* const src[], int numChannels, uint64_t n)
{
    for (int c = 0; c < numChannels; ++c)
        VecAdd(dst[c], src[c], n);
}

void VecClearMulti(float* const buf[], int numChannels, uint64_t n)
{
    for (int c = 0; c < numChannels; ++c)
        VecClear(buf[c], n);
}

void VecCopyMulti(float* const dst[], const float* const src[], int numChannels, uint64_t n)
{
    for (int c = 0; c < numChannels; ++c)
        if (dst[c] != src[c])
            VecCopy(dst[c], src[c], n);
}

float* VecAlloc(uint64_t n)
{
    return static_cast<float*>(FxCalloc(static_cast<size_t>(n) * sizeof(float)));
}

void VecFree(float* buf)
{
    FxFree(buf);
}

int NextPow2(int n)
{
    return NextPow2Limited(n);
}

int NextPow2Capped(int n)
{
    return NextPow2Limited(n);
}

float Vec2Distance(Vec2 a, Vec2 b)
{
    return std::sqrt(Square(a.x - b.x) + Square(a.y - b.y));
}

float Vec2Normalize(Vec2* v)
{
    const float length = std::sqrt(v->x * v->x + v->y * v->y);
    if (length > 0.0f) {
        v->x /= length;
        v->y /= length;
    }
    return length;
}
