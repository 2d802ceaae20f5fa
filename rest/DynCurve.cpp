#include "DynCurve.h"

#include <cmath>

namespace
{
struct Dir
{
    float x, y;
};

Dir Normalised(float x, float y)
{
    const float len = float(std::sqrt(double(x) * x + double(y) * y));
    if (len > 0.0f)
        return { x / len, y / len };
    return { x, y };
}

// Output of a straight line through (x0, y0) with direction d; a vertical
// line (the ratio-0 expander) leaves nothing through: -96 dB.
float OnLine(float x0, float y0, Dir d, float x)
{
    if (d.x == 0.0f)
        return -96.0f;
    return y0 + (x - x0) * d.y / d.x;
}
}  // namespace

void DynCurveDesign(const DynCurveParams& params, DynCurve& curve)
{
    const float ratio = params.ratio;
    const bool compressor = ratio > 1.0f;
    const Dir d = ratio == 0.0f ? Normalised(0.0f, 1.0f) : Normalised(1.0f, 1.0f / ratio);
    const Dir unity = { float(1.0 / std::sqrt(2.0)), float(1.0 / std::sqrt(2.0)) };
    const Dir lower = compressor ? unity : d;
    const Dir upper = compressor ? d : unity;

    const float makeup =
        compressor && params.autoMakeup ? (1.0f / ratio - 1.0f) * params.threshold : 0.0f;
    const float cornerX = params.threshold;
    const float cornerY = params.threshold + params.gain + makeup;

    curve.threshold = cornerX;
    curve.thresholdOut = cornerY;
    curve.lowerDx = lower.x;
    curve.lowerDy = lower.y;
    curve.upperDx = upper.x;
    curve.upperDy = upper.y;
    curve.kneeStartX = cornerX - params.knee * lower.x;
    curve.kneeStartY = cornerY - params.knee * lower.y;
    curve.kneeEndX = cornerX + params.knee * upper.x;
    curve.kneeEndY = cornerY + params.knee * upper.y;

    const float det = upper.x * lower.y - lower.x * upper.y;
    if (std::fabs(det) < 1e-6f)
    {
        // Parallel lines: no arc.
        curve.kneeStartX = curve.kneeEndX = cornerX;
        curve.kneeStartY = curve.kneeEndY = cornerY;
        curve.centreX = cornerX;
        curve.centreY = cornerY;
        curve.radius = 0.0f;
        return;
    }
    // The arc's centre lies on the normal of the lower line at the knee start,
    // at the distance where it also is the normal of the upper line at the knee end.
    const float D = ((curve.kneeEndY - curve.kneeStartY) * upper.y +
                     (curve.kneeEndX - curve.kneeStartX) * upper.x) / det;
    curve.centreX = curve.kneeStartX + D * lower.y;
    curve.centreY = curve.kneeStartY - D * lower.x;
    const double dx = double(curve.kneeStartX) - curve.centreX;
    const double dy = double(curve.kneeStartY) - curve.centreY;
    curve.radius = float(std::sqrt(dx * dx + dy * dy));
}

float DynCurveApply(const DynCurve& curve, float x)
{
    if (x < curve.kneeStartX)
        return OnLine(curve.kneeStartX, curve.kneeStartY, { curve.lowerDx, curve.lowerDy }, x);
    if (x < curve.kneeEndX)
    {
        const float dx = x - curve.centreX;
        float under = curve.radius * curve.radius - dx * dx;
        if (under < 0.0f)  // rounding at the arc's ends
            under = 0.0f;
        return curve.centreY + std::sqrt(under);
    }
    return OnLine(curve.kneeEndX, curve.kneeEndY, { curve.upperDx, curve.upperDy }, x);
}
