// Batch routines of the numerical basis: distances and directions of up to
// 128 points from one centre, cubic-spline interpolation of radial tables at
// those distances, real spherical harmonics and their gradients, and two
// small array routines.  Double precision except zero_reals.
//
// A grid array always carries, right after its n points, the n - 1
// reciprocal spacings 1/(x[k+1] - x[k]); the spline routines read them from
// there.  Batch routines do nothing for n < 1.
#pragma once

#include <cstdint>

namespace ov::graphics::grid {

inline constexpr int kBatch = 128;

// Rows written by point_geometry, slot p for point p of the batch.
struct PointRows {
  double r[kBatch];                            // distance to the centre
  double ux[kBatch], uy[kBatch], uz[kBatch];   // unit vector from the centre
  double rinv[kBatch];                         // 1/r
  // A point on the centre gets the unit vector (0, 0, 1), 1/r = 0 and this
  // mark; the evaluators decide its value.
  bool at_centre[kBatch];
};

// Rows written by spline_locate_batch, for the cubic-spline form
// y = A y_lo + B y_hi + C y2_lo + D y2_hi and its slope.
struct SplineRows {
  double A[kBatch], B[kBatch], C[kBatch], D[kBatch];
  double dA[kBatch], dB[kBatch];
  double hinv[kBatch];  // 1/h of the point's interval
};

// points: n triples (x, y, z); centre: one triple.
void point_geometry(int n, const double* points, const double* centre, PointRows& rows);

// grid: `count` points and their reciprocal spacings; abscissas: n values.
// Writes the spline rows and, per point, its interval k counted from 1
// (x[k] <= c < x[k+1] in 1-based terms).  Abscissas outside the grid are
// clamped to its ends.  Each search starts from the previous point's interval.
void spline_locate_batch(const double* grid, int count, const double* abscissas, SplineRows& rows, int* intervals,
                         int n);
// With the rows of the last spline_locate_batch over the table's grid: n
// values of the spline (slope 0) or of its slope (slope 1) into out.
void spline_eval_batch(const double* table, const double* second, const SplineRows& rows, const int* intervals,
                       double* out, int n, int slope);

// Second derivatives of the natural cubic spline through (x[k], y[k]), k < n.
void spline_setup(const double* x, const double* y, double* second, int n);
// The spline at x0 (x carries its reciprocal spacings); clamped to y[0] and
// y[n-1] outside the grid.
void spline_eval_point(const double* x, const double* y, const double* second, int n, double x0, double& value);

// Largest l of the harmonic routines (the expansion of "DNP+" reaches 4).
inline constexpr int kMaxHarmonicL = 4;
// Y(l, m) at n unit vectors, normalised to 1 on the sphere, coefficients
// positive, m > 0 cosine-like, m < 0 sine-like; l = 0 .. 4.  Any other
// (l, m) leaves out unchanged.
void real_harmonics(int l, int m, const double* ux, const double* uy, const double* uz, double* out, int n);
// r times the gradient of Y(l, m)(r/|r|) at n unit vectors: three rows of n
// values (x, y, z components) in out.  Any other (l, m) leaves out unchanged.
void real_harmonics_gradient(int l, int m, const double* ux, const double* uy, const double* uz, double* out, int n);

// acc[k] += f a[k] b[k] for k < n; f exactly 1 skips the multiplication by f,
// f exactly 0 sets acc[k] to 0.
void accumulate_scaled_product(int n, double f, const double* a, const double* b, double* acc);
// Sets n floats to 0.
void zero_reals(int n, float* array);

namespace testing {
// Interval probes made by spline_locate_batch since the last reset.
int64_t spline_search_steps();
void reset_spline_search_steps();
}  // namespace testing

}  // namespace ov::graphics::grid
