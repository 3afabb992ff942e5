// dgrad2e file.xyz BASIS [--density model|FILE] [--fd]: the d-shell
// two-electron gradient terms of the engine (dtwoecd_ over every ordered
// atom pair) for the atoms of an xyz file (Angstrom; 1 bohr = 0.529177249
// Angstrom) in a built-in basis, cartesian d, without symmetry.
//
// The density is the model P(m, n) = 1 / (1 + |m - n|) over the cartesian
// functions in engine order (default, or "--density model"), or a density
// file of tools/gradparts (density_file.h; a UHF file gives an open shell).
// Prints "nbf n", "E2(d)" = 1/2 sum Gamma (mn|ls) over the function quartets
// of get2e_'s supermatrix that touch a d function (xfac 1), and the block
// "d-shell two-electron" (per atom x, y, z, hartree/bohr, 10 decimals).
// --fd adds the block "central differences" of E2(d) (h = 1e-4 bohr,
// get2e_ at each displaced geometry) and "largest deviation".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/dderiv/dtwoecd.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/twoint/supermatrix.h"
#include "tools/gradparts/density_file.h"
#include "tools/gradparts/gradient_block.h"
#include "tools/incore2e/incore_run.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::tools::IncoreRun;

int usage() {
  std::fputs("usage: dgrad2e file.xyz BASIS [--density model|FILE] [--fd]\n", stderr);
  return 2;
}

struct Density {
  bool open = false;
  std::vector<double> a, b;  // total (closed) or alpha and beta, nbf x nbf
};

// Which cartesian functions belong to d shells.
std::vector<bool> d_functions(const ov::twoint::TwoElectronRequest& r) {
  std::vector<bool> d(static_cast<size_t>(r.nbf), false);
  for (int32_t s = 0; s < r.nshell; ++s)
    if (r.shell_info[5 * s] == 2)
      for (int32_t c = 0; c < 6; ++c) d[static_cast<size_t>(r.first[s] - 1 + c)] = true;
  return d;
}

// 1/2 sum Gamma (mn|ls) over the quartets touching a d function; each
// stored element (ij|kl), i >= j, k >= l, p(ij) <= p(kl), stands for its
// index orders, over which Gamma is the same.
double d_energy(const IncoreRun& job, const Density& P) {
  const ov::twoint::TwoElectronRequest& r = job.request();
  const int32_t n = r.nbf;
  const std::vector<bool> d = d_functions(r);
  std::vector<double> Pt = P.a;
  if (P.open)
    for (size_t e = 0; e < Pt.size(); ++e) Pt[e] += P.b[e];
  const auto at = [n](const std::vector<double>& M, int32_t i, int32_t j) {
    return M[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)];
  };
  const auto gamma = [&](int32_t i, int32_t j, int32_t k, int32_t l) {
    double g = at(Pt, i, j) * at(Pt, k, l);
    if (P.open)
      g -= 0.5 * (at(P.a, i, k) * at(P.a, j, l) + at(P.a, i, l) * at(P.a, j, k) + at(P.b, i, k) * at(P.b, j, l) +
                  at(P.b, i, l) * at(P.b, j, k));
    else
      g -= 0.25 * (at(Pt, i, k) * at(Pt, j, l) + at(Pt, i, l) * at(Pt, j, k));
    return g;
  };
  long double E = 0;
  const std::vector<double>& sm = job.supermatrix();
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const int64_t p = int64_t{i} * (i - 1) / 2 + j;
      for (int32_t k = i; k <= n; ++k)
        for (int32_t l = 1; l <= k; ++l) {
          const int64_t q = int64_t{k} * (k - 1) / 2 + l;
          if (q < p) continue;
          if (!(d[i - 1] || d[j - 1] || d[k - 1] || d[l - 1])) continue;
          const double v = sm[static_cast<size_t>(ov::twoint::position(p, q, job.offsets().data()) - 1)];
          const double deg = (i == j ? 1 : 2) * (k == l ? 1 : 2) * (p == q ? 1 : 2);
          E += 0.5L * deg * gamma(i, j, k, l) * v;
        }
    }
  return static_cast<double>(E);
}

// dtwoecd_ summed over every ordered pair of distinct atoms.
std::vector<double> d_gradient(const IncoreRun& job, const Density& P) {
  const ov::twoint::TwoElectronRequest& r = job.request();
  static ov::dderiv::Cq4Table cq4;
  static ov::dderiv::PlanarTables planar;
  static bool built = false;
  if (!built) ov::dderiv::build_tables(cq4, planar), built = true;
  std::vector<int32_t> hasd(static_cast<size_t>(r.natoms), 0), selected(static_cast<size_t>(r.natoms), 1);
  for (int32_t s = 0; s < r.nshell; ++s)
    if (r.shell_info[5 * s] == 2) hasd[static_cast<size_t>(r.shell_info[5 * s + 3] - 1)] = 1;
  ov::dderiv::DtwoecdWork work;
  std::vector<double> total(3 * static_cast<size_t>(r.natoms), 0.0), slice(total.size());
  ov::dderiv::DtwoecdArgs a;
  a.natoms = r.natoms;
  a.nbf = r.nbf;
  a.nshell = r.nshell;
  a.shell_info = r.shell_info;
  a.coords = r.coords;
  a.EXX = r.EXX;
  a.cwork = r.prim->coef;
  a.first_bf = r.first;
  a.symmetry = 0;
  a.nop = 1;
  a.atom_map = r.atom_map;
  a.atom_shells = r.atom_shells;
  a.nprim = r.prim->nt;
  a.kpair = r.prim->pair_factors;
  a.prim_offsets = r.prim->offsets;
  a.open_shell = P.open ? -1 : 0;
  a.IA = r.ia;
  a.D1 = P.a.data();
  a.D2 = P.open ? P.b.data() : P.a.data();
  a.grad = slice.data();
  a.selection_mode = 0;
  a.selected = selected.data();
  a.cq4 = cq4.columns();
  a.hasd = hasd.data();
  a.planar = planar.columns();
  a.xfac = 1.0;
  a.labels = &r.labels;
  a.work = &work;
  for (int32_t A = 1; A <= r.natoms; ++A)
    for (int32_t B = 1; B <= r.natoms; ++B) {
      if (A == B) continue;
      a.atom_a = A;
      a.atom_b = B;
      dtwoecd_(a);
      for (size_t e = 0; e < total.size(); ++e) total[e] += slice[e];
    }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string density = "model";
  bool fd = false;
  for (int k = 3; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--fd") {
      fd = true;
    } else if (arg == "--density" && k + 1 < argc) {
      density = argv[++k];
    } else {
      return usage();
    }
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("dgrad2e", argv[1], mol)) return 1;
  const auto natoms = static_cast<int32_t>(mol.z.size());
  std::vector<double> xyz = mol.xyz;
  cvttoau_(natoms, xyz.data());
  const std::string basis = ov::tools::upper(argv[2]);

  IncoreRun job(mol.z, xyz, basis, false);
  job.run();
  const int32_t nbf = job.nbf();
  Density P;
  if (density == "model") {
    P.a.resize(static_cast<size_t>(nbf) * nbf);
    for (int32_t c = 0; c < nbf; ++c)
      for (int32_t r = 0; r < nbf; ++r) P.a[r + static_cast<size_t>(nbf) * c] = 1.0 / (1.0 + std::abs(r - c));
  } else {
    ov::tools::DensityFile f;
    try {
      f = ov::tools::read_density_file(density);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dgrad2e: %s\n", e.what());
      return 1;
    }
    if (f.n != nbf) {
      std::fprintf(stderr, "dgrad2e: %s: the density has %d functions, the basis %d cartesian functions\n",
                   density.c_str(), f.n, nbf);
      return 1;
    }
    P.open = f.open_shell;
    P.a = f.P;
    P.b = f.Pb;
  }

  vrysinit_();
  const double E = d_energy(job, P);
  const std::vector<double> g = d_gradient(job, P);
  ov::out::write_line(ov::fmt::FreeLine().text("nbf").integer(nbf).str());
  ov::out::write_line(" E2(d)" + ov::fmt::F(E, 24, 10));
  ov::tools::print_gradient_block("d-shell two-electron", g);
  if (fd) {
    constexpr double h = 1e-4;
    std::vector<double> diff(g.size());
    for (size_t e = 0; e < xyz.size(); ++e) {
      double side[2];
      for (int s = 0; s < 2; ++s) {
        std::vector<double> moved = xyz;
        moved[e] += s == 0 ? h : -h;
        IncoreRun step(mol.z, moved, basis, false);
        step.run();
        side[s] = d_energy(step, P);
      }
      diff[e] = (side[0] - side[1]) / (2 * h);
    }
    double dev = 0;
    for (size_t e = 0; e < g.size(); ++e) dev = std::max(dev, std::fabs(diff[e] - g[e]));
    ov::tools::print_gradient_block("central differences", diff);
    ov::out::write_line(" largest deviation" + ov::fmt::D(dev, 18, 6));
  }
  ov::out::flush_unit();
  return 0;
}
