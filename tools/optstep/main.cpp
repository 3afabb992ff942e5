// optstep: one eigenvector-following step of the optimiser from a given
// Hessian and gradient, as the optimiser takes it on its first cycle.
//
//   optstep FILE.xyz HESS GRAD [BOHR] [TS] [MODE k] [MAXSTEP s] [PRINT p]
//
// FILE.xyz holds the geometry (Angstrom, or bohr with BOHR); HESS the square
// Hessian, column after column, and GRAD the gradient, one value a line, in
// hartree/bohr^2 and hartree/bohr.  The Hessian is projected (translations
// and rotations removed) and diagonalised; the modes with |b| > 1e-8 are
// kept.  TS asks for a transition-state (P-RFO) step, MODE k follows mode k,
// MAXSTEP s limits the step (bohr, default 0.3), PRINT p sets the print
// level (default 2).  Prints the step's listing, the coordinate and gradient
// tables, the kept eigenvalues, the shifts, the step (bohr, F14.8) and the
// predicted change in energy.  Exit status 0, 1 for unusable input.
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
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/project.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;

int usage() {
  std::fputs("usage: optstep FILE.xyz HESS GRAD [BOHR] [TS] [MODE k] [MAXSTEP s] [PRINT p]\n"
             "  one eigenvector-following step from the Hessian in HESS and the gradient\n"
             "  in GRAD (one value a line, hartree/bohr units)\n",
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  bool bohr = false, ts = false;
  int32_t mode = 0, print = 2;
  double maxstep = 0.3;
  for (int k = 4; k < argc; ++k) {
    const std::string word = ov::tools::upper(argv[k]);
    const bool has_value = k + 1 < argc;
    if (word == "BOHR") {
      bohr = true;
    } else if (word == "TS") {
      ts = true;
    } else if (word == "MODE" && has_value) {
      if (!integer_of(argv[++k], mode) || mode < 1) return fail("MODE needs a mode number of at least 1");
    } else if (word == "MAXSTEP" && has_value) {
      if (!number_of(argv[++k], maxstep) || maxstep <= 0.0) return fail("MAXSTEP needs a length above 0 (bohr)");
    } else if (word == "PRINT" && has_value) {
      if (!integer_of(argv[++k], print)) return fail("PRINT needs a print level");
    } else {
      return usage();
    }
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
  if (!read_values(argv[2], nn, H, why) || !read_values(argv[3], static_cast<size_t>(n), g, why)) return fail(why);

  if (print > 0) {
    proptc_(6, 1, natoms, mol.z.data(), xyz.data(), 0);
    prntgrd_(0, natoms, mol.z.data(), g.data());
  }

  // Projection and the modes of the step, in ascending order.
  std::vector<double> P(nn), work(std::max(nn, static_cast<size_t>(6) * n)), b(n);
  project_(natoms, n, print, xyz.data(), P.data(), work.data(), H.data());
  ssqeig_ab_(n, H.data(), b.data());
  std::vector<double> V(nn, 0.0), bk(n, 0.0);
  int32_t nactive = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (std::fabs(b[k]) <= 1e-8) continue;
    bk[nactive] = b[k];
    std::copy(H.begin() + static_cast<long>(k) * n, H.begin() + static_cast<long>(k + 1) * n,
              V.begin() + static_cast<long>(nactive) * n);
    ++nactive;
  }
  int32_t nneg = 0;  // leading non-positive eigenvalues
  while (nneg < nactive && bk[nneg] <= 0.0) ++nneg;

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
