#include "abinitio/drivers/mp2_gradient.h"

#include <algorithm>
#include <functional>

#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/gradient.h"
#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/frame/options.h"
#include "abinitio/mp2/gradmp2.h"
#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/supermatrix.h"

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

namespace {

// Fills X with the plain packed store (ioff: npair words of row offsets);
// whatever it carves from w is given back once X holds the store.
using StoreSource = std::function<void(double* X, int64_t* ioff, WorkArray& w)>;

// Integer regions of n entries take n/2 + 1 words (WorkArray::ints).
constexpr int64_t int_words(int64_t n) { return n / 2 + 1; }

// gradmp2_'s work: the largest of its stages.
int64_t largest_stage(const ov::mp2::GradMp2Layout& l) {
  int64_t need = 0;
  for (int64_t s : l.stage) need = std::max(need, s);
  return need;
}

// The entries of each of the integral pass's three atom-pair lists.
int64_t pass_pair_entries(int32_t natoms) { return std::max<int64_t>(int64_t{natoms} * (natoms - 1), natoms); }

// The integral pass's own words when it fills X: its three atom-pair lists
// and its scratch.
int64_t fill_words(int32_t natoms) {
  return 3 * int_words(pass_pair_entries(natoms)) + ov::twoint::kIncoreScratchWords;
}

// The stage's carving, in the order mp2_gradient_words counts it: the
// cartesian tables, C' (with the expansion table for a moment), P', W', X,
// the offsets; behind them in turn the store's filler, gradmp2_'s work and
// the derivative stage.
double run_stage(const DriverArgs& a, const ov::basis::BasisIndex& bix, const ov::intbase::PrimitiveTables& prim,
                 int32_t nocc, int32_t partial, WorkArray& w, const StoreSource& fill, Mp2TimeSplit split) {
  const int32_t nbf = a.basis.nbf, nshell = a.basis.nshell;
  const int64_t npair = a.basis.npair();
  const int64_t mark = w.mark();
  const CartTables c = cart_tables(a, w);
  const int64_t nc = c.ncart, mc = nc * (nc + 1) / 2;
  const ov::mp2::GradMp2Layout l = ov::mp2::gradmp2_layout(1, nocc, nbf, c.ncart);
  const int64_t need = largest_stage(l);

  double* Cc = w.reals(nc * nbf + 1);
  {
    const int64_t m2 = w.mark();
    double* T = shell_counts(nshell, a.basis.shell_info).pure ? w.reals(int64_t{nbf} * nc + 1) : nullptr;
    expmos_(nshell, a.basis.shell_info, nbf, a.CMOA, bix.first, c.ncart, c.firstcart, Cc, T);
    w.reset(m2);
  }
  double* Pp = w.reals(mc + 1);
  double* Wp = w.reals(mc + 1);
  double* X = w.reals(l.x_need);
  int64_t* ioff = w.longs(std::max(npair, mc) + 1);
  const int64_t after_x = w.mark();
  fill(X, ioff, w);
  w.reset(after_x);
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

  if (split.clock && split.mp2) *split.mp2 = split.clock->lap();

  CorrelationDensities corr;
  corr.P = Pp;
  corr.W = Wp;
  corr.gamma = {X, mc};
  gradient_stage(a, bix, prim, {false, nocc, 0}, false, partial, w, &corr);
  w.reset(mark);
  return g.e2;
}

}  // namespace

int64_t mp2_gradient_words(int32_t natoms, int32_t nshell, const int32_t* shell_info, int32_t nbf, int32_t nocc,
                           bool fill) {
  const ShellCounts sc = shell_counts(nshell, shell_info);
  const int64_t nc = sc.ncart, mc = nc * (nc + 1) / 2, npair = int64_t{nbf} * (nbf + 1) / 2;
  const ov::mp2::GradMp2Layout l = ov::mp2::gradmp2_layout(1, nocc, nbf, static_cast<int32_t>(nc));
  const int64_t need = largest_stage(l);
  const int64_t cart = int_words(nshell) + int_words(nc * nc);
  const int64_t expansion = sc.pure ? int64_t{nbf} * nc + 1 : 0;
  const int64_t held = 2 * (mc + 1) + l.x_need + std::max(npair, mc) + 1;
  const int64_t behind =
      std::max({fill ? fill_words(natoms) : 0, need, gradient_stage_words(natoms, nshell, shell_info, nbf)});
  return cart + nc * nbf + 1 + std::max(expansion, held + behind);
}

double mp2_gradient_stage(const DriverArgs& a, const ov::basis::BasisIndex& bix,
                          const ov::intbase::PrimitiveTables& prim, double* store, int64_t* offsets, int32_t nocc,
                          int32_t partial, WorkArray& w, Mp2TimeSplit split) {
  const int64_t npair = a.basis.npair();
  return run_stage(
      a, bix, prim, nocc, partial, w,
      [&](double* X, int64_t*, WorkArray&) {
        unraffs_(a.basis.nbf, npair, store, bix.lists, bix.ia, offsets);
        std::copy(store, store + ov::twoint::supermatrix_elements(npair), X);
      },
      split);
}

double mp2_gradient_stage(const DriverArgs& a, const ScfSettings& set, const JobTables& t, int32_t nocc,
                          int32_t partial, WorkArray& w, Mp2TimeSplit split) {
  return run_stage(a, t.bix, t.prim, nocc, partial, w, [&](double* X, int64_t* ioff, WorkArray& fw) {
    // Every quartet, no symmetry: the stage reads the whole store.
    PassTables pass;
    for (int32_t*& list : pass.lists) list = fw.ints(pass_pair_entries(a.natoms));
    pass.offsets = ioff;
    ov::twoint::TwoElectronRequest r = store_request(a, set, t.bix, t.sym, t.prim, pass, 0, 0, fw);
    r.scratch = fw.reals(ov::twoint::kIncoreScratchWords);
    r.scratch_words = ov::twoint::kIncoreScratchWords;
    r.store = X;
    core2e_(r);
  }, split);
}

}  // namespace ov::drivers
