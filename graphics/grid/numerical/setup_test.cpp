// Set-up, basis file and radial preparation on the generator's files
// (tools/dftbasis/dftbasis.py): hydrogen's functions are the hydrogen
// eigenfunctions, carbon's normalised Slater functions.
#include "graphics/grid/numerical/setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/grid/numerical/basisfile.h"
#include "graphics/grid/numerical/radial.h"
#include "graphics/grid/numerical/splines.h"
#include "graphics/grid/numerical/test_support.h"

namespace ov::graphics::grid {
namespace {

using testing::basis_variant;
using testing::committed_basis;
using testing::fresh_state;
using testing::molecule_of;
using testing::run_captured;
using testing::CaughtRun;

const std::vector<int> kMethane = {6, 1, 1, 1, 1};

// setdft on a molecule; the run with what it printed.
CaughtRun set_up(const std::string& file, const char* type, const std::vector<int>& charges, int basis_count,
           int32_t* flag_out = nullptr) {
  fresh_state(file, type);
  molecule_record m = molecule_of(charges, basis_count);
  int32_t flag = 1;
  CaughtRun run = run_captured([&] { setdft(m, flag); });
  if (flag_out) *flag_out = flag;
  return run;
}

// The (L, m, ib) of one atom's basis functions.
std::vector<std::array<int, 3>> atom_functions(int atom) {
  const NumericalBasisTables& t = dft_tables();
  std::vector<std::array<int, 3>> v;
  for (int f = t.first_function[atom]; f < t.first_function[atom + 1]; ++f)
    v.push_back({t.functions[f].L, t.functions[f].m, t.functions[f].ib});
  return v;
}

double hydrogen_1s(double r) { return 2 * r * std::exp(-r); }
double hydrogen_2s(double r) { return r / std::sqrt(2.0) * (1 - r / 2) * std::exp(-r / 2); }

TEST(NumericalSetup, MethaneWithDnStar) {
  int32_t flag = 0;
  const CaughtRun run = set_up(committed_basis(), "DN*", kMethane, 22, &flag);
  ASSERT_FALSE(run.ended) << run.out;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(flag, 2);
  const NumericalBasisTables& t = dft_tables();
  ASSERT_EQ(t.Nbas, 2);
  const ElementBasis& h = t.B[0];
  const ElementBasis& c = t.B[1];
  EXPECT_EQ(h.Z, 1);
  EXPECT_EQ(c.Z, 6);
  EXPECT_EQ(h.label(), "H");
  EXPECT_EQ(c.label(), "C");
  EXPECT_EQ(h.ndim, 5);
  EXPECT_EQ(c.ndim, 10);
  EXPECT_EQ(h.npts, 300);
  EXPECT_EQ(h.lmax, 0);
  EXPECT_EQ(c.lmax, 2);
  EXPECT_EQ(h.atomic_energy, -0.5);
  EXPECT_EQ(h.diadl, 22.0);
  EXPECT_EQ(t.atom_element, (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_EQ(t.Norbs, 22);
  EXPECT_EQ(t.first_function, (std::vector<int>{0, 14, 16, 18, 20, 22}));
  // 1s, 2s, 2p, 3s, 3p, 3d (the ninth radial function).
  const std::vector<std::array<int, 3>> carbon = {{0, 0, 0},  {0, 0, 1},  {1, 1, 2},  {1, -1, 2}, {1, 0, 2},
                                                  {0, 0, 3},  {1, 1, 4},  {1, -1, 4}, {1, 0, 4},  {2, 0, 8},
                                                  {2, 2, 8},  {2, -2, 8}, {2, 1, 8},  {2, -1, 8}};
  EXPECT_EQ(atom_functions(0), carbon);
  for (int a = 1; a <= 4; ++a) {
    EXPECT_EQ(atom_functions(a), (std::vector<std::array<int, 3>>{{0, 0, 0}, {0, 0, 1}})) << a;
    EXPECT_EQ(t.functions[t.first_function[a]].iat, a);
  }
  // Expansion: carbon l = 0 .. 3 (16), each hydrogen l = 0 .. 1 (4).
  EXPECT_EQ(t.first_component, (std::vector<int>{0, 16, 20, 24, 28, 32}));
  std::vector<std::array<int, 2>> l2;
  for (int k = 0; k < 16; ++k)
    if (t.expansion[k].l == 2) l2.push_back({t.expansion[k].l, t.expansion[k].m});
  EXPECT_EQ(l2, (std::vector<std::array<int, 2>>{{2, 0}, {2, 1}, {2, -1}, {2, 2}, {2, -2}}));
  EXPECT_EQ(t.expansion[16].iat, 1);
  EXPECT_EQ(t.expansion[19].l, 1);

  // A second call with the switch at 2 changes nothing.
  const std::vector<BasisFunctionEntry> before = t.functions;
  molecule_record other = molecule_of({8}, 3);
  setdft(other, flag);
  EXPECT_EQ(flag, 2);
  ASSERT_EQ(t.functions.size(), before.size());
  EXPECT_EQ(t.B.size(), 2u);
  EXPECT_EQ(t.Natoms, 5);
}

TEST(NumericalSetup, BasisTypesSelectTheirFunctions) {
  struct Case {
    const char* type;
    int basis_count;       // 4 hydrogens included
    size_t carbon_count;   // carbon's basis functions
    int carbon_components;
    std::vector<int> carbon_radials;
  };
  const Case cases[] = {
      {"DN", 9 + 4 * 2, 9, 9, {0, 1, 2, 3, 4}},
      {"DN**", 14 + 4 * 7, 14, 16, {0, 1, 2, 3, 4, 8}},
      {"DNP+", 24 + 4 * 11, 24, 25, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    const CaughtRun run = set_up(committed_basis(), c.type, kMethane, c.basis_count);
    ASSERT_FALSE(run.ended) << c.type << run.out;
    const NumericalBasisTables& t = dft_tables();
    EXPECT_EQ(atom_functions(0).size(), c.carbon_count) << c.type;
    std::vector<int> radials;
    for (const auto& f : atom_functions(0))
      if (radials.empty() || radials.back() != f[2]) radials.push_back(f[2]);
    EXPECT_EQ(radials, c.carbon_radials) << c.type;
    EXPECT_EQ(t.first_component[1] - t.first_component[0], c.carbon_components) << c.type;
  }
  // With "DNP+" the carbon expansion reaches l = 4 in its own order.
  const NumericalBasisTables& t = dft_tables();
  std::vector<int> m4;
  for (int k = 16; k < 25; ++k) m4.push_back(t.expansion[k].m);
  EXPECT_EQ(m4, (std::vector<int>{0, -1, 1, -2, 2, -3, 3, -4, 4}));
}

TEST(NumericalSetup, BasisTypeWordsAreExact) {
  EXPECT_EQ(dft_basis_type("DN"), 2);
  EXPECT_EQ(dft_basis_type("DN*"), 3);
  EXPECT_EQ(dft_basis_type("DN**"), 4);
  EXPECT_EQ(dft_basis_type("DNP+"), 5);
  for (const char* w : {"dn*", "DN ", "", "DNP", "DN***"}) EXPECT_EQ(dft_basis_type(w), -1) << w;
  EXPECT_EQ(dft_basis_mask(2), 1);
  EXPECT_EQ(dft_basis_mask(5), 15);
  EXPECT_EQ(dft_expansion_margin(4), 1);
  EXPECT_EQ(dft_expansion_margin(5), 2);
  // Every row's count is its number of digits (the table's ndim column).
  const std::pair<int, size_t> rows[] = {{0, 0},   {2, 5},   {4, 10},  {5, 11},  {10, 10}, {11, 10},
                                         {12, 8},  {18, 9},  {19, 10}, {20, 9},  {30, 10}, {36, 12},
                                         {37, 13}, {38, 12}, {45, 13}, {46, 13}, {47, 14}, {48, 13},
                                         {50, 15}, {54, 14}};
  for (const auto& [z, ndim] : rows) EXPECT_EQ(std::string(dft_basis_digits(z)).size(), ndim) << z;
  EXPECT_EQ(dft_basis_digits(55), nullptr);
}

TEST(NumericalSetup, FatalTexts) {
  struct Case {
    std::string name, file;
    const char* type;
    std::vector<int> charges;
    int basis_count;
    std::string out;  // what standard output holds before the error line
    std::string error;
  };
  std::vector<int> many_h(201, 1), thirteen, twelve;
  for (int z = 1; z <= 13; ++z) thirteen.push_back(z);
  for (int z = 1; z <= 12; ++z) twelve.push_back(z);
  const std::vector<Case> cases = {
      {"201 atoms", committed_basis(), "DN*", many_h, 402, "", "Natoms>NMATOM in serdft"},
      {"13 elements", committed_basis(), "DN*", thirteen, 0, "", "Nbas>NMBAS in setfrz"},
      {"12 elements pass the count", committed_basis(), "DN*", twelve, 0, " ibas=2 < Nbas=12\n", "check basis sets"},
      {"lower-case type", committed_basis(), "dn*", kMethane, 22, "", " invalid DftBasisType dn* in setfrz"},
      {"count differs", committed_basis(), "DN*", kMethane, 21, "", "setdft: Norbs=22 while nbasis=21"},
      {"Z = 55", committed_basis(), "DN*", {1, 55}, 0, "", " atomic number 55 beyond the numerical basis table in setfrz"},
      {"no carbon", basis_variant("no-carbon"), "DN*", kMethane, 22, " ibas=1 < Nbas=2\n", "check basis sets"},
      {"301 points", basis_variant("npts301"), "DN*", kMethane, 22, "", "n300 in read_basis() > 300"},
      {"occupation 0", basis_variant("occ0"), "DN*", kMethane, 22, "", "occ for minimal basis function"},
      {"too many functions", basis_variant("too-many"), "DN*", kMethane, 22, "",
       " 3 orbitals to be read for H but B[0].ndim=5!\n"},
      {"offsets that do not decrease", basis_variant("loop"), "DN*", kMethane, 22, "", "check basis sets"},
      {"end past the file", basis_variant("end-past-file"), "DN*", kMethane, 22, "", "check basis sets"},
      {"short record", basis_variant("short"), "DN*", kMethane, 22, "", "in reading basis record"},
      {"one radial point", basis_variant("npts1"), "DN*", kMethane, 22, "", "npts<2 in read_basis()"},
      {"negative function count", basis_variant("negative-count"), "DN*", kMethane, 22, "",
       " -1 orbitals to be read for H but B[0].ndim=5!\n"},
      {"f function in the basis", basis_variant("l3"), "DN**", kMethane, 42, "", " L=3 of H beyond d functions in setsym"},
      {"no file", "/nonexistent/DFT99.ovp", "DN*", kMethane, 22, "", "cannot open /nonexistent/DFT99.ovp to read"},
  };
  for (const Case& c : cases) {
    const CaughtRun run = set_up(c.file, c.type, c.charges, c.basis_count);
    ASSERT_TRUE(run.ended) << c.name;
    EXPECT_EQ(run.status, 0xA5000002u) << c.name;
    const std::string line = "\n Error: " + c.error + " ... exit to system ...\n";
    EXPECT_EQ(run.out.rfind(c.out + line, 0), 0u) << c.name << ":\n" << run.out;
    EXPECT_EQ(run.err, line) << c.name;
  }
}

TEST(NumericalSetup, CapacitiesAreAccepted) {
  // 200 hydrogen atoms, two functions each.
  CaughtRun run = set_up(committed_basis(), "DN*", std::vector<int>(200, 1), 400);
  EXPECT_FALSE(run.ended) << run.out;
  EXPECT_EQ(dft_tables().Norbs, 400);
  // 300 radial points: the committed file's.
  EXPECT_EQ(dft_tables().B[0].npts, kMaxRadialPoints);
}

TEST(NumericalBasisFile, RecordsAreFoundThroughTheTrailers) {
  for (const char* variant : {"default", "h-first"}) {
    const CaughtRun run = set_up(basis_variant(variant), "DN*", kMethane, 22);
    ASSERT_FALSE(run.ended) << variant << run.out;
    EXPECT_EQ(dft_tables().B[0].label(), "H");
    EXPECT_EQ(dft_tables().B[1].label(), "C");
    EXPECT_EQ(dft_tables().B[1].atomic_energy, -37.47);
  }
  // Two hydrogen records: the one nearer the end of the file.
  CaughtRun run = set_up(basis_variant("two-h"), "DN*", kMethane, 22);
  ASSERT_FALSE(run.ended) << run.out;
  EXPECT_EQ(dft_tables().B[0].label(), "H");
  EXPECT_EQ(dft_tables().B[0].atomic_energy, -0.5);
}

TEST(NumericalBasisFile, WarningsAndGoOn) {
  // Z of the body differs from the trailer's.
  CaughtRun run = set_up(basis_variant("z-mismatch"), "DN*", kMethane, 22);
  ASSERT_FALSE(run.ended) << run.out;
  EXPECT_EQ(run.out, "bas 0: ifile=1 but Z=  2.0!\n");
  // Eight bytes more than the body holds.
  run = set_up(basis_variant("padded"), "DN*", kMethane, 22);
  ASSERT_FALSE(run.ended) << run.out;
  EXPECT_EQ(run.out, " bas 0, H Z=  1.0, countdown=       8\n");
  // One function fewer than the table: warned, and ndim follows the file.
  // "DNP+" counts carbon 24 and hydrogen 1 + 1 + 3 + 5.
  run = set_up(basis_variant("fewer"), "DNP+", kMethane, 24 + 4 * 10);
  ASSERT_FALSE(run.ended) << run.out;
  const std::string warning = "\n Warning:  less than B[0].ndim= 5 orbitals read in!\n!\n";
  EXPECT_EQ(run.out, warning);
  EXPECT_EQ(run.err, warning);
  EXPECT_EQ(dft_tables().B[0].ndim, 4);
  EXPECT_EQ(dft_tables().B[0].functions.size(), 4u);
}

TEST(RadialPreparation, HydrogenFunctionsAndFreeAtomTables) {
  const CaughtRun run = set_up(committed_basis(), "DNP+", kMethane, 24 + 4 * 11);
  ASSERT_FALSE(run.ended) << run.out;
  const ElementBasis& h = dft_tables().B[0];
  const int n = h.npts;
  const double* r = h.r.data();
  auto integral = [&](const RadialFunction& a, const RadialFunction& b) {
    std::vector<double> f(n);
    for (int k = 0; k < n; ++k) f[k] = a.u[k] * b.u[k];
    return radial_integral(r, f.data(), n, h.diadl, a.L + b.L + 3);
  };
  // The 1s is as written, and of norm 1 (4 r^2 exp(-2r) integrates to 1).
  for (int k = 0; k < n; ++k) EXPECT_EQ(h.functions[0].u[k], hydrogen_1s(r[k]));
  EXPECT_NEAR(integral(h.functions[0], h.functions[0]), 1.0, 1e-6);
  // The 2s is orthogonal to the 1s already: unchanged, of norm 1.
  for (int k = 0; k < n; ++k) EXPECT_NEAR(h.functions[1].u[k], hydrogen_2s(r[k]), 1e-8);
  EXPECT_NEAR(integral(h.functions[1], h.functions[1]), 1.0, 1e-8);
  for (const RadialFunction& f : h.functions) EXPECT_EQ(f.status, kInBasis);
  EXPECT_EQ(h.lmax, 2);
  // D = r^2 exp(-2r)/pi and P = -(r + 1) exp(-2r), r times the potential
  // energy of an electron in the field of a hydrogen atom.
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(h.density[k], r[k] * r[k] * std::exp(-2 * r[k]) / std::numbers::pi, 1e-9) << r[k];
    EXPECT_NEAR(h.potential[k], -(r[k] + 1) * std::exp(-2 * r[k]), 1e-9) << r[k];
  }
  // The splines interpolate: the 2s between two points.
  for (int k : {40, 150, 250}) {
    const double mid = std::sqrt(r[k] * r[k + 1]);
    double v = 0;
    spline_eval_point(r, h.functions[1].u.data(), h.functions[1].u2.data(), n, mid, v);
    EXPECT_NEAR(v, hydrogen_2s(mid), 1e-6) << mid;
  }

  // Carbon: the first block stays as read (Slater 1s, 2s orthogonalised to
  // it, 2p); every later function comes out orthogonal to the earlier
  // functions of its L and normalised.
  const ElementBasis& c = dft_tables().B[1];
  const double zeta = 5.67, norm = std::pow(2 * zeta, 1.5) / std::sqrt(2.0);
  for (int k = 0; k < c.npts; k += 37) EXPECT_NEAR(c.functions[0].u[k], norm * c.r[k] * std::exp(-zeta * c.r[k]), 1e-12);
  auto c_integral = [&](const RadialFunction& a, const RadialFunction& b) {
    std::vector<double> f(c.npts);
    for (int k = 0; k < c.npts; ++k) f[k] = a.u[k] * b.u[k];
    return radial_integral(c.r.data(), f.data(), c.npts, c.diadl, a.L + b.L + 3);
  };
  for (int i = 0; i < c.ndim; ++i) {
    EXPECT_NEAR(c_integral(c.functions[i], c.functions[i]), 1.0, 1e-12) << i;
    for (int j = 0; j < i; ++j)
      if (c.functions[j].L == c.functions[i].L) {
        EXPECT_NEAR(c_integral(c.functions[i], c.functions[j]), 0.0, 1e-12) << i << "," << j;
      }
    EXPECT_EQ(c.functions[i].occ, i < 3 ? 2.0 : 0.0);
  }
}

TEST(RadialPreparation, AFunctionEqualToTheOneSIsRejected) {
  // "DN*" keeps hydrogen's 1s and 2s; the 2s here is a copy of the 1s.
  CaughtRun run = set_up(basis_variant("reject"), "DN*", kMethane, 14 + 4);
  ASSERT_FALSE(run.ended) << run.out;
  EXPECT_EQ(run.out, " rejected as basis function\n");
  const ElementBasis& h = dft_tables().B[0];
  EXPECT_EQ(h.functions[1].status, kEliminated);
  EXPECT_EQ(h.functions[0].status, kInBasis);
  EXPECT_EQ(dft_tables().Norbs, 18);
  EXPECT_EQ(atom_functions(1).size(), 1u);
  // The archive's count must then be the smaller one.
  run = set_up(basis_variant("reject"), "DN*", kMethane, 22);
  ASSERT_TRUE(run.ended);
  EXPECT_NE(run.out.find("setdft: Norbs=18 while nbasis=22"), std::string::npos);
}

}  // namespace
}  // namespace ov::graphics::grid
