// Open-shell density factors of every s/sp quartet class.
#include <algorithm>
#include <cmath>

#include "abinitio/deriv/spderiv.h"

// Each factor is the Coulomb product of total densities minus exchange taken separately within the
// alpha and beta densities. With all elements 1 and xfac = 1, coul = 4 and exch = 4, so v = f * (4
// - 2) = 2f.
void fillopen_(int32_t oi, int32_t oj, int32_t ok, int32_t ol, int32_t ni, int32_t nj, int32_t nk, int32_t nl,
               double f, const double* Da, const double* Db, double* dfac, double& dfmax, int32_t nbf, double xfac) {
  // Column-major access with indices from 1, hence the + 1 on the shell offsets below.
  const auto at = [nbf](const double* M, int32_t r, int32_t c) { return M[(r - 1) + static_cast<int64_t>(nbf) * (c - 1)]; };
  const double c = 0.5 * xfac;
  bool any = false;
  for (int32_t d = 0; d < nl; ++d)
    for (int32_t cc = 0; cc < nk; ++cc)
      for (int32_t b = 0; b < nj; ++b)
        for (int32_t a = 0; a < ni; ++a) {
          const int32_t mu = oi + a + 1, nu = oj + b + 1, la = ok + cc + 1, si = ol + d + 1;
          const double coul = (at(Da, mu, nu) + at(Db, mu, nu)) * (at(Da, la, si) + at(Db, la, si));
          const double exch = at(Da, mu, si) * at(Da, nu, la) + at(Da, mu, la) * at(Da, nu, si) +
                              at(Db, mu, si) * at(Db, nu, la) + at(Db, mu, la) * at(Db, nu, si);
          const double v = f * (coul - c * exch);
          // Strides stay fixed whatever the shell sizes, so smaller shells leave gaps that are not
          // written.
          dfac[64 * a + 16 * b + 4 * cc + d] = v;
          // The first factor replaces whatever dfmax held on entry.
          dfmax = any ? std::max(dfmax, std::fabs(v)) : std::fabs(v);
          any = true;
        }
}
