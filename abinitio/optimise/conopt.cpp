// The Lagrange-multiplier constrained optimiser: one call runs the search.
#include "abinitio/optimise/conopt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/options.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/optimise/conef.h"
#include "abinitio/optimise/conorder.h"
#include "abinitio/optimise/constraints.h"
#include "abinitio/optimise/diagh.h"
#include "abinitio/optimise/gethes.h"
#include "abinitio/optimise/hessupd.h"
#include "abinitio/optimise/project.h"
#include "abinitio/symmetry/symmetrise.h"
#include "utils/format.h"
#include "utils/output.h"

// Runs a constrained optimisation from start to final report in one call, with its arrays cut from
// the caller's work array. Each cycle determines the point group, takes the energy and gradient,
// adds the constraint terms, prepares and borders the Hessian, and gets a step from condiagh_ and
// conef_ before testing convergence. The order carries state forward: the count of non-positive
// modes from one cycle decides whether the next one watches for oscillation, and the saved
// gradient and step feed the next Hessian update. conopt_work holds that count and the oscillation
// record.
ConoptWork conopt_work;
void reset_conopt_() { conopt_work = ConoptWork{}; }

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;

// The eighteen blocks of the work array as 0-based word offsets, one after
// the other; integer blocks hold two integers to a word.
struct Layout {
  int64_t geom, xosc, hist, gdrv, x, g, gprev, step, Hb, V, b, fvec, scr1, scr2, B, atmap, ops, reps;
  int64_t need;  // words needed: the 1-based index of the drivers' first word
};

// Both conopt_words and conopt_ use this function, so the size a caller asks for and the offsets
// used here cannot drift apart. A new block belongs before need is set.
Layout layout(int32_t natoms, int32_t m) {
  // The sizes are 64-bit because the square blocks outgrow 32 bits early: nt = 46341 already
  // squares past the int32 limit.
  const int64_t N = natoms, n = 3 * N, nt = n + m;
  Layout L{};
  WorkBlocks blocks;
  L.geom = blocks.take(nt);
  L.xosc = blocks.take(nt);
  L.hist = blocks.take(3 * int64_t{m});
  L.gdrv = blocks.take(2 * n);
  L.x = blocks.take(nt);
  L.g = blocks.take(nt);
  L.gprev = blocks.take(nt);
  L.step = blocks.take(nt);
  L.Hb = blocks.take(nt * nt);
  L.V = blocks.take(nt * nt);
  L.b = blocks.take(nt);
  L.fvec = blocks.take(nt);
  L.scr1 = blocks.take(n * n);
  L.scr2 = blocks.take(n * n);
  L.B = blocks.take(m * nt);
  L.atmap = blocks.take(24 * N);
  L.ops = blocks.take(432);
  L.reps = blocks.take(N);
  L.need = blocks.next + 1;
  return L;
}

}  // namespace

int64_t conopt_words(int32_t natoms, int32_t m) { return layout(natoms, m).need; }

// A positive option replaces the default limit, and a negative one triples it whatever its size.
// For nt = 13 the default is 39 cycles for a transition state and 33 for a minimum, or 117 and 99
// when tripled.
int32_t conopt_max_cycles(int32_t nt, const int32_t* iopt) {
  int32_t maxcyc = iopt[kOptTsopt] == 1 ? 3 * nt : nt + 20;
  if (iopt[kOptOptCycles] > 0) maxcyc = iopt[kOptOptCycles];
  if (iopt[kOptOptCycles] < 0) maxcyc *= 3;
  return maxcyc;
}

// The loop ends on convergence, on persistent oscillation, on an energy failure or when
// constrained_cycle_start refuses another cycle. Each of these exits still reaches
// constrained_finish, which takes its geometry from geom.
void conopt_(OptimiserArgs& a, const ConstraintTables& c) {
  pick_optimiser_driver(a);
  const int32_t N = a.natoms, n = a.n, m = c.m, nt = n + m;
  int32_t* io = a.iopt;
  double* ro = a.ropt;
  ConoptWork& cw = conopt_work;

  // Set-up.
  double grad_cut = 1.0e-7;
  const int32_t mark = constrained_records(a);

  const Layout L = layout(N, m);
  // Tested before any pointer into the work array is formed or written through.
  if (L.need > a.work_size) {
    write_line("");
    write_line("  Insufficient memory for Constrained optimization in CONOPT");
    write_line("     Requested " + fmt::I(L.need, 10) + " words, only " + fmt::I(a.work_size, 10) + " available");
    write_line("");
    ovexit_(9);
  }

  const bool ts = io[kOptTsopt] == 1;
  const int32_t maxcyc = conopt_max_cycles(nt, io);
  const ConstrainedSettings set = constrained_settings(io, ro);
  // Number of non-positive modes the bordered Hessian should show: one per constraint, plus one
  // for a transition state. It is set again from r after each decomposition.
  int32_t expected = ts ? m + 1 : m;
  const int32_t update_kind = ts ? kUpdatePowell : kUpdateBfgs;
  // The option counts modes after the constraint modes, while conef_ counts all of them: mode 2
  // with m = 1 becomes 3. Zero means no following.
  int32_t follow = io[kOptMode] > 0 ? m + io[kOptMode] : 0;
  const int32_t print = io[kOptPrint];
  const bool analytic = io[kOptNumerical] != 1;
  const int32_t partial = io[kOptPartial];
  int32_t cycle = 0;
  double Eprev = 0.0;
  int32_t converged = 0;
  bool gave_up = false;  // persistent oscillation
  // Clears the oscillation history, which would otherwise carry over from an earlier optimisation.
  cw.osc = ChkoscilArgs{};
  std::fill(cw.osc_energies, cw.osc_energies + 3, 0.0);
  a.rmsg = 1.0;
  check_followed_mode(follow, n);

  double* w = a.work;
  double* geom = w + L.geom;
  double* xosc = w + L.xosc;
  double* hist = w + L.hist;
  double* gdrv = w + L.gdrv;
  double* x = w + L.x;
  double* g = w + L.g;
  double* gprev = w + L.gprev;
  double* step = w + L.step;
  double* Hb = w + L.Hb;
  double* V = w + L.V;
  double* b = w + L.b;
  double* fvec = w + L.fvec;
  double* scr1 = w + L.scr1;
  double* scr2 = w + L.scr2;
  double* B = w + L.B;
  // scr1 is the integer scratch of mmnumdof_ and tidysym_.
  ConstrainedCycleGroup cg = constrained_group_blocks(w + L.atmap, w + L.ops, w + L.reps, scr1);
  // need counts from 1, so offset need - 1 is the first word behind the blocks.
  double* driver_work = w + (L.need - 1);
  const int64_t driver_words = a.work_size - L.need;

  // x holds n coordinates followed by m multipliers, so this also starts the multipliers at zero.
  std::fill(x, x + nt, 0.0);
  cvttoan_(n, a.coord);
  std::copy_n(a.coord, n, geom);

  double E = 0.0, rmsd = 0.0;
  int32_t r = m, s = nt;

  for (;;) {
    if (!constrained_cycle_start(a, cycle, maxcyc, print, "  Using Lagrange multiplier algorithm")) break;

    // The point group of the geometry, which never rises.
    constrained_cycle_group(a, cycle, print, geom, cg);

    // Energy and gradient; again after an interpolation of the geometry.
    bool scf_failed = false, interpolated = false;
    // Goes round again only after an interpolated geometry, which needs its own energy, gradient
    // and constraint terms; otherwise one pass is enough.
    for (;;) {
      if (!constrained_energy(a, cg, grad_cut, driver_work, driver_words, analytic, print, gdrv, E)) {
        scf_failed = true;
        // Block 1 holds the variable vector in bohr after an interpolation:
        // the final report must see the failed geometry in Angstrom.
        if (interpolated) {
          std::copy_n(a.coord, n, geom);
          cvttoan_(n, geom);
        }
        break;
      }
      constrained_cycle_gradient(a, cg, cycle, analytic, print, geom, driver_work, driver_words, E, step, gprev,
                                 gdrv, g, x);

      CongradArgs lg;
      lg.n = n;
      lg.m = m;
      lg.nt = nt;
      lg.ICTYP = c.ICTYP;
      lg.RCON = c.RCON;
      lg.SIGMA = c.SIGMA;
      lg.IC1 = c.IC1;
      lg.IC2 = c.IC2;
      lg.IC3 = c.IC3;
      lg.IC4 = c.IC4;
      lg.x = x;
      lg.g = g;
      lg.B = B;
      lg.natoms = N;
      lg.partial = partial;
      lg.frozen = a.frozen;
      // Needs the x and g that constrained_cycle_gradient has just set. The B filled here is the
      // border that conhess_ uses further down, so it has to belong to the final geometry of this
      // loop.
      congrad_(lg);
      if (partial == 1) do_grad_mod_(N, g, a.frozen);
      if (print > 1) {
        prntgrd_(1, N, a.ian, g);
        prntcon_(m, x + n, g + n);
      }

      // The watch needs a decomposition with the expected structure: never
      // in the first cycle.
      if (cw.found_neg != expected) break;
      // Copies the multipliers too and leaves geom in bohr until the end of the cycle, where it is
      // rebuilt in Angstrom.
      std::copy_n(x, nt, geom);
      // A reference, not a fresh structure: the inputs are renewed below, while the oscillation
      // count builds up over the cycles and is tested after the step.
      ChkoscilArgs& o = cw.osc;
      o.n = n;
      o.m = m;
      o.ICTYP = c.ICTYP;
      o.IC1 = c.IC1;
      o.IC2 = c.IC2;
      o.IC3 = c.IC3;
      o.IC4 = c.IC4;
      o.tol = set.tolg;
      o.energy = E;
      o.x = x;
      o.previous = xosc;
      o.g = g;
      o.energies = cw.osc_energies;
      o.deviations = hist;
      chkoscil_(o);
      if ((o.flag & 1) == 0) break;
      // modd_ is given the old coordinates in a.coord together with x, so a.coord may be
      // overwritten only afterwards.
      modd_(n, a.coord, x, step);
      std::copy_n(x, n, a.coord);
      interpolated = true;
    }
    if (scf_failed) break;

    // The bordered Hessian of this geometry.
    const int32_t nn = n;
    // The first cycle has no earlier step or gradient to update from and takes the Hessian as
    // supplied, turned first if the frame was rotated. Projection works on the copy in V, which
    // leaves a.hess unprojected for later updates.
    if (cycle == 1) {
      if (cg.rotated & 1) rothes_(N, n, cg.Q, scr1, a.hess);
      std::copy_n(a.hess, int64_t{n} * n, V);
      project_(N, n, print, a.coord, scr2, scr1, V);
      if (a.symcheck & 1) {
        ssqeig_ab_(nn, V, b);
        SymchkArgs sc;
        sc.natoms = N;
        sc.n = n;
        sc.nselect = cg.ndof;
        sc.print = print;
        sc.xyz = a.coord;
        sc.Z = a.ian;
        sc.flags = reinterpret_cast<int32_t*>(scr2);
        sc.work = scr1;
        sc.b = b;
        sc.V = V;
        sc.H = a.hess;
        sc.sym = {cg.norbits, cg.nops, cg.reps, cg.atmap, cg.ops, a.usesym};
        symchk_(sc);
        if (sc.status != 0) {
          // symchk_ explains itself above print level 1 only; the job
          // must not end without a word.
          if (print <= 1) hessian_contamination_message();
          ovexit_(1);
        }
        // The diagonalisation above left eigenvectors in V, so the matrix is loaded again before
        // conhess_ reads it.
        std::copy_n(a.hess, int64_t{n} * n, V);
      }
    } else {
      // The stored step and previous gradient belong to the old frame. They must turn together
      // with the Hessian, or the update would mix two orientations.
      if (cg.rotated & 1) {
        rothes_(N, n, cg.Q, scr1, a.hess);
        rotdg_(N, cg.Q, scr1, scr2, step, gprev);
      }
      // The update uses gdrv and gprev, the energy gradients without constraint terms, so a.hess
      // remains a Hessian of the energy alone. modhess_ brings the constraints in afterwards, and
      // only in the copy V.
      updhes_(n, update_kind, print, a.hess, step, gdrv, gprev, scr1, scr2);
      std::copy_n(a.hess, int64_t{n} * n, V);
      modhess_(nt, n, m, c.ICTYP, c.IC1, c.IC2, c.IC3, c.IC4, x, scr1, scr2, V);
      project_(N, n, print, a.coord, scr2, scr1, V);
    }
    conhess_(nt, n, m, V, B, Hb);
    // Frozen atoms: the caller's own Hessian, for the next update.
    if (partial == 1) freezehess_(N, n, a.hess, a.frozen);
    // Must follow updhes_: saved any earlier, the old and new gradients would be identical and the
    // update would see no change.
    std::copy_n(gdrv, n, gprev);

    // The step.
    CondiaghArgs dg;
    dg.H = Hb;
    dg.nt = nt;
    dg.m = m;
    dg.ndof = cg.ndof;
    dg.natoms = N;
    dg.Z = a.ian;
    dg.Q = cg.Q;
    dg.group = cg.group;
    dg.order = cg.order;
    dg.tol = 1.0e-5;
    dg.symcheck = a.symcheck;
    dg.V = V;
    dg.b = b;
    dg.x = x;
    dg.scratch = scr1;
    dg.bmin = set.bmin;
    dg.bmax = set.bmax;
    dg.print = print;
    condiagh_(dg);
    r = dg.r;
    s = dg.s;
    cw.found_neg = dg.f;
    // conef_ picks the constraint modes by position, as the first r, so any reordering of b and V
    // has to happen before it. A transition state with r = 1 and two non-positive modes comes
    // through here.
    if (r < cw.found_neg) conorder_(nt, n, r, cw.found_neg, reinterpret_cast<int32_t*>(scr1), scr2, b, V);
    // Uses r rather than m, because condiagh_ may have changed the number of constraint modes. The
    // value is both the count of modes to maximise now and the structure the next cycle's
    // oscillation watch requires.
    expected = ts ? r + 1 : r;

    ConefArgs ef;
    ef.cycle = cycle;
    ef.s = s;
    ef.nt = nt;
    ef.r = r;
    ef.p = expected;
    ef.f = cw.found_neg;
    ef.follow = follow;
    ef.maxstep = set.trust;
    ef.print = print;
    ef.V = V;
    ef.b = b;
    ef.g = g;
    // scr1 is free again here: condiagh_ and conorder_ have finished with it.
    ef.F = scr1;
    ef.step = step;
    ef.fvec = fvec;
    conef_(ef);
    // conef_ may have switched the followed mode or turned following off, and the next cycle must
    // start from that choice. fvec has a block of its own so that its vector lasts until then.
    follow = ef.follow;

    const ChkconArgs cv = constrained_convergence(a, set, nt, print, E, Eprev, g, step, x);
    rmsd = cv.rmsd;
    converged = cv.converged;
    // More than five oscillations without convergence end the run. The flag is set to true only to
    // leave through the normal exit after this cycle has been recorded; gave_up keeps the two
    // outcomes apart, giving status -2 instead of 0.
    if (cw.osc.oscillations > 5 && (converged & 1) == 0) {
      write_line("");
      write_line("  Persistent oscillation");
      write_line("  Aborting optimization with the current structure");
      write_line("");
      converged = -1;
      gave_up = true;
    }

    constrained_cycle_record(a, cg, mark, cycle, rmsd, grad_cut);
    // Restores geom to Angstrom from the bohr values in x, for the next cycle or the final report.
    std::copy_n(x, n, geom);
    cvttoan_(n, geom);
    Eprev = E;

    constrained_cycle_row(print, cycle, E, a.rmsg, rmsd, "  rmsg = ");
    if (converged & 1) {
      // Listed only when there is exactly one non-positive mode beyond the constraints. The offset
      // of m columns skips the constraint modes, so the listing starts at that mode.
      if (print > 1 && cw.found_neg == m + 1) {
        const int32_t k = std::min(s, 6);
        write_line("");
        write_line("  Lowest " + fmt::I(k, 2) + " Hessian eigenvectors");
        prntv_(k, nt, V + int64_t{m} * nt);
      }
      // An optimisation given up is not a success.
      a.status = gave_up ? -2 : 0;
      break;
    }
  }

  // A run given up is not a success, though chkcon_'s flag may say so.
  constrained_finish(a, c, (converged & 1) && !gave_up, geom, scr1);
}
