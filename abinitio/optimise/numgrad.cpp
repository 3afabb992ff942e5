// Finite-difference gradient over single-point energies.
#include "abinitio/optimise/numgrad.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abinitio/drivers/single_point.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/options.h"
#include "abinitio/symmetry/symmetrise.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

constexpr double kStep = 0.001;          // bohr
constexpr double kForwardGrad = 0.003;   // hartree/bohr
constexpr double kForwardStep = 0.001;   // bohr
constexpr double kSiteZero = 1e-8;
constexpr double kSymTol = 1e-5;
constexpr int32_t kNoSymmetryExit = 0;

void line(const std::string& s) { ov::out::write_line(s); }

int64_t int_words(int64_t count) { return (count + 1) / 2; }

// Which components of each atom its site symmetry makes vanish: the mean of
// W_k over the operations that keep the atom in place projects any vector
// property of the atom onto what the site allows, so a zero column d of
// that mean forces component d to 0.
std::vector<char> site_zero(const NumgradArgs& a) {
  std::vector<char> zero(static_cast<size_t>(a.n), 0);
  if (!(a.use_sym & 1)) return zero;
  const int32_t nops = a.group.nops;
  for (int32_t at = 1; at <= a.natoms; ++at) {
    double mean[9] = {};
    int32_t kept = 0;
    for (int32_t k = 1; k <= nops; ++k) {
      if (a.group.atom_map[map_at(k, at)] != at) continue;
      ++kept;
      for (int e = 0; e < 9; ++e) mean[e] += a.group.op_mat[op_at(k) + e];
    }
    if (kept == 0) continue;
    for (int d = 0; d < 3; ++d) {
      bool vanishes = true;
      for (int r = 0; r < 3; ++r) vanishes = vanishes && std::fabs(mean[3 * r + d] / kept) < kSiteZero;
      zero[3 * static_cast<size_t>(at - 1) + static_cast<size_t>(d)] = vanishes;
    }
  }
  return zero;
}

struct Displacer {
  NumgradArgs& a;
  double* oveg_work;
  int64_t oveg_words;
  int32_t print;

  // The energy at the geometry now in a.coord.
  double energy_here() {
    OvegArgs o = numgrad_energy_record(a, oveg_work, oveg_words);
    o.coord = a.disp;
    if (a.use_sym & 1) {
      const int32_t usesym = -1;
      symtry_(a.natoms, a.ian, a.coord, a.group.group, a.group.axis_order, a.disp, a.rot, a.group.nops,
              a.group.atom_map, a.group.op_mat, kSymTol, usesym, kNoSymmetryExit, 3);
      o.point_group = a.group;
      if (print > 2) {
        line("");
        line("  Point Group = " + fmt::A(a.group.group, 3) + " Order = " + fmt::I(a.group.axis_order, 2) +
             " Nsymop = " + fmt::I(a.group.nops, 2));
      }
      o.point_group.use_sym = std::strncmp(a.group.group, "C1 ", 3) != 0;
    } else {
      std::memcpy(a.disp, a.coord, sizeof(double) * static_cast<size_t>(a.n));
      o.point_group.use_sym = false;
    }
    oveg_(o);
    a.formsv_failed = o.formsv_failed;
    a.status = o.status;
    if (o.status < 0) {
      line("");
      line("  ***ERROR*** SCF did not converge - Abort numerical gradient");
      line("");
      ov::out::flush_unit();
      ovexit_(22);
    }
    const bool mp2 = a.iopt[kOptMp2] > 0;
    if (print > 2) {
      line("");
      line("  E(HF)  = " + fmt::F(o.energy[0], 17, 9) + " a.u.");
      if (mp2) {
        line("");
        line("  E(MP2) = " + fmt::F(o.energy[1], 17, 9) + " a.u.");
      }
      line("");
      line("");
    }
    return mp2 ? o.energy[1] : o.energy[0];
  }
};

}  // namespace

OvegArgs numgrad_energy_record(const NumgradArgs& a, double* work, int64_t words) {
  OvegArgs o;
  o.natoms = a.natoms;
  o.ian = a.ian;
  o.coord = a.coord;
  o.basis = a.basis;
  o.point_group = a.group;
  o.point_group.use_sym = (a.use_sym & 1) != 0;
  o.charge = a.charge;
  o.mult = a.mult;
  o.iopt = a.iopt;
  o.ropt = a.ropt;
  o.work = work;
  o.work_size = words;
  o.EIGA = a.EIGA;
  o.CMOA = a.CMOA;
  o.EIGB = a.EIGB;
  o.CMOB = a.CMOB;
  o.mp2_density_a = a.mp2_density_a;
  o.mp2_density_b = a.mp2_density_b;
  o.onee_scr = a.onee_scr;
  o.onee_scr_words = a.onee_scr_words;
  o.formsv_failed = a.formsv_failed;
  return o;
}

int64_t numgrad_reserved_words(int32_t natoms, int32_t nops) {
  return int_words(int64_t{nops} * natoms) + int_words(natoms);
}

void numgrad_(NumgradArgs& a) {
  const bool sym = (a.use_sym & 1) != 0;
  const int32_t nops = a.group.nops;
  const int64_t saved_words = sym ? int_words(int64_t{nops} * a.natoms) : 0;
  if (a.work_size < saved_words + int_words(a.natoms)) {
    line("");
    line("  Insufficient core for the numerical gradient: " + fmt::I(saved_words + int_words(a.natoms), 10) +
         " words needed, " + fmt::I(a.work_size, 10) + " available");
    ov::out::flush_unit();
    ovexit_(9);
  }

  // The energies at displaced geometries start from the current orbitals
  // and, at the default print level, print nothing.
  if (a.iopt[kOptSkipGuess] != 2) a.iopt[kOptSkipGuess] = 1;
  const int32_t print = a.iopt[kOptPrint];
  if (print <= 1) a.iopt[kOptPrint] = 0;
  if (print > 1) {
    line(" Estimating gradient numerically");
    line("");
  }

  // symtry_ rewrites the operation table at each displaced geometry: its
  // rows are kept in front of oveg_'s work and put back at the end.
  int32_t* saved = reinterpret_cast<int32_t*>(a.work);
  if (sym)
    for (int32_t at = 1; at <= a.natoms; ++at)
      std::memcpy(saved + int64_t{nops} * (at - 1), a.group.atom_map + map_at(1, at), sizeof(int32_t) * nops);
  const std::vector<char> zero = site_zero(a);

  const int32_t ndisp = sym ? a.nunique : a.natoms;
  if (print > 2) {
    line(" Finite-Difference step size is " + fmt::F(kStep, 8, 6) + " a.u.");
    line(" This system has " + fmt::I(ndisp, 3) + " unique atoms");
    line("");
  }

  Displacer d{a, a.work + saved_words, a.work_size - saved_words, print};
  const char* const axis = "XYZ";
  for (int32_t i = 0; i < ndisp; ++i) {
    const int32_t at = sym ? a.unique[i] : i + 1;
    if (a.partial == 1 && a.frozen[at - 1] == 0) continue;
    if (print >= 2) line(" Displacing atom number: " + fmt::I(at, 3));
    for (int c = 0; c < 3; ++c) {
      const size_t k = 3 * static_cast<size_t>(at - 1) + static_cast<size_t>(c);
      if (print >= 2) line(std::string("  Forward ") + axis[c] + " displacement");
      if (zero[k]) {
        a.grad[k] = 0.0;
        if (print >= 2) line(" gradient component zero by symmetry");
        continue;
      }
      const bool forward = a.cycle != 1 && std::fabs(a.prev_grad[k]) >= kForwardGrad &&
                           std::fabs(a.prev_step[k]) >= kForwardStep;
      if (print > 2) line(forward ? " using forward-differences" : " using central-differences");
      // The coordinate is kept and written back, so that it returns bit for
      // bit whatever rounding the displacements suffer.
      const double x0 = a.coord[k];
      a.coord[k] = x0 + kStep;
      const double e_plus = d.energy_here();
      a.coord[k] = x0;
      if (forward) {
        a.grad[k] = (e_plus - a.energy) / kStep;
        continue;
      }
      a.coord[k] = x0 - kStep;
      if (print > 2) line(std::string(" Backward ") + axis[c] + " displacement");
      const double e_minus = d.energy_here();
      a.coord[k] = x0;
      a.grad[k] = (e_plus - e_minus) / (2.0 * kStep);
    }
  }

  if (sym) {
    const int32_t usesym = -1;
    symtry_(a.natoms, a.ian, a.coord, a.group.group, a.group.axis_order, a.disp, a.rot, a.group.nops,
            a.group.atom_map, a.group.op_mat, kSymTol, usesym, kNoSymmetryExit, 3);
    for (int32_t at = 1; at <= a.natoms; ++at)
      std::memcpy(a.group.atom_map + map_at(1, at), saved + int64_t{nops} * (at - 1), sizeof(int32_t) * nops);
    int32_t* scratch = reinterpret_cast<int32_t*>(a.work + saved_words);
    symgrad_(a.natoms, a.nunique, a.unique, a.group.nops, a.group.atom_map, a.group.op_mat, scratch, a.grad);
  }
  a.iopt[kOptPrint] = print;
}
