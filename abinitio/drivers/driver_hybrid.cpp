// The hybrid energy driver of closed-shell jobs: a first SCF on the
// integrals held in single precision, then the direct SCF from its
// orbitals, whose energy and orbitals are the result.
#include <algorithm>

#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/drivers/mp2_direct_step.h"
#include "abinitio/drivers/mp2_gradient.h"
#include "abinitio/twoint/raffenetti.h"

using namespace ov::drivers;
using ov::frame::WorkArray;

namespace {

// The six rows of the model; an MP2 job (mp2 given) adds its row before the
// gradient's, so that every stage is counted once.
void hybrid_table(const Seconds& onee, const Seconds& direct, const Seconds& twoe, const Seconds& incore,
                  const Seconds* mp2, const Seconds& grad) {
  if (!mp2)
    return timing_rows({{" 1e integrals ", onee},
                        {" Direct SCF   ", direct},
                        {" 2e integrals ", twoe},
                        {" In-core SCF  ", incore},
                        {" Gradient     ", grad}},
                       " Total        ");
  timing_rows({{" 1e integrals ", onee},
               {" Direct SCF   ", direct},
               {" 2e integrals ", twoe},
               {" In-core SCF  ", incore},
               {" MP2          ", *mp2},
               {" Gradient     ", grad}},
              " Total        ");
}

// rhfsp_ over the single-precision Raffenetti store sm.
ov::scf::ScfOutcome single_precision_scf(DriverArgs& a, const ScfSettings& set, int32_t nocc, const JobTables& t,
                                         const ov::basis::OneElectronMatrices& m, const SquareWork& sq,
                                         int32_t intsym, int32_t symeig, const float* sm, WorkArray& w) {
  const int64_t ntt = a.basis.npair(), nn = int64_t{a.basis.nbf} * a.basis.nbf;
  double* F = w.reals(ntt + 1);
  double* W = w.reals(ntt + 1);
  double* P = w.reals(ntt + 1);
  double* Pold = w.reals(ntt + 1);
  double* Fext = w.reals(ntt + 1);
  double *Fstore = Fext, *Estore = Fext, *diiswork = Fext;
  if (set.no_diis == 0) {
    Fstore = w.reals(10 * ntt + 1);
    Estore = w.reals(10 * ntt + 1);
    diiswork = w.reals(4 * nn + 1);
  }
  double* dP = w.reals(ntt + 1);
  double* G = w.reals(ntt + 1);
  float* Asp = reinterpret_cast<float*>(w.reals(ntt / 2 + 4));
  const ScfControls c = scf_controls(set);
  const ov::scf::ScfArgs s{c.ctl,
                           c.rctl,
                           a.basis.nbf,
                           ntt,
                           t.bix.ia,
                           m.H,
                           m.X,
                           m.Scopy,
                           W,
                           sq.Wsq,
                           {intsym, a.basis.nshell, t.sym.nunique, t.sym.smap, t.sym.inverse, t.sym.pmat, t.sym.dmat,
                            t.bix.first, t.bix.count, symeig, t.sym.nrep, t.sym.cnt, t.sym.deg, sq.eigwork},
                           {Fstore, Estore, diiswork, Fext}};
  ov::scf::ScfOutcome out;
  rhfsp_(s, nocc, {F, P, Pold, a.CMOA, a.EIGA}, sm, dP, G, Asp, out.cycles, out.eelec);
  return out;
}

}  // namespace

void orvanehybrid_(DriverArgs& a) {
  a.status = 0;
  const ScfSettings set = scf_settings(a.iopt, a.ropt, a.job_kind);
  if (a.mult > 1 || set.uhf_asked) {
    // The single-precision stage is a closed-shell SCF: an open shell would
    // be computed as another molecule.
    ov::out::write_line("");
    ov::out::write_line("  ***ERROR*** The hybrid memory model applies to closed-shell jobs only");
    ov::out::write_line("");
    ovexit_(1);
  }
  Clock clock;
  Seconds t_onee, t_twoe, t_incore, t_direct, t_mp2, t_grad;
  int32_t nocc = 0, nbeta = 0;
  electron_split(a, false, nocc, nbeta);

  WorkArray w(a.work, a.work_size);
  const int32_t restrict_diag = a.point_group.use_sym && set.abelian ? 1 : 0;
  JobTables t = job_tables(a, restrict_diag != 0, w);
  const CartTables c = cart_tables(a, w);
  const ov::basis::OneElectronMatrices m = one_electron_stage(a, t, set.print, w);
  // The SCF runs in the group of the operations kept, the largest Abelian
  // subgroup under ABEL (and MP2): the single-precision store is a skeleton
  // whose Fock matrices are symmetrised every cycle.  (A full store's Fock
  // matrix carries rounding of single precision that breaks the symmetry the
  // symmetry-adapted eigensolver imposes, and its DIIS error then stalls.)
  const int32_t intsym = a.point_group.use_sym ? 1 : 0;
  t_onee = clock.lap();

  if (a.iopt[kOptMp2] != 0 && !analytic_mp2_gradient(a, false) && !direct_mp2_fits(a, false, nocc, 0, c.ncart)) {
    a.status = -9;
    return;
  }
  const PassTables pass = pass_tables(a, w);
  const int64_t grad_mark = w.mark();
  const SquareWork sq = square_work(a.basis.nbf, w);
  const int32_t symeig = t.sym.sao ? 1 : 0;
  if (!set.skip_guess)
    ov::scf::starting_orbitals(guess_request(a, set, false, nocc, 0, t.bix, m, t.sym, symeig, sq.Wsq, sq.eigwork),
                               w);
  print_guess(a, set, false, nocc, 0);

  // The single-precision store: npair(npair + 1)/2 four-byte values.
  const int64_t npair = a.basis.npair(), values = npair * (npair + 1) / 2, words = values / 2 + 2;
  float* sm = reinterpret_cast<float*>(memgrab_(words, "OVEF X2E", 1));
  ov::twoint::TwoElectronRequest r = store_request(a, set, t.bix, t.sym, t.prim, pass, intsym, 0, w);
  get2esp_(r, sm);
  raffsp_(a.basis.nbf, npair, sm, t.bix.lists, t.bix.ia, pass.offsets);
  t_twoe = clock.lap();

  // Four-byte integrals carry about seven digits: the first stage stops at
  // a gradient's 1e-7 even when an MP2 job asks for 1e-8, which the direct
  // stage then reaches.
  ScfSettings first_set = set;
  first_set.convergence = std::max(set.convergence, 1.0e-7);
  const int64_t mark = w.mark();
  const ov::scf::ScfOutcome first = single_precision_scf(a, first_set, nocc, t, m, sq, intsym, symeig, sm, w);
  memjunk_(reinterpret_cast<double*>(sm), words);
  w.reset(mark);
  const double enuc = enuc_(a.natoms, a.ian, a.coord);
  a.energy = enuc + first.eelec;
  t_incore = clock.lap();
  if (first.cycles < 0) {
    a.status = -29;
    return;
  }
  if (set.print >= 2) {
    ov::out::write_line("  Nuclear Repulsion Energy = " + fmt::F(enuc, 17, 9));
    ov::out::write_line("");
    ov::out::write_line("  E(HF) = " + fmt::F(a.energy, 17, 9));
  }

  const ov::scf::ScfOutcome second =
      direct_scf_stage(a, set, false, nocc, 0, t, c, m, intsym, symeig, first.eelec, w);
  a.energy = enuc + second.eelec;
  t_direct = clock.lap();
  a.status = second.cycles < 0 ? -29 : 0;
  a.energy2 = 0.0;
  // The SCF ends with a direct pass, so its MP2 is the direct one, on the
  // work the SCF's regions held; the MP2 gradient computes the store it
  // works on.
  const bool mp2_grad = analytic_mp2_gradient(a, false);
  if (second.cycles >= 0 && mp2_grad) {
    w.reset(grad_mark);
    a.energy2 = a.energy + mp2_gradient_stage(a, set, t, nocc, a.iopt[kOptPartial], w, {&clock, &t_mp2});
    t_grad = clock.lap();
  } else if (second.cycles >= 0 && a.iopt[kOptMp2] != 0) {
    w.reset(grad_mark);
    const Mp2StepOutcome corr =
        direct_mp2_step(a, {false, nocc, 0, &t.bix, &t.prim, c.ncart, c.firstcart, c.iac, w.rest(), w.left()});
    if (corr.status < 0) a.status = static_cast<int32_t>(corr.status);
    else a.energy2 = a.energy + corr.ecorr;
    t_mp2 = clock.lap();
    if (a.status != 0) return;
  }
  if (second.cycles >= 0 && a.job_kind != 1 && !mp2_grad) {
    w.reset(grad_mark);
    gradient_stage(a, t.bix, t.prim, {false, nocc, 0}, a.point_group.use_sym, a.iopt[kOptPartial], w);
    t_grad = clock.lap();
  }
  if (second.cycles >= 0 && set.print >= 2) {
    ov::out::write_line("");
    ov::out::write_line("  E(HF) = " + fmt::F(a.energy, 17, 9));
    hybrid_table(t_onee, t_direct, t_twoe, t_incore, a.iopt[kOptMp2] != 0 ? &t_mp2 : nullptr, t_grad);
  }
  ov::out::flush_unit();
}
