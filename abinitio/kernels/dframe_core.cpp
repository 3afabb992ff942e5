/*
 * Prepares the geometry, primitive pairs and root parameters from which the d-class kernels build
 * their one-dimensional factors. A Centres comes first, because both pair builders take their
 * displacements from it; a bra pair and a ket pair then supply the exponent sums and offsets for
 * each root. Nothing is remembered between calls: results go into the return value or the caller's
 * storage.
 */
#include "abinitio/kernels/dframe_core.h"

#include <cmath>
#include <numbers>

#include "abinitio/kernels/dframe.h"

namespace ov::kernels::dframe {

Centres::Centres(const double* a, const double* b, const double* c, const double* d) {
  for (int x = 0; x < 3; ++x) {
    AB[x] = a[x] - b[x];
    AC[x] = a[x] - c[x];
    AD[x] = a[x] - d[x];
    BA[x] = b[x] - a[x];
    DC[x] = d[x] - c[x];
  }
}

KetPair ket_pair(double gamma, double delta, const Centres& c) {
  KetPair k;
  k.q = gamma + delta;
  for (int x = 0; x < 3; ++x) {
    // With gamma = 1, delta = 3 and D - C = 4, q is 4, QC is 3, gCD is -4 and dCD is -12.
    k.QC[x] = delta * c.DC[x] / k.q;
    k.gCD[x] = -gamma * c.DC[x];
    k.dCD[x] = -delta * c.DC[x];
  }
  return k;
}

void bra_centre(double alpha, double beta, const Centres& c, BraPair& e) {
  e.p = alpha + beta;
  for (int x = 0; x < 3; ++x) e.PA[x] = beta * c.BA[x] / e.p;
}

int dd_bra_pairs(int32_t n1, const double* exp1, const double* coef1, int32_t n2, const double* exp2,
                 const double* coef2, const Centres& c, double SK, int32_t ld, const double* pairs, int32_t off1,
                 int32_t off2, double bound_bra, double t_pair, BraPair* out) {
  int n = 0;
  for (int32_t i = 0; i < n1; ++i) {
    const double alpha = exp1[i];
    const double cd1 = coef1[4 * i + 2];
    for (int32_t j = 0; j < n2; ++j) {
      const double beta = exp2[j];
      const double p = alpha + beta;
      const double kp = pairs[pair_at(ld, off1 + i, off2 + j)] / p;
      const double b = SK * cd1 * coef2[4 * j + 2] * kp;
      // The negated test drops a product equal to the threshold, and a NaN as well. The magnitude
      // is compared because coefficients may be negative.
      if (!(std::fabs(b) * bound_bra > t_pair)) continue;
      BraPair& e = out[n++];
      bra_centre(alpha, beta, c, e);
      e.ratio = 1.0;
      e.pref = b;
      e.est = std::fabs(b);
    }
  }
  return n;
}

void asymptotic_roots4(double T, double* rw) {
  // Squared positive roots of the Hermite polynomial H8 and their
  // Gauss-Hermite weights normalised to a unit sum.
  static constexpr double kRoot[4] = {0.145303521503316, 1.33909728812636, 3.92696350135829, 8.58863568901199};
  static constexpr double kWeight[4] = {0.7460245153581558, 0.234479815323517, 0.0192704402415764,
                                        0.000225229076750736};
  // At T = 53 the scale is about 0.1217, which is also the sum of the four weights.
  const double scale = std::sqrt(std::numbers::pi / (4.0 * T));
  for (int r = 0; r < 4; ++r) {
    rw[r] = kRoot[r] / T;
    rw[4 + r] = kWeight[r] * scale;
  }
}

// Needs 0 < t2 < 1 and a nonzero rho, since the template divides by 1 - t2 and by omega.
void root_params(double t2, double rho, const BraPair& bra, const KetPair& ket, const Centres& c, RootParams& r) {
  root_params_of(t2, rho, bra, ket, c, r);
}

}  // namespace ov::kernels::dframe

void vnormdd_(int32_t n, const double* factors, double* block) {
  for (int32_t m = 0; m < n; ++m) block[m] *= factors[m];
}
