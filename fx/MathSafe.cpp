/*
 * Returns 0 or a limit of magnitude 1e10 where an operation would leave its domain.
 */
#include "MathSafe.h"

#include <cmath>

namespace
{
const double kHuge = 1e10;
}

double MathDivSafe(double a, double b)
{
    // Minus zero also compares equal, so 1 / -0.0 gives +1e10.
    if (b == 0.0)
        return a >= 0.0 ? kHuge : -kHuge;
    return a / b;
}

double MathTanSafe(double x)
{
    return MathDivSafe(std::sin(x), std::cos(x));
}

double MathNegPart(double x)
{
    return x < 0.0 ? -x : 0.0;
}

double MathLogSafe(double x)
{
    return x <= 0.0 ? -kHuge : std::log(x);
}

double MathSqrtSafe(double x)
{
    return x < 0.0 ? 0.0 : std::sqrt(x);
}
