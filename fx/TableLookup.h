// Small table interpolators: a piecewise-linear curve through sorted points
// and a uniform table of linear segments. Both clamp outside their range.
#pragma once

struct PwlPoint
{
    float x;
    float y;
};

// count points sorted by increasing x.
struct PwlTable
{
    const PwlPoint* points;
    int count;
};

struct LinearSegment
{
    float value;
    float slope;
};

// Segment i covers x from start + i * step; the value at fraction t of a
// segment is value + t * slope.
struct LinearTable
{
    float start;
    int count;
    float invStep;  // 1 / step
    const LinearSegment* segments;
};

// Linear interpolation between the two points around x; the first y below the
// first point, the last y above the last one. An empty table gives 0.
float PwlTableLookup(const PwlTable& table, float x);

// The segment that x falls in, at x's fraction of it; below the table the first
// segment at fraction 0, above it the last one at fraction 1. An empty table gives 0.
float LinearTableLookup(const LinearTable& table, float x);
