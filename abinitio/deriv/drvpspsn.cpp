// Class 4, (Ls|Ls): density factors and the kernel (no planar twin).
#include <cmath>

#include "abinitio/deriv/os_quartet.h"

namespace ov::deriv {
namespace {

struct PsPs {
  static constexpr int32_t kOrders = 3;
  static constexpr int32_t kComp[4] = {4, 1, 4, 1};
  static double first_screen(const KernelArgs& a) { return a.dfmax; }
  static double ket_weight(const double* cwork, int32_t p) { return detail::sum_weight(cwork, p); }
  static double estimate(const KernelArgs& a, const detail::BraPair& p) {
    return detail::sum_weight(a.cwork, p.alpha) * a.dfmax * (std::fabs(p.G * p.cs_b) + std::fabs(p.G * p.cp_b));
  }
  static detail::Value value(const KernelArgs& a, const detail::BraPair& p, const detail::Quartet& q, int32_t raise) {
    detail::OsIntegrals I;
    detail::os_integrals(q, kComp, raise, 2, I);
    return detail::contract(a.dfac, p, q, kComp, I, 0);
  }
};

}  // namespace

// j and l are s shells, never the shells i and k: only eq_ijkl is read.
void drvpspsn_(const KernelArgs& a) {
  KernelArgs k = a;
  k.eq_ij = 0;
  k.eq_kl = 0;
  detail::kernel_frame<PsPs>(k, false);
}

}  // namespace ov::deriv

void d0101_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac) {
  const int32_t first[4] = {fi, fj, fk, fl}, n[4] = {4, 1, 4, 1};
  ov::deriv::detail::closed_factors(first, n, f, D, dfac, dfmax, nbf, xfac);
}
