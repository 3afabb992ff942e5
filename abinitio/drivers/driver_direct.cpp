// The direct energy driver: the set-up and guess stages of every model,
// then the direct SCF, which recomputes the screened integrals in every
// cycle; no integral is stored.
#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/drivers/mp2_direct_step.h"
#include "abinitio/drivers/mp2_gradient.h"

using namespace ov::drivers;
using ov::frame::WorkArray;

void orvanedirect_(DriverArgs& a) {
  a.status = 0;
  const ScfSettings set = scf_settings(a.iopt, a.ropt, a.job_kind);
  Clock clock;
  Seconds t_onee, t_scf, t_grad;
  const bool uhf = a.mult > 1 || set.uhf_asked;
  int32_t nalpha = 0, nbeta = 0;
  electron_split(a, uhf, nalpha, nbeta);

  WorkArray w(a.work, a.work_size);
  const int32_t restrict_diag = a.point_group.use_sym && set.abelian ? 1 : 0;
  JobTables t = job_tables(a, restrict_diag != 0, w);
  const CartTables c = cart_tables(a, w);
  const ov::basis::OneElectronMatrices m = one_electron_stage(a, t, set.print, w);
  // Nothing reads a full store here: the SCF runs in the group of the
  // operations kept, the largest Abelian subgroup under ABEL (and MP2).
  int32_t intsym = a.point_group.use_sym ? 1 : 0;
  t_onee = clock.lap();

  // An MP2 whose batches cannot hold one orbital is refused before the SCF.
  if (a.iopt[kOptMp2] != 0 && !analytic_mp2_gradient(a, uhf) && !direct_mp2_fits(a, uhf, nalpha, nbeta, c.ncart)) {
    a.status = -9;
    return;
  }
  atom_pair_lists(a, w);
  const int64_t grad_mark = w.mark();
  const SquareWork sq = square_work(a.basis.nbf, w);
  int32_t symeig = t.sym.sao ? 1 : 0;
  bool dropped = false;
  if (!set.skip_guess)
    ov::scf::starting_orbitals(guess_request(a, set, uhf, nalpha, nbeta, t.bix, m, t.sym, symeig, sq.Wsq, sq.eigwork),
                               w);
  dropped = drop_symmetry_of_open_shell(a, uhf, nalpha, nbeta, t, m, sq, intsym, symeig, w);
  print_guess(a, set, uhf, nalpha, nbeta);

  const double enuc = nuclear_repulsion(a, set.print);
  const ov::scf::ScfOutcome scf = direct_scf_stage(a, set, uhf, nalpha, nbeta, t, c, m, intsym, symeig, 0.0, w);
  a.energy = enuc + scf.eelec;
  t_scf = clock.lap();
  a.status = scf.cycles < 0 ? -29 : 0;
  a.energy2 = 0.0;
  // No separate integral phase: the TWOE row is 0.00.
  if (scf.cycles < 0) return;
  const bool mp2 = a.iopt[kOptMp2] != 0;
  const bool mp2_grad = analytic_mp2_gradient(a, uhf);
  Seconds t_mp2;
  if (mp2_grad) {
    // The MP2 gradient works in core: its store is computed for it.
    w.reset(grad_mark);
    a.energy2 = a.energy + mp2_gradient_stage(a, set, t, nalpha, a.iopt[kOptPartial], w, {&clock, &t_mp2});
    t_grad = clock.lap();
  } else if (mp2) {
    // MP2 takes the work the SCF's regions held.
    w.reset(grad_mark);
    const Mp2StepOutcome corr =
        direct_mp2_step(a, {uhf, nalpha, nbeta, &t.bix, &t.prim, c.ncart, c.firstcart, c.iac, w.rest(), w.left()});
    if (corr.status < 0) a.status = static_cast<int32_t>(corr.status);
    else a.energy2 = a.energy + corr.ecorr;
    t_mp2 = clock.lap();
    if (a.status != 0) return;
  }
  if (a.job_kind != 1 && !mp2_grad) {
    w.reset(grad_mark);
    gradient_stage(a, t.bix, t.prim, {uhf, nalpha, nbeta}, a.point_group.use_sym && !dropped,
                   a.iopt[kOptPartial], w);
    t_grad = clock.lap();
  }
  energy_lines(a, set, t_onee, Seconds{}, t_scf, mp2 ? &t_mp2 : nullptr, t_grad);
}
