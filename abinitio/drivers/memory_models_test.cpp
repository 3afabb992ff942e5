// The three memory models give one energy: every atom H to Ar alone in its
// ground-state multiplicity, and chloride, in every built-in basis family
// (minimal, split and triple-split valence, polarised and diffuse), and one
// symmetric hydride of each element Si to Cl (SiH4 Td, PH3 C3v, H2S C2v,
// HCl) in the sets without polarisation, with and without its point group,
// and SiH4 a hair's breadth from Td.
// The direct and, for closed shells, the hybrid energy must equal the
// in-core one within 1e-6 Eh.
//
// The direct Fock build screens each shell quartet by its densities; the
// bases whose shell pairs can have no density (or no change of it) where
// the quartet's integrals still matter are the ones it must get right: the
// separate s and p shells of 6-311G on Na to Ar (no s-p density in an atom
// or at a tetrahedral centre), pure d shells (no sp-d density in an atom),
// and STO-3G on Na to Cl, whose fully occupied s functions leave the core
// density unchanged from one cycle to the next.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "abinitio/drivers/driver_job_testkit.h"

namespace {

using ov::drivers::testing::DriverJob;
using ov::drivers::testing::Molecule;

constexpr int32_t kDirect = 1, kHybrid = 2, kIncore = 3;

const char* const kSymbols[] = {"H",  "He", "Li", "Be", "B",  "C", "N", "O",  "F",
                                "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar"};
// Ground-state multiplicities, H to Ar.
const int32_t kMultiplicity[] = {2, 1, 2, 1, 2, 3, 4, 3, 2, 1, 2, 1, 2, 3, 4, 3, 2, 1};

struct Basis {
  const char* name;
  bool he_ne;     // 3-21G and 6-31G have no helium and no neon
  bool hydrides;  // the small sets also take the hydrides
};
const Basis kBases[] = {{"STO-3G", true, true},    {"3-21G", false, true},      {"6-31G", false, true},
                        {"6-31G*", false, false},  {"6-31G**", false, false},   {"6-311G", true, true},
                        {"6-311G**", true, false}, {"6-31+G*", false, false},   {"6-31++G**", false, false},
                        {"6-311+G*", true, false}, {"6-311++G**", true, false}};
void PrintTo(const Basis& b, std::ostream* os) { *os << b.name; }

// Hydrides in Angstrom, the heavy atom at the origin.  shift moves the
// last hydrogen along z.
Molecule silane(double shift = 0.0) {
  const double t = 1.48 / std::sqrt(3.0);  // Si-H 1.48, Td
  return {"SiH4", {14, 1, 1, 1, 1}, {0, 0, 0, t, t, t, -t, -t, t, -t, t, -t, t, -t, -t - shift}, 1};
}
Molecule phosphine() {
  // P-H 1.42, each H 0.79 below the plane of P: C3v.
  std::vector<double> xyz = {0, 0, 0};
  const double r = 1.18, pi = std::acos(-1.0);
  for (int k = 0; k < 3; ++k)
    xyz.insert(xyz.end(), {r * std::cos(2 * pi * k / 3), r * std::sin(2 * pi * k / 3), -0.79});
  return {"PH3", {15, 1, 1, 1}, xyz, 1};
}
Molecule hydrogen_sulfide() {
  return {"H2S", {16, 1, 1}, {0, 0, 0, 0, 0.9618474955, 0.9272245658, 0, -0.9618474955, 0.9272245658}, 1};
}
Molecule hydrogen_chloride() { return {"HCl", {17, 1}, {0, 0, 0, 0, 0, 1.2746}, 1}; }

struct Case {
  Molecule m;
  bool symmetric;  // also run with its point group
};
std::vector<Case> cases() {
  std::vector<Case> c;
  // An atom's group is C1.
  for (int32_t z = 1; z <= 18; ++z) c.push_back({{kSymbols[z - 1], {z}, {0, 0, 0}, kMultiplicity[z - 1]}, false});
  c.push_back({{"Cl-", {17}, {0, 0, 0}, 1, -1}, false});
  for (const Molecule& h : {silane(), phosphine(), hydrogen_sulfide(), hydrogen_chloride()}) c.push_back({h, true});
  // Td but for 1e-7 Angstrom: the s-p densities of silicon are tiny, not 0.
  c.push_back({silane(1e-7), false});
  return c;
}

struct Result {
  bool ran = false;
  double energy = 0.0;
};

Result energy(const Molecule& m, const char* basis, bool use_sym, int32_t model, const std::string& what) {
  DriverJob j(m, basis, use_sym, 0, 1000000);
  j.call(1, model);
  Result r;
  r.ran = j.exit_code == -1 && j.a.status == 0;
  EXPECT_TRUE(r.ran) << what << " model " << model << ": exit " << j.exit_code << ", status " << j.a.status
                     << "\n" << j.text;
  r.energy = j.a.energy;
  return r;
}

// One basis per test, so that the table's rows run side by side.
class memory_models : public ::testing::TestWithParam<Basis> {};

TEST_P(memory_models, DirectAndHybridGiveTheIncoreEnergy) {
  const Basis& b = GetParam();
  int compared = 0;
  for (const Case& c : cases())
    for (const bool use_sym : {false, true}) {
      const Molecule& m = c.m;
      if (!b.he_ne && (m.z[0] == 2 || m.z[0] == 10)) continue;
      if (m.z.size() > 1 && !b.hydrides) continue;
      if (use_sym && !c.symmetric) continue;
      const std::string what = std::string(m.name) + " " + b.name + (use_sym ? " with symmetry" : "");
      const Result incore = energy(m, b.name, use_sym, kIncore, what);
      const Result direct = energy(m, b.name, use_sym, kDirect, what);
      if (incore.ran && direct.ran) {
        EXPECT_NEAR(direct.energy, incore.energy, 1e-6) << what << " direct";
      }
      if (m.mult == 1) {
        const Result hybrid = energy(m, b.name, use_sym, kHybrid, what);
        if (incore.ran && hybrid.ran) {
          EXPECT_NEAR(hybrid.energy, incore.energy, 1e-6) << what << " hybrid";
        }
      }
      ++compared;
    }
  EXPECT_EQ(compared, (b.he_ne ? 19 : 17) + (b.hydrides ? 9 : 0));
}

std::string basis_label(const ::testing::TestParamInfo<Basis>& info) {
  std::string s;
  for (const char* c = info.param.name; *c; ++c)
    s += *c == '*' ? 's' : *c == '+' ? 'p' : std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return s;
}
INSTANTIATE_TEST_SUITE_P(EveryBasis, memory_models, ::testing::ValuesIn(kBases), basis_label);

}  // namespace
