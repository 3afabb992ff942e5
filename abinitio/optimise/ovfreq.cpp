// The numerical Hessian by finite differences of analytic gradients.
#include "abinitio/optimise/ovfreq.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abinitio/drivers/gradient.h"
#include "abinitio/frame/archive.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/startup.h"
#include "abinitio/optimise/archive_record.h"
#include "abinitio/optimise/rstfreq.h"
#include "abinitio/optimise/symhes.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

constexpr double kDefaultStep = 0.005;  // bohr
constexpr double kMirrorTol = 1.0e-8;   // reflection diagonals and on-plane coordinates
constexpr double kSymTol = 1.0e-5;      // the point-group search of each displaced geometry
constexpr const char* kAxis = "XYZ";

// Compares the three name characters only, not the axis order, so CNV of order 2 and CNV of order
// 3 count as the same group.
bool same_group(const char* a, const char* b) { return std::strncmp(a, b, 3) == 0; }

// State kept across the gradients of one run: the symmetry decision for the current geometry, and
// the group names that decision is measured against. The record it refers to belongs to the
// caller, so changes to the group, atom map and option words are visible outside.
struct Freq {
  FreqArgs& a;
  int32_t print = 0;
  double energies[2] = {0.0, 0.0};
  bool use_sym = false;  // the driver's flag for the current geometry
  char reference[4] = "C1 ";
  char changed[4] = "C1 ";

  // One gradient at xyz into g, symmetry in the driver when sym is set.
  void gradient(const double* xyz, bool sym, double* g) {
    DriverArgs d;
    d.natoms = a.natoms;
    d.ian = a.ian;
    d.coord = xyz;
    d.basis = a.basis;
    d.point_group.use_sym = sym;
    std::memcpy(d.point_group.group, a.group, 4);
    d.point_group.axis_order = a.order;
    d.point_group.nops = a.nops;
    d.point_group.atom_map = a.atom_map;
    d.point_group.op_mat = a.ops;
    d.charge = a.charge;
    d.mult = a.mult;
    d.iopt = a.iopt;
    d.ropt = a.ropt;
    d.grad_cut = a.grad_cut;
    d.work = a.work;
    d.work_size = a.work_size;
    d.EIGA = a.EIGA;
    d.CMOA = a.CMOA;
    d.EIGB = a.EIGB;
    d.CMOB = a.CMOB;
    d.onee_scr = a.onee_scr;
    d.onee_scr_words = a.onee_scr_words;
    d.gradient = g;
    d.free_atoms = a.free_atoms;
    d.formsv_failed = a.formsv_failed;
    d.P2A = a.P2A;
    d.P2B = a.P2B;
    (a.gradient_call ? a.gradient_call : ovef2_)(a.model, 2, d);
    a.formsv_failed = d.formsv_failed;
    a.status = d.status;
    energies[0] = d.energy;
    energies[1] = d.energy2;
    // A negative driver status ends the run here, so no Hessian row is ever formed from an
    // unconverged gradient.
    if (a.status < 0) {
      write_line("");
      write_line("  ***ERROR*** SCF did not converge - Abort numerical frequency");
      write_line("");
      ov::out::flush_unit();
      ovexit_(22);
    }
  }

  void print_energies() const {
    if (print < 2) return;
    write_line("");
    write_line("  E(HF)  = " + fmt::F(energies[0], 17, 9) + " a.u.");
    if (a.iopt[kOptMp2] > 0) {
      write_line("");
      write_line("  E(MP2) = " + fmt::F(energies[1], 17, 9) + " a.u.");
    }
    write_line("");
    write_line("");
  }

  void print_gradient(const double* g) const {
    if (print >= 3) (a.print_gradient ? a.print_gradient : prgrad_)(a.natoms, a.ian, g);
  }

  // The displaced geometry for the driver: the standard orientation of its
  // own group with symmetry, else a plain copy.
  void prepare(bool forward) {
    // With symmetry off, use_sym keeps its initial false and the geometry stays in the input
    // frame, so no turning back is needed later.
    if (!(a.usesym & 1)) {
      std::copy(a.coord, a.coord + a.n, a.work_xyz);
      return;
    }
    // Overwrites the group, order, operations, atom map and Q with those of the displaced
    // geometry. Whatever is needed from the undisplaced one must have been saved before the first
    // call.
    symtry_(a.natoms, a.ian, a.coord, a.group, a.order, a.work_xyz, a.Q, a.nops, a.atom_map, a.ops, kSymTol,
            a.usesym, 0, 3);
    if (print >= 2) {
      write_line("");
      write_line("  Point Group = " + std::string(a.group, 3) + " Order = " + fmt::I(a.order, 2) +
                 " Nsymop = " + fmt::I(a.nops, 2));
    }
    use_sym = true;
    const bool keep_guess = a.iopt[kOptSkipGuess] == 2;
    const bool c1 = same_group(a.group, "C1 ");
    // A forward step that changes the group notes the new name and runs without symmetry. The
    // backward step may use symmetry if its group is the reference or the noted one: with
    // reference CNV and both steps giving CS, forward runs without and backward with. A skip-guess
    // word of 2 lifts this restriction, but C1 always runs without symmetry.
    if (forward) {
      if (!same_group(a.group, reference)) {
        std::memcpy(changed, a.group, 3);
        if (!keep_guess) use_sym = false;
      }
      if (c1) use_sym = false;
    } else {
      if (c1) use_sym = false;
      if (!same_group(a.group, reference) && !same_group(a.group, changed) && !keep_guess) use_sym = false;
    }
  }

  // The gradient of the displaced geometry, turned back into the frame of
  // the Hessian.
  void displaced_gradient(bool forward, double* g) {
    prepare(forward);
    gradient(a.work_xyz, use_sym, g);
    // Set in the caller's own option words after the first forward gradient. A value of 2 has to
    // survive, because prepare tests for it at each geometry.
    if (forward && a.iopt[kOptSkipGuess] != 2) a.iopt[kOptSkipGuess] = 1;
    print_energies();
    // Tests usesym rather than use_sym: prepare turns the geometry even when the driver is then
    // told to ignore symmetry, so the gradient has to be turned back in both cases.
    if (a.usesym & 1) rotg_(a.natoms, a.Q, a.work_xyz, g);
    print_gradient(g);
  }

  // The position is the index into the unique-atom list, not the atom number, and it tells a
  // restart how many unique atoms are done.
  void checkpoint(int32_t position) {
    ArchiveContent c = step_archive_record(a);
    c.unrestricted = (a.mult > 1 || a.iopt[kOptUhf] != 0) ? 1 : 0;
    c.title1 = "  INTERMEDIATE ARCHIVE FILE";
    c.title2 = "  NUMERICAL FREQUENCY:  CHECKPOINT";
    c.runtype = 1;
    c.iopt = a.iopt;
    c.status = position;  // positive: the checkpoint form of HESSIAN, full rows
    c.energies = energies;
    // The writer fixes the label up in place: it gets a copy.
    char label[4];
    std::memcpy(label, a.group, 4);
    c.group = label;
    c.order = a.order;
    wrarc_(c);
  }
};

}  // namespace

void ovfreq_(FreqArgs& a) {
  Freq f{a};
  // Taken from the undisplaced group on entry, since the displacements overwrite group and order
  // before the answer is used again at the end.
  const bool simple = simple_group(a.group, a.order);
  std::memcpy(f.reference, a.group, 4);
  std::memcpy(f.changed, a.group, 4);
  int32_t start = 1;
  f.print = a.iopt[kOptPrint];
  const bool backward = a.iopt[kOptFdFreq] == 1;
  double step = a.ropt[kRoptFdStep] != 0.0 ? a.ropt[kRoptFdStep] : kDefaultStep;
  const bool sym = a.usesym & 1;
  const int64_t n = a.n, nn = n * n;

  write_line("");
  write_line(std::string(" Estimating Force Constant Matrix by") +
             (backward ? " backward-differences" : " central-differences"));
  write_line("");
  ov::out::flush_unit();

  // The group average needs three n x n blocks; hours of gradients are not
  // spent before finding that out.
  if (sym && !simple && a.work_size < ovfreq_words(a.n)) {
    write_line("");
    write_line("  Insufficient memory for Hessian symmetrization in OVFREQ");
    write_line("  Need " + std::to_string(ovfreq_words(a.n)) + " words, have " + std::to_string(a.work_size));
    ov::out::flush_unit();
    ovexit_(9);
  }

  // Zeroed before the restart read, so rows of atoms not yet displaced are zero in every
  // checkpoint.
  std::fill(a.hess, a.hess + nn, 0.0);
  if (a.iopt[kOptFreq] == 2) rstfreq_(a.n, start, a.hess, a.coord);

  int32_t nunique = a.natoms;
  // Every displaced geometry rewrites the group; the undisplaced one's
  // operation count indexes the saved atom map.
  const int32_t nops0 = a.nops;
  // One-based operation and atom, operation running fastest. With nops0 = 4, operation 2 of atom 3
  // is element 1 + 4 * 2 = 9.
  const auto saved = [&a, nops0](int32_t op, int32_t i) -> int32_t& {
    return a.saved_map[(op - 1) + int64_t{nops0} * (i - 1)];
  };
  bool reflect[3] = {false, false, false};
  int32_t reflect_op[3] = {0, 0, 0};
  if (sym) {
    int32_t ndof = 0, status = 0;
    std::vector<int32_t> scratch(static_cast<size_t>(int64_t{a.natoms} * a.natoms));
    mmnumdof_(a.natoms, a.nops, a.group, a.order, ndof, nunique, a.unique, a.atom_map, a.ops, scratch.data(), status,
              3);
    for (int32_t i = 1; i <= a.natoms; ++i)
      for (int32_t op = 1; op <= a.nops; ++op)
        saved(op, i) = a.atom_map[map_at(op, i)];
    for (int32_t op = 1; op <= a.nops; ++op) {
      const double* R = a.ops + op_at(op);
      // The diagonal alone identifies a reflection: an orthogonal matrix with diagonal (-1, 1, 1)
      // has no room for off-diagonal elements, so it reverses x and nothing else.
      const double d[3] = {R[0], R[4], R[8]};
      for (int axis = 0; axis < 3; ++axis) {
        bool match = true;
        for (int k = 0; k < 3; ++k) match = match && std::fabs(d[k] - (k == axis ? -1.0 : 1.0)) <= kMirrorTol;
        if (match) {
          reflect[axis] = true;
          reflect_op[axis] = op;
        }
      }
    }
  } else {
    std::memcpy(a.group, "C1 ", 4);
    for (int32_t i = 0; i < a.natoms; ++i) a.unique[i] = i + 1;
  }
  if (a.iopt[kOptFreq] == 2) check_restart_rows(a.n, start, nunique, a.unique, a.hess);

  if (backward) {
    // The reference gradient stays in grad_fwd for the whole loop, as backward steps write only
    // grad_bwd.
    f.gradient(a.coord, sym, a.grad_fwd);
    f.print_energies();
    // Only the default is halved, 0.005 to 0.0025; a step given by the caller is used as it is.
    if (a.ropt[kRoptFdStep] == 0.0) step *= 0.5;
  }

  if (f.print >= 2) {
    write_line(" Finite-Difference step size is " + fmt::F(step, 8, 6) + " a.u.");
    write_line(" This system has " + fmt::I(nunique, 3) + " unique atoms");
    write_line("");
  }

  for (int32_t k = start; k <= nunique; ++k) {
    const int32_t atom = a.unique[k - 1];
    if (f.print >= 2) write_line(" Displacing atom number: " + fmt::I(atom, 3));
    for (int d = 0; d < 3; ++d) {
      const int64_t c = 3 * (int64_t{atom} - 1) + d;
      const std::string letter(1, kAxis[d]);
      bool mirrored = false;
      if (!backward) {
        a.coord[c] += step;
        if (f.print >= 2) write_line("  Forward " + letter + " displacement");
        f.displaced_gradient(true, a.grad_fwd);
        // Restored before the mirror test, which needs the undisplaced coordinate. Adding and
        // subtracting the step can leave a rounding residue, hence a tolerance instead of a
        // comparison with zero.
        a.coord[c] -= step;

        // On a mirror plane that reverses this coordinate, the backward
        // geometry is the mirror image of the forward one.
        if (sym && reflect[d] && std::fabs(a.coord[c]) < kMirrorTol) {
          const int32_t o = reflect_op[d];
          // Atom i's forward gradient goes to its mirror image m, then component d changes sign.
          // For d = 0, (gx, gy, gz) on atom 2 becomes (-gx, gy, gz) on the atom it maps to.
          for (int32_t i = 1; i <= a.natoms; ++i) {
            const int32_t m = saved(o, i);
            for (int t = 0; t < 3; ++t) a.grad_bwd[3 * (int64_t{m} - 1) + t] = a.grad_fwd[3 * (int64_t{i} - 1) + t];
          }
          for (int32_t i = 0; i < a.natoms; ++i) a.grad_bwd[3 * int64_t{i} + d] = -a.grad_bwd[3 * int64_t{i} + d];
          if (f.print >= 2) write_line(" Skipping step back as equivalent to step up");
          f.print_gradient(a.grad_bwd);
          mirrored = true;
        }
      }
      if (!mirrored) {
        a.coord[c] -= step;
        if (f.print >= 2) write_line(" Backward " + letter + " displacement");
        f.displaced_gradient(false, a.grad_bwd);
        a.coord[c] += step;
      }
      // Fills row c across all columns j. With gradients 0.012 and -0.008 and step 0.005, the
      // element is 0.020 / 0.010 = 2.0.
      for (int64_t j = 0; j < n; ++j) a.hess[c + n * j] = (a.grad_fwd[j] - a.grad_bwd[j]) / (2.0 * step);
    }
    if (a.iopt[kOptArchive] != 0) f.checkpoint(k);
    // Polled only once an atom's three rows are complete and any checkpoint is written, so a stop
    // never leaves a half-built atom in the archive.
    if (do_soft_kill_()) {
      write_line("");
      write_line("  Termination request received");
      write_line("  Intermediate archive written as fort.12");
      ov::out::flush_unit();
      ovexit_(14);
    }
  }

  // Backward differences span one step, but the loop divided by two. Doubling after the loop keeps
  // checkpoint rows undoubled, so restored and new rows are scaled together exactly once.
  if (backward)
    for (int64_t k = 0; k < nn; ++k) a.hess[k] *= 2.0;

  if (sym) {
    // The last displacement left its own group data behind; searching the undisplaced geometry
    // again brings back the group and operations that symhes_ needs. The saved atom map then
    // replaces the one just found.
    symtry_(a.natoms, a.ian, a.coord, a.group, a.order, a.work_xyz, a.Q, a.nops, a.atom_map, a.ops, kSymTol,
            a.usesym, 0, 3);
    for (int32_t i = 1; i <= a.natoms; ++i)
      for (int32_t op = 1; op <= std::min(a.nops, nops0); ++op) a.atom_map[map_at(op, i)] = saved(op, i);
    symhes_(a.natoms, a.n, nunique, a.unique, a.nops, a.atom_map, a.ops, a.work, a.hess);
  }

  // Elements (i, j) and (j, i) come from different displacements and differ slightly, so both take
  // the mean. This must follow symhes_: while equivalent atoms' rows are still zero, averaging
  // would halve the true values.
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < i; ++j) {
      const double v = (a.hess[i + n * j] + a.hess[j + n * i]) * 0.5;
      a.hess[i + n * j] = v;
      a.hess[j + n * i] = v;
    }

  if (sym && !simple) {
    // The three blocks start at 0, nn and 2 * nn, which is the 3 * n * n words checked on entry:
    // 432 for ammonia with n = 12. The input is a copy because hess itself is passed as the last
    // argument.
    double* A = a.work + 2 * nn;
    std::copy(a.hess, a.hess + nn, A);
    symtrize_(a.natoms, a.n, a.nops, a.atom_map, a.ops, A, a.work + nn, a.work, a.hess);
  }

  write_line("");
  write_line(" Hessian Estimation Complete");
}
