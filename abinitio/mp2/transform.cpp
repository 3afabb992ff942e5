#include "abinitio/mp2/transform.h"

#include <algorithm>
#include <cassert>

#include "abinitio/mp2/quarters.h"

using namespace ov::mp2;

namespace {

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
