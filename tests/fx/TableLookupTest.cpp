#include "Biquad.h"
#include "TableLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

struct LookupCase
{
    float x;
    float expected;
};

TEST(PwlTableLookup, VintageShelfCurveInterpolatesAndClampsAtBothEnds)
{
    const LookupCase cases[] = {
        { 0.5f, 0.53f },        // below the first point
        { 0.70710677f, 0.53f }, // on the first point
        { 0.85355f, 0.595f },   // half way to the second point
        { 1.0f, 0.66f },        // on an inner point
        { 1.1f, 0.70f },        // half way between inner points
        { 1.4142135f, 0.8f },   // on the last point
        { 2.0f, 0.8f },         // above the last point
    };
    for (const LookupCase& c : cases)
        EXPECT_NEAR(PwlTableLookup(kEqVintageShelfTable, c.x), c.expected, 1e-4f) << "x = " << c.x;
}

TEST(PwlTableLookup, DegenerateTablesAndInputsGiveFiniteValues)
{
    const PwlPoint one[] = { { 3.0f, 7.0f } };
    EXPECT_EQ(PwlTableLookup({ one, 1 }, 0.0f), 7.0f);
    EXPECT_EQ(PwlTableLookup({ one, 1 }, 9.0f), 7.0f);
    EXPECT_EQ(PwlTableLookup({ nullptr, 0 }, 1.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(PwlTableLookup(kEqVintageShelfTable, std::numeric_limits<float>::quiet_NaN())));
}

TEST(LinearTableLookup, PicksTheSegmentAndClampsOutsideTheTable)
{
    // Segments start at 10, 12, 14: values 1, 3, 4 with slopes 2, 1, -4.
    const LinearSegment segments[] = { { 1.0f, 2.0f }, { 3.0f, 1.0f }, { 4.0f, -4.0f } };
    const LinearTable table = { 10.0f, 3, 0.5f, segments };
    const LookupCase cases[] = {
        { 10.0f, 1.0f },    // start of the first segment
        { 11.0f, 2.0f },    // half way through it
        { 12.0f, 3.0f },    // start of the second
        { 15.0f, 2.0f },    // half way through the last
        { 16.0f, 0.0f },    // end of the table: last segment at fraction 1
        { 100.0f, 0.0f },   // far above
        { 8.0f, 1.0f },     // one step below: first segment at fraction 0
        { 9.0f, 0.0f },     // less than a step below: a truncates to 0, the fraction is -0.5
        { -1e30f, 1.0f },   // far below, beyond any integer
        { 1e30f, 0.0f },    // far above, beyond any integer
    };
    for (const LookupCase& c : cases)
        EXPECT_FLOAT_EQ(LinearTableLookup(table, c.x), c.expected) << "x = " << c.x;
    EXPECT_TRUE(std::isfinite(LinearTableLookup(table, std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(LinearTableLookup({ 0.0f, 0, 1.0f, nullptr }, 1.0f), 0.0f);
}
