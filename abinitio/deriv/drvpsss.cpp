// Class 2, (Ls|ss): density factors, the kernel and its planar twin.
#include <cmath>

#include "abinitio/deriv/kernel_frame.h"

namespace ov::deriv {
namespace {

// Evaluates (Ls|ss) with one recurrence step on the first centre. Since p functions occur there
// alone, va is the one lowered term to fill.
struct PsSs {
  static constexpr int32_t kOrders = 2;
  static double first_screen(const KernelArgs& a) { return a.dfmax; }
  static double estimate(const KernelArgs& a, const detail::BraPair& p) {
    return std::fabs(p.G * p.cs_b) * a.dfmax * detail::coef_w(a.cwork, p.alpha);
  }
  static detail::Value value(const KernelArgs& a, const detail::BraPair& p, const detail::Quartet& q, int32_t raise) {
    // Orders raise and raise + 1 are read, which is why kOrders is 2.
    const double* F = q.F + raise;
    const double ds = a.dfac[0] * p.cs_a * p.G * p.cs_b * q.rkl;
    // Common weight of the three p components; it differs from the s weight in taking cp_a for
    // cs_a.
    const double prp = p.cp_a * p.G * p.cs_b * q.rkl;
    detail::Value v;
    v.e = ds * F[0];
    for (int32_t c = 0; c < 3; ++c) {
      // The first shell has stride 64 in dfac, so p_x, p_y and p_z sit at 64, 128 and 192.
      const double dp = a.dfac[64 * (c + 1)] * prp;
      v.e += dp * (q.pa[c] * F[0] + q.wp[c] * F[1]);
      // Lowering p to s leaves (ss|ss), which is F[0] times the same weight.
      v.va[c] = dp * F[0];
    }
    return v;
  }
};

}  // namespace

void drvpsss_(const KernelArgs& a) { detail::kernel_frame<PsSs>(a, false); }
void drvpsssp_(const KernelArgs& a) { detail::kernel_frame<PsSs>(a, true); }

}  // namespace ov::deriv

void d0001_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac) {
  // Just the first shell has four components, giving four density factors.
  const int32_t first[4] = {fi, fj, fk, fl}, n[4] = {4, 1, 1, 1};
  ov::deriv::detail::closed_factors(first, n, f, D, dfac, dfmax, nbf, xfac);
}
