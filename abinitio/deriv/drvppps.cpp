// Class 5, (LL|Ls): density factors, the kernel and its planar twin.
#include "abinitio/deriv/os_quartet.h"

namespace ov::deriv {
namespace {

struct PpPs {
  static constexpr int32_t kOrders = 4;
  static constexpr int32_t kComp[4] = {4, 4, 4, 1};
  static double first_screen(const KernelArgs& a) { return a.dfmax; }
  // Without G_ij, as the class has always screened.
  static double estimate(const KernelArgs& a, const detail::BraPair& p) {
    return a.dfmax * detail::coef_w(a.cwork, p.alpha) * detail::coef_w(a.cwork, p.beta);
  }
  static detail::Value value(const KernelArgs& a, const detail::BraPair& p, const detail::Quartet& q, int32_t raise) {
    detail::OsIntegrals I;
    detail::os_integrals(q, kComp, raise, 3, I);
    return detail::contract(a.dfac, p, q, kComp, I, 0);
  }
};

KernelArgs class5_flags(const KernelArgs& a) {
  KernelArgs k = a;
  k.eq_kl = 0;  // k is an sp shell, l an s shell
  k.eq_ijkl = 0;
  return k;
}

}  // namespace

void drvppps_(const KernelArgs& a) { detail::kernel_frame<PpPs>(class5_flags(a), false); }
void drvpppsp_(const KernelArgs& a) { detail::kernel_frame<PpPs>(class5_flags(a), true); }

}  // namespace ov::deriv

void d0111_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac) {
  const int32_t first[4] = {fi, fj, fk, fl}, n[4] = {4, 4, 4, 1};
  ov::deriv::detail::closed_factors(first, n, f, D, dfac, dfmax, nbf, xfac);
}
