// Class 1, (ss|ss): density factor and derivative kernel.
#include <cmath>

#include "abinitio/deriv/kernel_frame.h"

namespace ov::deriv {
namespace {

// One set of screens for the whole program, handed out by reference through screens(), so a change
// is seen by every later read.
Screens g_screens;

// Evaluates (ss|ss) as a single product with one Boys value. With no p function to lower, value
// sets nothing but e, and the single factor dfac[0] does the screening in place of dfmax.
struct SsSs {
  static constexpr int32_t kOrders = 1;
  static double first_screen(const KernelArgs& a) { return std::fabs(a.dfac[0]); }
  static double estimate(const KernelArgs& a, const detail::BraPair& p) {
    return std::fabs(a.dfac[0] * p.cs_a) * std::fabs(p.G * p.cs_b);
  }
  static detail::Value value(const KernelArgs& a, const detail::BraPair& p, const detail::Quartet& q, int32_t raise) {
    detail::Value v;
    v.e = a.dfac[0] * p.cs_a * p.G * p.cs_b * q.rkl * q.F[raise];
    return v;
  }
};

}  // namespace

const Screens& screens() { return g_screens; }

// Passing false restores the default member values, not the values held before the screens were
// turned off.
void set_screens_off_for_testing(bool off) { g_screens = off ? Screens{0.0, 0.0, 0.0, 0.0} : Screens{}; }

void drvssss_(const KernelArgs& a) { detail::kernel_frame<SsSs>(a, false); }

}  // namespace ov::deriv

void d0000_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac) {
  const int32_t first[4] = {fi, fj, fk, fl}, n[4] = {1, 1, 1, 1};
  ov::deriv::detail::closed_factors(first, n, f, D, dfac, dfmax, nbf, xfac);
}
