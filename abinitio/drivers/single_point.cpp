// The energy at one geometry: the set-up and guess stages of the energy
// drivers, then the in-core SCF over a supermatrix that core2e_ fills from
// the tables of the job set-up, or the direct SCF; MP2 afterwards.
#include "abinitio/drivers/single_point.h"

#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/mp2_direct_step.h"
#include "abinitio/drivers/mp2_step.h"

using namespace ov::drivers;
using ov::frame::WorkArray;

namespace {

// The stage functions read the energy drivers' record: oveg_'s fields, an
// energy call without a gradient.
DriverArgs driver_record(const OvegArgs& o) {
  DriverArgs a;
  a.natoms = o.natoms;
  a.ian = o.ian;
  a.coord = o.coord;
  a.basis = o.basis;
  a.point_group = o.point_group;
  a.charge = o.charge;
  a.mult = o.mult;
  a.iopt = o.iopt;
  a.ropt = o.ropt;
  a.work = o.work;
  a.work_size = o.work_size;
  a.EIGA = o.EIGA;
  a.CMOA = o.CMOA;
  a.EIGB = o.EIGB;
  a.CMOB = o.CMOB;
  a.onee_scr = o.onee_scr;
  a.onee_scr_words = o.onee_scr_words;
  a.job_kind = 1;
  a.formsv_failed = o.formsv_failed;
  return a;
}

// The drivers' settings, except that the SCF converges by the test and
// threshold the caller left in the words: the finite-difference gradient
// sets them once for all its displaced geometries.
ScfSettings single_point_settings(const int32_t* iopt, const double* ropt) {
  ScfSettings s = scf_settings(iopt, ropt, 1);
  s.conv_test = iopt[kOptConvSet];
  s.convergence = ropt[kRoptConv];
  return s;
}

void single_point_table(const Seconds& onee, const Seconds& twoe, const Seconds& scf, const Seconds& mp2) {
  timing_rows({{" ONEE     ", onee}, {" TWOE     ", twoe}, {" SCF      ", scf}, {" MP2      ", mp2}}, " Total    ");
}

}  // namespace

void oveg_(OvegArgs& o) { oveg_(o, core2e_); }

void oveg_(OvegArgs& o, ov::twoint::StoreFiller fill_store) {
  o.status = 0;
  DriverArgs a = driver_record(o);
  const ScfSettings set = single_point_settings(o.iopt, o.ropt);
  const bool direct = o.iopt[kOptModel] != 0;
  const bool mp2 = o.iopt[kOptMp2] != 0;
  const bool uhf = a.mult > 1 || set.uhf_asked;
  Clock clock;
  Seconds t_onee, t_twoe, t_scf, t_mp2;
  int32_t nalpha = 0, nbeta = 0;
  electron_split(a, uhf, nalpha, nbeta);

  // The in-core MP2 reads integrals over the diagonal operations only, as
  // an Abelian job does; the direct model keeps the whole group.
  WorkArray w(a.work, a.work_size);
  const int32_t restrict_diag = a.point_group.use_sym && set.abelian && o.iopt[kOptModel] < 1 ? 1 : 0;
  JobTables t = job_tables(a, restrict_diag != 0, w);
  const ov::basis::OneElectronMatrices m =
      one_electron_stage(a, t, set.print, w, "  Numerical instability detected in FORMSV(G)");
  o.formsv_failed = a.formsv_failed;
  int32_t intsym = a.point_group.use_sym && !restrict_diag ? 1 : 0;
  t_onee = clock.lap();

  // In core: the supermatrix from the tables of the job set-up.  The direct
  // model has no integral phase: its TWOE row is 0.00.
  IncoreTwoElectron two;
  if (!direct) {
    two = incore_two_electron(a, set, t, intsym, restrict_diag, uhf, fill_store, w, "OVEG");
    t_twoe = clock.lap();
  }

  const int64_t mark_square = w.mark();  // MP2 takes the work from here on
  const SquareWork sq = square_work(a.basis.nbf, w);
  int32_t symeig = t.sym.sao ? 1 : 0;
  if (!set.skip_guess) {
    ov::scf::GuessRequest g = guess_request(a, set, uhf, nalpha, nbeta, t.bix, m, t.sym, symeig, sq.Wsq, sq.eigwork);
    g.fallback_text = " Initial Wavefunction failed. Using core guess";
    ov::scf::starting_orbitals(g, w);
  }
  if (drop_symmetry_of_open_shell(a, uhf, nalpha, nbeta, t, m, sq, intsym, symeig, w) && !direct) {
    // The guess so far counts with the SCF, the second supermatrix with
    // the first.
    t_scf = clock.lap();
    refill_stores(a, set, t, intsym, restrict_diag, uhf, fill_store, two, w, "OVEG");
    t_twoe += clock.lap();
  }
  print_guess(a, set, uhf, nalpha, nbeta);
  const double enuc = nuclear_repulsion(a, set.print);

  // The SCF.  A failed one still goes on: the status is decided below.
  ov::scf::ScfOutcome scf;
  CartTables c;
  int64_t mark_direct = 0;  // the direct MP2 takes the SCF's regions from here on
  if (direct) {
    c = cart_tables(a, w);
    mark_direct = w.mark();
    scf = direct_scf_stage(a, set, uhf, nalpha, nbeta, t, c, m, intsym, symeig, 0.0, w);
  } else {
    scf = incore_scf_stage(a, set, uhf, nalpha, nbeta, t, m, sq, intsym, symeig, two, w);
    release_scf_blocks(a, two);
  }
  o.energy[0] = enuc + scf.eelec;
  t_scf += clock.lap();

  // MP2 of the converged orbitals: E(MP2) = E(HF) + the correlation energy.
  // In core it reads the supermatrix, which is held until here; every
  // other model runs the direct MP2 on the work behind the cartesian
  // tables.  It runs after a failed SCF too: the caller decides on the
  // status.
  int32_t mp2_status = 0;
  if (mp2) {
    Mp2StepOutcome corr;
    if (direct) {
      w.reset(mark_direct);
      corr = direct_mp2_step(a, {uhf, nalpha, nbeta, &t.bix, &t.prim, c.ncart, c.firstcart, c.iac, w.rest(),
                                 w.left()});
    } else {
      w.reset(mark_square);
      corr = incore_mp2_step(a, {uhf, nalpha, nbeta, &t.bix, two.stores.X2E, two.pass.offsets, w.rest(), w.left()},
                             o.mp2_density_a, o.mp2_density_b);
    }
    o.energy[1] = o.energy[0] + corr.ecorr;
    if (corr.status < 0) mp2_status = static_cast<int32_t>(corr.status);
    t_mp2 = clock.lap();
  }

  o.status = scf.cycles < 0 ? -29 : 0;
  if (mp2_status < 0) o.status = mp2_status;
  if (!direct) release_two_electron(a, two);

  if (set.print >= 2) {
    ov::out::write_line("");
    ov::out::write_line("  E(HF) = " + fmt::F(o.energy[0], 17, 9));
    if (mp2) ov::out::write_line("  E(MP2) = " + fmt::F(o.energy[1], 17, 9));
    single_point_table(t_onee, t_twoe, t_scf, t_mp2);
  }
}
