// Class 6, (LL|LL): density factors, the kernel with its block routines and
// the planar twin with its own contraction.
#include <cmath>

#include "abinitio/deriv/os_quartet.h"

namespace ov::deriv {
namespace {

constexpr int32_t kAll[4] = {4, 4, 4, 4};

int32_t p_count(int32_t n) {
  return (detail::comp(n, 0) > 0) + (detail::comp(n, 1) > 0) + (detail::comp(n, 2) > 0) + (detail::comp(n, 3) > 0);
}

struct PpPp {
  static constexpr int32_t kOrders = 5;
  static double first_screen(const KernelArgs& a) { return a.dfmax; }
  static double ket_weight(const double* cwork, int32_t p) { return detail::sum_weight(cwork, p); }
  static double estimate(const KernelArgs& a, const detail::BraPair& p) {
    return detail::sum_weight(a.cwork, p.alpha) * a.dfmax * (std::fabs(p.G * p.cs_b) + std::fabs(p.G * p.cp_b));
  }
};

// General kernel: the blocks with at most two p functions contracted here,
// those with three by formve1_-formve4_, the V terms of (pp|pp) by formve5_;
// vint holds only the blocks with an s, each written in this evaluation.
struct PpPpGeneral : PpPp {
  static detail::Value value(const KernelArgs& a, const detail::BraPair& p, const detail::Quartet& q, int32_t raise) {
    detail::OsIntegrals I;
    detail::os_integrals(q, kAll, raise, 4, I);
    double vint[256], vsum[25] = {};
    double* vx[4];
    for (int32_t x = 0; x < 4; ++x) vx[x] = vsum + 1 + 5 * (x + 1);
    for (int32_t n = 0; n < 256; ++n) {
      if (p_count(n) == 4) {
        vsum[0] += detail::block_weight(p, q, n) * a.dfac[n] * I(n, 0);  // never stored
        continue;
      }
      vint[n] = I(n, 0);
    }
    for (int32_t n = 0; n < 256; ++n) {
      if (p_count(n) > 2) continue;
      const double wd = detail::block_weight(p, q, n) * a.dfac[n];
      vsum[0] += wd * vint[n];
      for (int32_t x = 0; x < 4; ++x) {
        const int32_t c = detail::comp(n, x);
        if (c > 0) vx[x][c - 1] += wd * vint[detail::lower(n, x)];
      }
    }
    // One component quartet of each block gives the block's weight.
    formve1_(vint, a.dfac, vsum, detail::block_weight(p, q, 64 + 16 + 4));
    formve2_(vint, a.dfac, vsum, detail::block_weight(p, q, 64 + 16 + 1));
    formve3_(vint, a.dfac, vsum, detail::block_weight(p, q, 16 + 4 + 1));
    formve4_(vint, a.dfac, vsum, detail::block_weight(p, q, 64 + 4 + 1));
    formve5_(vint, a.dfac, vsum, detail::block_weight(p, q, 64 + 16 + 4 + 1));
    detail::Value v;
    v.e = vsum[0];
    double* out[4] = {v.va, v.vb, v.vc, v.vd};
    for (int32_t x = 0; x < 4; ++x)
      for (int32_t t = 0; t < 3; ++t) out[x][t] = vx[x][t];
    return v;
  }
};

// Planar kernel: every y offset zero, so the integrals with an odd number of
// y components vanish and the contraction is the plain one.
struct PpPpPlanar : PpPp {
  static detail::Value value(const KernelArgs& a, const detail::BraPair& p, const detail::Quartet& q, int32_t raise) {
    detail::OsIntegrals I;
    detail::os_integrals(q, kAll, raise, 4, I);
    return detail::contract(a.dfac, p, q, kAll, I, 0);
  }
};

}  // namespace

void drvpppp_(const KernelArgs& a) { detail::kernel_frame<PpPpGeneral>(a, false); }
void drvppppp_(const KernelArgs& a) { detail::kernel_frame<PpPpPlanar>(a, true); }

}  // namespace ov::deriv

void d1111_(const int32_t& fi, const int32_t& fj, const int32_t& fk, const int32_t& fl, double f, const double* D,
            double* dfac, double& dfmax, int32_t nbf, double xfac) {
  const int32_t first[4] = {fi, fj, fk, fl}, n[4] = {4, 4, 4, 4};
  ov::deriv::detail::closed_factors(first, n, f, D, dfac, dfmax, nbf, xfac);
}
