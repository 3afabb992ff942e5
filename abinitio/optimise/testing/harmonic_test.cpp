// The harmonic analysis of the frequency checks: psi4's analytic RHF
// Hessians at psi4's geometries give psi4's own frequencies
// (testdata/psi4_freq_refs.py).
#include "abinitio/optimise/testing/harmonic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/optimise/testing/fixtures.h"

namespace {

using ov::opt::testing::fixture_dir;

TEST(HarmonicFrequencies, Psi4HessiansGivePsi4Frequencies) {
  std::ifstream table(fixture_dir() + "/psi4_freq_refs.txt");
  ASSERT_TRUE(table);
  int cases = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, basis;
    double energy = 0.0;
    in >> name >> basis >> energy;
    std::vector<double> want;
    // The rest of the row is the reference list, as long as the molecule has vibrations.
    for (double v; in >> v;) want.push_back(v);
    SCOPED_TRACE(name);

    std::vector<int32_t> Z;
    std::vector<double> xyz;
    std::ifstream g(fixture_dir() + "/freq_" + name + ".xyz");
    // These files have no count or title line: each atom is an atomic number and three
    // coordinates, read until extraction fails.
    for (int32_t z; g >> z;) {
      Z.push_back(z);
      for (int k = 0; k < 3; ++k) {
        double v = 0.0;
        g >> v;
        xyz.push_back(v);
      }
    }
    const std::vector<double> H = ov::opt::testing::read_values(fixture_dir() + "/freq_" + name + ".hess");
    // Three atoms have 9 coordinates and need 81 values; stopping here keeps harmonic_frequencies
    // from reading past a short Hessian.
    ASSERT_EQ(H.size(), xyz.size() * xyz.size());
    const auto got =
        ov::opt::testing::harmonic_frequencies(static_cast<int32_t>(Z.size()), Z.data(), xyz.data(), H.data());
    // Values are compared by position, so the reference rows must be in ascending order like the
    // result.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 0.01) << k;
    ++cases;
  }
  // Without this count an empty or shortened table would pass unnoticed.
  EXPECT_EQ(cases, 7);
}

}  // namespace
