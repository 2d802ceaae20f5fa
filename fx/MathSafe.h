// Guarded arithmetic shared by the filter designs and the DSP modules: no
// division by zero, no logarithm or square root outside the domain.
#pragma once

// a / b; for b = 0: +1e10 when a >= 0, else -1e10.
double MathDivSafe(double a, double b);

// sin x / cos x through MathDivSafe.
double MathTanSafe(double x);

// -x for x < 0, else 0.
double MathNegPart(double x);

// ln x; -1e10 for x <= 0.
double MathLogSafe(double x);

// sqrt x; 0 for x < 0.
double MathSqrtSafe(double x);
