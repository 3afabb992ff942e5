#include "abinitio/mp2/transform.h"

#include <algorithm>
#include <cassert>

#include "abinitio/mp2/quarters.h"

using namespace ov::mp2;

namespace {

// First quarter from the square store for orbital i: for every n the m loop
// takes four store columns pair(m..m+3, n) in one pass over kl, then the
// last nbf mod 4 one at a time.  No screen.
void first_quarter_square(int32_t i, int32_t nbf, const double* C, int64_t npair, const double* G, const int32_t* ia,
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

// The last three quarters for orbital i: every (ij|ab) with j, a >= i and
// b >= (j when a = i, else a), stored in both triangles of M.
void last_quarters(int32_t i, int32_t nbf, const double* C, int64_t npair, const int32_t* ia, bool screen,
                   const double* T, double* U, double* V, double* W, double* Z, double* M) {
  for (int32_t j = i; j <= nbf; ++j) {
    second_quarter(j, nbf, C, npair, ia, screen, T, U, V);
    const int64_t Pij = pair(ia, nbf, i, j);
    for (int32_t a = i; a <= nbf; ++a) {
      third_quarter(a, nbf, C, V, W);
      const int32_t b0 = a == i ? j : a;
      for (int32_t b = b0; b <= nbf; ++b) Z[b - 1] = fourth_quarter(b, nbf, C, W);
      for (int32_t b = b0; b <= nbf; ++b) {
        const int64_t Pab = pair(ia, nbf, a, b);
        M[at(Pij, Pab, npair)] = Z[b - 1];
        M[at(Pab, Pij, npair)] = Z[b - 1];
      }
    }
  }
}

}  // namespace

void fulltr_(int32_t selector, int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair,
             const double* G, const int32_t* ia, double* T, double* U, double* V, double* W, double* Z, double* M) {
  assert(selector == 1 && "the first index runs over the active occupied orbitals");
  (void)selector;
  for (int32_t i = ncore + 1; i <= nocc; ++i) {
    first_quarter_square(i, nbf, C, npair, G, ia, T);
    last_quarters(i, nbf, C, npair, ia, false, T, U, V, W, Z, M);
  }
}

void fulltrs_(int32_t selector, int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair,
              const double* G, const int32_t* ia, int64_t* off, double* T, double* U, double* V, double* W, double* Z,
              double* M) {
  assert(selector == 1 && "the first index runs over the active occupied orbitals");
  (void)selector;
  ov::twoint::set_pair_offsets(npair, off);
  for (int32_t i = ncore + 1; i <= nocc; ++i) {
    first_quarter_packed(i, nbf, C, npair, G, ia, off, T);
    last_quarters(i, nbf, C, npair, ia, true, T, U, V, W, Z, M);
  }
}

void rn4mp2_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const int32_t* ia, int64_t npair,
             const double* M, double& E) {
  E = closed_shell_pair_sum(ncore, nocc, nbf, eps, [&](int32_t i, int32_t a, int32_t j, int32_t b) {
    return M[at(pair(ia, nbf, i, a), pair(ia, nbf, j, b), npair)];
  });
}
