// Reference values for the gate tests, built independently of the engine's
// curve code: the factory gate settings and a gate curve computed in double
// precision from its geometry (two lines and an arc tangent to both at a
// distance of one knee from the corner).
#pragma once

#include <cmath>

namespace gateref
{
struct Preset
{
    const char* name;
    float threshold;  // dB
    float ratio;      // n:1
    float attackMs;
    float releaseMs;
    int lookIndex;    // 0..3: 0, 1, 2, 5 ms
    int kneeIndex;    // 0 soft (12 dB), 1 medium (6 dB), 2 hard (0 dB)
};

const Preset kPresets[] = {
    { "Fast Gate", -40, 50, 0.1f, 30, 2, 0 },
    { "Slow Rel Gate", -40, 50, 0.1f, 300, 2, 0 },
    { "Medium Gate", -18, 4, 2, 80, 3, 1 },
    { "Mild Gate", -24, 2, 5, 75, 3, 1 },
};

inline float KneeDb(int index)
{
    static const float kKnee[] = { 12.0f, 6.0f, 0.0f };
    return kKnee[index];
}

inline float LookaheadMs(int index)
{
    static const float kLook[] = { 0.0f, 1.0f, 2.0f, 5.0f };
    return kLook[index];
}

// Output level of a gate with ratio R:1 (slope R below, 1 above),
// threshold T and knee k for an input level x, all in dB.
inline double GateOutput(double R, double T, double k, double x)
{
    const double lenL = std::sqrt(1.0 + R * R);
    const double lx = 1.0 / lenL, ly = R / lenL;        // lower line direction
    const double ux = std::sqrt(0.5), uy = ux;          // upper line direction
    const double p1x = T - k * lx, p1y = T - k * ly;    // tangent point on the lower line
    const double p2x = T + k * ux, p2y = T + k * uy;    // tangent point on the upper line
    if (x <= p1x)
        return T + (x - T) * R;
    if (x >= p2x)
        return x;
    // Centre: where the normals at both tangent points meet,
    // p1 + s (ly, -lx) = p2 + t (uy, -ux), solved by Cramer's rule.
    const double a11 = ly, a12 = -uy, b1 = p2x - p1x;
    const double a21 = -lx, a22 = ux, b2 = p2y - p1y;
    const double s = (b1 * a22 - a12 * b2) / (a11 * a22 - a12 * a21);
    const double cx = p1x + s * ly, cy = p1y - s * lx;
    const double r2 = (p1x - cx) * (p1x - cx) + (p1y - cy) * (p1y - cy);
    return cy + std::sqrt(r2 - (x - cx) * (x - cx));
}

// The steady gain (linear) of a gate at a constant level x: the makeup
// raises the whole curve, and the gain, makeup included, is never below -144 dB.
inline double SteadyGain(double R, double T, double k, double makeupDb, double x)
{
    double gainDb = GateOutput(R, T, k, x) + makeupDb - x;
    if (gainDb < -144.0)
        gainDb = -144.0;
    return std::pow(10.0, gainDb / 20.0);
}
}  // namespace gateref
