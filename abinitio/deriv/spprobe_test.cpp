// Runs the built gradparts probe as a user would (MOL.xyz 6-31G MOL.dens)
// on the molecules whose s/sp gradient reaches classes 4-6, with densities
// and two-electron gradient parts of Debian psi4 1.3.2 written by
// tools/psi4_deriv_ref.py.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gradparts/density_file.h"
#include "utils/test_support.h"

namespace {

std::string data(const std::string& name) { return std::string(DERIV_TESTDATA) + "/" + name; }

// The printed block after the heading " two-electron s/sp".
std::vector<double> probe(const std::string& xyz, const std::string& dens, const std::string& extra, size_t natoms) {
  const auto r = ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(GRADPARTS_PATH) + "' '" +
                                          data(xyz) + "' 6-31G '" + data(dens) + "'" + extra + " 2>&1");
  EXPECT_EQ(r.status, 0) << xyz;
  std::vector<double> g;
  size_t row = 0;
  while (row < r.lines.size() && r.lines[row] != " two-electron s/sp") ++row;
  for (size_t a = 1; a <= natoms && row + a < r.lines.size(); ++a) {
    std::istringstream in(r.lines[row + a]);
    size_t n = 0;
    double x = 0, y = 0, z = 0;
    in >> n >> x >> y >> z;
    EXPECT_EQ(n, a) << xyz;
    g.insert(g.end(), {x, y, z});
  }
  return g;
}

struct Case {
  const char* xyz;
  const char* name;  // .dens and .ref
  const char* extra;
  const char* block;
  size_t natoms;
  int32_t entries[3];  // figures of psi4's run checked below
  double figures[3];
};

// The screens and the Boys table's asymptotic form: 1.8e-6 (NH3), 2.6e-6
// (CH3), 4.7e-6 (H2O2), 5.2e-6 (HO2) at most.
const Case kCases[] = {
    {"nh3e.xyz", "nh3e_rhf", "", "twoe xfac=1", 4, {2, 3, 7}, {-2.8976703906, -1.9640299032, -1.7008997900}},
    {"nh3e.xyz", "nh3e_rhf", " XFAC=0.5", "twoe xfac=0.5", 4, {2, 2, 2}, {-3.1327872471, -3.1327872471, -3.1327872471}},
    {"ch3.xyz", "ch3_uhf", "", "twoe xfac=1", 4, {3, 7, 7}, {-1.9036795418, -1.6486348439, -1.6486348439}},
    {"h2o2.xyz", "h2o2_rhf", "", "twoe xfac=1", 4, {0, 1, 2}, {3.2361727945, -0.0800988896, -6.3627044514}},
    {"ho2.xyz", "ho2_uhf", "", "twoe xfac=1", 3, {0, 1, 2}, {4.4502796206, 1.4627338136, 5.2307208312}},
};

TEST(SpProbe, ClassesFourToSixMatchPsi4) {
  for (const Case& c : kCases) {
    const auto want = ov::tools::reference_block(data(std::string(c.name) + ".ref"), c.block);
    ASSERT_EQ(want.size(), 3 * c.natoms) << c.name;
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(want[c.entries[k]], c.figures[k], 1e-9) << c.name;  // SCF convergence between runs
    const auto got = probe(c.xyz, std::string(c.name) + ".dens", c.extra, c.natoms);
    ASSERT_EQ(got.size(), want.size()) << c.name << c.extra;
    for (size_t e = 0; e < got.size(); ++e) EXPECT_NEAR(got[e], want[e], 1e-5) << c.name << c.extra << " " << e;
  }
}

}  // namespace
