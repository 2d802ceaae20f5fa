// Vector kernels and small math shared by the DSP modules: element-wise
// arithmetic on float buffers, copies, clearing, multi-channel loops, powers
// of two, complex magnitudes and 2-D vectors. Stateless; nothing here
// allocates except VecAlloc. A count of 0 is a no-op everywhere.
#pragma once

#include <cstdint>

// dst[i] = dst[i] * src[i]. In place (dst == src) squares; overlapping ranges
// run element by element in increasing index order.
void VecMul(float* dst, const float* src, int n);
// dst[i] = x * src[i]; overlapping ranges run element by element, in order.
void VecScaleCopy(float* dst, const float* src, uint64_t n, float x);
// dst[i] = dst[i] + src[i]. In place doubles; overlapping ranges run element
// by element in increasing index order.
void VecAdd(float* dst, const float* src, uint64_t n);
// buf[i] = x * buf[i].
void VecScale(float* buf, uint64_t n, float x);
// buf[i] = 0.
void VecClear(float* buf, uint64_t n);
// Copies n values; overlapping buffers are allowed (a one-sample shift either
// way does not smear).
void VecCopy(float* dst, const float* src, uint64_t n);
// dst[i] = dst[i] + src[i]; plain loop, the ranges must not overlap unless equal.
void VecAddTo(float* dst, const float* src, uint64_t n);

// Multi-channel forms: the single-channel operation on each of numChannels
// channels. The channel pointer arrays are left as they are, so the same
// arrays can be used again for the same buffers.
void VecAddMulti(float* const dst[], const float* const src[], int numChannels, uint64_t n);
void VecClearMulti(float* const buf[], int numChannels, uint64_t n);
// A channel whose dst and src are the same buffer is skipped.
void VecCopyMulti(float* const dst[], const float* const src[], int numChannels, uint64_t n);

// n zero-filled floats (FxCalloc); null when the allocation fails.
float* VecAlloc(uint64_t n);
void VecFree(float* buf);  // null is ignored

struct FxComplex
{
    float re;
    float im;
};

inline float MagSquared(FxComplex z)
{
    return z.re * z.re + z.im * z.im;
}

inline FxComplex ComplexConj(FxComplex z)
{
    return { z.re, -z.im };
}

// Smallest power of two >= n; 1 for n <= 1. 2^30 is the largest power of two
// an int holds, so larger n give 2^30 as well.
int NextPow2(int n);
// The same, with the cap of 2^30 (1073741824) as the stated contract.
int NextPow2Capped(int n);

struct Vec2
{
    float x;
    float y;
};

inline Vec2 Vec2Scale(Vec2 v, float s)
{
    return { v.x * s, v.y * s };
}

inline Vec2 Vec2Add(Vec2 a, Vec2 b)
{
    return { a.x + b.x, a.y + b.y };
}

float Vec2Distance(Vec2 a, Vec2 b);

inline Vec2 Vec2Perp(Vec2 v)
{
    return { v.y, -v.x };
}

// Length L of v; when L > 0, v is divided by it in place. Returns L.
float Vec2Normalize(Vec2* v);

inline float Square(float x)
{
    return x * x;
}

inline double Square(double x)
{
    return x * x;
}
