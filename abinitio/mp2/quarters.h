// Quarter steps shared by the transformations (transform.cpp,
// energy_only.cpp, trnsab.cpp) and the pair sum of both MP2 energies.
// Arrays as described in transform.h.
//
// The first quarter of orbital i is T_i(kl, n) = sum over m of (kl|mn)
// C(m, i): from the packed store for a batch of orbitals at a time
// (first_quarter.h), from the square store one orbital at a time.  The last
// three quarters of one orbital's rows are matrix products over all the
// orbitals of the second and third index at once; the sums are those of the
// loops one element at a time, in another order of the additions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "abinitio/matrix/blas.h"
#include "abinitio/mp2/first_quarter.h"
#include "abinitio/mp2/mp2_index.h"

namespace ov::mp2 {

// The in-core store the quarter steps read: packed (with its row offsets)
// when off is set, else square.
struct StoreView {
  const double* G;
  int64_t npair;
  const int64_t* off;
  int32_t nbf;
  const int32_t* ia;
  bool packed() const { return off != nullptr; }
};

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

// f(i, T_i) for the orbitals i = lo .. hi of C in ascending order, T_i their
// first quarter (npair x nbf).  The packed store skips coefficients of
// magnitude 1e-8 or less and works in batches; the square store skips them
// only when square_screen is set.  one: a one-orbital block of the caller.
template <class F>
void for_each_first_quarter(const StoreView& s, const double* C, int32_t lo, int32_t hi, bool square_screen,
                            double* one, F f) {
  if (hi < lo) return;
  const int64_t slab = s.npair * s.nbf;
  if (!s.packed()) {
    for (int32_t i = lo; i <= hi; ++i) {
      if (square_screen)
        first_quarter_square_screened(i, s.nbf, C, s.npair, s.G, s.ia, one);
      else
        first_quarter_square(i, s.nbf, C, s.npair, s.G, s.ia, one);
      f(i, static_cast<const double*>(one));
    }
    return;
  }
  QuarterBatch batch(hi - lo + 1, slab, one);
  std::vector<double> cb;
  for (int32_t i0 = lo; i0 <= hi; i0 += batch.size()) {
    const int32_t nb = std::min(batch.size(), hi - i0 + 1);
    coefficient_columns(s.nbf, C, s.nbf, i0, nb, true, cb);
    first_quarter_batch(s.nbf, s.npair, s.G, s.off, s.ia, cb.data(), nb, batch.slab(0));
    for (int32_t k = 0; k < nb; ++k) f(i0 + k, static_cast<const double*>(batch.slab(k)));
  }
}

// Scratch of the last three quarters, sized on first use.
struct QuarterScratch {
  std::vector<double> U, V, X, Z, C2s;
};

// Columns of the second quarter per product: U holds npair x kSecondBlock.
inline constexpr int32_t kSecondBlock = 32;

// V(k, l) = U(pair(k, l)) for all k, l.
inline void unpack_square(int32_t nbf, const int32_t* ia, const double* U, double* V) {
  for (int32_t l = 1; l <= nbf; ++l)
    for (int32_t k = 1; k <= nbf; ++k) V[at(k, l, nbf)] = U[pair(ia, nbf, k, l) - 1];
}

// The rows of orbital i from its first quarter Ti: for every orbital p of
// C1s (nbf x nbf, screened as the second quarter wants) from p0 to nbf,
// the second quarter U = (kl|ip) and its square V(k, l); then for the
// orbitals q = q0 .. q1 of C2 (unscreened) the third quarter X(l, q) =
// sum over k of V(l, k) C2(k, q), and for the orbitals r = r0 .. nbf of C2
// the fourth, Z(r, q) = sum over l of C2(l, r) X(l, q) = (ip|qr).
// put(p, q, z, rf) receives z[r - rf] = Z(r, q) for r = rf .. nbf: rf = r0,
// or with triangle set (only r >= q wanted) some rf between r0 and
// max(r0, q).
template <class Put>
void quarter_rows(int32_t nbf, int64_t npair, const int32_t* ia, const double* Ti, const double* C1s, int32_t p0,
                  const double* C2, int32_t q0, int32_t q1, int32_t r0, bool triangle, QuarterScratch& s, Put put) {
  const int32_t nq = q1 - q0 + 1;
  if (p0 > nbf || nq <= 0 || r0 > nbf) return;
  const int64_t n = nbf;
  // Columns of X per product of the fourth quarter: with triangle, each
  // block's rows start at its first column.
  const int32_t qblock = triangle ? kSecondBlock : nq;
  s.U.resize(static_cast<size_t>(npair * kSecondBlock));
  s.V.resize(static_cast<size_t>(n * n));
  s.X.resize(static_cast<size_t>(n * nq));
  s.Z.resize(static_cast<size_t>(int64_t{nbf - r0 + 1} * qblock));
  for (int32_t pb = p0; pb <= nbf; pb += kSecondBlock) {
    const int32_t np = std::min(kSecondBlock, nbf - pb + 1);
    ov::matrix::gemm('N', 'N', npair, np, n, 1.0, Ti, npair, C1s + n * (pb - 1), n, 0.0, s.U.data(), npair);
    for (int32_t p = pb; p < pb + np; ++p) {
      unpack_square(nbf, ia, s.U.data() + npair * (p - pb), s.V.data());
      ov::matrix::gemm('N', 'N', n, nq, n, 1.0, s.V.data(), n, C2 + n * (q0 - 1), n, 0.0, s.X.data(), n);
      for (int32_t qb = q0; qb <= q1; qb += qblock) {
        const int32_t nqb = std::min(qblock, q1 - qb + 1);
        const int32_t rf = triangle ? std::max(r0, std::min(qb, nbf)) : r0, nr = nbf - rf + 1;
        ov::matrix::gemm('T', 'N', nr, nqb, n, 1.0, C2 + n * (rf - 1), n, s.X.data() + n * (qb - q0), n, 0.0,
                         s.Z.data(), nr);
        for (int32_t q = qb; q < qb + nqb; ++q)
          put(p, q, static_cast<const double*>(s.Z.data() + int64_t{nr} * (q - qb)), rf);
      }
    }
  }
}

// C with every magnitude of 1e-8 or less set to 0 when screen is set (the
// second quarter's skip), else a plain copy.
inline void screened_copy(int32_t nbf, const double* C, bool screen, std::vector<double>& out) {
  coefficient_columns(nbf, C, nbf, 1, nbf, screen, out);
}

// The ov integral block of orbitals i = ncore+1 .. occ1 of C1 with the
// orbitals j of C2 (occ2 occupied), from the first quarters of C1: for
// every virtual a of C1 and virtual b of C2, (ia|jb) at position row(i, a)
// + (j - ncore - 1) (nbf - occ2) + (b - occ2) (1-based) of out.  same (one
// spin): out is the upper triangle by rows of order N = (occ1 - ncore)
// (nbf - occ1), row(i, a) = offN((ia)), j from i on and b from a on when j
// = i; otherwise (alpha-beta) row(i, a) = ((ia) - 1) NB with NB = (occ2 -
// ncore)(nbf - occ2), j from ncore+1 on.  The packed store skips
// coefficients of magnitude 1e-8 or less in the first two quarters, the
// square store only when square_screen is set.
void ov_block(const StoreView& s, bool same, int32_t ncore, int32_t occ1, int32_t occ2, const double* C1,
              const double* C2, bool square_screen, double* T, double* out);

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
