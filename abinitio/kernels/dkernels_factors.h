// Pieces shared by the d-class Rys kernels of dkernels.h and planar.h: the
// 1-based views of the kernels' argument arrays, the cartesian powers of the
// components, the growing work lists and the two-dimensional factor engine.
// Constant code and tables only: every kernel keeps its own work storage.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov::dkern {

// The kernels loop over primitives from 0: primitive i of a shell with
// first-primitive offset o is row and column o + i (0-based) of the
// pair-factor matrix and record i of the shell's coefficient records.

// Pair factor of the 0-based rows r and c of the matrix stored by columns
// with leading dimension ld; 64-bit offsets, since ld^2 passes 2^31 for
// large bases.
inline double pair_factor(const double* E, int32_t ld, int64_t r, int64_t c) {
  return E[r + c * static_cast<int64_t>(ld)];
}

// Slot s (1..4: s + d, p, d, bound) of primitive i (0-based) of a shell's
// working coefficient records.
inline double slot(const double* coef, int64_t i, int s) { return coef[4 * i + (s - 1)]; }

// Logical arguments are true when their lowest bit is set (callers pass -1).
inline bool flag_set(int32_t flag) { return (flag & 1) != 0; }

// Cartesian powers (x, y, z) of the d components xx, yy, zz, xy, xz, yz and of
// the sp components s, x, y, z.
inline constexpr int kDPow[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
inline constexpr int kSpPow[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A work list of at least n entries: it grows when a longer contraction first
// needs it and is never shrunk, so the usual call allocates nothing.
template <class T>
T* at_least(std::vector<T>& list, size_t n) {
  if (list.size() < n) list.resize(n);
  return list.data();
}

// Moments E[y^k], k = 0..8, of a centred Gaussian coordinate, one row per
// polynomial degree N = 0..8: the row with which a term of degree N is
// integrated (the exact moments, or those a Gauss-Hermite rule gives).
struct MomentRows {
  const double* row[9];
};

// Exact central moments of a normal variable of variance v.
inline void exact_moments(double v, double* m) {
  m[0] = 1.0;
  m[1] = 0.0;
  m[2] = v;
  m[3] = 0.0;
  m[4] = 3.0 * v * v;
  m[5] = 0.0;
  m[6] = 15.0 * v * v * v;
  m[7] = 0.0;
  m[8] = 105.0 * v * v * v * v;
}

// Moments of a Gauss-Hermite rule (weight exp(-z^2), unit total) applied at
// the points X + g z: centre weight w0 at z = 0 and npair node pairs +-z[i]
// with pair weights wp[i].  Odd moments vanish by the symmetry of the nodes.
inline void rule_moments(double w0, int npair, const double* z, const double* wp, double g, double* m) {
  for (int k = 0; k <= 8; ++k) m[k] = 0.0;
  m[0] = w0;
  for (int i = 0; i < npair; ++i) {
    const double h = z[i] * g;
    const double h2 = h * h;
    double hk = 1.0;
    m[0] += wp[i];
    for (int k = 2; k <= 8; k += 2) {
      hk *= h2;
      m[k] += wp[i] * hk;
    }
  }
}

namespace detail {
// dst = src * (F y + g), src of degree deg (coefficients ascending in y).
inline void times_linear(const double* src, int deg, double F, double g, double* dst) {
  dst[deg + 1] = F * src[deg];
  for (int i = deg; i >= 1; --i) dst[i] = g * src[i] + F * src[i - 1];
  dst[0] = g * src[0];
}
inline constexpr double kBinom[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}};

// The coupled factors of the expectations W(a1, a2; b3, b4) expanded in the
// deviate e of variance ve: C(a3, i) C(a4, j) E[e^(i+j)] with the remaining
// powers a3 - i, a4 - j (odd powers of e vanish); out as axis_factors.
template <int N1, int N2, int N3, int N4>
inline void expand_coupled(const double (&W)[N1 + 1][N2 + 1][N3 + 1][N4 + 1], double ve, double* out) {
  const double em[5] = {1.0, 0.0, ve, 0.0, 3.0 * ve * ve};
  int at = 0;
  for (int a1 = 0; a1 <= N1; ++a1)
    for (int a2 = 0; a2 <= N2; ++a2)
      for (int a3 = 0; a3 <= N3; ++a3)
        for (int a4 = 0; a4 <= N4; ++a4) {
          double sum = W[a1][a2][a3][a4];
          for (int i = 0; i <= a3; ++i)
            for (int j = (i & 1); j <= a4; j += 2)
              if (i + j > 0) sum += kBinom[a3][i] * kBinom[a4][j] * em[i + j] * W[a1][a2][a3 - i][a4 - j];
          out[at++] = sum;
        }
}
}  // namespace detail

// Two-dimensional factors of one cartesian direction and one Rys root:
//   I(a1, a2, a3, a4) = E[(y + k1)^a1 (y + k2)^a2 (F y + g3 + e)^a3 (F y + g4 + e)^a4]
// for a1 <= N1, ..., a4 <= N4 (each at most 2), where y is the centred
// coordinate of the electron that stays (its moments from mom, by the degree
// of each term) and e the independent normal deviate of the electron that
// was integrated out (variance ve).  The two plain factors are powers about
// fixed points of the remaining electron; the two coupled ones are those of
// the integrated electron written through the remaining one.  out receives
// the table with a4 fastest: ((a1 (N2+1) + a2)(N3+1) + a3)(N4+1) + a4.
template <int N1, int N2, int N3, int N4>
void axis_factors(double k1, double k2, double F, double g3, double g4, double ve, const MomentRows& mom,
                  double* out) {
  static_assert(N1 <= 2 && N2 <= 2 && N3 <= 2 && N4 <= 2);
  constexpr int kDA = N1 + N2, kDU = N3 + N4;
  double A[N1 + 1][N2 + 1][kDA + 1] = {};
  double U[N3 + 1][N4 + 1][kDU + 1] = {};
  A[0][0][0] = 1.0;
  for (int a1 = 0; a1 <= N1; ++a1) {
    if (a1 > 0) detail::times_linear(A[a1 - 1][0], a1 - 1, 1.0, k1, A[a1][0]);
    for (int a2 = 1; a2 <= N2; ++a2) detail::times_linear(A[a1][a2 - 1], a1 + a2 - 1, 1.0, k2, A[a1][a2]);
  }
  U[0][0][0] = 1.0;
  for (int b3 = 0; b3 <= N3; ++b3) {
    if (b3 > 0) detail::times_linear(U[b3 - 1][0], b3 - 1, F, g3, U[b3][0]);
    for (int b4 = 1; b4 <= N4; ++b4) detail::times_linear(U[b3][b4 - 1], b3 + b4 - 1, F, g4, U[b3][b4]);
  }
  // V(a1, a2; du, c) = E over y of A_{a1 a2}(y) y^c with the moments of the
  // degree a1 + a2 + du: a term of the coupled product of degree du takes
  // the rule of the term's total degree.
  double V[N1 + 1][N2 + 1][kDU + 1][kDU + 1];
  for (int a1 = 0; a1 <= N1; ++a1)
    for (int a2 = 0; a2 <= N2; ++a2) {
      const int da = a1 + a2;
      const double* a = A[a1][a2];
      for (int du = 0; du <= kDU; ++du) {
        const double* m = mom.row[da + du];
        for (int c = 0; c <= du; ++c) {
          double v = 0.0;
          for (int r = (c & 1); r <= da; r += 2) v += a[r] * m[r + c];  // odd moments vanish
          V[a1][a2][du][c] = v;
        }
      }
    }
  // W(a1, a2; b3, b4): the expectation of A_{a1 a2} U_{b3 b4}.
  double W[N1 + 1][N2 + 1][N3 + 1][N4 + 1];
  for (int a1 = 0; a1 <= N1; ++a1)
    for (int a2 = 0; a2 <= N2; ++a2)
      for (int b3 = 0; b3 <= N3; ++b3)
        for (int b4 = 0; b4 <= N4; ++b4) {
          const int du = b3 + b4;
          const double* v = V[a1][a2][du];
          const double* u = U[b3][b4];
          double t = 0.0;
          for (int c = 0; c <= du; ++c) t += v[c] * u[c];
          W[a1][a2][b3][b4] = t;
        }
  detail::expand_coupled<N1, N2, N3, N4>(W, ve, out);
}

// axis_factors with k1 = k2 = g3 = g4 = 0 (every centre on the line through
// the remaining electron's centre, perpendicular to the direction): the
// polynomials are then single powers, so each expectation is one moment
// times a power of F.  Entries of even total power a1 + a2 + a3 + a4 equal
// axis_factors' bit for bit (the terms it adds there besides these are exact
// zeros); the others, exactly zero, are written as 0.
template <int N1, int N2, int N3, int N4>
void axis_factors_centred(double F, double ve, const MomentRows& mom, double* out) {
  static_assert(N1 <= 2 && N2 <= 2 && N3 <= 2 && N4 <= 2);
  constexpr int kDU = N3 + N4;
  double Fpow[kDU + 1];
  Fpow[0] = 1.0;
  for (int d = 1; d <= kDU; ++d) Fpow[d] = F * Fpow[d - 1];
  double W[N1 + 1][N2 + 1][N3 + 1][N4 + 1];
  for (int a1 = 0; a1 <= N1; ++a1)
    for (int a2 = 0; a2 <= N2; ++a2)
      for (int b3 = 0; b3 <= N3; ++b3)
        for (int b4 = 0; b4 <= N4; ++b4) {
          const int n = a1 + a2 + b3 + b4;
          W[a1][a2][b3][b4] = n % 2 == 0 ? mom.row[n][n] * Fpow[b3 + b4] : 0.0;
        }
  detail::expand_coupled<N1, N2, N3, N4>(W, ve, out);
}

}  // namespace ov::dkern
