// Frequency responses and a plain scalar biquad for checking the designs and
// the runners against.
#pragma once

#include "Biquad.h"

#include <cmath>
#include <complex>
#include <vector>

// Evaluates the transfer function on the unit circle, with z1 standing for one sample of delay and
// the leading denominator coefficient taken as 1. At 0 Hz z1 is 1, so the result is (b0 + b1 + b2)
// / (1 + a1 + a2).
inline std::complex<double> BiquadResponse(const BiquadCoeffs& c, double freq, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * freq / fs);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

inline double BiquadMagnitude(const BiquadCoeffs& c, double freq, double fs)
{
    return std::abs(BiquadResponse(c, freq, fs));
}

// Both poles lie inside the unit circle exactly when these two conditions hold. a1 = -1.8 with a2
// = 0.81 passes, since 1.8 < 1.81; a1 = -2 with a2 = 1 fails.
inline bool BiquadStable(const BiquadCoeffs& c)
{
    return std::fabs(c.a2) < 1.0 && std::fabs(c.a1) < 1.0 + c.a2;
}

inline bool BiquadFinite(const BiquadCoeffs& c)
{
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1)
        && std::isfinite(c.a2);
}

inline bool SameCoeffs(const BiquadCoeffs& a, const BiquadCoeffs& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Direct form II, one sample at a time, written the textbook way.
struct RefBiquad
{
    double w1 = 0.0;
    double w2 = 0.0;

    double Step(const BiquadCoeffs& c, double x)
    {
        const double w = x - c.a1 * w1 - c.a2 * w2;
        const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
        // The older value must move first; swapping these two lines would put w in both places.
        w2 = w1;
        w1 = w;
        return y;
    }
};

inline std::vector<float> RefFilter(const BiquadCoeffs& c, const std::vector<float>& x)
{
    RefBiquad f;
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = static_cast<float>(f.Step(c, x[i]));
    return y;
}

inline void StepCoeffsBy(BiquadCoeffs& c, const BiquadCoeffs& inc)
{
    c.b0 += inc.b0;
    c.b1 += inc.b1;
    c.b2 += inc.b2;
    c.a1 += inc.a1;
    c.a2 += inc.a2;
}
