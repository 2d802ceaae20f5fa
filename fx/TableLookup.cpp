#include "TableLookup.h"

float PwlTableLookup(const PwlTable& table, float x)
{
    if (table.count <= 0 || table.points == nullptr)
        return 0.0f;
    const PwlPoint* p = table.points;
    const int last = table.count - 1;
    if (x <= p[0].x)
        return p[0].y;
    if (x >= p[last].x)
        return p[last].y;
    if (x != x)  // NaN: no neighbours to interpolate between
        return p[0].y;

    // Invariant: p[lo].x <= x < p[hi].x, so the span below is never zero.
    int lo = 0;
    int hi = last;
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (x >= p[mid].x)
            lo = mid;
        else
            hi = mid;
    }
    return p[lo].y + (p[hi].y - p[lo].y) * (x - p[lo].x) / (p[hi].x - p[lo].x);
}

float LinearTableLookup(const LinearTable& table, float x)
{
    if (table.count <= 0 || table.segments == nullptr)
        return 0.0f;
    const float a = (x - table.start) * table.invStep;

    // Compared in float before any conversion: a value far outside the table
    // (or NaN) must not reach the float-to-int conversion.
    int index;
    float fraction;
    if (!(a > -1.0f))
    {
        index = 0;
        fraction = 0.0f;
    }
    else if (a >= static_cast<float>(table.count))
    {
        index = table.count - 1;
        fraction = 1.0f;
    }
    else
    {
        index = static_cast<int>(a);  // truncates toward zero, as (-1, 0) maps to segment 0
        fraction = a - static_cast<float>(index);
    }
    const LinearSegment& s = table.segments[index];
    return s.value + fraction * s.slope;
}
