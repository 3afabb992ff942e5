/*
 * Two thin entry points run the same block transformation on a square or a packed store to fill K,
 * which the energy routine then reads back through 64-bit triangle offsets.
 */
#include "abinitio/mp2/energy_only.h"

#include "abinitio/mp2/quarters.h"

using namespace ov::mp2;

void rmp2etr_(int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair, const double* G,
              const int32_t* ia, double* T, double* /*U*/, double* /*V*/, double* /*W*/, double* K) {
  ov_block({G, npair, nullptr, nbf, ia}, true, ncore, nocc, nocc, C, C, true, T, K);
}

void rmp2etrs_(int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair, const double* G,
               const int32_t* ia, int64_t* off, double* T, double* /*U*/, double* /*V*/, double* /*W*/, double* K) {
  // Must come first: the packed rows are located through off.
  ov::twoint::set_pair_offsets(npair, off);
  ov_block({G, npair, off, nbf, ia}, true, ncore, nocc, nocc, C, C, true, T, K);
}

void rmp2e_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const double* K, double& E) {
  const int64_t nvirt = nbf - nocc, nov = int64_t{nocc - ncore} * nvirt;
  E = closed_shell_pair_sum(ncore, nocc, nbf, eps, [&](int32_t i, int32_t a, int32_t j, int32_t b) {
    // With ncore 0, nocc 2, nbf 4, (i,a,j,b) = (1,4,2,3) gives x = 2, y = 3, the sixth value of K.
    const int64_t x = (i - ncore - 1) * nvirt + (a - nocc), y = (j - ncore - 1) * nvirt + (b - nocc);
    return K[triangle_offset(x, nov) + y - 1];
  });
}
