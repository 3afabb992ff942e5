// optstep: one eigenvector-following step of the optimiser from a given
// Hessian and gradient, as the optimiser takes it on its first cycle.
//
//   optstep FILE.xyz HESS GRAD [BOHR] [TS] [MODE k] [MAXSTEP s] [PRINT p]
//           [SYM] [PREVARC JOB.ovprevarc] [GDIIS POINTS]
//
// FILE.xyz holds the geometry (Angstrom, or bohr with BOHR); HESS the square
// Hessian, column after column, and GRAD the gradient, one value a line, in
// hartree/bohr^2 and hartree/bohr.  The Hessian is projected (translations
// and rotations removed) and diagonalised (diagh_); the modes with
// |b| > 1e-8 are kept.  SYM finds the point group (symtry_), turns the
// geometry, Hessian and gradient into its standard orientation (rothes_,
// rotdg_ with its rotation) and keeps only the totally symmetric modes, as
// many as mmnumdof_ counts.  PREVARC takes the Hessian from the HESSIAN
// section of that previous archive through gethes_ (as a job without a HESS
// keyword does; HESS is then not read) and prints its messages.  TS asks for
// a transition-state (P-RFO) step, MODE k follows mode k, MAXSTEP s limits
// the step (bohr, default 0.3), PRINT p sets the print level (default 2).
// Prints the step's listing, the coordinate and gradient tables, the kept
// eigenvalues, the shifts, the step (bohr, F14.8) and the predicted change
// in energy.
//
// GDIIS POINTS takes a GDIIS step instead (a minimisation, without SYM or
// TS): POINTS lists earlier points, oldest first, each as one row
// "x y z gx gy gz" per atom (bohr, hartree/bohr; '#' lines are comments),
// the last one being FILE.xyz's geometry, HESS its Hessian and GRAD its
// gradient.  After diagh_ (no symmetry) gdiis_ is called once per point
// with a subspace of at most k = (n - 6)/2 + 1 points, as the optimiser
// sizes it; its listing follows the print level (3 adds the coefficient
// sum).  Prints the coefficients, the step (bohr, F14.8) and the new
// geometry, or that no GDIIS step was made.
//
// Exit status 0, 1 for unusable input (the engine's exit code when gethes_
// refuses the archive).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/optimise/diagh.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/gdiis.h"
#include "abinitio/optimise/gethes.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/cmdline.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;

int usage() {
  std::fputs("usage: optstep FILE.xyz HESS GRAD [BOHR] [TS] [MODE k] [MAXSTEP s] [PRINT p]\n"
             "               [SYM] [PREVARC JOB.ovprevarc] [GDIIS POINTS]\n"
             "  one eigenvector-following step from the Hessian in HESS (or the previous\n"
             "  archive) and the gradient in GRAD (one value a line, hartree/bohr units);\n"
             "  with GDIIS a GDIIS step over the points of POINTS (x y z gx gy gz a row)\n",
             stderr);
  return 1;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "optstep: %s\n", why.c_str());
  return 1;
}

// One number a line (blank lines skipped); false with the reason when a line
// is not one finite number or the count is not the one expected.
bool read_values(const std::string& path, size_t count, std::vector<double>& v, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = path + ": cannot be opened";
    return false;
  }
  v.clear();
  size_t lineno = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const char* text = line.c_str();
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == text || *end != '\0' || !std::isfinite(x)) {
      why = path + ": line " + std::to_string(lineno) + ": not one number";
      return false;
    }
    v.push_back(x);
  }
  if (v.size() != count) {
    why = path + ": " + std::to_string(v.size()) + " values, " + std::to_string(count) + " expected";
    return false;
  }
  return true;
}

// The points of a GDIIS file: numbers, 6 natoms a point ('#' lines and
// blank lines skipped); false with the reason for anything else.
bool read_points(const std::string& path, int32_t natoms, std::vector<double>& v, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = path + ": cannot be opened";
    return false;
  }
  v.clear();
  size_t lineno = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const char* text = line.c_str();
    for (;;) {
      while (*text == ' ' || *text == '\t' || *text == '\r') ++text;
      if (*text == '\0') break;
      char* end = nullptr;
      const double x = std::strtod(text, &end);
      if (end == text || !std::isfinite(x) || (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r')) {
        why = path + ": line " + std::to_string(lineno) + ": not a number";
        return false;
      }
      v.push_back(x);
      text = end;
    }
  }
  const size_t per = 6 * static_cast<size_t>(natoms);
  if (v.empty() || v.size() % per != 0) {
    why = path + ": " + std::to_string(v.size()) + " values, not a whole number of points of " + std::to_string(per);
    return false;
  }
  return true;
}

bool number_of(const char* text, double& v) {
  char* end = nullptr;
  v = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(v);
}

bool integer_of(const char* text, int32_t& v) {
  char* end = nullptr;
  const long x = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || x < -1000000 || x > 1000000) return false;
  v = static_cast<int32_t>(x);
  return true;
}

// gdiis_ once per point of the file (oldest first), as the optimiser calls
// it on successive cycles, with the decomposition of the last point's
// Hessian; then the listing of the last call.
int gdiis_steps(int32_t natoms, int32_t nactive, double maxstep, int32_t print, const std::vector<double>& V,
                const std::vector<double>& b, const std::vector<double>& points) {
  const int32_t n = 3 * natoms;
  const int32_t k = (n - 6) / 2 + 1;
  const size_t store = static_cast<size_t>(n) * static_cast<size_t>(k);
  std::vector<double> geoms(store), grads(store), errors(store), B((static_cast<size_t>(k) + 1) * (k + 1) + 1),
      Hinv(static_cast<size_t>(n) * n), s1(n), s2(n), step(n, 0.0), x(n), g(n);
  const size_t npoints = points.size() / (6 * static_cast<size_t>(natoms));
  GdiisArgs a;
  a.natoms = natoms;
  a.nactive = nactive;
  a.n = n;
  a.k = k;
  a.m = 0;
  a.maxstep = maxstep;
  a.print = print;
  a.V = V.data();
  a.b = b.data();
  a.Hinv = Hinv.data();
  a.xyz = x.data();
  a.g = g.data();
  a.step = step.data();
  a.geoms = geoms.data();
  a.grads = grads.data();
  a.B = B.data();
  a.errors = errors.data();
  a.coeffs = errors.data();
  a.scratch1 = s1.data();
  a.scratch2 = s2.data();
  bool stepped = false;
  for (size_t p = 0; p < npoints; ++p) {
    const double* row = points.data() + p * 6 * static_cast<size_t>(natoms);
    for (int32_t u = 0; u < n; ++u) {
      x[u] = row[6 * (u / 3) + u % 3];
      g[u] = row[6 * (u / 3) + 3 + u % 3];
    }
    const int32_t before = a.m;
    std::fill(step.begin(), step.end(), 0.0);
    gdiis_(a);
    stepped = before > 0 && a.m > 0;
  }

  ov::out::write_line("");
  ov::out::write_line(" GDIIS points " + fmt::I(static_cast<int64_t>(npoints), 4) + "   subspace at most " + fmt::I(k, 3) +
                      "   stored " + fmt::I(a.m, 3));
  if (!stepped) {
    ov::out::write_line(a.m == 0 ? " No GDIIS step: the DIIS matrix was singular"
                                 : " No GDIIS step: one point stored");
    ov::out::flush_unit();
    return 0;
  }
  ov::out::write_line(" DIIS coefficients");
  for (int32_t i = 1; i <= a.m; ++i) ov::out::write_line(fmt::I(i, 6) + fmt::F(errors[i - 1], 14, 8));
  ov::out::write_line(" Step (bohr)                  length " + fmt::F(gdiis_work.length, 14, 8) + "   scale " +
                      fmt::F(gdiis_work.scale, 10, 6));
  for (int32_t u = 1; u <= natoms; ++u) {
    std::string line = fmt::I(u, 6);
    for (int c = 0; c < 3; ++c) line += fmt::F(step[3 * static_cast<size_t>(u - 1) + c], 14, 8);
    ov::out::write_line(line);
  }
  ov::out::write_line(" New geometry (bohr)");
  for (int32_t u = 1; u <= natoms; ++u) {
    std::string line = fmt::I(u, 6);
    for (int c = 0; c < 3; ++c) {
      const size_t i = 3 * static_cast<size_t>(u - 1) + c;
      line += fmt::F(x[i] + step[i], 14, 8);
    }
    ov::out::write_line(line);
  }
  ov::out::flush_unit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  bool bohr = false, ts = false, sym = false;
  int32_t mode = 0, print = 2;
  double maxstep = 0.3;
  std::string prevarc, gdiis;
  for (int k = 4; k < argc; ++k) {
    const std::string word = ov::tools::upper(argv[k]);
    const bool has_value = k + 1 < argc;
    if (word == "BOHR") {
      bohr = true;
    } else if (word == "TS") {
      ts = true;
    } else if (word == "SYM") {
      sym = true;
    } else if (word == "MODE" && has_value) {
      if (!integer_of(argv[++k], mode) || mode < 1) return fail("MODE needs a mode number of at least 1");
    } else if (word == "MAXSTEP" && has_value) {
      if (!number_of(argv[++k], maxstep) || maxstep <= 0.0) return fail("MAXSTEP needs a length above 0 (bohr)");
    } else if (word == "PRINT" && has_value) {
      if (!integer_of(argv[++k], print)) return fail("PRINT needs a print level");
    } else if (word == "PREVARC" && has_value) {
      prevarc = argv[++k];
    } else if (word == "GDIIS" && has_value) {
      gdiis = argv[++k];
    } else {
      return usage();
    }
  }
  if (!gdiis.empty() && (sym || ts)) return fail("GDIIS is a minimisation step without symmetry: not with SYM or TS");
  // The archive is found as the engine finds it: through the job's base
  // name, which the command-line token carries with '*' for blanks.
  static const std::string kSuffix = ".ovprevarc";
  if (!prevarc.empty()) {
    if (prevarc.size() <= kSuffix.size() || prevarc.compare(prevarc.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
        prevarc.find('*') != std::string::npos)
      return fail("PREVARC needs a file named JOB" + kSuffix + " (no '*' in the name)");
    std::string base = prevarc.substr(0, prevarc.size() - kSuffix.size());
    std::replace(base.begin(), base.end(), ' ', '*');
    ov::cmdline::set_args({"optstep", "*PATH*" + base});
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);

  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("optstep", argv[1], mol)) return 1;
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  if (natoms < 1) return fail(std::string(argv[1]) + ": no atoms");
  const int32_t n = 3 * natoms;
  std::vector<double> xyz = mol.xyz;
  if (!bohr) cvttoau_(natoms, xyz.data());
  std::vector<double> H, g;
  std::string why;
  const size_t nn = static_cast<size_t>(n) * n;
  if ((prevarc.empty() && !read_values(argv[2], nn, H, why)) || !read_values(argv[3], static_cast<size_t>(n), g, why))
    return fail(why);
  std::vector<double> points;
  if (!gdiis.empty()) {
    if (natoms < 2) return fail("GDIIS needs at least two atoms");
    if (!read_points(gdiis, natoms, points, why)) return fail(why);
    // The last point is the current one: FILE.xyz's geometry and GRAD's gradient.
    const double* last = points.data() + points.size() - 6 * static_cast<size_t>(natoms);
    for (int32_t u = 0; u < n; ++u) {
      const size_t at = 6 * static_cast<size_t>(u / 3) + u % 3;
      if (std::fabs(last[at] - xyz[u]) > 1.0e-6 || std::fabs(last[at + 3] - g[u]) > 1.0e-10)
        return fail(gdiis + ": the last point is not the geometry and gradient of " + argv[1] + " and " + argv[3]);
    }
  }

  // Point group and standard orientation (the input frame is kept without SYM).
  char family[3] = {'C', '1', ' '};
  int32_t order = 1, nops = 1;
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<int32_t> atmap(static_cast<size_t>(ov::symmetry::kMaxOps) * natoms, 0);
  std::vector<double> ops(9 * static_cast<size_t>(ov::symmetry::kMaxOps), 0.0);
  if (sym) {
    std::vector<double> oriented(xyz.size());
    symtry_(natoms, mol.z.data(), xyz.data(), family, order, oriented.data(), Q, nops, atmap.data(), ops.data(),
            1.0e-5, 1, 0, 3);
    xyz = oriented;
  }

  // The starting Hessian: the file's, of the input frame, or gethes_'s.
  int32_t symcheck = sym ? -1 : 0;
  double rotwork[9];
  if (!prevarc.empty()) {
    H.assign(nn, 0.0);
    int32_t iopt[kNumOptionWords] = {};
    iopt[kOptTsopt] = ts ? 1 : 0;
    iopt[kOptPrint] = print;
    int32_t flag = -1;
    gethes_(natoms, n, mol.z.data(), Q, iopt, flag, rotwork, H.data());
    if (sym) symcheck = flag;
  } else if (sym) {
    int32_t rotate = 0;
    chkrot_(Q, print, rotate);
    if (rotate & 1) rothes_(natoms, n, Q, rotwork, H.data());
  }
  if (sym) {
    // The gradient is always of the input frame; the second vector set of
    // rotdg_ is not needed here.
    int32_t rotate = 0;
    chkrot_(Q, 0, rotate);
    std::vector<double> A(static_cast<size_t>(n)), B(static_cast<size_t>(n)), unused(static_cast<size_t>(n), 0.0);
    if (rotate & 1) rotdg_(natoms, Q, A.data(), B.data(), g.data(), unused.data());
  }

  if (print > 0) {
    proptc_(6, 1, natoms, mol.z.data(), xyz.data(), 0);
    prntgrd_(0, natoms, mol.z.data(), g.data());
  }

  // The totally symmetric degrees of freedom and the orbits of the group.
  int32_t ndof = 0, norbits = natoms, dofstatus = 0;
  std::vector<int32_t> reps(static_cast<size_t>(natoms));
  for (int32_t a = 0; a < natoms; ++a) reps[a] = a + 1;
  if (sym) {
    std::vector<int32_t> iwork(static_cast<size_t>(natoms) * natoms);
    mmnumdof_(natoms, nops, family, order, ndof, norbits, reps.data(), atmap.data(), ops.data(), iwork.data(),
              dofstatus, 3);
    ov::out::write_line(" Point group " + std::string(family, 3) + fmt::I(order, 3) + "   operations " +
                        fmt::I(nops, 3) + "   totally symmetric modes " + fmt::I(ndof, 4));
  }

  // Projection, diagonalisation and the modes of the step, in ascending order.
  std::vector<double> V(nn, 0.0), bk(n, 0.0), work(std::max(nn, static_cast<size_t>(6) * n)), P(nn);
  DiaghArgs d;
  d.natoms = natoms;
  d.n = n;
  d.nselect = ndof;
  d.project = -1;
  d.symcheck = symcheck;
  d.print = print;
  d.Z = mol.z.data();
  d.H = H.data();
  d.V = V.data();
  d.b = bk.data();
  d.xyz = xyz.data();
  d.work = work.data();
  d.work2 = P.data();
  d.sym = ModeSymmetry{norbits, nops, reps.data(), atmap.data(), ops.data(), 1};
  diagh_(d);
  const int32_t nactive = d.nactive, nneg = d.nneg;
  if (!gdiis.empty()) return gdiis_steps(natoms, nactive, maxstep, print, V, bk, points);

  std::vector<double> F(n), step(n), fvec(n);
  OptefArgs a;
  a.cycle = 1;
  a.nactive = nactive;
  a.n = n;
  a.kind = ts ? 1 : 0;
  a.nneg = nneg;
  a.follow = mode;
  a.maxstep = maxstep;
  a.print = print;
  a.V = V.data();
  a.b = bk.data();
  a.g = g.data();
  a.F = F.data();
  a.step = step.data();
  a.fvec = fvec.data();
  optef_(a);

  ov::out::write_line("");
  ov::out::write_line(" Active modes " + fmt::I(nactive, 4) + "   non-positive eigenvalues " + fmt::I(nneg, 4));
  ov::out::write_line(" Eigenvalues (hartree/bohr**2)");
  for (int32_t i = 1; i <= nactive; ++i) ov::out::write_line(fmt::I(i, 6) + fmt::F(bk[i - 1], 14, 8));
  ov::out::write_line(" Shift of the minimised modes " + fmt::F(lambda.shift_min, 14, 8));
  if (lambda.max_mode != 0)
    ov::out::write_line(" Shift of the maximised mode  " + fmt::F(lambda.shift_max, 14, 8) + "   mode " +
                        fmt::I(lambda.max_mode, 3));
  ov::out::write_line(" Step (bohr)                  length " + fmt::F(efstep_work.length, 14, 8) + "   scale " +
                      fmt::F(efstep_work.scale, 10, 6));
  for (int32_t u = 1; u <= natoms; ++u) {
    std::string line = fmt::I(u, 6);
    for (int c = 0; c < 3; ++c) line += fmt::F(step[3 * static_cast<size_t>(u - 1) + c], 14, 8);
    ov::out::write_line(line);
  }
  ov::out::write_line(" Predicted change in energy (hartree) " + fmt::F(a.predicted, 14, 8));
  if (ts) ov::out::write_line(" Followed mode after the step " + fmt::I(a.follow, 3));
  ov::out::flush_unit();
  return 0;
}
