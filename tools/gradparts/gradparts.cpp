// gradparts file.xyz BASIS DENSITY [XFAC=x]: the parts of the Hartree-Fock
// gradient for the atoms of an xyz file (Angstrom; 1 bohr = 0.529177249
// Angstrom) in a built-in basis, without symmetry, from a density file
// (density_file.h, either form).  Prints, each as a heading and one line per
// atom (number, x, y, z in hartree/bohr, 10 decimals): "one-electron",
// "nuclear repulsion", then for a basis without d shells "two-electron s/sp"
// and "total" (their sum).  The d-shell two-electron terms do not exist yet:
// with d shells the total is replaced by a line saying so.  A quartet class
// that is not built yet ends the run with code 1 after the first two blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/basis/basis_index.h"
#include "abinitio/basis/oneint_harness.h"
#include "abinitio/deriv/eftgen.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/deriv/twldrv.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "tools/gradparts/density_file.h"
#include "tools/gradparts/gradient_block.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "gradparts: %s\n", why.c_str());
  return 1;
}

bool parse_xfac(const std::string& arg, double& xfac) {
  const std::string key = "XFAC=";
  if (ov::tools::upper(arg.substr(0, key.size())) != key) return false;
  const std::string v = arg.substr(key.size());
  char* end = nullptr;
  xfac = std::strtod(v.c_str(), &end);
  return !v.empty() && end == v.c_str() + v.size() && std::isfinite(xfac);
}

// n x n, symmetric: the packed number of (i, j), the larger index's rows first.
std::vector<int32_t> pair_table(int32_t n) {
  std::vector<int32_t> t(static_cast<size_t>(n) * n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t hi = std::max(i, j), lo = std::min(i, j);
      t[(i - 1) + static_cast<size_t>(n) * (j - 1)] = hi * (hi - 1) / 2 + lo;
    }
  return t;
}

// Lower triangle by rows of an n x n matrix (element (i, j), j <= i, at
// i(i-1)/2 + j, 1-based), the form the one-electron terms read.
std::vector<double> packed(const std::vector<double>& m, int32_t n) {
  std::vector<double> p;
  p.reserve(static_cast<size_t>(n) * (n + 1) / 2);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) p.push_back(m[static_cast<size_t>(i) + static_cast<size_t>(n) * j]);
  return p;
}

// The derivative of sum Z_A Z_B / |R_A - R_B| over the atom pairs.
std::vector<double> nuclear_repulsion(const std::vector<double>& z, const std::vector<double>& xyz) {
  std::vector<double> g(xyz.size(), 0.0);
  for (size_t A = 1; A < z.size(); ++A)
    for (size_t B = 0; B < A; ++B) {
      double d[3], r2 = 0;
      for (size_t q = 0; q < 3; ++q) {
        d[q] = xyz[3 * A + q] - xyz[3 * B + q];
        r2 += d[q] * d[q];
      }
      const double f = z[A] * z[B] / (r2 * std::sqrt(r2));
      for (size_t q = 0; q < 3; ++q) {
        g[3 * A + q] -= f * d[q];
        g[3 * B + q] += f * d[q];
      }
    }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  double xfac = 1.0;
  if (argc < 4 || argc > 5 || (argc == 5 && !parse_xfac(argv[4], xfac))) {
    std::fputs("usage: gradparts file.xyz BASIS DENSITY [XFAC=x]\n", stderr);
    return 2;
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("gradparts", argv[1], mol)) return 1;
  ov::tools::DensityFile dens;
  try {
    dens = ov::tools::read_density_file(argv[3]);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  const auto natoms = static_cast<int32_t>(mol.z.size());
  std::vector<double> xyz = mol.xyz;
  cvttoau_(natoms, xyz.data());

  BasisArrays b = ov::oneint::harness::build_basis(ov::tools::upper(argv[2]), mol.z, 0);
  maxorbs = ov::basis::final_basis_limits(natoms, b.nshell, b.nprim, maxorbs.at(3));
  const ov::basis::BasisView view{b.nshell, b.nprim, b.nbf, b.shell_info.data(), b.EXX.data(), b.CXX.data()};
  // The density's numbering: Cartesian functions of every shell.
  int32_t ncart = 0;
  std::vector<int32_t> firstcart(static_cast<size_t>(b.nshell));
  gadd_(b.nshell, b.shell_info.data(), ncart, firstcart.data());
  if (dens.n != ncart)
    return fail(std::string(argv[3]) + ": the density has " + std::to_string(dens.n) + " functions, the basis " +
                std::to_string(ncart) + " Cartesian functions");

  const int64_t nt = view.shell_primitives(), ops = ov::symmetry::kMaxOps;
  const int64_t words = (4 * int64_t{b.nshell} + int64_t{b.nbf} * b.nbf + 2 * view.npair() + 2 * natoms) / 2 + 6 +
                        (3 * ops * natoms + ops * b.nshell + ops + natoms + 1) / 2 + 6 + 9 * ops + 1 + 9 * ops + 1 +
                        72 * ops + 1 + nt + (nt + b.nshell) / 2 + 2 + nt * nt + 4 * int64_t{b.nprim} + 64;
  std::vector<double> work(static_cast<size_t>(words), 0.0);
  ov::frame::WorkArray w(work.data(), words);
  const ov::basis::BasisIndex bix = ov::basis::basis_index(view, natoms, w);
  ov::symmetry::SymmetryRequest sr;  // without symmetry: the identity alone
  sr.natoms = natoms;
  sr.nshell = b.nshell;
  sr.nbf = b.nbf;
  sr.shell_info = view.shell_info;
  sr.maxtype = bix.maxtype;
  sr.first = bix.first;
  sr.count = bix.count;
  const ov::symmetry::SymmetryTables sym = ov::symmetry::symmetry_tables(sr, w);
  const ov::intbase::PrimitiveTables prim = ov::intbase::primitive_tables(view, natoms, xyz.data(), w);

  // One-electron terms over the Cartesian numbering, packed.
  const std::vector<int32_t> cpairs = pair_table(ncart);
  const std::vector<double> pk = packed(dens.P, ncart), wk = packed(dens.W, ncart),
                            pbk = dens.open_shell ? packed(dens.Pb, ncart) : std::vector<double>{};
  const std::vector<double> charges(mol.z.begin(), mol.z.end());
  std::vector<double> one(3 * static_cast<size_t>(natoms), 0.0);
  onedrv_0_(natoms);
  vrysinitg_();
  OnedrvArgs o;
  o.open_shell = dens.open_shell ? -1 : 0;
  o.natoms = natoms;
  o.charges = charges.data();
  o.coords = xyz.data();
  o.nshell = b.nshell;
  o.shell_info = b.shell_info.data();
  o.first_bf = firstcart.data();
  o.exx = b.EXX.data();
  o.cwork = prim.coef;
  o.nbf = ncart;
  o.npacked = static_cast<int64_t>(pk.size());
  o.pair_index = cpairs.data();
  o.density = pk.data();
  o.beta_density = dens.open_shell ? pbk.data() : nullptr;
  o.wdensity = wk.data();
  o.gradient = one.data();
  onedrv_(o);
  ov::tools::print_gradient_block("one-electron", one);
  const std::vector<double> nuc = nuclear_repulsion(charges, xyz);
  ov::tools::print_gradient_block("nuclear repulsion", nuc);

  if (bix.maxtype >= 2) {
    ov::out::write_line(" total: needs the d-shell two-electron terms (not available yet)");
    ov::out::flush_unit();
    return 0;
  }
  // A quartet class not built yet ends the run inside; what is printed stays.
  ov::out::flush_unit();

  std::vector<double> ftab(ov::deriv::kFtabSize);
  eftgen_(ftab.data());
  const std::vector<int32_t> pairs = pair_table(b.nshell);
  std::vector<double> grad(3 * static_cast<size_t>(natoms), 0.0), unused(1, 0.0);
  std::vector<int32_t> selected(static_cast<size_t>(natoms), 1);

  ov::deriv::TwoElectronDerivArgs a;
  a.open_shell = dens.open_shell ? -1 : 0;
  a.natoms = natoms;
  a.coords = xyz.data();
  a.nshell = b.nshell;
  a.shell_info = b.shell_info.data();
  a.EXX = b.EXX.data();
  a.cwork = prim.coef;
  a.first_bf = firstcart.data();
  a.symmetry = 0;
  a.nop = 1;
  a.shell_map = sym.smap;
  a.D = dens.P.data();
  a.Db = dens.open_shell ? dens.Pb.data() : dens.P.data();
  a.ftab = ftab.data();
  a.grad = grad.data();
  a.unused = unused.data();
  a.nbf = ncart;
  a.kpair = prim.pair_factors;
  a.nprim = prim.nt;
  a.pair_index = pairs.data();
  a.selection_mode = 0;
  a.selected = selected.data();
  a.xfac = xfac;
  twldrv_(a);

  ov::tools::print_gradient_block("two-electron s/sp", grad);
  std::vector<double> total(grad.size());
  for (size_t e = 0; e < total.size(); ++e) total[e] = one[e] + grad[e] + nuc[e];
  ov::tools::print_gradient_block("total", total);
  ov::out::flush_unit();
  return 0;
}
