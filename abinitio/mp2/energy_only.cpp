#include "abinitio/mp2/energy_only.h"

#include "abinitio/mp2/quarters.h"

using namespace ov::mp2;

namespace {

// The (ia|jb) of the packed K for orbital i from its first quarter T: for
// every virtual a the second quarter, then per occupied j >= i the third,
// and the fourth for b >= (a when j = i, else nocc + 1).
void exchange_block(int32_t i, int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair,
                    const int32_t* ia, const double* T, double* U, double* V, double* W, double* K) {
  const int64_t nvirt = nbf - nocc, nov = int64_t{nocc - ncore} * nvirt;
  for (int32_t a = nocc + 1; a <= nbf; ++a) {
    second_quarter(a, nbf, C, npair, ia, true, T, U, V);
    const int64_t x = (i - ncore - 1) * nvirt + (a - nocc);
    for (int32_t j = i; j <= nocc; ++j) {
      third_quarter(j, nbf, C, V, W);
      const int32_t b0 = j == i ? a : nocc + 1;
      double* row = K + triangle_offset(x, nov) - 1;
      for (int32_t b = b0; b <= nbf; ++b) row[(j - ncore - 1) * nvirt + (b - nocc)] = fourth_quarter(b, nbf, C, W);
    }
  }
}

}  // namespace

void rmp2etr_(int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair, const double* G,
              const int32_t* ia, double* T, double* U, double* V, double* W, double* K) {
  for (int32_t i = ncore + 1; i <= nocc; ++i) {
    first_quarter_square_screened(i, nbf, C, npair, G, ia, T);
    exchange_block(i, ncore, nocc, nbf, C, npair, ia, T, U, V, W, K);
  }
}

void rmp2etrs_(int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair, const double* G,
               const int32_t* ia, int64_t* off, double* T, double* U, double* V, double* W, double* K) {
  ov::twoint::set_pair_offsets(npair, off);
  for (int32_t i = ncore + 1; i <= nocc; ++i) {
    first_quarter_packed(i, nbf, C, npair, G, ia, off, T);
    exchange_block(i, ncore, nocc, nbf, C, npair, ia, T, U, V, W, K);
  }
}

void rmp2e_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const double* K, double& E) {
  const int64_t nvirt = nbf - nocc, nov = int64_t{nocc - ncore} * nvirt;
  E = closed_shell_pair_sum(ncore, nocc, nbf, eps, [&](int32_t i, int32_t a, int32_t j, int32_t b) {
    const int64_t x = (i - ncore - 1) * nvirt + (a - nocc), y = (j - ncore - 1) * nvirt + (b - nocc);
    return K[triangle_offset(x, nov) + y - 1];
  });
}
