// Class 3, (LL|ss): density factors, the kernel and its planar twin.
#include <cmath>

#include "abinitio/deriv/kernel_frame.h"

namespace ov::deriv {
namespace {

// Evaluates (LL|ss) in closed form, without the general integral table. The value sums all sixteen
// s/p combinations of the bra, while va and vb collect the density-weighted integrals in which a p
// function on the first or second centre is lowered to s.
struct PpSs {
  static constexpr int32_t kOrders = 3;
  static double first_screen(const KernelArgs& a) { return a.dfmax; }
  // Without G_ij, as the class has always screened.
  static double estimate(const KernelArgs& a, const detail::BraPair& p) {
    return a.dfmax * detail::coef_w(a.cwork, p.alpha) * detail::coef_w(a.cwork, p.beta);
  }
  static detail::Value value(const KernelArgs& a, const detail::BraPair& p, const detail::Quartet& q, int32_t raise) {
    // Shifting the pointer raises every Boys order alike, so F[0] to F[2] here are orders raise to
    // raise + 2.
    const double* F = q.F + raise;
    const double* d = a.dfac;
    const double r = q.rkl * p.G;
    const double pss = p.cs_a * p.cs_b * r, pps = p.cp_a * p.cs_b * r, psp = p.cs_a * p.cp_b * r,
                 ppp = p.cp_a * p.cp_b * r;
    // (p_a s|ss) and (s p_b|ss) of this evaluation.
    double ps0[3], sp0[3];
    // One step of the Obara-Saika recurrence; both sets serve the value and the lowered terms
    // below.
    for (int32_t c = 0; c < 3; ++c) {
      ps0[c] = q.pa[c] * F[0] + q.wp[c] * F[1];
      sp0[c] = q.pb[c] * F[0] + q.wp[c] * F[1];
    }
    // The recurrence adds this term when both p functions lie along the same axis, so it enters pp
    // for x == y.
    const double diag = (F[0] - q.etau * F[1]) / (2.0 * q.zeta);
    detail::Value v;
    v.e = d[0] * pss * F[0];
    for (int32_t x = 0; x < 3; ++x) {
      v.e += pps * d[64 * (x + 1)] * ps0[x] + psp * d[16 * (x + 1)] * sp0[x];
      v.va[x] = pps * d[64 * (x + 1)] * F[0];
      v.vb[x] = psp * d[16 * (x + 1)] * F[0];
    }
    for (int32_t x = 0; x < 3; ++x)
      for (int32_t y = 0; y < 3; ++y) {
        // dfac strides are 64, 16, 4 and 1 for the four shells. With x = 0 and y = 2 the index is
        // 64 + 48 = 112.
        const double dpp = ppp * d[64 * (x + 1) + 16 * (y + 1)];
        double pp = q.pa[x] * q.pb[y] * F[0] + (q.pa[x] * q.wp[y] + q.wp[x] * q.pb[y]) * F[1] +
                    q.wp[x] * q.wp[y] * F[2];
        if (x == y) pp += diag;
        v.e += dpp * pp;
        // Lowering p_x on the first centre leaves (s p_y|ss), and lowering p_y on the second
        // leaves (p_x s|ss), hence the crossed use of sp0 and ps0.
        v.va[x] += dpp * sp0[y];
        v.vb[y] += dpp * ps0[x];
      }
    return v;
  }
};

}  // namespace

void drvppss_(const KernelArgs& a) { detail::kernel_frame<PpSs>(a, false); }
void drvppssp_(const KernelArgs& a) { detail::kernel_frame<PpSs>(a, true); }

}  // namespace ov::deriv

void d0011_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac) {
  // Component counts per shell: 4 for an sp shell, 1 for an s shell.
  const int32_t first[4] = {fi, fj, fk, fl}, n[4] = {4, 4, 1, 1};
  ov::deriv::detail::closed_factors(first, n, f, D, dfac, dfmax, nbf, xfac);
}
