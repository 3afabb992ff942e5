/*
 * Copies the lower triangle through one running pointer, so P fills without gaps.
 */
#include "abinitio/matrix/cntrct.h"

#include "abinitio/matrix/kernels.h"

void cntrct_(const int32_t& n, const double* S, double* P) {
  const ov::mat::Sq s{S, n};
  double* p = P;
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = 1; j <= i; ++j) *p++ = s(i, j);
}
