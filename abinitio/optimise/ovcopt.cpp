// The unconstrained optimisation driver: one call runs the whole search.
#include "abinitio/optimise/ovcopt.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/frame/archive.h"
#include "abinitio/optimise/archive_record.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/options.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/optimise/convergence.h"
#include "abinitio/optimise/diagh.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/gdiis.h"
#include "abinitio/optimise/gethes.h"
#include "abinitio/optimise/hessupd.h"
#include "abinitio/optimise/linesearch.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symmetrise.h"
#include "utils/format.h"
#include "utils/output.h"

// Optimises a molecular geometry in Cartesian coordinates, with its large arrays carved out of one
// caller-supplied work array. Each pass of the main loop finds the symmetry of the current
// geometry and calls the energy driver through a function pointer. It then either tries another
// point along the last step or updates the Hessian, forms a new step and tests convergence. The
// line-search state and the uphill flag live in this global, so they carry over between calls of
// ovcopt_ until reset_ovcopt_ clears them. The helpers ahead of the main routine build the driver
// record, the checkpoint and the memory layout that it uses.
OvcoptWork ovcopt_work;
void reset_ovcopt_() { ovcopt_work = OvcoptWork{}; }

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;

constexpr int32_t kExitMp2LineSearch = 68;  // "Line search/step reduction not available with analytical MP2 gradients"

void framed(const std::string& line) {
  write_line("");
  write_line(line);
  write_line("");
}

// The blocks of the work array, as 0-based word offsets.  From the current
// gradient on every block is one word longer than its contents.  Integer
// blocks take one word per two integers.
struct Layout {
  int64_t geom = 0, gdrv = 0, xcur = 0, xprev = 0, gcur = 0, gprev = 0, step = 0, V = 0, b = 0, fvec = 0, xnew = 0,
          scr2 = 0;
  GdiisStores gd;
  int64_t atmap = 0, ops = 0, reps = 0;
  int64_t end = 0;  // first word of the drivers' work
};

// Both ovcopt_words and ovcopt_ get their offsets here, so the size a caller asks for and the size
// the run checks cannot drift apart. A new block belongs before the line that sets end.
Layout layout(int32_t natoms, int32_t n, int32_t k) {
  // Widened to 64 bits because n * n no longer fits 32 bits once n passes 46340.
  const int64_t nn = n, N = natoms;
  Layout L;
  WorkBlocks blocks;
  L.geom = blocks.take(nn);
  L.gdrv = blocks.take(nn);
  L.xcur = blocks.take(nn);
  L.xprev = blocks.take(nn);
  L.gcur = blocks.take(nn + 1);
  L.gprev = blocks.take(nn + 1);
  L.step = blocks.take(nn + 1);
  L.V = blocks.take(nn * nn + 1);
  L.b = blocks.take(nn + 1);
  L.fvec = blocks.take(nn + 1);
  // The projection of diagh_ needs 6n words here, more than n*n for one atom.
  L.xnew = blocks.take(std::max(nn * nn, 6 * nn) + 1);
  L.scr2 = blocks.take(nn * nn + 1);
  L.gd.take(blocks, nn, k);
  // Holds 48 integers per atom at two to a word: three atoms need 144 integers, and 48 * 3 / 2 + 1
  // gives 73 words, room for 146.
  L.atmap = blocks.take(48 * N / 2 + 1);
  L.ops = blocks.take(433);
  // The extra word also covers the rounding down for odd N: five atoms get 3 words, which hold 6
  // integers.
  L.reps = blocks.take(N / 2 + 1);
  L.end = blocks.next;
  return L;
}


// Longer text is cut and shorter text blank-filled, so the result is exactly 80 characters.
std::string padded80(std::string_view s) {
  std::string t(s.substr(0, std::min<size_t>(s.size(), 80)));
  t.resize(80, ' ');
  return t;
}

}  // namespace

// Fills in only the pointers that are still null, so a caller can supply its own driver or
// gradient routine. The two are handled separately: a caller's driver still gets scfgrad_ if it
// brings no gradient.
void pick_optimiser_driver(OptimiserArgs& a) {
  if (!a.gradient) a.gradient = scfgrad_;
  if (a.driver) return;
  if (a.model == 1)
    a.driver = orvanedirect_;
  else if (a.model == 2)
    a.driver = orvanehybrid_;
  else
    a.driver = static_cast<void (*)(DriverArgs&)>(orvaneincore_);
}

void keep_cycle_group(int32_t print, const char* group, int32_t order, int32_t nops, int32_t ndof, char* prev_group,
                      int32_t& prev_order, int32_t& prev_nops, int32_t& prev_ndof) {
  if (print > 1) {
    write_line("");
    write_line("    Point Group: " + fmt::A(group, 3) + " Order: " + fmt::I(order, 3) + " NSymop: " + fmt::I(nops, 3));
    write_line("    This system has " + fmt::I(ndof, 3) + " degrees of freedom");
  }
  // Four characters are the three-letter label and its terminator. ovcopt_ compares the next
  // cycle's group with these saved values.
  std::copy_n(group, 4, prev_group);
  prev_order = order;
  prev_nops = nops;
  prev_ndof = ndof;
}

// The order matters: chkdist_ must see the coordinates before cvttoau_ converts them in place.
// Callers therefore have to treat coord as being in the other unit afterwards.
void check_cycle_geometry(int32_t natoms, double* coord) {
  int32_t too_close = 0;
  chkdist_(natoms, coord, too_close);
  if (too_close != 0) ovexit_(1);
  cvttoau_(natoms, coord);
}

// Copies what stays with the caller's arguments. The group found in the cycle, the options, the
// gradient block, the work space and the job kind are filled in by ovcopt_ afterwards, on each
// pass.
DriverArgs optimiser_driver_record(const OptimiserArgs& a) {
  DriverArgs d;
  d.natoms = a.natoms;
  d.ian = a.ian;
  d.coord = a.coord;
  d.basis = a.basis;
  // Flags of this kind are tested by their lowest bit, so both 1 and -1 count as set and 0 does
  // not.
  d.point_group.use_sym = (a.usesym & 1) != 0;
  d.charge = a.charge;
  d.mult = a.mult;
  d.EIGA = a.EIGA;
  d.CMOA = a.CMOA;
  d.EIGB = a.EIGB;
  d.CMOB = a.CMOB;
  d.onee_scr = a.onee_scr;
  d.onee_scr_words = a.onee_scr_words;
  // The array called frozen is nonzero for atoms that may move and zero for atoms held fixed, as
  // do_grad_mod_ shows, hence the opposite name here.
  d.free_atoms = a.frozen;
  d.formsv_failed = a.formsv_failed;
  return d;
}

// The padded titles and the label are locals that live until wrarc_ returns, so the record may
// refer to them without owning them.
void write_optimiser_checkpoint(const OptimiserArgs& a, const OptimiserCheckpoint& cp) {
  const std::string t1 = padded80("  INTERMEDIATE ARCHIVE FILE");
  const std::string t2 = padded80(cp.title2);
  char label[4] = "   ";
  std::copy_n(cp.group, 3, label);
  ArchiveContent c = step_archive_record(a);
  c.unrestricted = a.mult > 1 || cp.iopt[kOptUhf] != 0 ? -1 : 0;
  c.title1 = t1;
  c.title2 = t2;
  c.runtype = kRunOptimise;
  c.iopt = cp.iopt;
  c.status = cp.mark;
  c.energies = a.energies;
  c.group = label;
  c.order = cp.order;
  c.cycle = cp.cycle;
  c.cycle_r1 = a.rmsg;
  c.cycle_r2 = cp.rmsd;
  wrarc_(c);
}

// The number of earlier points GDIIS may store; 0 switches it off, which is the result for
// transition state searches and for a single atom. Three atoms give n = 9 and (9 - 6) / 2 + 1 = 2
// points.
int32_t gdiis_points(int32_t n, bool ts, const int32_t* iopt) {
  return iopt[kOptGdiis] == 1 && !ts && n >= 4 ? (n - 6) / 2 + 1 : 0;
}

// Counts this routine's own blocks alone; the energy driver's work space comes on top. k must be
// the value gdiis_points gives for the same options, or the run will lay out a different size.
int64_t ovcopt_words(int32_t natoms, int32_t n, int32_t k) { return layout(natoms, n, k).end; }

// Zeroes the gradient of each atom whose entry is 0. With entries 1, 0, 1 the elements g[3] to
// g[5] are cleared and the other six stay.
void do_grad_mod_(const int32_t& natoms, double* g, const int32_t* frozen) {
  for (int32_t i = 0; i < natoms; ++i)
    if (frozen[i] == 0) std::fill(g + 3 * int64_t{i}, g + 3 * int64_t{i} + 3, 0.0);
}

// Leaves status 0 on convergence, -2 when the cycles run out and -29 when the driver fails. If
// symcheck ends up with its low bit clear and archiving is on, convergence is reported as 99 and
// running out of cycles as -99, while -29 is kept. The Hessian is updated in place in the caller's
// array.
void ovcopt_(OptimiserArgs& a) {
  assert(a.n == 3 * a.natoms && "ovcopt_ needs n = 3 natoms");
  pick_optimiser_driver(a);
  const int32_t N = a.natoms, n = a.n;

  // Set-up: the local option records and the state.
  int32_t io[kNumOptionWords];
  double ro[kNumOptionWords];
  // The loop changes several options as it goes, so it works on copies. Just the skip-guess word
  // is handed back to the caller, at the very end.
  std::copy_n(a.iopt, kNumOptionWords, io);
  std::copy_n(a.ropt, kNumOptionWords, ro);
  if (io[kOptConvSet] == 0) {
    io[kOptConvSet] = 1;
    ro[kRoptConv] = 1.0e-8;
  }
  io[kOptUnits] = 0;

  const bool ts = io[kOptTsopt] == 1;
  // For n = 9 the limit is 29 cycles for a minimum and 27 for a transition state. A positive
  // option replaces it and a negative one triples it, to 87 or 81.
  int32_t maxcyc = ts ? 3 * n : n + 20;
  if (io[kOptOptCycles] > 0) maxcyc = io[kOptOptCycles];
  if (io[kOptOptCycles] < 0) maxcyc *= 3;
  const double trust = io[kOptMaxStep] > 0 ? ro[kRoptMaxStep] : 0.3;
  const double bmax = 25.0;
  const double bmin = io[kOptEigMin] == 1 ? ro[kRoptEigMin] : 1.0e-4;
  const double tolg = io[kOptTolGrad] > 0 ? ro[kRoptTolGrad] : 3.0e-4;
  const double told = io[kOptTolBond] > 0 ? ro[kRoptTolBond] : 3.0e-4;
  const double tole = 5.0e-4;
  const double gdiis_thr = io[kOptGdiis] == 1 && ro[kRoptGdiis] > 0.0 ? ro[kRoptGdiis] : 0.1;
  const int32_t k = gdiis_points(n, ts, io);
  int32_t gdiis_state = 0;
  int32_t follow = io[kOptMode] > 0 ? io[kOptMode] : 0;
  // BFGS tends to keep the Hessian positive definite, which suits a minimum. The Powell update
  // allows the negative eigenvalue a transition state needs.
  const int32_t update_kind = ts ? kUpdatePowell : kUpdateBfgs;
  const int32_t print = io[kOptPrint];
  // The step option picks one of three modes: 1 for step reduction, 2 for a line search
  // throughout, and 0 to let the energy change decide from the second cycle on.
  const bool step_reduce = io[kOptStep] == 1;
  bool line_search = io[kOptStep] == 2;
  bool auto_line = io[kOptStep] == 0;
  const bool analytic = io[kOptNumerical] != 1;
  const int32_t project = -1;
  if ((a.usesym & 1) == 0) a.symcheck = 0;
  const int32_t mark = (a.symcheck & 1) == 0 ? -99 : -1;
  int32_t nactive = n;
  // Counts energy evaluations, not optimisation steps: trial points of a line search or step
  // reduction also pass the increment and use up the limit.
  int32_t cycle = 0;
  char prev_group[4] = "   ";
  int32_t prev_order = 1, prev_nops = 99, prev_ndof = 0;
  double grad_cut = 1.0e-7;
  a.rmsg = 1.0;

  // Capacity, before anything is written to the work array.
  const Layout L = layout(N, n, k);
  if (L.end > a.work_size) {
    write_line("  Insufficient memory for optimization in OVCOPT");
    write_line("    Requested " + fmt::I(L.end, 10) + " words, only " + fmt::I(a.work_size, 10) + " available");
    ovexit_(9);
  }
  double* w = a.work;
  double* geom = w + L.geom;
  double* gdrv = w + L.gdrv;
  double* xcur = w + L.xcur;
  double* xprev = w + L.xprev;
  double* gcur = w + L.gcur;
  double* gprev = w + L.gprev;
  double* step = w + L.step;
  double* V = w + L.V;
  double* b = w + L.b;
  double* fvec = w + L.fvec;
  double* xnew = w + L.xnew;
  double* scr2 = w + L.scr2;
  int32_t* atmap = reinterpret_cast<int32_t*>(w + L.atmap);
  double* ops = w + L.ops;
  int32_t* reps = reinterpret_cast<int32_t*>(w + L.reps);
  // Shares storage with xnew, so nothing left in xnew by one cycle can be relied on once the
  // symmetry calls of the next have run.
  int32_t* iwork = reinterpret_cast<int32_t*>(xnew);  // integer scratch of mmnumdof_ and tidysym_
  double* driver_work = w + L.end;
  const int64_t driver_words = a.work_size - L.end;
  std::fill(w, w + L.end, 0.0);

  // From here on geom holds the geometry to be evaluated next, and symtry_ turns it into a.coord
  // at the start of each pass. Code that moves the atoms must therefore write to geom, in the unit
  // cvttoan_ produces.
  cvttoan_(n, a.coord);
  std::copy_n(a.coord, n, geom);

  if (follow > n) {
    framed("  You want to follow mode " + fmt::I(follow, 3) + " but there are only " + fmt::I(n, 3) + " variables");
    ovexit_(1);
  }
  // Catches the modes requested outright. The automatic mode cannot be judged yet, so it has its
  // own test where it would start a search.
  if (analytic && (step_reduce || line_search) && io[kOptMp2] > 0) {
    framed("  Line Search/Step Reduction not available with Analytical MP2 Gradients");
    ovexit_(1);
  }

  int32_t& ls_state = ovcopt_work.line_state;
  int32_t& uphill = ovcopt_work.uphill;
  double E = 0.0, Eprev = 0.0, dE = 0.0, predicted = 0.0, factor = 0.0;
  double rmsd = 0.0, maxd = 0.0, measure = 0.0, maxg = 0.0;
  int32_t nneg = 0, converged = 0, rotated = 0, job_kind = 2;
  char group[4] = "C1 ";
  int32_t order = 1, nops = 1, ndof = 0, norbits = 0;
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool new_step = true;  // step A: a new optimisation step (not a trial point)
  DriverArgs d;

  for (;;) {
    // Trial points skip this block, so factor keeps the value linesearch_ gave it and is still
    // there when the step limit is worked out.
    if (new_step) {
      // A1.
      if (print > 1) {
        write_line("");
        write_line(ts ? "  Eigenvector following transition state search" : "  Eigenvector following minimum search");
        write_line("  Optimization in cartesian coordinates");
      }
      factor = 0.0;
    }
    new_step = false;

    // B1.
    if (++cycle > maxcyc) {
      framed("  Optimization has exceeded " + fmt::I(maxcyc, 4) + " steps - stop");
      a.status = -2;
      break;
    }
    if (print > 1) framed("    Optimization Step: " + fmt::I(cycle, 3));

    // B2, B3: the point group of the geometry, which never rises.
    double tol = 1.0e-5;
    // If the group has lost operations and the degrees of freedom have changed too, the search is
    // repeated with a doubled tolerance. Ten doublings take it from 1.0e-5 to about 1.0e-2 before
    // symmetry is switched off for the following cycles.
    int32_t retry = 0;
    for (;;) {
      symtry_(N, a.ian, geom, group, order, a.coord, Q, nops, atmap, ops, tol, a.usesym, 0, 3);
      int32_t dof_status = 0;
      mmnumdof_(N, nops, group, order, ndof, norbits, reps, atmap, ops, iwork, dof_status, 3);
      if (a.usesym & 1) tidysym_(N, norbits, reps, nops, atmap, ops, iwork, a.coord, 1.0e-5);
      chkrot_(Q, print, rotated);
      if (print > 1)
        proptl_(6, io[kOptUnits], N, a.ian, a.coord, a.labels, a.label_list, a.frozen, a.iopt[kOptPartial],
                a.print_fix);
      if ((a.usesym & 1) == 0 || cycle == 1) break;
      if (std::equal(group, group + 3, prev_group) || nops >= prev_nops) break;
      if (print > 2) {
        write_line(ov::fmt::FreeLine().text("New Space-group:  ").integer(retry).text(std::string(group, 3))
                       .integer(nops).integer(ndof).str());
        write_line(ov::fmt::FreeLine().text("Old Space-group:  ").integer(retry).text(std::string(prev_group, 3))
                       .integer(prev_nops).integer(ndof).str());
      }
      // A smaller group with the same number of degrees of freedom is accepted without a further
      // search.
      if (ndof == prev_ndof) break;
      if (retry < 10) {
        ++retry;
        tol *= 2.0;
        continue;
      }
      write_line(ov::fmt::FreeLine().text(" Loss of Symmetry (2). Turning symmetry off.").str());
      write_line(ov::fmt::FreeLine().text(" To enforce symmetry use a good initial geometry").str());
      write_line(ov::fmt::FreeLine().text(" and start with a frequency calculation.").str());
      a.usesym = 0;
      a.symcheck = 0;
      break;
    }
    // If 4 operations are found after a cycle with 2, the earlier label and counts are put back.
    // keep_cycle_group then saves those, so the lower group remains the reference.
    if (cycle > 1 && prev_nops < nops) {
      std::copy_n(prev_group, 4, group);
      order = prev_order;
      nops = prev_nops;
      ndof = prev_ndof;
    }

    // B4.
    if (cycle >= 2 && io[kOptSkipGuess] != 2) io[kOptSkipGuess] = 1;
    keep_cycle_group(print, group, order, nops, ndof, prev_group, prev_order, prev_nops, prev_ndof);

    // B5.
    check_cycle_geometry(N, a.coord);

    // B6, B7: one energy (and gradient) evaluation.
    job_kind = analytic && !step_reduce && !line_search ? 2 : 1;
    d = optimiser_driver_record(a);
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
    d.job_kind = job_kind;
    a.driver(d);
    // The driver record is rebuilt on each pass, so the flag has to be copied back to reach the
    // next one.
    a.formsv_failed = d.formsv_failed;
    if (d.status < 0) {
      framed("  SCF did not converge - abort optimization");
      a.status = -29;
      break;
    }
    a.energies[0] = d.energy;
    if (io[kOptMp2] > 0) a.energies[1] = d.energy2;

    // B8: energy change, line search and step reduction.
    E = io[kOptMp2] > 0 ? a.energies[1] : a.energies[0];
    dE = cycle == 1 ? 0.0 : E - Eprev;
    if (cycle >= 2) {
      // In automatic mode a rise in energy with no negative Hessian eigenvalue starts a line
      // search. The first new step that does not meet this test turns the automatic mode off for
      // the rest of the run. nneg still belongs to the previous step's Hessian here.
      if (auto_line && ls_state == 0) {
        if (dE > 0.0 && nneg == 0) {
          // The trial points would take energies alone and scfgrad_'s
          // Hartree-Fock gradient: an MP2 search cannot go on.
          if (analytic && io[kOptMp2] > 0) {
            framed("  Line Search/Step Reduction not available with Analytical MP2 Gradients");
            ovexit_(kExitMp2LineSearch);
          }
          line_search = true;
        } else {
          line_search = false;
          auto_line = false;
        }
      }
      if (step_reduce) {
        // After one reduction the predicted and actual changes must not differ in sign. A
        // prediction of -0.010 against a rise of 0.002 gives -5 and ends the run.
        if (ls_state == 1 && predicted / dE < 0.0) {
          framed("  ***ERROR*** Energy Too High - Possible Convergence to Excited State");
          ovexit_(1);
        }
        echeck_(n, dE, predicted, xprev, step, geom, ls_state);
      } else if (line_search) {
        // Remembered while trial points are tried, since dE may turn negative before the search is
        // finished. It is cleared once a new step has been formed.
        if (ls_state == 0 && dE > 0.0) uphill = -1;
        if (nneg == 0 && (uphill & 1))
          linesearch_(n, E, Eprev, step, gprev, xprev, geom, print, ls_state, factor);
        else
          ls_state = 0;
      }
      // A positive state means geom now holds another trial point. Going round from here leaves
      // Eprev, xprev, gprev and step untouched, so further trials are measured against the same
      // starting point.
      if (ls_state > 0) {
        cvttoan_(n, geom);
        if (print == 1)
          write_line(fmt::X(3) + fmt::I(cycle, 3) + fmt::F(E, 15, 7) + fmt::X(2) + fmt::F(0.0, 8, 5) + fmt::X(2) +
                     fmt::F(measure * factor, 8, 5) + fmt::X(5) + fmt::I(nneg, 3) + " LineSearch" +
                     fmt::I(ls_state, 3));
        continue;
      }
    }

    // B9: the gradient.
    if (analytic && (step_reduce || line_search || job_kind == 1)) {
      // The test on job_kind covers the cycle in which automatic mode has just dropped the line
      // search: the driver was still called for the energy alone, and gdrv would otherwise hold an
      // older gradient.
      a.gradient(d, io[kOptPartial]);
    }
    if (!analytic) {
      write_line(ov::fmt::FreeLine().text("NUMERICAL GRADIENTS NOT SUPPORTED ....STOP").str());
      ovexit_(1);
    }
    // Done before the norms and the Hessian update, so that fixed atoms add nothing to either.
    if (io[kOptPartial] == 1) do_grad_mod_(N, gdrv, a.frozen);
    if (print > 1) {
      write_line("");
      write_line("  E(HF)   = " + fmt::F(a.energies[0], 17, 9) + " a.u.");
      if (io[kOptMp2] > 0) write_line("  E(MP2)  = " + fmt::F(a.energies[1], 17, 9) + " a.u.");
    }
    if ((a.usesym & 1) && nops > 1) tidysym_(N, norbits, reps, nops, atmap, ops, iwork, gdrv, 1.0e-7);
    if (print > 1) prntgrd_(0, N, a.ian, gdrv);

    // B10.
    std::copy_n(gdrv, n, gcur);
    // Taken after check_cycle_geometry, so xcur is in the unit of cvttoau_ while the step is
    // formed.
    std::copy_n(a.coord, n, xcur);
    double sumsq = 0.0;
    maxg = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      sumsq += gcur[i] * gcur[i];
      maxg = std::max(maxg, std::fabs(gcur[i]));
    }
    // nactive comes from the previous cycle's diagh_, since this cycle's runs further down. With a
    // sum of squares of 3.0e-6, 3 active modes give 1.0e-3, where dividing by n = 9 would give
    // 5.8e-4.
    a.rmsg = std::sqrt(sumsq / (cycle == 1 ? n : nactive));

    // B11, B12: the Hessian of this geometry and its modes.
    if (io[kOptPartial] == 1) freezehess_(N, n, a.hess, a.frozen);
    // If the new axes are turned against the old ones, the Hessian, the last step and the previous
    // gradient must all be brought into the new frame before updhes_ combines them with the
    // current gradient. The first cycle has no step yet, so just the Hessian is turned.
    if (rotated & 1) rothes_(N, n, Q, xnew, a.hess);
    if (cycle > 1) {
      if (rotated & 1) rotdg_(N, Q, xnew, scr2, step, gprev);
      updhes_(n, update_kind, print, a.hess, step, gcur, gprev, xnew, scr2);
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
    dg.work = xnew;
    dg.work2 = scr2;
    dg.sym = {norbits, nops, reps, atmap, ops, a.usesym};
    diagh_(dg);
    nactive = dg.nactive;
    nneg = dg.nneg;
    // diagh_ may change the symmetry check, and both the next cycle and the final status depend on
    // the result.
    a.symcheck = dg.symcheck;

    // B13: the step.
    double steplimit = trust;
    bool ef_called = false;
    // Normally ends on its first pass. If gdiis_ comes back with state 0, the loop runs again and
    // takes the eigenvector-following branch, so a step is still formed.
    for (;;) {
      if (gdiis_state > 0 && nneg > 0) write_line("  Hessian indefinite - switching off GDIIS");
      steplimit = trust;
      // Shortens the limit near a transition state. With the default tolg of 3.0e-4 and trust of
      // 0.3, maxg = 3.0e-3 gives 0.03. maxg = 3.0e-5 gives 0.0003, which is below 0.0006 and is
      // replaced by 0.0015.
      if (nneg > 0 && ts && a.rmsg < 10.0 * tolg && maxg < 50.0 * tolg) {
        steplimit = static_cast<double>(0.003f) * maxg / tolg;
        if (steplimit < static_cast<double>(0.002f) * trust) steplimit = static_cast<double>(0.005f) * trust;
      }
      if (cycle >= 2) {
        // Keeps the new step within about 2.5 times the length of the last one. For n = 9 an rmsd
        // of 0.01 gives 0.075, while 0.05 gives 0.375 and leaves the trust value of 0.3. Values
        // down at 1.0e-4 are ignored, so one tiny step does not stall the search.
        const double T = 2.5 * std::sqrt(static_cast<double>(n)) * rmsd;
        if (T < trust && T > 1.0e-4) steplimit = T;
        // After an automatic line search the limit shrinks to the part of the step left over:
        // factor 0.6 and rmsd 0.01 give 0.004. A factor of 1 or more gives no positive value and
        // changes nothing.
        if (auto_line && job_kind == 1 && factor > 0.0) {
          const double T2 = (1.0 - factor) * rmsd;
          if (T2 < steplimit && T2 > 0.0) steplimit = T2;
        }
      }
      ef_called = false;
      if (nneg > 0 || gdiis_state == 0) {
        OptefArgs ef;
        ef.cycle = cycle;
        ef.nactive = nactive;
        ef.n = n;
        ef.kind = ts ? 1 : 0;
        ef.nneg = nneg;
        ef.follow = follow;
        ef.maxstep = steplimit;
        ef.print = print;
        ef.V = V;
        ef.b = b;
        ef.g = gcur;
        // gprev can be lent out here: updhes_ has finished with it, and it is refilled from gcur
        // after the step.
        ef.F = gprev;
        ef.step = step;
        ef.fvec = fvec;
        optef_(ef);
        follow = ef.follow;
        predicted = ef.predicted;
        ef_called = true;
      }
      // Keeps the eigenvector-following step if the Hessian has a negative eigenvalue, if GDIIS
      // has no storage, or if GDIIS has not started and the gradient is still at or above its
      // threshold.
      if (nneg > 0 || k == 0 || (gdiis_state <= 0 && a.rmsg >= gdiis_thr)) break;
      if (gdiis_state == 0) write_line("  Switching on GDIIS");
      GdiisArgs gd;
      gd.natoms = N;
      gd.nactive = nactive;
      gd.n = n;
      gd.k = k;
      gd.m = gdiis_state;
      gd.maxstep = steplimit;
      gd.print = print;
      gd.rotated = rotated;
      gd.R = Q;
      gd.V = V;
      gd.b = b;
      gd.Hinv = xnew;
      gd.xyz = xcur;
      gd.g = gcur;
      gd.step = step;
      L.gd.attach(gd, w);
      gd.scratch1 = scr2;
      gd.scratch2 = scr2 + n;
      gdiis_(gd);
      gdiis_state = gd.m;
      if (gdiis_state != 0) break;
    }
    // A GDIIS step has no prediction of its own: the energy check must not
    // judge the next point by an older step's.
    if (!ef_called) predicted = 0.0;

    // B14, B15.
    Eprev = E;
    // Must come before chkcvng_, because xcur later supplies the next geometry and the starting
    // point would be lost.
    std::copy_n(xcur, n, xprev);
    std::copy_n(gcur, n, gprev);
    uphill = 0;
    ChkcvngArgs cv;
    cv.natoms = N;
    cv.Z = a.ian;
    cv.n = n;
    cv.tolg = tolg;
    cv.told = told;
    cv.tole = tole;
    cv.dE = dE;
    cv.rmsg = a.rmsg;
    cv.nneg = nneg;
    cv.kind = ts ? 1 : 0;
    cv.print = print;
    cv.xyz = xcur;
    cv.g = gcur;
    cv.step = step;
    cv.xnew = xnew;
    cv.iopt = io;
    cv.frozen = a.frozen;
    // On the eigenvector-following path no other call receives both xcur and step before xcur
    // becomes the next geometry, so the move of the atoms depends on this call as well as the
    // convergence test.
    chkcvng_(cv);
    rmsd = cv.rmsd;
    maxd = cv.maxd;
    measure = cv.measure;
    converged = cv.converged;

    // B16: the checkpoint.
    if (io[kOptArchive] != 0) {
      OptimiserCheckpoint cp;
      cp.title2 = "  GEOMETRY OPTIMIZATION:  CHECKPOINT";
      cp.iopt = io;
      cp.mark = mark;
      cp.group = group;
      cp.order = order;
      cp.cycle = cycle;
      cp.rmsd = rmsd;
      write_optimiser_checkpoint(a, cp);
      if (io[kOptArchive] == 2) cparc_("min_archive", cycle);
    }

    // B17, B18.
    grad_cut = a.rmsg * 1.0e-5;
    // The cutoff tightens with the gradient, between 1.0e-7 and the convergence option. With the
    // default 1.0e-8, an RMS gradient of 0.02 gives 1.0e-7, 0.002 gives 2.0e-8 and 0.0005 is
    // raised to 1.0e-8.
    if (grad_cut > 1.0e-7) grad_cut = 1.0e-7;
    if (grad_cut < ro[kRoptConv]) grad_cut = ro[kRoptConv];
    // Converted back because geom, and symtry_ after it, expect this unit.
    cvttoan_(n, xcur);
    std::copy_n(xcur, n, geom);

    // B19, B20.
    if (print == 1) {
      if (cycle == 1) {
        write_line(fmt::A(" ", 6) + fmt::X(2) + fmt::A(" ", 13) + fmt::X(2) + " " + fmt::A("Max.    ", 8) + "  " +
                   fmt::A("Max.    ", 8) + " " + fmt::A("Neg. ", 8));
        write_line(fmt::A("Cycle", 6) + fmt::A("Energy    ", 15) + fmt::X(2) + " " + fmt::A("Grad.   ", 8) + "  " +
                   fmt::A("Dist.   ", 8) + " " + fmt::A("Eigen", 8));
      }
      std::string row = fmt::X(3) + fmt::I(cycle, 3) + fmt::F(E, 15, 7) + fmt::X(2) + fmt::F(maxg, 8, 5) + fmt::X(2) +
                        fmt::F(measure, 8, 5) + fmt::X(2);
      if (nneg > 0) row += fmt::X(3) + fmt::I(nneg, 3);
      write_line(row);
    }
    ov::out::flush_unit();
    if (converged & 1) break;
    new_step = true;
  }

  // Finish.
  if (converged & 1) {
    if (print > 1 && nneg == 1) {
      const int32_t kk = std::min(nactive, 6);
      write_line("");
      write_line("  Lowest " + fmt::I(kk, 2) + " Hessian eigenvectors");
      prntv_(kk, n, V);
    }
    a.status = 0;
  }
  // An SCF failure stays -29: the run must not read as out of cycles.
  if ((a.symcheck & 1) == 0 && io[kOptArchive] != 0 && a.status != -29) a.status = (converged & 1) ? 99 : -99;
  // The caller's setting changes after a converged run alone; after a failure it keeps the value
  // it came in with. A caller's value of 2 is left as it is.
  if (a.iopt[kOptSkipGuess] != 2 && (a.status == 0 || a.status == 99)) a.iopt[kOptSkipGuess] = io[kOptSkipGuess];
  (void)maxd;
}
