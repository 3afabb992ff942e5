// Weighted least-squares fits of a curve's points (weight 1/e² for error e):
// the coefficients, the equation text the plot shows under itself, and the
// vertices of the fitted line (a line strip) or plane (a triangle strip of
// four), all in data units.  No OpenGL here; CCurve draws the result.
//
// Equations are Windows-1252 bytes: x² is "x\xB2", x³ is "x\xB3".
//
// A fit whose normal equations are singular (fewer distinct x values than
// coefficients, x taken modulo 360 for the Fourier series; plane points on
// one line; a zero determinant or zero row; coefficients that are not
// finite) gives no equation and no vertices: a line through infinities would
// be drawn as nonsense.  All-equal x first gives the text "x = +X" (with
// the vertical segment for the linear and quadratic fits only).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace ov::benchtop {

struct FitResult {
  // Linear (a, b) of a + b x; quadratic and cubic c0, c1, ...; Fourier a0,
  // a1, a2, a3, b1, b2, b3; Jones (A, B) of A/x^6 + B/x^12; plane (a, b, c)
  // of a x + b y + c.  Empty when nothing was solved.
  std::vector<double> coefficients;
  std::string equation;  // empty: nothing to show
  std::vector<std::array<double, 3>> vertices;
  std::array<double, 3> normal{};  // plane only
};

// "%+.2g": always a sign, two significant digits.
std::string FormatCoefficient(double value);

// `e` holds the errors (never 0); `name` is the dependent column's name.
FitResult FitLinear(int n, const double* x, const double* y, const double* e, const std::string& name);
FitResult FitQuadratic(int n, const double* x, const double* y, const double* e, const std::string& name);
FitResult FitCubic(int n, const double* x, const double* y, const double* e, const std::string& name);
// x in degrees.
FitResult FitFourier(int n, const double* x, const double* y, const double* e, const std::string& name);
// `xName` names the independent column in the equation.
FitResult FitJones(int n, const double* x, const double* y, const double* e, const std::string& name,
                   const std::string& xName);
// z over x and y; `xName` and `yName` are the X and Y columns' names, whose
// equality gives the diagonal plane "x = y".
FitResult FitPlane(int n, const double* x, const double* y, const double* z, const double* e, const std::string& name,
                   const std::string& xName, const std::string& yName);

}  // namespace ov::benchtop
