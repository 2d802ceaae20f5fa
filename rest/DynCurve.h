// The static gain curve of the dynamics processor: two straight lines in the
// (input dB, output dB) plane that meet at the threshold (the corner), joined
// by a circular arc across the knee. The knee is a distance measured along
// each line from the corner, not a width on the input axis.
//
// A ratio above 1 gives a compressor (slope 1 below, 1/ratio above the
// threshold); a ratio at most 1 an expander (slope 1/ratio below, 1 above),
// which is how the gate uses it with ratio = 1/R.
#pragma once

#include <cstdint>

struct DynCurveParams
{
    int32_t autoMakeup;  // compressor only: the curve passes 0 dB in, 0 dB out before the gain
    float ratio;
    float threshold;  // dB
    float gain;       // dB
    float knee;       // dB, distance along each line
};

struct DynCurve
{
    float threshold;
    float thresholdOut;  // output at the corner (threshold + gain + automatic makeup)
    float kneeStartX, kneeStartY;
    float kneeEndX, kneeEndY;
    float centreX, centreY;
    float lowerDx, lowerDy;  // unit direction of the line below the knee
    float upperDx, upperDy;  // unit direction of the line above the knee
    float radius;
};

void DynCurveDesign(const DynCurveParams& params, DynCurve& curve);
// Output level in dB for an input level x in dB.
float DynCurveApply(const DynCurve& curve, float x);
