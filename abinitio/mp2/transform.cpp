#include "abinitio/mp2/transform.h"

#include <algorithm>
#include <cassert>

#include "abinitio/mp2/quarters.h"

using namespace ov::mp2;

namespace {

// For every active orbital i, every (ij|ab) with j, a >= i and b >= (j
// when a = i, else a), stored in both triangles of M.  screen: the second
// quarter skips coefficients of magnitude 1e-8 or less.
void full_blocks(const StoreView& s, int32_t ncore, int32_t nocc, const double* C, bool screen, double* T, double* M) {
  const int32_t nbf = s.nbf;
  const int64_t npair = s.npair;
  std::vector<double> Cs;
  screened_copy(nbf, C, screen, Cs);
  QuarterScratch q;
  for_each_first_quarter(s, C, ncore + 1, nocc, false, T, [&](int32_t i, const double* Ti) {
    quarter_rows(nbf, npair, s.ia, Ti, Cs.data(), i, C, i, nbf, i, true, q,
                 [&](int32_t j, int32_t a, const double* z, int32_t rf) {
      const int64_t Pij = pair(s.ia, nbf, i, j);
      for (int32_t b = a == i ? j : a; b <= nbf; ++b) {
        const int64_t Pab = pair(s.ia, nbf, a, b);
        M[at(Pij, Pab, npair)] = z[b - rf];
        M[at(Pab, Pij, npair)] = z[b - rf];
      }
    });
  });
}

}  // namespace

void fulltr_(int32_t selector, int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair,
             const double* G, const int32_t* ia, double* T, double* /*U*/, double* /*V*/, double* /*W*/,
             double* /*Z*/, double* M) {
  assert(selector == 1 && "the first index runs over the active occupied orbitals");
  (void)selector;
  full_blocks({G, npair, nullptr, nbf, ia}, ncore, nocc, C, false, T, M);
}

void fulltrs_(int32_t selector, int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair,
              const double* G, const int32_t* ia, int64_t* off, double* T, double* /*U*/, double* /*V*/,
              double* /*W*/, double* /*Z*/, double* M) {
  assert(selector == 1 && "the first index runs over the active occupied orbitals");
  (void)selector;
  ov::twoint::set_pair_offsets(npair, off);
  full_blocks({G, npair, off, nbf, ia}, ncore, nocc, C, true, T, M);
}

void rn4mp2_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const int32_t* ia, int64_t npair,
             const double* M, double& E) {
  E = closed_shell_pair_sum(ncore, nocc, nbf, eps, [&](int32_t i, int32_t a, int32_t j, int32_t b) {
    return M[at(pair(ia, nbf, i, a), pair(ia, nbf, j, b), npair)];
  });
}
