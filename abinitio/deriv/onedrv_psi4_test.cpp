// The one-electron gradient on psi4's basis numbers (the oracle's .gbs
// fixtures in double) and psi4's SCF densities, against psi4's own
// derivative integrals contracted with the same densities.  Figures and
// densities: tools/psi4_onederiv_ref.py (Debian psi4 1.3.2), printed in
// testdata/psi4_onederiv.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/molecules.h"

namespace {

using ov::oracle::Atom;

constexpr double kBohr = 0.529177249;  // Angstrom per bohr, as psi4 was given

std::vector<Atom> in_bohr(std::vector<Atom> atoms) {
  for (Atom& a : atoms)
    for (double& x : a.xyz) x /= kBohr;
  return atoms;
}

std::vector<Atom> water() {
  const ov::oracle::Molecule m = ov::oracle::water_reference();
  const std::vector<double> xyz = ov::oracle::bohr_coordinates(m, kBohr);
  std::vector<Atom> atoms;
  for (size_t a = 0; a < m.z.size(); ++a)
    atoms.push_back({m.z[a] == 8 ? "O" : "H", {xyz[3 * a], xyz[3 * a + 1], xyz[3 * a + 2]}});
  return atoms;
}
// The ammonia and methyl of the two-electron gradient checks (Angstrom).
std::vector<Atom> nh3() {
  return in_bohr({{"N", {0, 0, 0}},
                  {"H", {0.9377, 0, -0.3816}},
                  {"H", {-0.46885, 0.8120720211, -0.3816}},
                  {"H", {-0.46885, -0.8120720211, -0.3816}}});
}
std::vector<Atom> ch3() {
  return in_bohr({{"C", {0, 0, 0}},
                  {"H", {1.079, 0, 0}},
                  {"H", {-0.5395, 0.9344414107, 0}},
                  {"H", {-0.5395, -0.9344414107, 0}}});
}

double charge(const std::string& el) {
  if (el == "H") return 1;
  if (el == "C") return 6;
  if (el == "N") return 7;
  return 8;
}

struct Dens {
  int32_t nbf = 0, open = 0;
  std::vector<double> alpha, beta, w;
};

Dens read_dens(const std::string& path) {
  std::ifstream in(path);
  Dens d;
  std::string word;
  in >> word >> d.nbf >> word >> d.open;
  const size_t n = static_cast<size_t>(d.nbf) * (d.nbf + 1) / 2;
  for (int s = 0; s < (d.open ? 3 : 2); ++s) {
    in >> word;
    std::vector<double>& v = word == "alpha" ? d.alpha : word == "beta" ? d.beta : d.w;
    v.resize(n);
    for (double& x : v) in >> x;
  }
  EXPECT_TRUE(in.good()) << path;
  return d;
}

struct Figure {
  int atom, axis;  // 1-based atom, 0 x, 1 y, 2 z
  double value;
};

struct Psi4Case {
  const char* name;
  const char* gbs;
  std::vector<Atom> atoms;
  std::vector<Figure> figures;
};

// Set-up once per process, whichever test comes first (the same capacity as
// the other tests of this program).
void ready() {
  if (onedrv_scratch.wpt == nullptr) onedrv_0_(16);
  vrysinitg_();
}

struct Symmetry {
  int32_t use_sym = 0, nop = 1;
  std::vector<int32_t> images;  // 48 per shell
};

// onedrv_ on psi4's basis numbers and densities of one molecule.
std::vector<double> run_case(const char* name, const char* gbs, const std::vector<Atom>& atoms,
                             const Symmetry& sym = {}) {
  ready();
  const auto shells = ov::oracle::make_basis(atoms, ov::oracle::fixture(gbs), false);
  const ov::oracle::EngineArrays e = ov::oracle::engine_arrays(shells, atoms);
  const Dens d = read_dens(std::string(ONEDERIV_TESTDATA) + "/" + name + ".onedens");
  // Cartesian numbering: 1, 4 and 6 slots for s, sp (or p) and d shells.
  std::vector<int32_t> first;
  int32_t nbf = 0;
  for (int32_t s = 0; s < e.nshell; ++s) {
    first.push_back(nbf + 1);
    const int32_t t = e.shell_info[static_cast<size_t>(5 * s)];
    nbf += t == 0 ? 1 : (t == 1 ? 4 : 6);
  }
  EXPECT_EQ(nbf, d.nbf) << name;
  std::vector<int32_t> pairs(static_cast<size_t>(nbf) * nbf);
  for (int32_t i = 1; i <= nbf; ++i)
    for (int32_t j = 1; j <= nbf; ++j) {
      const int32_t hi = std::max(i, j), lo = std::min(i, j);
      pairs[static_cast<size_t>((i - 1) + nbf * (j - 1))] = hi * (hi - 1) / 2 + lo;
    }
  const std::vector<double> cwork = ov::oneint::harness::working_coefficients(e.nprim, e.CXX.data());
  std::vector<double> charges, g(3 * atoms.size());
  for (const Atom& a : atoms) charges.push_back(charge(a.element));
  OnedrvArgs a;
  a.open_shell = d.open ? -1 : 0;
  a.natoms = e.natoms;
  a.charges = charges.data();
  a.coords = e.coords.data();
  a.nshell = e.nshell;
  a.shell_info = e.shell_info.data();
  a.first_bf = first.data();
  a.exx = e.EXX.data();
  a.cwork = cwork.data();
  a.use_sym = sym.use_sym;
  a.nop = sym.nop;
  a.shell_images = sym.images.empty() ? nullptr : sym.images.data();
  a.nbf = nbf;
  a.npacked = static_cast<int64_t>(d.alpha.size());
  a.pair_index = pairs.data();
  a.density = d.alpha.data();
  a.beta_density = d.open ? d.beta.data() : nullptr;
  a.wdensity = d.w.data();
  a.gradient = g.data();
  onedrv_(a);
  return g;
}

TEST(OnedrvPsi4, OneElectronGradientMatchesPsi4) {
  // psi4's figures (testdata/psi4_onederiv.txt).
  const std::vector<Psi4Case> cases = {
      {"water_sto3g", "sto-3g.gbs", water(), {{1, 2, -5.8428576571}, {2, 1, 3.7960895570}, {2, 2, 2.9214288286}}},
      {"water_631gs", "6-31gs.gbs", water(), {{1, 2, -5.7888375752}, {2, 1, 3.9835733289}, {3, 2, 2.8944187876}}},
      {"water_631gss", "6-31gss.gbs", water(), {{1, 2, -6.6121821806}, {2, 1, 4.4754788662}, {2, 2, 3.3060910903}}},
      {"nh3_631g", "6-31g.gbs", nh3(), {{1, 2, 5.0961936791}, {2, 0, 3.9224975524}, {3, 1, 3.3969825267}}},
      {"ch3_631g", "6-31g.gbs", ch3(), {{2, 0, 3.4912261124}, {3, 1, 3.0234905037}, {4, 0, -1.7456130562}}},
  };
  for (const Psi4Case& c : cases) {
    const std::vector<double> g = run_case(c.name, c.gbs, c.atoms);
    for (const Figure& f : c.figures)
      EXPECT_NEAR(g[static_cast<size_t>(3 * (f.atom - 1) + f.axis)], f.value, 1e-8)
          << c.name << " atom " << f.atom << " axis " << f.axis;
    double sum[3] = {0, 0, 0}, big = 0;
    for (size_t k = 0; k < g.size(); ++k) {
      sum[k % 3] += g[k];
      big = std::max(big, std::fabs(g[k]));
    }
    for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-12 * big) << c.name;
  }
}

// Water in the yz plane, C2v: E, C2(z), sigma(xz) (y -> -y, the hydrogens
// swap), sigma(yz) (x -> -x).  The share of the symmetry-unique pairs,
// completed over the operations, is the whole gradient.
TEST(OnedrvPsi4, WaterSymmetryShareCompletesToTheWholeGradient) {
  const double ops[4][3] = {{1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}};
  const int atom_map[4][3] = {{1, 2, 3}, {1, 3, 2}, {1, 3, 2}, {1, 2, 3}};
  const std::vector<Atom> atoms = water();
  const auto shells = ov::oracle::make_basis(atoms, ov::oracle::fixture("6-31gs.gbs"), false);
  const int32_t nshell = static_cast<int32_t>(shells.size());
  // Shells of the two hydrogens, in order, swap with the atoms.
  std::vector<int32_t> on_atom[4];
  for (int32_t s = 0; s < nshell; ++s) on_atom[shells[static_cast<size_t>(s)].atom].push_back(s + 1);
  Symmetry sym{-1, 4, std::vector<int32_t>(48 * static_cast<size_t>(nshell))};
  for (int32_t s = 0; s < nshell; ++s) {
    const int32_t atom = shells[static_cast<size_t>(s)].atom;
    const auto& own = on_atom[atom];
    const size_t rank = static_cast<size_t>(std::find(own.begin(), own.end(), s + 1) - own.begin());
    for (int g = 0; g < 4; ++g) sym.images[static_cast<size_t>(g + 48 * s)] = on_atom[atom_map[g][atom - 1]][rank];
  }
  const std::vector<double> plain = run_case("water_631gs", "6-31gs.gbs", atoms);
  const std::vector<double> share = run_case("water_631gs", "6-31gs.gbs", atoms, sym);
  std::vector<double> done(plain.size(), 0.0);
  for (int g = 0; g < 4; ++g)
    for (int a = 0; a < 3; ++a)
      for (int q = 0; q < 3; ++q)
        done[static_cast<size_t>(3 * (atom_map[g][a] - 1) + q)] += ops[g][q] * share[static_cast<size_t>(3 * a + q)];
  double big = 0;
  for (double x : plain) big = std::max(big, std::fabs(x));
  for (size_t k = 0; k < plain.size(); ++k) EXPECT_NEAR(done[k], plain[k], 1e-12 * big) << k;
  EXPECT_NE(share, plain);
  // One operation with the flag on: bit for bit the run without it.
  EXPECT_EQ(run_case("water_631gs", "6-31gs.gbs", atoms, {-1, 1, sym.images}), plain);
}

}  // namespace
