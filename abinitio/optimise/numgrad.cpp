// Finite-difference gradient over single-point energies.
#include "abinitio/optimise/numgrad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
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

bool identity(const double* R) {
  for (int k = 0; k < 9; ++k)
    if (R[k] != (k % 4 == 0 ? 1.0 : 0.0)) return false;
  return true;
}

// The orbitals of the reference geometry, kept while the displaced SCFs
// overwrite the caller's arrays.  The orbitals of one displaced geometry
// are expressed in that geometry's standard orientation, which symtry_ may
// turn or mirror against the reference frame and against the previous
// displacement: carried over as they stand they start the next SCF from
// the wrong density, which can converge above its energy or not at all.
struct ReferenceOrbitals {
  const ov::basis::BasisView& basis;
  bool beta;
  std::vector<double> eiga, cmoa, eigb, cmob;

  ReferenceOrbitals(const NumgradArgs& a)
      : basis(a.basis), beta(a.mult > 1 || a.iopt[kOptUhf] != 0) {
    const size_t nbf = static_cast<size_t>(a.basis.nbf);
    eiga.assign(a.EIGA, a.EIGA + nbf);
    cmoa.assign(a.CMOA, a.CMOA + nbf * nbf);
    if (beta) {
      eigb.assign(a.EIGB, a.EIGB + nbf);
      cmob.assign(a.CMOB, a.CMOB + nbf * nbf);
    }
  }
  // The reference orbitals into the caller's arrays, turned by R (null:
  // the reference frame).
  void put(const NumgradArgs& a, const double* R) const {
    std::copy(eiga.begin(), eiga.end(), a.EIGA);
    std::copy(cmoa.begin(), cmoa.end(), a.CMOA);
    if (R && !identity(R)) turn_orbitals(basis, R, a.CMOA);
    if (!beta) return;
    std::copy(eigb.begin(), eigb.end(), a.EIGB);
    std::copy(cmob.begin(), cmob.end(), a.CMOB);
    if (R && !identity(R)) turn_orbitals(basis, R, a.CMOB);
  }
};

struct Displacer {
  NumgradArgs& a;
  double* oveg_work;
  int64_t oveg_words;
  int32_t print;
  const ReferenceOrbitals& start;

  // The energy at the geometry now in a.coord.
  double energy_here() {
    OvegArgs o = numgrad_energy_record(a, oveg_work, oveg_words);
    o.coord = a.disp;
    if (a.use_sym & 1) {
      const int32_t usesym = -1;
      double R[9];
      symtry_(a.natoms, a.ian, a.coord, a.group.group, a.group.axis_order, a.disp, R, a.group.nops,
              a.group.atom_map, a.group.op_mat, kSymTol, usesym, kNoSymmetryExit, 3);
      start.put(a, R);
      o.point_group = a.group;
      if (print > 2) {
        line("");
        line("  Point Group = " + fmt::A(a.group.group, 3) + " Order = " + fmt::I(a.group.axis_order, 2) +
             " Nsymop = " + fmt::I(a.group.nops, 2));
      }
      o.point_group.use_sym = std::strncmp(a.group.group, "C1 ", 3) != 0;
    } else {
      std::memcpy(a.disp, a.coord, sizeof(double) * static_cast<size_t>(a.n));
      start.put(a, nullptr);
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

  const ReferenceOrbitals reference(a);
  Displacer d{a, a.work + saved_words, a.work_size - saved_words, print, reference};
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

  reference.put(a, nullptr);
  if (sym) {
    const int32_t usesym = -1;
    double R[9];
    symtry_(a.natoms, a.ian, a.coord, a.group.group, a.group.axis_order, a.disp, R, a.group.nops,
            a.group.atom_map, a.group.op_mat, kSymTol, usesym, kNoSymmetryExit, 3);
    for (int32_t at = 1; at <= a.natoms; ++at)
      std::memcpy(a.group.atom_map + map_at(1, at), saved + int64_t{nops} * (at - 1), sizeof(int32_t) * nops);
    int32_t* scratch = reinterpret_cast<int32_t*>(a.work + saved_words);
    symgrad_(a.natoms, a.nunique, a.unique, a.group.nops, a.group.atom_map, a.group.op_mat, scratch, a.grad);
  }
  a.iopt[kOptPrint] = print;
}

namespace {

constexpr double kRoot3 = 1.73205080756888;      // xy, xz, yz against xx: the basis's normalisation
constexpr double kHalfRoot3 = 0.86602540378444;  // the d(x2-y2) weight of the pure transform

// R (by columns) at row r, column c, 0-based.
double at(const double* R, int r, int c) { return R[r + 3 * c]; }

void turn_p(const double* R, double* v) {
  double w[3];
  for (int r = 0; r < 3; ++r) w[r] = at(R, r, 0) * v[0] + at(R, r, 1) * v[1] + at(R, r, 2) * v[2];
  std::copy(w, w + 3, v);
}

// Cartesian d coefficients (xx, yy, zz, xy, xz, yz) describe the quadratic
// form x^T M x with M(a, a) = c(aa) and M(a, b) = sqrt(3)/2 c(ab); in the
// turned frame x = R^T x', so the form becomes x'^T (R M R^T) x'.
void turn_cartesian_d(const double* R, double* c) {
  const double h = 0.5 * kRoot3;
  const double M[3][3] = {{c[0], h * c[3], h * c[4]}, {h * c[3], c[1], h * c[5]}, {h * c[4], h * c[5], c[2]}};
  double N[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) N[i][j] += at(R, i, k) * M[k][l] * at(R, j, l);
  c[0] = N[0][0];
  c[1] = N[1][1];
  c[2] = N[2][2];
  c[3] = 2.0 * N[0][1] / kRoot3;
  c[4] = 2.0 * N[0][2] / kRoot3;
  c[5] = 2.0 * N[1][2] / kRoot3;
}

// Pure d coefficients (d0, d(x2-y2), dxy, dxz, dyz) through their cartesian
// expansion (d0 = -xx/2 - yy/2 + zz, d(x2-y2) = (xx - yy) sqrt(3)/2): a
// turn keeps the traceless forms, so the turned expansion is again one of
// pure functions, read back by projection on the (orthogonal) rows.
void turn_pure_d(const double* R, double* p) {
  double c[6] = {-0.5 * p[0] + kHalfRoot3 * p[1], -0.5 * p[0] - kHalfRoot3 * p[1], p[0], p[2], p[3], p[4]};
  turn_cartesian_d(R, c);
  p[0] = (-0.5 * c[0] - 0.5 * c[1] + c[2]) / 1.5;
  p[1] = kHalfRoot3 * (c[0] - c[1]) / (2.0 * kHalfRoot3 * kHalfRoot3);
  p[2] = c[3];
  p[3] = c[4];
  p[4] = c[5];
}

}  // namespace

bool turn_orbitals(const ov::basis::BasisView& b, const double* R, double* C) {
  // Each shell's first function and kind: p (sp shells, with or without
  // their s), cartesian or pure d, or nothing to turn.
  enum class Kind { none, p, d, pure_d };
  std::vector<std::pair<int32_t, Kind>> blocks;
  int32_t next = 0;
  for (int32_t s = 1; s <= b.nshell; ++s) {
    const ov::basis::ShellRecord sh = b.shell(s);
    switch (sh.type()) {
      case 0:
        next += 1;
        break;
      case 1:
        blocks.push_back({sh.pure() ? next : next + 1, Kind::p});
        next += sh.pure() ? 3 : 4;
        break;
      case 2:
        blocks.push_back({next, sh.pure() ? Kind::pure_d : Kind::d});
        next += sh.pure() ? 5 : 6;
        break;
      default:
        return false;
    }
  }
  if (next != b.nbf) return false;
  const size_t nbf = static_cast<size_t>(b.nbf);
  for (size_t mo = 0; mo < nbf; ++mo) {
    double* c = C + mo * nbf;
    for (const auto& [first, kind] : blocks) {
      if (kind == Kind::p) turn_p(R, c + first);
      if (kind == Kind::d) turn_cartesian_d(R, c + first);
      if (kind == Kind::pure_d) turn_pure_d(R, c + first);
    }
  }
  return true;
}
