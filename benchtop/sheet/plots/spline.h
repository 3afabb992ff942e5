// The natural cubic spline through values at t = 0, 1, .. n-1 (unit
// spacing) that joins a curve's points: its second derivatives at the
// knots, and its value between them.  No OpenGL.
#pragma once

namespace ov::benchtop {

// s[0..n-1] = the second derivatives of the natural spline through
// y[0..n-1] (0 at both ends).  0, or 1 when the work array cannot be had
// (s is then unchanged).  n < 1 does nothing.
int SplineSecondDerivatives(int n, const double* y, double* s);

// The spline's value at t, 0 <= t < n-1 (the interval of t's integer part).
double SplineInterpolate(const double* y, const double* s, double t);

}  // namespace ov::benchtop
