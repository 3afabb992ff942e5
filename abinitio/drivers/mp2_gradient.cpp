#include "abinitio/drivers/mp2_gradient.h"

#include <algorithm>

#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/gradient.h"
#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/frame/options.h"
#include "abinitio/mp2/gradmp2.h"
#include "abinitio/twoint/raffenetti.h"

namespace ov::drivers {

// gradmp2_'s W' carries the opposite sign of the stage's W (which enters as
// -W S'), and its Gamma (four times the symmetrised amplitude tensor, scaled
// by -1/2) is half the weight of the factor builders' 1/2 sum Gamma (mn|ls).
// Checked against psi4's conventional MP2 gradients.
constexpr double kWeightW = -1.0;
constexpr double kWeightGamma = 2.0;

bool analytic_mp2_gradient(const DriverArgs& a, bool uhf) {
  return a.job_kind != 1 && a.iopt[kOptMp2] >= 3 && a.iopt[kOptNumerical] == 0 && !uhf;
}

void subtract_hf_pairs(int32_t n, const double* P, double* gamma) {
  const auto at = [P](int64_t r, int64_t c) {
    if (r < c) std::swap(r, c);
    return P[r * (r - 1) / 2 + c - 1];
  };
  const int64_t m = int64_t{n} * (n + 1) / 2;
  int64_t K = 0;
  for (int64_t mu = 1; mu <= n; ++mu)
    for (int64_t nu = 1; nu <= mu; ++nu) {
      ++K;
      const double pmn = at(mu, nu);
      int64_t L = 0;
      for (int64_t la = 1; la <= n; ++la)
        for (int64_t si = 1; si <= la; ++si) {
          ++L;
          if (L < K) continue;
          const double v =
              pmn * at(la, si) - 0.25 * (at(mu, la) * at(nu, si) + at(mu, si) * at(nu, la));
          gamma[(K - 1) * (2 * m - K) / 2 + L - 1] -= v;
        }
    }
}

double mp2_gradient_stage(const DriverArgs& a, const ov::basis::BasisIndex& bix,
                          const ov::intbase::PrimitiveTables& prim, double* store, int64_t* offsets, int32_t nocc,
                          int32_t partial, WorkArray& w) {
  const int32_t nbf = a.basis.nbf, nshell = a.basis.nshell;
  const int64_t npair = a.basis.npair();
  unraffs_(nbf, npair, store, bix.lists, bix.ia, offsets);

  const int64_t mark = w.mark();
  const CartTables c = cart_tables(a, w);
  const int64_t nc = c.ncart, mc = nc * (nc + 1) / 2;
  const ov::mp2::GradMp2Layout l = ov::mp2::gradmp2_layout(1, nocc, nbf, c.ncart);
  int64_t need = 0;
  for (int64_t s : l.stage) need = std::max(need, s);

  double* Cc = w.reals(nc * nbf + 1);
  {
    bool pure = false;
    for (int32_t s = 1; s <= nshell; ++s) pure = pure || a.basis.shell(s).pure();
    const int64_t m2 = w.mark();
    double* T = pure ? w.reals(int64_t{nbf} * nc + 1) : nullptr;
    expmos_(nshell, a.basis.shell_info, nbf, a.CMOA, bix.first, c.ncart, c.firstcart, Cc, T);
    w.reset(m2);
  }
  double* Pp = w.reals(mc + 1);
  double* Wp = w.reals(mc + 1);
  double* X = w.reals(l.x_need);
  const int64_t nstore = npair * (npair + 1) / 2;
  std::copy(store, store + std::min(nstore, l.x_need), X);
  int64_t* ioff = w.longs(std::max(npair, mc) + 1);
  const int64_t after_x = w.mark();
  double* work = w.reals(need);

  ov::mp2::GradMp2Args g;
  g.print = 0;
  g.store_kind = 1;
  g.nocc = nocc;
  g.nbf = nbf;
  g.eps = a.EIGA;
  g.C = a.CMOA;
  g.ij = bix.ia;
  g.ioff = ioff;
  g.X = X;
  g.x_words = l.x_need;
  g.ncart = c.ncart;
  g.ijc = c.iac;
  g.Cc = Cc;
  g.work = work;
  g.work_words = need;
  g.W = Wp;
  g.P = Pp;
  gradmp2_(g);
  w.reset(after_x);

  const int64_t ngamma = mc * (mc + 1) / 2;
  for (int64_t k = 0; k < mc; ++k) Wp[k] *= kWeightW;
  for (int64_t k = 0; k < ngamma; ++k) X[k] *= kWeightGamma;
  subtract_hf_pairs(c.ncart, Pp, X);

  CorrelationDensities corr;
  corr.P = Pp;
  corr.W = Wp;
  corr.gamma = {X, mc};
  gradient_stage(a, bix, prim, {false, nocc, 0}, false, partial, w, &corr);
  w.reset(mark);
  return g.e2;
}

}  // namespace ov::drivers
