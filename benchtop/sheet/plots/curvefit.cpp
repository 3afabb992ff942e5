/*
 * Turns weighted data points into least-squares coefficients, an equation text and vertices ready
 * to draw. The one-variable fits share a path: take the data's extremes, settle the cases without
 * a unique solution, sum the weighted products, solve, drop a result that is not finite, then
 * write the text and the curve. The linear and Jones fits solve two unknowns in closed form, the
 * quadratic uses determinants, and the cubic, Fourier and plane fits go through the LU helper.
 * These functions keep no state between calls, and a fit that cannot be solved leaves its
 * FitResult empty.
 */
#include "benchtop/sheet/plots/curvefit.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "benchtop/sheet/formula/lu.h"
#include "benchtop/sheet/plots/number_text.h"

namespace ov::benchtop {

namespace {

// The Fourier basis uses this both for fitting and for sampling the curve, so the drawn line
// matches its coefficients even though the constant is rounded.
constexpr double kDegree = 0.017453293;  // degrees to radians, as the fitted series reads x
// A hundred steps have 101 ends, so a curve drawn through xmax needs one sample more than it has
// steps.
constexpr int kSamples = 101;            // samples of a fitted curve over the data's x range

struct Extremes {
  double xmin, xmax, ymin, ymax;
};

// Needs n >= 1, since the first point seeds all four bounds; the callers return early for smaller
// counts.
Extremes extremes_of(int n, const double* x, const double* y) {
  Extremes r{x[0], x[0], y[0], y[0]};
  for (int i = 1; i < n; ++i) {
    r.xmin = std::min(r.xmin, x[i]);
    r.xmax = std::max(r.xmax, x[i]);
    r.ymin = std::min(r.ymin, y[i]);
    r.ymax = std::max(r.ymax, y[i]);
  }
  return r;
}

// An error of 2 gives a weight of 0.25, so that point pulls a quarter as hard as one with error 1.
// A zero error would make the weight infinite.
double weight(const double* e, int i) { return 1 / (e[i] * e[i]); }

// Takes the vector by value because sorting reorders it. Values are compared exactly: two that
// differ in the last bit count as two.
int distinct_count(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return static_cast<int>(std::unique(values.begin(), values.end()) - values.begin());
}

int distinct_x(int n, const double* x) { return distinct_count(std::vector<double>(x, x + n)); }

bool all_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// One sample per step of a hundredth of the range from xmin; through xmax
// (`through`) or short of it.  The count bound keeps a step that does not
// move x (a range lost against the size of x) from running for ever.
std::vector<std::array<double, 3>> sampled(const Extremes& r, bool through, const std::function<double(double)>& f) {
  const double step = (r.xmax - r.xmin) * 0.01;
  // Adding up steps gathers rounding error, so the last x may land just above xmax. Half a step of
  // slack still lets it in, while a further full step stays out.
  const double stop = through ? r.xmax + step / 2 : r.xmax;
  std::vector<std::array<double, 3>> v;
  int i = 0;
  for (double x = r.xmin; x < stop && i < kSamples; x += step, ++i) v.push_back({x, f(x), 0});
  return v;
}

// All x equal: the text "x = X", and for the linear and quadratic fits the
// segment at that x over the y range; nothing when the y are equal too.
FitResult vertical(const Extremes& r, bool segment) {
  FitResult fit;
  if (r.ymin == r.ymax) return fit;
  fit.equation = "x = " + FormatCoefficient(r.xmin);
  if (segment) fit.vertices = {{r.xmin, r.ymin, 0}, {r.xmin, r.ymax, 0}};
  return fit;
}

// The weighted normal equations of a basis: m (order k, row by row) and rhs.
void normal_equations(int n, const double* x, const double* y, const double* e, int k,
                      const std::function<void(double, double*)>& basis, std::vector<double>& m,
                      std::vector<double>& rhs) {
  // assign clears whatever the caller's vectors held, so the sums start from zero. Entry (a, b)
  // becomes the sum of w * f[a] * f[b], which makes m symmetric.
  m.assign(static_cast<size_t>(k * k), 0.0);
  rhs.assign(static_cast<size_t>(k), 0.0);
  std::vector<double> f(static_cast<size_t>(k));
  for (int i = 0; i < n; ++i) {
    basis(x[i], f.data());
    const double w = weight(e, i);
    for (int a = 0; a < k; ++a) {
      rhs[a] += w * f[a] * y[i];
      for (int b = 0; b < k; ++b) m[a * k + b] += w * f[a] * f[b];
    }
  }
}

// Solves m c = rhs by LU; false for a zero row or a solution that is not
// finite.
bool lu_solve(std::vector<double>& m, std::vector<double>& rhs) {
  const int k = static_cast<int>(rhs.size());
  std::vector<int> permutation(rhs.size());
  double parity = 1;
  // The matrix is factored in place, and the back substitution then replaces rhs with the
  // solution. Callers therefore pass their coefficient vector as rhs and must not reuse m as the
  // original matrix.
  if (LUDecompose(m.data(), k, permutation.data(), &parity) != 0) return false;
  LUBackSubstitute(m.data(), k, permutation.data(), rhs.data());
  return all_finite(rhs);
}

// Fills f with 1, x, x², ... by repeated multiplication: x = 2 and k = 4 give 1, 2, 4, 8.
// Coefficient i thus belongs to the i-th power.
void powers(double x, double* f, int k) {
  double p = 1;
  for (int i = 0; i < k; ++i, p *= x) f[i] = p;
}

double det3(const double m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

// The forced sign also serves as the operator between terms, so the equations join their terms
// with a space at most.
std::string FormatCoefficient(double value) { return FormatGeneral(value, 2, true); }

FitResult FitLinear(int n, const double* x, const double* y, const double* e, const std::string& name) {
  if (n < 1) return {};
  const Extremes r = extremes_of(n, x, y);
  if (r.xmin == r.xmax) return vertical(r, true);
  double s = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    const double w = weight(e, i);
    s += w;
    sx += w * x[i];
    sy += w * y[i];
    sxx += w * x[i] * x[i];
    sxy += w * x[i] * y[i];
  }
  // For (0,1), (1,3), (2,5) with unit errors the sums are s = 3, sx = 3, sy = 9, sxx = 5, sxy =
  // 13. That gives delta = 6, b = (39 - 27) / 6 = 2 and a = (45 - 39) / 6 = 1.
  const double delta = s * sxx - sx * sx;
  const double b = (s * sxy - sx * sy) / delta;
  const double a = (sxx * sy - sx * sxy) / delta;
  FitResult fit;
  // The divisions above come before this test; with a zero delta their results are thrown away
  // here, before they reach the text or the vertices.
  if (delta == 0 || !all_finite({a, b})) return fit;
  fit.coefficients = {a, b};
  // A slope this close to zero is left out of the text only; the vertices below still use b.
  fit.equation = std::fabs(b) > 1e-10 ? name + " = " + FormatCoefficient(b) + "x " + FormatCoefficient(a)
                                      : name + " = " + FormatCoefficient(a);
  fit.vertices = {{r.xmin, a + b * r.xmin, 0}, {r.xmax, a + b * r.xmax, 0}};
  return fit;
}

FitResult FitQuadratic(int n, const double* x, const double* y, const double* e, const std::string& name) {
  if (n < 1) return {};
  const Extremes r = extremes_of(n, x, y);
  if (r.xmin == r.xmax) return vertical(r, true);
  // Counted up front because rounding can leave the determinant of a singular system slightly off
  // zero, which the d == 0 test alone would let through.
  if (distinct_x(n, x) < 3) return {};
  std::vector<double> m, rhs;
  normal_equations(n, x, y, e, 3, [](double v, double* f) { powers(v, f, 3); }, m, rhs);
  // Cramer's rule.
  const double d = det3(m.data());
  if (d == 0) return {};
  std::vector<double> c(3);
  for (int k = 0; k < 3; ++k) {
    double mk[9];
    std::copy(m.begin(), m.end(), mk);
    // m is stored row by row, so index i * 3 + k walks down column k. Each unknown needs a fresh
    // copy of m, with only its own column replaced by rhs.
    for (int i = 0; i < 3; ++i) mk[i * 3 + k] = rhs[i];
    c[k] = det3(mk) / d;
  }
  FitResult fit;
  if (!all_finite(c)) return fit;
  fit.coefficients = c;
  fit.equation = name + " = " + FormatCoefficient(c[2]) + "x\xB2 " + FormatCoefficient(c[1]) + "x " +
                 FormatCoefficient(c[0]);
  fit.vertices = sampled(r, true, [&](double v) { return c[0] + v * (c[1] + c[2] * v); });
  return fit;
}

FitResult FitCubic(int n, const double* x, const double* y, const double* e, const std::string& name) {
  if (n < 1) return {};
  const Extremes r = extremes_of(n, x, y);
  if (r.xmin == r.xmax) return vertical(r, false);
  if (distinct_x(n, x) < 4) return {};
  std::vector<double> m, c;
  // c goes in as the right-hand side and comes out of lu_solve as the coefficients, lowest power
  // first.
  normal_equations(n, x, y, e, 4, [](double v, double* f) { powers(v, f, 4); }, m, c);
  if (!lu_solve(m, c)) return {};
  FitResult fit;
  fit.coefficients = c;
  fit.equation = name + " = " + FormatCoefficient(c[3]) + "x\xB3 " + FormatCoefficient(c[2]) + "x\xB2 " +
                 FormatCoefficient(c[1]) + "x " + FormatCoefficient(c[0]);
  fit.vertices = sampled(r, true, [&](double v) { return c[0] + v * (c[1] + v * (c[2] + c[3] * v)); });
  return fit;
}

FitResult FitFourier(int n, const double* x, const double* y, const double* e, const std::string& name) {
  if (n < 1) return {};
  const Extremes r = extremes_of(n, x, y);
  if (r.xmin == r.xmax) return vertical(r, false);
  // Angles a whole turn apart are one point of the series.
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) {
    const double a = std::fmod(x[i], 360.0);
    // fmod keeps the sign of x, so negative remainders are moved up a turn: -90 becomes 270 and
    // 360 becomes 0. These angles are only counted; the fit itself uses x as given.
    angles.push_back(a < 0 ? a + 360 : a + 0.0);
  }
  if (distinct_count(angles) < 7) return {};
  const auto basis = [](double v, double* f) {
    const double u = v * kDegree;
    // This order fixes the layout of the coefficients: the constant, three cosines, then three
    // sines. The equation text below picks them by index.
    const double g[7] = {1, std::cos(u), std::cos(2 * u), std::cos(3 * u), std::sin(u), std::sin(2 * u), std::sin(3 * u)};
    std::copy(g, g + 7, f);
  };
  std::vector<double> m, c;
  normal_equations(n, x, y, e, 7, basis, m, c);
  if (!lu_solve(m, c)) return {};
  FitResult fit;
  fit.coefficients = c;
  // The torsion-potential form: C + V1 (1 - cos x) + ... with Vk = -ak.
  const double big = c[0] + c[1] + c[2] + c[3];
  fit.equation = name + " = " + FormatCoefficient(big) + " " + FormatCoefficient(-c[1]) + "(1-cos(x)) " +
                 FormatCoefficient(-c[2]) + "(1-cos(2x))" + " " + FormatCoefficient(-c[3]) + "(1-cos(3x))\n" +
                 FormatCoefficient(c[4]) + "sin(x)" + " " + FormatCoefficient(c[5]) + "sin(2x) " +
                 FormatCoefficient(c[6]) + "sin(3x)\n";
  fit.vertices = sampled(r, true, [&](double v) {
    double f[7];
    basis(v, f);
    double s = 0;
    for (int k = 0; k < 7; ++k) s += c[k] * f[k];
    return s;
  });
  return fit;
}

FitResult FitJones(int n, const double* x, const double* y, const double* e, const std::string& name,
                   const std::string& xName) {
  if (n < 1) return {};
  const Extremes r = extremes_of(n, x, y);
  if (r.xmin == r.xmax || r.ymin == r.ymax) return {};
  std::vector<double> ps;
  double spp = 0, spq = 0, sqq = 0, spy = 0, sqy = 0;
  for (int i = 0; i < n; ++i) {
    const double w = weight(e, i);
    // With p = 1/x^6 and q = 1/x^12 the model is linear in both unknowns, A p + B q, and the sums
    // below are its 2 by 2 normal equations without a constant term.
    const double p = 1 / std::pow(x[i], 6), q = p * p;
    ps.push_back(p);
    spp += w * p * p;
    spq += w * p * p * p;
    sqq += w * p * p * p * p;
    spy += w * p * y[i];
    sqy += w * q * y[i];
  }
  // Two coefficients need two distinct values of 1/x^6 (x and -x are one).
  if (distinct_count(ps) < 2) return {};
  const double d = sqq * spp - spq * spq;
  const double a = (spy * sqq - sqy * spq) / d;
  const double b = (sqy * spp - spy * spq) / d;
  FitResult fit;
  // An x of 0 makes p infinite and d not a number. That is not equal to 0, so the finiteness test
  // is the one that catches it.
  if (d == 0 || !all_finite({a, b})) return fit;
  fit.coefficients = {a, b};
  fit.equation = name + " = " + FormatGeneral(a, 6) + "/" + xName + "^6" + FormatGeneral(b, 6, true) + "/" + xName + "^12";
  // Sampling stops short of xmax here, unlike in the polynomial and Fourier fits.
  fit.vertices = sampled(r, false, [&](double v) { return a / std::pow(v, 6) + b / std::pow(v, 12); });
  return fit;
}

FitResult FitPlane(int n, const double* x, const double* y, const double* z, const double* e, const std::string& name,
                   const std::string& xName, const std::string& yName) {
  FitResult fit;
  if (n < 3) return fit;
  // Here y is an independent variable too, so the extremes give the footprint in (x, y) and the
  // range of z is taken separately.
  const Extremes r = extremes_of(n, x, y);
  double zmin = z[0], zmax = z[0];
  for (int i = 1; i < n; ++i) {
    zmin = std::min(zmin, z[i]);
    zmax = std::max(zmax, z[i]);
  }
  if (r.xmin == r.xmax && r.ymin == r.ymax) return fit;
  if (r.xmin == r.xmax) {
    fit.equation = "x = " + FormatCoefficient(r.xmin);
    fit.normal = {-1, 0, 0};
    // The four corners are ordered for a triangle strip, in which the middle two are shared by
    // both triangles. Listing them around the outline would fold the rectangle.
    fit.vertices = {{r.xmin, r.ymin, zmin}, {r.xmin, r.ymin, zmax}, {r.xmin, r.ymax, zmin}, {r.xmin, r.ymax, zmax}};
    return fit;
  }
  if (r.ymin == r.ymax) {
    fit.equation = "y = " + FormatCoefficient(r.ymin);
    fit.normal = {0, -1, 0};
    fit.vertices = {{r.xmin, r.ymin, zmin}, {r.xmax, r.ymin, zmin}, {r.xmin, r.ymin, zmax}, {r.xmax, r.ymin, zmax}};
    return fit;
  }
  // Tested after the constant-x and constant-y cases, so those win even when both names are equal.
  // No system is solved and the coefficients stay empty.
  if (xName == yName) {
    fit.equation = "x = y";
    fit.normal = {0.707, -0.707, 0};
    fit.vertices = {{r.xmin, r.ymin, zmin}, {r.xmax, r.ymax, zmin}, {r.xmin, r.ymin, zmax}, {r.xmax, r.ymax, zmax}};
    return fit;
  }
  // Points on one line in (x, y) leave the plane's tilt across it open.
  int k = 1;
  while (k < n && x[k] == x[0] && y[k] == y[0]) ++k;
  bool line = true;
  for (int i = 1; i < n && line; ++i)
    line = (x[k] - x[0]) * (y[i] - y[0]) == (y[k] - y[0]) * (x[i] - x[0]);
  if (line) return fit;
  std::vector<double> m(9, 0.0), c(3, 0.0);
  for (int i = 0; i < n; ++i) {
    // The basis depends on two variables, which normal_equations cannot take, so the same sums are
    // built here. The order x, y, 1 gives the coefficients of x, of y and the constant.
    const double w = weight(e, i), f[3] = {x[i], y[i], 1};
    for (int a = 0; a < 3; ++a) {
      c[a] += w * f[a] * z[i];
      for (int b = 0; b < 3; ++b) m[a * 3 + b] += w * f[a] * f[b];
    }
  }
  if (!lu_solve(m, c)) return fit;
  fit.coefficients = c;
  fit.equation = name + " = " + FormatCoefficient(c[0]) + "x " + FormatCoefficient(c[1]) + "y " + FormatCoefficient(c[2]);
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + 1);
  // The plane z = a x + b y + c has the upward normal (-a, -b, 1). Its length is at least 1, so
  // the division is defined.
  fit.normal = {-c[0] / length, -c[1] / length, 1 / length};
  const auto f = [&](double u, double v) { return c[0] * u + c[1] * v + c[2]; };
  fit.vertices = {{r.xmin, r.ymin, f(r.xmin, r.ymin)},
                  {r.xmax, r.ymin, f(r.xmax, r.ymin)},
                  {r.xmin, r.ymax, f(r.xmin, r.ymax)},
                  {r.xmax, r.ymax, f(r.xmax, r.ymax)}};
  return fit;
}

}  // namespace ov::benchtop
