// The MP2 Lagrangian, the orbital Hessian and the CPHF (Z-vector) solver
// of the gradient stage.
#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/inverse.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/mp2/gradmp2.h"
#include "abinitio/mp2/gradmp2_index.h"
#include "utils/output.h"

using ov::mp2::grad::el;
using ov::mp2::grad::tab;
using ov::mp2::grad::TBlock;

namespace {

constexpr int kOne = 1;

// Packed position of (p, q), either order: the pair index table's rule.
int64_t pk(int64_t p, int64_t q) { return p >= q ? p * (p - 1) / 2 + q : q * (q - 1) / 2 + p; }

double dot(int64_t n, const double* x, const double* y) {
  const int nn = static_cast<int>(n);
  return nn > 0 ? ddot_(&nn, x, &kOne, y, &kOne) : 0.0;
}

// Packed copy of a density block with its off-diagonal elements doubled, so
// that a sum over the triangle counts both orders.
void doubled(int64_t n, const double* P, double* S) {
  for (int64_t p = 1; p <= n; ++p)
    for (int64_t q = 1; q <= p; ++q) S[pk(p, q) - 1] = (p == q ? 1.0 : 2.0) * P[pk(p, q) - 1];
}

}  // namespace

void forml_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t* IA, const int32_t* IJ, int32_t* D,
            const int64_t& nvv, const int64_t& nov, const int64_t& noo, const int64_t& M, const int64_t& npo,
            const double* T, const double* eps, double* X, double* S, double* R, double* Pvv, double* Poo,
            double* L) {
  (void)IJ;
  (void)M;
  const TBlock t{T, npo, IA, N};
  auto ci = [v](int32_t a, int32_t i) { return static_cast<int64_t>(i - 1) * v + a; };
  // 1. Combined index and Delta.
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a) {
      D[el(a, i, v)] = static_cast<int32_t>(ci(a, i));
      S[ci(a, i) - 1] = eps[o + a - 1] - eps[i - 1];
    }
  // 2. U in X and V in R over the lower triangle, then R = 2U + V.
  double* U = X;
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a)
      for (int32_t j = i; j <= o; ++j)
        for (int32_t b = (j == i ? a : 1); b <= v; ++b) {
          const int64_t ia = ci(a, i), jb = ci(b, j);
          const double den = 1.0 / (S[ia - 1] + S[jb - 1]);
          U[el(jb, ia, nov)] = t(j, o + b, i, o + a) * den;
          R[el(jb, ia, nov)] = -t(i, o + b, j, o + a) * den;
        }
  for (int64_t c = 1; c <= nov; ++c)
    for (int64_t r = c; r <= nov; ++r) {
      U[el(c, r, nov)] = U[el(r, c, nov)];
      R[el(c, r, nov)] = R[el(r, c, nov)];
    }
  for (int64_t k = 0; k < nov * nov; ++k) R[k] = 2.0 * U[k] + R[k];
  // 3. Poo, 4. Pvv (the triangle only).
  std::fill(Poo, Poo + noo, 0.0);
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int32_t a = 1; a <= v; ++a) s += dot(nov, R + el(1, ci(a, i), nov), U + el(1, ci(a, j), nov));
      Poo[pk(i, j) - 1] = 2.0 * s;
    }
  std::fill(Pvv, Pvv + nvv, 0.0);
  for (int32_t a = 1; a <= v; ++a)
    for (int32_t b = 1; b <= a; ++b) {
      double s = 0.0;
      for (int32_t i = 1; i <= o; ++i) s += dot(nov, U + el(1, ci(a, i), nov), R + el(1, ci(b, i), nov));
      Pvv[pk(a, b) - 1] = 2.0 * s;
    }
  // 5. X := (kc|ab); L(ia) = -sum_b sum_kc (kc|ab) R(kc,ib).
  for (int32_t a = 1; a <= v; ++a)
    for (int32_t b = 1; b <= a; ++b)
      for (int32_t k = 1; k <= o; ++k)
        for (int32_t c = 1; c <= v; ++c) X[el(ci(c, k), pk(a, b), nov)] = t(k, o + c, o + a, o + b);
  std::fill(L, L + nov, 0.0);
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a) {
      double s = 0.0;
      for (int32_t b = 1; b <= v; ++b) s += dot(nov, X + el(1, pk(a, b), nov), R + el(1, ci(b, i), nov));
      L[ci(a, i) - 1] -= s;
    }
  // 6. X := (kc|ij); L(ia) += sum_j sum_kc (kc|ij) R(kc,ja).
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t j = 1; j <= i; ++j)
      for (int32_t k = 1; k <= o; ++k)
        for (int32_t c = 1; c <= v; ++c) X[el(ci(c, k), pk(i, j), nov)] = t(k, o + c, i, j);
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a) {
      double s = 0.0;
      for (int32_t j = 1; j <= o; ++j) s += dot(nov, X + el(1, pk(i, j), nov), R + el(1, ci(a, j), nov));
      L[ci(a, i) - 1] += s;
    }
  // 7.
  for (int64_t k = 0; k < nov; ++k) L[k] *= 4.0;
  // 8. Virtual-block term; elements of 1e-6 or less would each cost a pass
  // over T for a negligible change.
  double* f = X;
  doubled(v, Pvv, S);
  for (int32_t c = 1; c <= v; ++c)
    for (int32_t dd = 1; dd <= c; ++dd) {
      const double s = S[pk(c, dd) - 1];
      if (std::fabs(s) <= 1.0e-6) continue;
      for (int32_t i = 1; i <= o; ++i)
        for (int32_t a = 1; a <= v; ++a)
          f[ci(a, i) - 1] = 4.0 * t(i, o + a, o + c, o + dd) - t(i, o + c, o + a, o + dd) - t(i, o + dd, o + a, o + c);
      for (int64_t k = 0; k < nov; ++k) L[k] += s * f[k];
    }
  // 9. Occupied-block term.
  doubled(o, Poo, S);
  for (int32_t k = 1; k <= o; ++k)
    for (int32_t l = 1; l <= k; ++l) {
      const double s = S[pk(k, l) - 1];
      if (std::fabs(s) <= 1.0e-6) continue;
      for (int32_t i = 1; i <= o; ++i)
        for (int32_t a = 1; a <= v; ++a)
          f[ci(a, i) - 1] = 4.0 * t(i, o + a, k, l) - t(i, k, o + a, l) - t(i, l, o + a, k);
      for (int64_t q = 0; q < nov; ++q) L[q] -= s * f[q];
    }
}

void forma_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t* IA, const int32_t* D,
            const int64_t& M, const int64_t& npo, const int64_t& nov, const double* T, const double* eps, double* g,
            double* L, double* X) {
  (void)M;
  const TBlock t{T, npo, IA, N};
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a)
      for (int32_t j = i; j <= o; ++j)
        for (int32_t b = (j == i ? a : 1); b <= v; ++b) {
          const int64_t ia = D[el(a, i, v)], jb = D[el(b, j, v)];
          X[el(jb, ia, nov)] = 4.0 * t(j, o + b, i, o + a) - t(i, j, o + a, o + b) - t(i, o + b, j, o + a);
        }
  for (int64_t c = 1; c <= nov; ++c)
    for (int64_t r = c; r <= nov; ++r) X[el(c, r, nov)] = X[el(r, c, nov)];
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a) g[D[el(a, i, v)] - 1] = 1.0 / (eps[i - 1] - eps[o + a - 1]);
  for (int64_t k = 0; k < nov; ++k) L[k] *= g[k];
  for (int64_t c = 1; c <= nov; ++c)
    for (int64_t r = 1; r <= nov; ++r) X[el(r, c, nov)] *= g[r - 1];
}

namespace {

// p = B x (B n x n by columns).
void product(int32_t n, const double* B, const double* x, double* p) {
  std::fill(p, p + n, 0.0);
  for (int32_t c = 0; c < n; ++c) {
    const double xc = x[c];
    if (xc == 0.0) continue;
    const double* col = B + static_cast<int64_t>(c) * n;
    for (int32_t r = 0; r < n; ++r) p[r] += col[r] * xc;
  }
}

void framed_line(const char* text) {
  QVGenericStdout("\n");
  QVGenericStdout((std::string("  ") + text + "\n").c_str());
  QVGenericStdout("\n");
}

}  // namespace

void cphf_(const int32_t& n, const int32_t& m, const double& t, const double* B, double* c, double* w, double* p,
           double* E, double* F, double* S, double* S1, double* r) {
  const int64_t ld = m;
  double s = 1.0;
  normlz_(n, s, c, c);
  product(n, B, c, p);
  std::copy(c, c + n, E);
  std::copy(p, p + n, F);
  S[el(1, 1, ld)] = 1.0 - dot(n, c, p);
  int32_t k = 1;
  int32_t* piv = reinterpret_cast<int32_t*>(r);
  double norm = 0.0;
  do {
    if (k == m) {
      const char* why = "Maximum number of cycles exceeded in CPHF";
      framed_line(why);
      // The table text of code 29 speaks of electron counts; say the cause.
      ovexitsf_(29, why, static_cast<int>(std::string(why).size()));
    }
    // Orthogonalise the latest product against the expansion.  Once z is
    // close, B z lies almost wholly in the expansion and one Gram-Schmidt
    // pass leaves the new direction far from orthogonal (the residual then
    // stalls near 1e-6); a second pass restores orthogonality, on which the
    // subspace matrix and its unit right-hand side rely.  An expansion that
    // spans the whole space (k = n: one unknown for H2 in a minimal basis)
    // has nothing left to add; its solution is exact.
    if (k < n) {
      std::copy(p, p + n, w);
      for (int pass = 0; pass < 2; ++pass)
        for (int32_t l = 1; l <= k; ++l) {
          const double* El = E + el(1, l, n);
          const double x = -dot(n, El, w);
          for (int32_t q = 0; q < n; ++q) w[q] += x * El[q];
        }
      double f = 1.0;
      normlz_(n, f, w, w);
      product(n, B, w, p);
      ++k;
      std::copy(w, w + n, E + el(1, k, n));
      std::copy(p, p + n, F + el(1, k, n));
      for (int32_t l = 1; l < k; ++l) {
        S[el(l, k, ld)] = -dot(n, E + el(1, l, n), F + el(1, k, n));
        S[el(k, l, ld)] = -dot(n, E + el(1, k, n), F + el(1, l, n));
      }
      S[el(k, k, ld)] = 1.0 - dot(n, w, p);
    }
    for (int32_t col = 1; col <= k; ++col)
      for (int32_t row = 1; row <= k; ++row) S1[el(row, col, k)] = S[el(row, col, ld)];
    double flag = 1.0;
    minv_(S1, k, flag, piv, piv + m);
    if (flag == 0.0) {
      framed_line("Coefficient matrix singular in CPHF");
      ovexit_(1);
    }
    // The right-hand side in the expansion is the first unit vector.
    std::fill(w, w + n, 0.0);
    for (int32_t l = 1; l <= k; ++l) {
      const double al = S1[el(l, 1, k)];
      const double* El = E + el(1, l, n);
      for (int32_t q = 0; q < n; ++q) w[q] += al * El[q];
    }
    product(n, B, w, p);
    // The residual of (I - B) z = c; the pivots are no longer needed.
    for (int32_t q = 0; q < n; ++q) r[q] = w[q] - p[q] - c[q];
    norm = std::sqrt(dot(n, r, r));
  } while (norm > t && k < n);
  for (int32_t q = 0; q < n; ++q) c[q] = w[q] / s;
}
