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
  int64_t geom, gdrv, xcur, gcur, gprev, step, V, b, fvec, scr1, scr2, B, atmap, ops, reps;
  int64_t gd_geoms = 0, gd_grads = 0, gd_B = 0, gd_errors = 0;
  int64_t end;  // words taken: the drivers' work starts one word further on
};

Layout layout(int32_t natoms, int32_t n, int32_t m, int32_t k) {
  const int64_t nn = n, N = natoms;
  Layout L{};
  int64_t at = 0;
  auto take = [&](int64_t words) {
    const int64_t first = at;
    at += words;
    return first;
  };
  L.geom = take(nn);
  L.gdrv = take(nn);
  L.xcur = take(nn);
  L.gcur = take(nn);
  L.gprev = take(nn);
  L.step = take(nn);
  L.V = take(nn * nn);
  L.b = take(nn);
  L.fvec = take(nn);
  L.scr1 = take(nn * nn);
  L.scr2 = take(nn * nn);
  L.B = take(nn * m);
  L.atmap = take(24 * N);
  L.ops = take(432);
  L.reps = take(N);
  if (k > 0) {
    L.gd_geoms = take(nn * k + 1);
    L.gd_grads = take(nn * k + 1);
    L.gd_B = take((int64_t{k} + 1) * (k + 1) + 1);
    L.gd_errors = take(nn * k + 1);
  }
  L.end = at;
  return L;
}

}  // namespace

int64_t penopt_words(int32_t natoms, int32_t n, int32_t m, int32_t k) { return layout(natoms, n, m, k).end; }

int32_t penopt_max_cycles(int32_t natoms, const int32_t* iopt) {
  int32_t maxcyc = iopt[kOptTsopt] == 1 ? 9 * natoms : 3 * natoms + 20;
  if (iopt[kOptOptCycles] > 0) maxcyc = iopt[kOptOptCycles];
  if (iopt[kOptOptCycles] < 0) maxcyc *= 3;
  return maxcyc;
}

void penopt_(OptimiserArgs& a, const ConstraintTables& c) {
  pick_optimiser_driver(a);
  const int32_t N = a.natoms, n = a.n, m = c.m;
  int32_t* io = a.iopt;
  double* ro = a.ropt;

  // Set-up: the state, over the caller's own records.
  const bool ts = io[kOptTsopt] == 1;
  const int32_t maxcyc = penopt_max_cycles(N, io);
  const double trust = io[kOptMaxStep] > 0 ? ro[kRoptMaxStep] : 0.3;
  const double bmax = 25.0;
  const double bmin = io[kOptEigMin] == 1 ? ro[kRoptEigMin] : 1.0e-4;
  const double tolg = io[kOptTolGrad] > 0 ? ro[kRoptTolGrad] : 3.0e-4;
  const double told = io[kOptTolBond] > 0 ? ro[kRoptTolBond] : 3.0e-4;
  const double tole = 5.0e-6;
  const double gdiis_thr = io[kOptGdiis] == 1 && ro[kRoptGdiis] > 0.0 ? ro[kRoptGdiis] : 0.1;
  const int32_t k = gdiis_points(n, ts, io);
  int32_t gdiis_state = 0;
  // The penalised Hessian has no multiplier modes: a transition-state
  // search is a plain first-order search and MODE counts its own modes.
  const int32_t kind = ts ? 1 : 0;
  int32_t follow = io[kOptMode] > 0 ? io[kOptMode] : 0;
  const int32_t update_kind = ts ? kUpdatePowell : kUpdateBfgs;
  const int32_t print = io[kOptPrint];
  const bool analytic = io[kOptNumerical] != 1;
  const int32_t project = -1;
  const int32_t partial = io[kOptPartial];
  int32_t nactive = n;
  int32_t cycle = 0;
  char prev_group[4] = "   ";
  int32_t prev_order = 1, prev_nops = 99, prev_ndof = 0;
  double grad_cut = 1.0e-7;
  int32_t converged = 0;
  if (io[kOptConvSet] == 0) {
    io[kOptConvSet] = 1;
    ro[kRoptConv] = 1.0e-8;
  }
  if ((a.usesym & 1) == 0) a.symcheck = 0;
  const int32_t mark = (a.symcheck & 1) == 0 ? -99 : -1;
  a.rmsg = 1.0;

  if (follow > n) {
    framed("  You want to follow mode " + fmt::I(follow, 3) + " but there are only " + fmt::I(n, 3) + " variables");
    ovexit_(1);
  }
  const Layout L = layout(N, n, m, k);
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
  int32_t* atmap = reinterpret_cast<int32_t*>(w + L.atmap);
  double* ops = w + L.ops;
  int32_t* reps = reinterpret_cast<int32_t*>(w + L.reps);
  int32_t* iwork = reinterpret_cast<int32_t*>(scr1);  // integer scratch of mmnumdof_ and tidysym_
  double* driver_work = w + L.end;
  const int64_t driver_words = a.work_size - first_free;

  std::fill(xcur, xcur + n, 0.0);
  cvttoan_(n, a.coord);
  std::copy_n(a.coord, n, geom);

  double E = 0.0, Eprev = 0.0, rmsd = 0.0, measure = 0.0;
  int32_t nneg = 0, rotated = 0;
  char group[4] = "C1 ";
  int32_t order = 1, nops = 1, ndof = 0, norbits = 0;
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  for (;;) {
    if (print > 1) {
      write_line("");
      write_line("  Constrained optimization in Cartesian coordinates");
      write_line("  Using Quadratic Penalty Function algorithm");
    }
    if (++cycle > maxcyc) {
      framed("  Optimization has exceeded " + fmt::I(maxcyc, 4) + " steps - stop");
      a.status = -2;
      break;
    }
    if (print > 1) framed("    Optimization Step: " + fmt::I(cycle, 3));

    // The point group of the geometry, which never rises.
    symtry_(N, a.ian, geom, group, order, a.coord, Q, nops, atmap, ops, 1.0e-5, a.usesym, 0, 3);
    int32_t dof_status = 0;
    mmnumdof_(N, nops, group, order, ndof, norbits, reps, atmap, ops, iwork, dof_status, 3);
    if (a.usesym & 1) tidysym_(N, norbits, reps, nops, atmap, ops, iwork, a.coord, 1.0e-5);
    chkrot_(Q, print, rotated);
    if (print > 1) proptc_(6, 0, N, a.ian, a.coord, a.print_fix);
    if ((a.usesym & 1) && cycle > 1) {
      if ((a.symcheck & 1) && !std::equal(group, group + 3, prev_group) && nops < prev_nops) {
        framed("  Loss of symmetry - abort optimization");
        ovexit_(1);
      }
      if (nops > prev_nops) {
        std::copy_n(prev_group, 4, group);
        order = prev_order;
        nops = prev_nops;
        ndof = prev_ndof;
      }
    }
    if (cycle >= 2 && io[kOptSkipGuess] != 2) io[kOptSkipGuess] = 1;
    keep_cycle_group(print, group, order, nops, ndof, prev_group, prev_order, prev_nops, prev_ndof);

    check_cycle_geometry(N, a.coord);

    // One energy, with the gradient when it is analytic.
    DriverArgs d = optimiser_driver_record(a);
    std::copy_n(group, 4, d.point_group.group);
    d.point_group.axis_order = order;
    d.point_group.nops = nops;
    d.point_group.atom_map = atmap;
    d.point_group.op_mat = ops;
    d.iopt = io;
    d.ropt = ro;
    d.grad_cut = grad_cut;
    d.work = driver_work;
    d.work_size = driver_words;
    d.gradient = gdrv;
    d.job_kind = analytic ? 2 : 1;
    a.driver(d);
    a.formsv_failed = d.formsv_failed;
    if (d.status < 0) {
      framed("  SCF did not converge - abort optimization");
      a.status = -29;
      break;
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

    if (!analytic) {
      NumgradArgs ng;
      ng.natoms = N;
      ng.n = n;
      ng.ian = a.ian;
      ng.coord = a.coord;
      ng.disp = geom;
      ng.basis = a.basis;
      ng.use_sym = a.usesym;
      std::copy_n(group, 4, ng.group.group);
      ng.group.axis_order = order;
      ng.group.nops = nops;
      ng.group.atom_map = atmap;
      ng.group.op_mat = ops;
      ng.nunique = norbits;
      ng.unique = reps;
      ng.rot = Q;
      ng.cycle = cycle;
      ng.charge = a.charge;
      ng.mult = a.mult;
      ng.iopt = io;
      ng.ropt = ro;
      ng.work = driver_work;
      ng.work_size = driver_words;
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
      ng.grad = gdrv;
      ng.partial = partial;
      ng.frozen = a.frozen;
      ng.formsv_failed = a.formsv_failed;
      numgrad_(ng);
      a.formsv_failed = ng.formsv_failed;
      std::copy_n(ng.group.group, 4, group);
      order = ng.group.axis_order;
      nops = ng.group.nops;
    }
    if (partial == 1) do_grad_mod_(N, gdrv, a.frozen);
    if ((a.usesym & 1) && nops > 1) tidysym_(N, norbits, reps, nops, atmap, ops, iwork, gdrv, 1.0e-7);

    std::copy_n(gdrv, n, gcur);
    std::copy_n(a.coord, n, xcur);
    if (print > 1) prntgrd_(0, N, a.ian, gcur);

    // The penalty enters through the gradient alone.
    pengrad_(n, m, c.ICTYP, c.RCON, c.SIGMA, c.IC1, c.IC2, c.IC3, c.IC4, scr1, xcur, gcur, B, partial, a.frozen);
    if (partial == 1) do_grad_mod_(N, gcur, a.frozen);
    if (print > 1) prntgrd_(1, N, a.ian, gcur);

    if (rotated & 1) rothes_(N, n, Q, scr1, a.hess);
    if (cycle > 1) {
      if (rotated & 1) rotdg_(N, Q, scr1, scr2, step, gprev);
      updhes_(n, update_kind, print, a.hess, step, gcur, gprev, scr1, scr2);
    }
    DiaghArgs dg;
    dg.cycle = cycle;
    dg.natoms = N;
    dg.n = n;
    dg.nselect = ndof;
    dg.bmin = bmin;
    dg.bmax = bmax;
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
    dg.sym = {norbits, nops, reps, atmap, ops, a.usesym};
    diagh_(dg);
    nactive = dg.nactive;
    nneg = dg.nneg;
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
        ef.maxstep = trust;
        ef.print = print;
        ef.V = V;
        ef.b = b;
        ef.g = gcur;
        ef.F = gprev;
        ef.step = step;
        ef.fvec = fvec;
        optef_(ef);
        follow = ef.follow;
      }
      if (nneg > 0 || k == 0 || (gdiis_state <= 0 && !(a.rmsg < gdiis_thr))) break;
      if (gdiis_state == 0) write_line("  Switching on GDIIS");
      GdiisArgs gd;
      gd.natoms = N;
      gd.nactive = nactive;
      gd.n = n;
      gd.k = k;
      gd.m = gdiis_state;
      gd.maxstep = trust;
      gd.print = print;
      gd.rotated = rotated;
      gd.R = Q;
      gd.V = V;
      gd.b = b;
      gd.Hinv = scr1;
      gd.xyz = xcur;
      gd.g = gcur;
      gd.step = step;
      gd.geoms = w + L.gd_geoms;
      gd.grads = w + L.gd_grads;
      gd.B = w + L.gd_B;
      gd.errors = w + L.gd_errors;
      gd.coeffs = w + L.gd_errors;
      gd.scratch1 = scr2;
      gd.scratch2 = scr2 + n;
      gdiis_(gd);
      gdiis_state = gd.m;
      if (gdiis_state != 0) break;
    }

    // The constrained convergence test, which also takes the step; its
    // energy rule compares with the previous cycle's energy (none on the
    // first).
    ChkconArgs cv;
    cv.nt = n;
    cv.tolg = tolg;
    cv.told = told;
    cv.tole = tole;
    cv.energy = E;
    cv.previous = cycle == 1 ? 0.0 : Eprev;
    cv.print = print;
    cv.g = gcur;
    cv.d = step;
    cv.x = xcur;
    cv.iopt = io;
    cv.natoms = N;
    cv.frozen = a.frozen;
    chkcon_(cv);
    a.rmsg = cv.rmsg;
    rmsd = cv.rmsd;
    measure = cv.rmsd;
    converged = cv.converged;
    Eprev = E;
    std::copy_n(gcur, n, gprev);

    if (io[kOptArchive] != 0) {
      OptimiserCheckpoint cp;
      cp.title2 = "  CONSTRAINED GEOMETRY OPTIMIZATION:  CHECKPOINT";
      cp.iopt = io;
      cp.mark = mark;
      cp.group = group;
      cp.order = order;
      cp.cycle = cycle;
      cp.rmsd = rmsd;
      write_optimiser_checkpoint(a, cp);
    }

    grad_cut = a.rmsg * 1.0e-5;
    if (grad_cut > 1.0e-7) grad_cut = 1.0e-7;
    if (grad_cut < ro[kRoptConv]) grad_cut = ro[kRoptConv];
    cvttoan_(n, xcur);
    std::copy_n(xcur, n, geom);

    if (print == 1) {
      const double Ep = io[kOptMp2] > 0 ? a.energies[1] : a.energies[0];
      write_line("");
      write_line("Cycle no: " + fmt::I(cycle, 3) + "   Energy = " + fmt::F(Ep, 15, 7) + " rmsG = " +
                 fmt::F(a.rmsg, 6, 4) + " rmsD = " + fmt::F(measure, 6, 4));
    }
    ov::out::flush_unit();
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

  if ((a.symcheck & 1) == 0 && io[kOptArchive] != 0 && a.status != -29) a.status = (converged & 1) ? 99 : -99;
  prntfinal_(N, m, c.ICTYP, c.IC1, c.IC2, c.IC3, c.IC4, geom, scr1);
}
