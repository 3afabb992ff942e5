// The in-core energy driver: one-electron integrals, orthogonalisation,
// guess, the whole two-electron supermatrix in memory, then the restricted
// or unrestricted SCF over it.
#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/drivers/mp2_gradient.h"
#include "abinitio/drivers/mp2_step.h"

using namespace ov::drivers;
using ov::frame::WorkArray;

void orvaneincore_(DriverArgs& a) { orvaneincore_(a, ov::twoint::fill_incore_store); }

void orvaneincore_(DriverArgs& a, ov::twoint::StoreFiller fill_store) {
  // Status, clocks, the settings with the SCF threshold, electrons.
  a.status = 0;
  const ScfSettings set = scf_settings(a.iopt, a.ropt, a.job_kind);
  Clock clock;
  Seconds t_onee, t_twoe, t_scf, t_guess, t_grad;
  const bool uhf = a.mult > 1 || set.uhf_asked;
  int32_t nalpha = 0, nbeta = 0;
  electron_split(a, uhf, nalpha, nbeta);

  // The tables, the one-electron matrices and the orthogonaliser.  With
  // diagonal operations only, the integrals are replicated, not skeletons.
  WorkArray w(a.work, a.work_size);
  const int32_t restrict_diag = a.point_group.use_sym && set.abelian ? 1 : 0;
  JobTables t = job_tables(a, restrict_diag != 0, w);
  const ov::basis::OneElectronMatrices m = one_electron_stage(a, t, set.print, w);
  int32_t intsym = a.point_group.use_sym && !restrict_diag ? 1 : 0;
  t_onee = clock.lap();

  // The memory model: the whole supermatrix in memory (plain integrals, the
  // exchange store of an unrestricted job, the Raffenetti form).
  IncoreTwoElectron two = incore_two_electron(a, set, t, intsym, restrict_diag, uhf, fill_store, w);
  t_twoe = clock.lap();

  // The guess.  MP2 and the gradient take the work from the square scratch
  // on.
  const int64_t mark_square = w.mark();
  const SquareWork sq = square_work(a.basis.nbf, w);
  int32_t symeig = t.sym.sao ? 1 : 0;
  bool dropped = false;
  if (!set.skip_guess)
    ov::scf::starting_orbitals(guess_request(a, set, uhf, nalpha, nbeta, t.bix, m, t.sym, symeig, sq.Wsq, sq.eigwork),
                               w);
  if (drop_symmetry_of_open_shell(a, uhf, nalpha, nbeta, t, m, sq, intsym, symeig, w)) {
    // The guess so far counts with the SCF, the second supermatrix with the
    // first.
    dropped = true;
    t_guess = clock.lap();
    refill_stores(a, set, t, intsym, restrict_diag, uhf, fill_store, two, w);
    t_twoe += clock.lap();
  }
  print_guess(a, set, uhf, nalpha, nbeta);

  // The SCF and the energy; a failed SCF goes back to the caller at once,
  // without MP2, which reads the supermatrix held until then.
  const bool mp2 = a.iopt[kOptMp2] != 0;
  const double enuc = nuclear_repulsion(a, set.print);
  const ov::scf::ScfOutcome scf = incore_scf_stage(a, set, uhf, nalpha, nbeta, t, m, sq, intsym, symeig, two, w);
  release_scf_blocks(a, two);
  a.energy = enuc + scf.eelec;
  a.energy2 = 0.0;
  t_scf = clock.lap();
  t_scf += t_guess;
  a.status = scf.cycles < 0 ? -29 : 0;
  Seconds t_mp2;
  const bool mp2_grad = analytic_mp2_gradient(a, uhf);
  if (a.status == 0 && mp2_grad) {
    w.reset(mark_square);
    a.energy2 = a.energy + mp2_gradient_stage(a, t.bix, t.prim, two.stores.X2E, two.pass.offsets, nalpha,
                                              a.iopt[kOptPartial], w, {&clock, &t_mp2});
    t_grad = clock.lap();
  } else if (mp2 && a.status == 0) {
    w.reset(mark_square);
    const Mp2StepOutcome corr =
        incore_mp2_step(a, {uhf, nalpha, nbeta, &t.bix, two.stores.X2E, two.pass.offsets, w.rest(), w.left()}, a.P2A,
                        a.P2B);
    if (corr.status < 0) a.status = static_cast<int32_t>(corr.status);
    else a.energy2 = a.energy + corr.ecorr;
    t_mp2 = clock.lap();
  }
  release_two_electron(a, two);
  if (a.status == 0 && a.job_kind != 1 && !mp2_grad) {
    w.reset(mark_square);
    gradient_stage(a, t.bix, t.prim, {uhf, nalpha, nbeta}, a.point_group.use_sym && !dropped,
                   a.iopt[kOptPartial], w);
    t_grad = clock.lap();
  }
  if (a.status == 0) energy_lines(a, set, t_onee, t_twoe, t_scf, mp2 ? &t_mp2 : nullptr, t_grad);
}
