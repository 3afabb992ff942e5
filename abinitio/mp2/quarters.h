// Quarter steps shared by the transformations (transform.cpp,
// energy_only.cpp, trnsab.cpp) and the pair sum of both MP2 energies.
// Arrays as described in transform.h.
#pragma once

#include <algorithm>
#include <cstdint>

#include "abinitio/mp2/mp2_index.h"

namespace ov::mp2 {

// T(:, n) += c G(:, q) for column q of the packed store: the part above the
// diagonal is read down column q of the triangle, the rest along its row q.
inline void add_packed_column(int64_t npair, const double* G, const int64_t* off, int64_t q, double c, double* t) {
  for (int64_t kl = 1; kl < q; ++kl) t[kl - 1] += c * G[off[kl - 1] + q - 1];
  const double* row = G + off[q - 1] - 1;
  for (int64_t kl = q; kl <= npair; ++kl) t[kl - 1] += c * row[kl];
}

// First quarter from the packed store: T(kl, n) = sum over m of
// G(kl, pair(m, n)) C(m, i), m outer with the coefficient screen.
inline void first_quarter_packed(int32_t i, int32_t nbf, const double* C, int64_t npair, const double* G,
                                 const int32_t* ia, const int64_t* off, double* T) {
  std::fill(T, T + npair * nbf, 0.0);
  for (int32_t m = 1; m <= nbf; ++m) {
    const double c = C[at(m, i, nbf)];
    if (screened_out(c)) continue;
    for (int32_t n = 1; n <= nbf; ++n) add_packed_column(npair, G, off, pair(ia, nbf, m, n), c, T + (n - 1) * npair);
  }
}

// First quarter from the square store for orbital i: for every n the m loop
// takes four store columns pair(m..m+3, n) in one pass over kl, then the
// last nbf mod 4 one at a time.  No screen.
inline void first_quarter_square(int32_t i, int32_t nbf, const double* C, int64_t npair, const double* G, const int32_t* ia,
                          double* T) {
  std::fill(T, T + npair * nbf, 0.0);
  const int32_t m4 = nbf - nbf % 4;
  for (int32_t n = 1; n <= nbf; ++n) {
    double* t = T + (n - 1) * npair;
    auto col = [&](int32_t m) { return G + (pair(ia, nbf, m, n) - 1) * npair; };
    for (int32_t m = 1; m <= m4; m += 4) {
      const double c0 = C[at(m, i, nbf)], c1 = C[at(m + 1, i, nbf)], c2 = C[at(m + 2, i, nbf)],
                   c3 = C[at(m + 3, i, nbf)];
      const double *g0 = col(m), *g1 = col(m + 1), *g2 = col(m + 2), *g3 = col(m + 3);
      for (int64_t kl = 0; kl < npair; ++kl) t[kl] += c0 * g0[kl] + c1 * g1[kl] + c2 * g2[kl] + c3 * g3[kl];
    }
    for (int32_t m = m4 + 1; m <= nbf; ++m) {
      const double c = C[at(m, i, nbf)];
      const double* g = col(m);
      for (int64_t kl = 0; kl < npair; ++kl) t[kl] += c * g[kl];
    }
  }
}

// The same from the square store, m outer with the coefficient screen.
inline void first_quarter_square_screened(int32_t i, int32_t nbf, const double* C, int64_t npair, const double* G,
                                          const int32_t* ia, double* T) {
  std::fill(T, T + npair * nbf, 0.0);
  for (int32_t m = 1; m <= nbf; ++m) {
    const double c = C[at(m, i, nbf)];
    if (screened_out(c)) continue;
    for (int32_t n = 1; n <= nbf; ++n) {
      const double* g = G + (pair(ia, nbf, m, n) - 1) * npair;
      double* t = T + (n - 1) * npair;
      for (int64_t kl = 0; kl < npair; ++kl) t[kl] += c * g[kl];
    }
  }
}

// U(kl) = sum over n of T(kl, n) C(n, p), skipping screened coefficients
// when screen is set; then the unpacked square V(k, l) = U(pair(k, l)).
inline void second_quarter(int32_t p, int32_t nbf, const double* C, int64_t npair, const int32_t* ia, bool screen,
                           const double* T, double* U, double* V) {
  std::fill(U, U + npair, 0.0);
  for (int32_t n = 1; n <= nbf; ++n) {
    const double c = C[at(n, p, nbf)];
    if (screen && screened_out(c)) continue;
    const double* t = T + (n - 1) * npair;
    for (int64_t kl = 0; kl < npair; ++kl) U[kl] += c * t[kl];
  }
  for (int32_t l = 1; l <= nbf; ++l)
    for (int32_t k = 1; k <= nbf; ++k) V[at(k, l, nbf)] = U[pair(ia, nbf, k, l) - 1];
}

// W(l) = sum over k of C(k, p) V(l, k).
inline void third_quarter(int32_t p, int32_t nbf, const double* C, const double* V, double* W) {
  std::fill(W, W + nbf, 0.0);
  for (int32_t k = 1; k <= nbf; ++k) {
    const double c = C[at(k, p, nbf)];
    const double* v = V + int64_t{k - 1} * nbf;
    for (int32_t l = 0; l < nbf; ++l) W[l] += c * v[l];
  }
}

// sum over l of W(l) C(l, b).
inline double fourth_quarter(int32_t b, int32_t nbf, const double* C, const double* W) {
  const double* c = C + int64_t{b - 1} * nbf;
  double z = 0.0;
  for (int32_t l = 0; l < nbf; ++l) z += W[l] * c[l];
  return z;
}

// The closed-shell MP2 pair sum over i <= j and a <= b, each visited once
// with the weight that stands for its permutations; x(i, a, j, b) gives
// (ia|jb) for i <= j (and a <= b when i = j).
template <class Integral>
double closed_shell_pair_sum(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, Integral x) {
  double e = 0.0;
  for (int32_t i = ncore + 1; i <= nocc; ++i)
    for (int32_t a = nocc + 1; a <= nbf; ++a)
      for (int32_t j = i; j <= nocc; ++j) {
        const double eij = eps[i - 1] + eps[j - 1];
        double X = x(i, a, j, a);
        double D = 2.0 * eps[a - 1] - eij;
        e -= (j == i ? 0.5 : 1.0) * X * X / D;
        for (int32_t b = a + 1; b <= nbf; ++b) {
          D = eps[a - 1] + eps[b - 1] - eij;
          X = x(i, a, j, b);
          if (j == i) {
            e -= X * X / D;
          } else {
            const double Y = x(i, b, j, a);
            e -= 2.0 * (Y * Y + X * (X - Y)) / D;
          }
        }
      }
  return 2.0 * e;
}

}  // namespace ov::mp2
