// The penalty-function constrained optimiser: one call runs the whole search.
#include "abinitio/optimise/penopt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/frame/archive.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/options.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/optimise/constraints_check.h"
#include "abinitio/optimise/diagh.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/gdiis.h"
#include "abinitio/optimise/gethes.h"
#include "abinitio/optimise/hessupd.h"
#include "abinitio/optimise/numgrad.h"
#include "abinitio/optimise/penalty.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symmetrise.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;

void framed(const std::string& line) {
  write_line("");
  write_line(line);
  write_line("");
}

// The blocks of the work array as 0-based word offsets, one after the
// other without gaps; integer blocks hold two integers to a word.
struct Layout {
  // geom carries the geometry from one cycle to the next. gdrv keeps the driver's gradient, while
  // gcur is the copy that also gets the penalty terms. gprev and step come from the previous cycle
  // and feed the Hessian update.
  int64_t geom, gdrv, xcur, gcur, gprev, step, V, b, fvec, scr1, scr2, B, atmap, ops, reps;
  GdiisStores gd;
  int64_t end;  // words taken: the drivers' work starts one word further on
};

// Both penopt_words and penopt_ size the work array here, so the caller's request and the carving
// cannot disagree. With 3 atoms, n = 9 and m = 1, the six leading vectors take 54 words, V starts
// at 54, scr1 at 153, B at 315, atmap at 324 and the GDIIS blocks at 831.
Layout layout(int32_t natoms, int32_t n, int32_t m, int32_t k) {
  const int64_t nn = n, N = natoms;
  Layout L{};
  WorkBlocks blocks;
  L.geom = blocks.take(nn);
  L.gdrv = blocks.take(nn);
  L.xcur = blocks.take(nn);
  L.gcur = blocks.take(nn);
  L.gprev = blocks.take(nn);
  L.step = blocks.take(nn);
  L.V = blocks.take(nn * nn);
  L.b = blocks.take(nn);
  L.fvec = blocks.take(nn);
  L.scr1 = blocks.take(nn * nn);
  L.scr2 = blocks.take(nn * nn);
  L.B = blocks.take(nn * m);
  // At two integers to a word, 24 words per atom give 48 map entries per atom.
  L.atmap = blocks.take(24 * N);
  L.ops = blocks.take(432);
  L.reps = blocks.take(N);
  L.gd.take(blocks, nn, k);
  L.end = blocks.next;
  return L;
}

}  // namespace

// Takes the cycle's geometry from geom; the later steps of the cycle work from a.coord. g must
// persist between cycles, because its prev_ fields are what the new group is compared with.
void constrained_cycle_group(OptimiserArgs& a, int32_t cycle, int32_t print, const double* geom,
                             ConstrainedCycleGroup& g) {
  const int32_t N = a.natoms;
  symtry_(N, a.ian, geom, g.group, g.order, a.coord, g.Q, g.nops, g.atmap, g.ops, 1.0e-5, a.usesym, 0, 3);
  int32_t dof_status = 0;
  mmnumdof_(N, g.nops, g.group, g.order, g.ndof, g.norbits, g.reps, g.atmap, g.ops, g.iwork, dof_status, 3);
  if (a.usesym & 1) tidysym_(N, g.norbits, g.reps, g.nops, g.atmap, g.ops, g.iwork, a.coord, 1.0e-5);
  chkrot_(g.Q, print, g.rotated);
  if (print > 1) proptc_(6, 0, N, a.ian, a.coord, a.print_fix);
  // The first cycle has no previous group to compare with, so both tests wait for the second.
  if ((a.usesym & 1) && cycle > 1) {
    // Ending the job takes all three: the check is on, the first three characters of the group
    // name differ, and there are fewer operations than before.
    if ((a.symcheck & 1) && !std::equal(g.group, g.group + 3, g.prev_group) && g.nops < g.prev_nops) {
      framed("  Loss of symmetry - abort optimization");
      ovexit_(1);
    }
    // With 2 operations before and 4 found now, nops goes back to 2, and the name, order and ndof
    // go back with it.
    if (g.nops > g.prev_nops) {
      std::copy_n(g.prev_group, 4, g.group);
      g.order = g.prev_order;
      g.nops = g.prev_nops;
      g.ndof = g.prev_ndof;
    }
  }
  if (cycle >= 2 && a.iopt[kOptSkipGuess] != 2) a.iopt[kOptSkipGuess] = 1;
  // Must follow the adjustment above, so that the next cycle compares with the group actually used
  // and not the one first found.
  keep_cycle_group(print, g.group, g.order, g.nops, g.ndof, g.prev_group, g.prev_order, g.prev_nops, g.prev_ndof);
  check_cycle_geometry(N, a.coord);
}

// Runs the driver once and returns false, with status -29 and E untouched, when it reports a
// negative status. Otherwise E is the energy being optimised: the second-order one if kOptMp2 is
// positive, else the HF one. grad is handed to the driver whichever job kind is chosen.
bool constrained_energy(OptimiserArgs& a, const ConstrainedCycleGroup& g, double grad_cut, double* work,
                        int64_t words, bool analytic, int32_t print, double* grad, double& E) {
  int32_t* io = a.iopt;
  DriverArgs d = optimiser_driver_record(a);
  std::copy_n(g.group, 4, d.point_group.group);
  d.point_group.axis_order = g.order;
  d.point_group.nops = g.nops;
  d.point_group.atom_map = g.atmap;
  d.point_group.op_mat = g.ops;
  d.iopt = io;
  d.ropt = a.ropt;
  d.grad_cut = grad_cut;
  d.work = work;
  d.work_size = words;
  d.gradient = grad;
  d.job_kind = analytic ? 2 : 1;
  a.driver(d);
  // Copied back before the status test, so the flag also reaches the caller when the SCF fails.
  a.formsv_failed = d.formsv_failed;
  if (d.status < 0) {
    framed("  SCF did not converge - abort optimization");
    a.status = -29;
    return false;
  }
  a.energies[0] = d.energy;
  if (io[kOptMp2] > 0) a.energies[1] = d.energy2;
  E = a.energies[0];
  if (print > 1) {
    write_line("");
    write_line("  E(HF)   = " + fmt::F(E, 17, 9) + " a.u.");
  }
  if (io[kOptMp2] > 0) {
    E = a.energies[1];
    if (print > 1) write_line("  E(MP2)  = " + fmt::F(E, 17, 9) + " a.u.");
  }
  return true;
}

// Fills grad by numerical differentiation. step and gprev must still hold the previous cycle's
// values, so this has to run before the new step is formed.
void constrained_numgrad(OptimiserArgs& a, ConstrainedCycleGroup& g, int32_t cycle, double* disp, double* work,
                         int64_t words, double E, const double* step, const double* gprev, double* grad) {
  NumgradArgs ng;
  ng.natoms = a.natoms;
  ng.n = a.n;
  ng.ian = a.ian;
  ng.coord = a.coord;
  ng.disp = disp;
  ng.basis = a.basis;
  ng.use_sym = a.usesym;
  std::copy_n(g.group, 4, ng.group.group);
  ng.group.axis_order = g.order;
  ng.group.nops = g.nops;
  ng.group.atom_map = g.atmap;
  ng.group.op_mat = g.ops;
  ng.nunique = g.norbits;
  ng.unique = g.reps;
  ng.cycle = cycle;
  ng.charge = a.charge;
  ng.mult = a.mult;
  ng.iopt = a.iopt;
  ng.ropt = a.ropt;
  ng.work = work;
  ng.work_size = words;
  ng.energy = E;
  ng.EIGA = a.EIGA;
  ng.CMOA = a.CMOA;
  ng.EIGB = a.EIGB;
  ng.CMOB = a.CMOB;
  ng.onee_scr = a.onee_scr;
  ng.onee_scr_words = a.onee_scr_words;
  ng.prev_step = step;
  ng.prev_grad = gprev;
  ng.hessian = a.hess;
  ng.grad = grad;
  ng.partial = a.iopt[kOptPartial];
  ng.frozen = a.frozen;
  ng.formsv_failed = a.formsv_failed;
  numgrad_(ng);
  a.formsv_failed = ng.formsv_failed;
  // The group record was passed as a copy, so its name, order and operation count are brought back
  // by hand. The atom map and the matrices are shared through pointers and need no copy.
  std::copy_n(ng.group.group, 4, g.group);
  g.order = ng.group.axis_order;
  g.nops = ng.group.nops;
}

// Options that are not set leave the defaults of ConstrainedSettings in place. The
// lowest-eigenvalue option must be exactly 1, while the others need only be positive; tole and
// bmax cannot be changed here.
ConstrainedSettings constrained_settings(const int32_t* iopt, const double* ropt) {
  ConstrainedSettings s;
  if (iopt[kOptMaxStep] > 0) s.trust = ropt[kRoptMaxStep];
  if (iopt[kOptEigMin] == 1) s.bmin = ropt[kRoptEigMin];
  if (iopt[kOptTolGrad] > 0) s.tolg = ropt[kRoptTolGrad];
  if (iopt[kOptTolBond] > 0) s.told = ropt[kRoptTolBond];
  return s;
}

// Completes the caller's records before the first cycle and returns the checkpoint mark. The mark
// depends on symcheck, so symcheck has to be cleared for a run without symmetry first.
int32_t constrained_records(OptimiserArgs& a) {
  if (a.iopt[kOptConvSet] == 0) {
    a.iopt[kOptConvSet] = 1;
    a.ropt[kRoptConv] = 1.0e-8;
  }
  if ((a.usesym & 1) == 0) a.symcheck = 0;
  return (a.symcheck & 1) == 0 ? -99 : -1;
}

// Zero, meaning no mode is followed, passes. With 9 variables mode 9 is accepted and mode 10 ends
// the job.
void check_followed_mode(int32_t follow, int32_t n) {
  if (follow <= n) return;
  framed("  You want to follow mode " + fmt::I(follow, 3) + " but there are only " + fmt::I(n, 3) + " variables");
  ovexit_(1);
}

// Nothing is allocated: the returned record points into the work array and is valid only as long
// as that is. iwork shares the scratch block, so its contents do not outlast the next use of that
// block.
ConstrainedCycleGroup constrained_group_blocks(double* atmap, double* ops, double* reps, double* scratch) {
  ConstrainedCycleGroup g;
  g.atmap = reinterpret_cast<int32_t*>(atmap);
  g.ops = ops;
  g.reps = reinterpret_cast<int32_t*>(reps);
  g.iwork = reinterpret_cast<int32_t*>(scratch);
  return g;
}

bool constrained_cycle_start(OptimiserArgs& a, int32_t& cycle, int32_t maxcyc, int32_t print,
                             const char* algorithm) {
  if (print > 1) {
    write_line("");
    write_line("  Constrained optimization in Cartesian coordinates");
    write_line(algorithm);
  }
  // The count rises before the test, so a limit of 20 lets 20 cycles run and the 21st call stops
  // with status -2.
  if (++cycle > maxcyc) {
    framed("  Optimization has exceeded " + fmt::I(maxcyc, 4) + " steps - stop");
    a.status = -2;
    return false;
  }
  if (print > 1) framed("    Optimization Step: " + fmt::I(cycle, 3));
  return true;
}

// Leaves g and x as this cycle's gradient and coordinates, both without any penalty. In the
// analytic case gdrv was already filled by constrained_energy, so that call has to come first.
void constrained_cycle_gradient(OptimiserArgs& a, ConstrainedCycleGroup& cg, int32_t cycle, bool analytic,
                                int32_t print, double* disp, double* work, int64_t words, double E,
                                const double* step, const double* gprev, double* gdrv, double* g, double* x) {
  const int32_t N = a.natoms, n = a.n;
  if (!analytic) constrained_numgrad(a, cg, cycle, disp, work, words, E, step, gprev, gdrv);
  if (a.iopt[kOptPartial] == 1) do_grad_mod_(N, gdrv, a.frozen);
  // With a single operation there is nothing to average over.
  if ((a.usesym & 1) && cg.nops > 1)
    tidysym_(N, cg.norbits, cg.reps, cg.nops, cg.atmap, cg.ops, cg.iwork, gdrv, 1.0e-7);
  std::copy_n(gdrv, n, g);
  std::copy_n(a.coord, n, x);
  if (print > 1) prntgrd_(0, N, a.ian, g);
}

// Besides returning the test's results, this stores the RMS gradient in a.rmsg.
// constrained_cycle_record and the next cycle's GDIIS decision both read it there.
ChkconArgs constrained_convergence(OptimiserArgs& a, const ConstrainedSettings& s, int32_t nt, int32_t print,
                                   double E, double previous, double* g, double* step, double* x) {
  ChkconArgs cv;
  cv.nt = nt;
  cv.tolg = s.tolg;
  cv.told = s.told;
  cv.tole = s.tole;
  cv.energy = E;
  cv.previous = previous;
  cv.print = print;
  cv.g = g;
  cv.d = step;
  cv.x = x;
  cv.iopt = a.iopt;
  cv.natoms = a.natoms;
  cv.frozen = a.frozen;
  chkcon_(cv);
  a.rmsg = cv.rmsg;
  return cv;
}

void constrained_cycle_record(OptimiserArgs& a, const ConstrainedCycleGroup& cg, int32_t mark, int32_t cycle,
                              double rmsd, double& grad_cut) {
  if (a.iopt[kOptArchive] != 0) {
    OptimiserCheckpoint cp;
    cp.title2 = "  CONSTRAINED GEOMETRY OPTIMIZATION:  CHECKPOINT";
    cp.iopt = a.iopt;
    cp.mark = mark;
    cp.group = cg.group;
    cp.order = cg.order;
    cp.cycle = cycle;
    cp.rmsd = rmsd;
    write_optimiser_checkpoint(a, cp);
  }
  // The cutoff for the next energy tightens as the gradient falls. An rmsg of 0.05 gives 5e-7, cut
  // to 1e-7; 0.004 gives 4e-8, kept; 0.0004 gives 4e-9, raised to the default convergence of 1e-8.
  // The convergence limit is applied last, so it wins even when it is above 1e-7.
  grad_cut = a.rmsg * 1.0e-5;
  if (grad_cut > 1.0e-7) grad_cut = 1.0e-7;
  if (grad_cut < a.ropt[kRoptConv]) grad_cut = a.ropt[kRoptConv];
}

void constrained_finish(OptimiserArgs& a, const ConstraintTables& c, bool success, const double* geom,
                        double* scratch) {
  // This replaces both the 0 of a converged run and the -2 of one that ran out of cycles; only the
  // SCF failure code -29 is preserved.
  if ((a.symcheck & 1) == 0 && a.iopt[kOptArchive] != 0 && a.status != -29) a.status = success ? 99 : -99;
  prntfinal_(a.natoms, c.m, c.ICTYP, c.IC1, c.IC2, c.IC3, c.IC4, geom, scratch);
}

void constrained_cycle_row(int32_t print, int32_t cycle, double E, double rmsg, double rmsd, const char* rmsg_label) {
  if (print == 1) {
    write_line("");
    write_line("Cycle no: " + fmt::I(cycle, 3) + "   Energy = " + fmt::F(E, 15, 7) + rmsg_label + fmt::F(rmsg, 6, 4) +
               " rmsD = " + fmt::F(rmsd, 6, 4));
  }
  // Flushed at every print level, so the output so far can be read while the next cycle runs.
  ov::out::flush_unit();
}

int64_t penopt_words(int32_t natoms, int32_t n, int32_t m, int32_t k) { return layout(natoms, n, m, k).end; }

// For 10 atoms a minimum search gets 50 cycles and a transition-state search 90. A positive option
// replaces the number, and a negative one triples the default, here to 150 or 270.
int32_t penopt_max_cycles(int32_t natoms, const int32_t* iopt) {
  int32_t maxcyc = iopt[kOptTsopt] == 1 ? 9 * natoms : 3 * natoms + 20;
  if (iopt[kOptOptCycles] > 0) maxcyc = iopt[kOptOptCycles];
  if (iopt[kOptOptCycles] < 0) maxcyc *= 3;
  return maxcyc;
}

// Each cycle finds the group, gets energy and gradient, adds the penalty, updates and diagonalises
// the Hessian, then forms, tests and takes a step. Between cycles it carries a.hess, step, gprev,
// the GDIIS state, the followed mode, Eprev and grad_cut. Leaving the loop by any break still
// reaches constrained_finish.
void penopt_(OptimiserArgs& a, const ConstraintTables& c) {
  pick_optimiser_driver(a);
  const int32_t N = a.natoms, n = a.n, m = c.m;
  int32_t* io = a.iopt;
  double* ro = a.ropt;

  // Set-up: the state, over the caller's own records.
  const bool ts = io[kOptTsopt] == 1;
  const int32_t maxcyc = penopt_max_cycles(N, io);
  const ConstrainedSettings set = constrained_settings(io, ro);
  const double gdiis_thr = io[kOptGdiis] == 1 && ro[kRoptGdiis] > 0.0 ? ro[kRoptGdiis] : 0.1;
  const int32_t k = gdiis_points(n, ts, io);
  int32_t gdiis_state = 0;
  // The penalised Hessian has no multiplier modes: a transition-state
  // search is a plain first-order search and MODE counts its own modes.
  const int32_t kind = ts ? 1 : 0;
  int32_t follow = io[kOptMode] > 0 ? io[kOptMode] : 0;
  // BFGS tends to keep the Hessian positive definite, which suits a minimum. A transition state
  // needs one negative eigenvalue, which the Powell update allows.
  const int32_t update_kind = ts ? kUpdatePowell : kUpdateBfgs;
  const int32_t print = io[kOptPrint];
  const bool analytic = io[kOptNumerical] != 1;
  const int32_t project = -1;
  const int32_t partial = io[kOptPartial];
  int32_t nactive = n;
  int32_t cycle = 0;
  double grad_cut = 1.0e-7;
  int32_t converged = 0;
  const int32_t mark = constrained_records(a);
  // No gradient has been tested yet; 1.0 keeps GDIIS off in the first cycle under the default
  // threshold of 0.1.
  a.rmsg = 1.0;

  check_followed_mode(follow, n);
  const Layout L = layout(N, n, m, k);
  // A count from 1, so it names the same word as offset L.end. With L.end at 900 and 1000 words in
  // all, the driver starts at offset 900 and is told it has 99.
  const int64_t first_free = L.end + 1;
  if (first_free > a.work_size) {
    write_line("");
    write_line("  Insufficient core for Tripos forcefield in PENOPT");
    write_line("    Requested " + fmt::I(first_free, 10) + " words  Only " + fmt::I(a.work_size, 10) + " available");
    write_line("");
    ovexit_(9);
  }
  double* w = a.work;
  double* geom = w + L.geom;
  double* gdrv = w + L.gdrv;
  double* xcur = w + L.xcur;
  double* gcur = w + L.gcur;
  double* gprev = w + L.gprev;
  double* step = w + L.step;
  double* V = w + L.V;
  double* b = w + L.b;
  double* fvec = w + L.fvec;
  double* scr1 = w + L.scr1;
  double* scr2 = w + L.scr2;
  double* B = w + L.B;
  // scr1 is the integer scratch of mmnumdof_ and tidysym_.
  ConstrainedCycleGroup cg = constrained_group_blocks(w + L.atmap, w + L.ops, w + L.reps, scr1);
  double* driver_work = w + L.end;
  const int64_t driver_words = a.work_size - first_free;

  std::fill(xcur, xcur + n, 0.0);
  cvttoan_(n, a.coord);
  std::copy_n(a.coord, n, geom);

  double E = 0.0, Eprev = 0.0, rmsd = 0.0, measure = 0.0;
  int32_t nneg = 0;

  for (;;) {
    if (!constrained_cycle_start(a, cycle, maxcyc, print, "  Using Quadratic Penalty Function algorithm")) break;

    // The point group of the geometry, which never rises.
    constrained_cycle_group(a, cycle, print, geom, cg);

    // One energy, with the gradient when it is analytic.
    if (!constrained_energy(a, cg, grad_cut, driver_work, driver_words, analytic, print, gdrv, E)) break;
    constrained_cycle_gradient(a, cg, cycle, analytic, print, geom, driver_work, driver_words, E, step, gprev, gdrv,
                               gcur, xcur);

    // The penalty enters through the gradient alone.
    pengrad_(n, m, c.ICTYP, c.RCON, c.SIGMA, c.IC1, c.IC2, c.IC3, c.IC4, scr1, xcur, gcur, B, partial, a.frozen);
    if (partial == 1) do_grad_mod_(N, gcur, a.frozen);
    if (print > 1) prntgrd_(1, N, a.ian, gcur);

    // The Hessian still belongs to the old orientation, while gcur and xcur are in the new one.
    // This applies in the first cycle too, since a starting Hessian is also turned.
    if (cg.rotated & 1) rothes_(N, n, cg.Q, scr1, a.hess);
    if (cycle > 1) {
      // step and gprev date from the previous orientation. They must be turned before updhes_ sets
      // them against the new gcur, or the gradient change would include the rotation.
      if (cg.rotated & 1) rotdg_(N, cg.Q, scr1, scr2, step, gprev);
      updhes_(n, update_kind, print, a.hess, step, gcur, gprev, scr1, scr2);
    }
    DiaghArgs dg;
    dg.cycle = cycle;
    dg.natoms = N;
    dg.n = n;
    dg.nselect = cg.ndof;
    dg.bmin = set.bmin;
    dg.bmax = set.bmax;
    dg.project = project;
    dg.symcheck = a.symcheck;
    dg.print = print;
    dg.Z = a.ian;
    dg.H = a.hess;
    dg.V = V;
    dg.b = b;
    dg.xyz = a.coord;
    dg.work = scr1;
    dg.work2 = scr2;
    dg.sym = {cg.norbits, cg.nops, cg.reps, cg.atmap, cg.ops, a.usesym};
    diagh_(dg);
    nactive = dg.nactive;
    nneg = dg.nneg;
    // diagh_ may change the flag; the next cycle's symmetry test and constrained_finish then see
    // the new value.
    a.symcheck = dg.symcheck;

    // The step: eigenvector following, or GDIIS near a minimum.
    for (;;) {
      if (gdiis_state > 0 && nneg > 0) write_line("  Hessian indefinite - switching off GDIIS");
      if (nneg > 0 || gdiis_state == 0) {
        OptefArgs ef;
        ef.cycle = cycle;
        ef.nactive = nactive;
        ef.n = n;
        ef.kind = kind;
        ef.nneg = nneg;
        ef.follow = follow;
        ef.maxstep = set.trust;
        ef.print = print;
        ef.V = V;
        ef.b = b;
        ef.g = gcur;
        // gprev can be lent out here because updhes_ has finished with it and it is refilled from
        // gcur at the end of the cycle.
        ef.F = gprev;
        ef.step = step;
        ef.fvec = fvec;
        optef_(ef);
        follow = ef.follow;
      }
      // a.rmsg is still the previous cycle's value, as the convergence test comes later. The
      // threshold only governs switching on: once gdiis_state is positive, a larger gradient does
      // not stop GDIIS, but a negative eigenvalue passes over it for the cycle.
      if (nneg > 0 || k == 0 || (gdiis_state <= 0 && !(a.rmsg < gdiis_thr))) break;
      if (gdiis_state == 0) write_line("  Switching on GDIIS");
      GdiisArgs gd;
      gd.natoms = N;
      gd.nactive = nactive;
      gd.n = n;
      gd.k = k;
      gd.m = gdiis_state;
      gd.maxstep = set.trust;
      gd.print = print;
      gd.rotated = cg.rotated;
      gd.R = cg.Q;
      gd.V = V;
      gd.b = b;
      gd.Hinv = scr1;
      gd.xyz = xcur;
      gd.g = gcur;
      gd.step = step;
      L.gd.attach(gd, w);
      gd.scratch1 = scr2;
      // scr2 is split in two: the first n words are scratch1 and the remaining n * n - n are
      // scratch2.
      gd.scratch2 = scr2 + n;
      gdiis_(gd);
      gdiis_state = gd.m;
      // A state of zero sends control round again, so optef_ forms a step from the same gradient
      // and eigenvectors before GDIIS is tried afresh.
      if (gdiis_state != 0) break;
    }

    // The constrained convergence test, which also takes the step; its
    // energy rule compares with the previous cycle's energy (none on the
    // first).
    const ChkconArgs cv = constrained_convergence(a, set, n, print, E, cycle == 1 ? 0.0 : Eprev, gcur, step, xcur);
    rmsd = cv.rmsd;
    measure = cv.rmsd;
    converged = cv.converged;
    Eprev = E;
    // The saved gradient includes the penalty, so the next update learns the curvature of the
    // penalised energy.
    std::copy_n(gcur, n, gprev);

    constrained_cycle_record(a, cg, mark, cycle, rmsd, grad_cut);
    // Converts the new coordinates as a.coord was converted before the loop, so geom stays in the
    // same units. xcur is refilled from a.coord in the next cycle.
    cvttoan_(n, xcur);
    std::copy_n(xcur, n, geom);

    constrained_cycle_row(print, cycle, io[kOptMp2] > 0 ? a.energies[1] : a.energies[0], a.rmsg, measure,
                          " rmsG = ");
    if (converged & 1) {
      if (print > 1 && nneg == 1) {
        const int32_t j = std::min(nactive, 6);
        write_line("");
        write_line(" Lowest " + fmt::I(j, 2) + " Hessian eigenvectors");
        prntv_(j, n, V);
      }
      a.status = 0;
      break;
    }
  }

  // geom holds the last step taken, even if the following energy failed or the cycle limit was
  // reached.
  constrained_finish(a, c, (converged & 1) != 0, geom, scr1);
}
