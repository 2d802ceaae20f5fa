/*
 * Compares guarded math helpers with a table of exact results, ordinary inputs beside ones whose
 * plain result would be infinite or NaN.
 */
#include "MathSafe.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MathSafe, GuardedOperationsReplaceTheUndefinedCases)
{
    struct Case
    {
        const char* what;
        double got;
        double expected;
    };
    // A negative numerator alone makes a division by zero negative: -1 / -0 gives -1e10 here,
    // where plain IEEE division gives plus infinity.
    const Case cases[] = {
        { "6 / 3", MathDivSafe(6.0, 3.0), 2.0 },
        { "1 / 0", MathDivSafe(1.0, 0.0), 1e10 },
        { "0 / 0", MathDivSafe(0.0, 0.0), 1e10 },
        { "-1 / 0", MathDivSafe(-1.0, 0.0), -1e10 },
        { "-1 / -0", MathDivSafe(-1.0, -0.0), -1e10 },
        { "tan 0", MathTanSafe(0.0), 0.0 },
        { "negpart -3", MathNegPart(-3.0), 3.0 },
        { "negpart 3", MathNegPart(3.0), 0.0 },
        { "log 1", MathLogSafe(1.0), 0.0 },
        { "log 0", MathLogSafe(0.0), -1e10 },
        { "log -2", MathLogSafe(-2.0), -1e10 },
        { "sqrt 9", MathSqrtSafe(9.0), 3.0 },
        { "sqrt -9", MathSqrtSafe(-9.0), 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_NEAR(MathTanSafe(M_PI / 4.0), 1.0, 1e-12);
}
