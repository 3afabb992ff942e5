// Runs the built probe on H4 and NH3 in 6-31G with densities of Debian psi4
// 1.3.2 and compares with psi4's two-electron gradient parts; both written by
// tools/psi4_deriv_ref.py into abinitio/deriv/testdata/.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gradparts/density_file.h"
#include "utils/test_support.h"

namespace {

using ProbeRun = ov::testing::CommandRun;

ProbeRun probe(const std::string& args) {
  return ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(GRADPARTS_PATH) + "' " + args + " 2>&1");
}

std::string here(const char* name) { return "'" + std::string(TESTDATA) + "/" + name + "'"; }
std::string ref(const char* name) { return "'" + std::string(DERIV_TESTDATA) + "/" + name + "'"; }

std::vector<double> reference(const char* file, const std::string& title) {
  return ov::tools::reference_block(std::string(DERIV_TESTDATA) + "/" + file, title);
}

// The printed gradient: heading, then "number x y z" with ten decimals.
std::vector<double> printed(const ProbeRun& r, int natoms) {
  EXPECT_EQ(r.status, 0);
  EXPECT_GE(r.lines.size(), static_cast<size_t>(natoms + 1));
  if (r.lines.size() < static_cast<size_t>(natoms + 1)) return {};
  EXPECT_EQ(r.lines[0], " two-electron s/sp");
  std::vector<double> g;
  for (int a = 1; a <= natoms; ++a) {
    std::istringstream row(r.lines[a]);
    int n = 0;
    std::string x, y, z;
    row >> n >> x >> y >> z;
    EXPECT_EQ(n, a);
    for (const std::string& s : {x, y, z}) {
      EXPECT_EQ(s.size() - s.find('.') - 1, 10u) << s;
      g.push_back(std::stod(s));
    }
  }
  return g;
}

TEST(GradpartsProbe, H4MatchesPsi4) {
  struct Case {
    const char* dens;
    const char* extra;
    const char* ref_file;
    const char* block;
  };
  const Case cases[] = {{"h4_rhf.dens", "", "h4_rhf.ref", "twoe xfac=1"},
                        {"h4_uhf.dens", "", "h4_uhf.ref", "twoe xfac=1"},
                        {"h4_rhf.dens", " XFAC=0.5", "h4_rhf.ref", "twoe xfac=0.5"}};
  for (const Case& c : cases) {
    const auto got = printed(probe(here("h4.xyz") + " 6-31G " + ref(c.dens) + c.extra), 4);
    const auto want = reference(c.ref_file, c.block);
    ASSERT_EQ(got.size(), 12u) << c.dens << c.extra;
    ASSERT_EQ(want.size(), 12u) << c.block;
    // Screens and the single-precision built-in basis: about 2.4e-7 at most.
    for (size_t e = 0; e < 12; ++e) EXPECT_NEAR(got[e], want[e], 1e-6) << c.dens << c.extra << " " << e;
  }
  // psi4's figures themselves, as the reference run printed them.
  const auto rhf = reference("h4_rhf.ref", "twoe xfac=1");
  EXPECT_NEAR(rhf[0], 0.6133630992, 1e-10);
  EXPECT_NEAR(rhf[1], -0.1659473323, 1e-10);
  EXPECT_NEAR(rhf[2], -0.0787169242, 1e-10);
  EXPECT_NEAR(rhf[8], 0.4976333359, 1e-10);
  EXPECT_NEAR(reference("h4_uhf.ref", "twoe xfac=1")[0], 0.5276464322, 1e-10);
  EXPECT_NEAR(reference("h4_uhf.ref", "twoe xfac=1")[6], -0.5882215042, 1e-10);
  EXPECT_NEAR(reference("h4_rhf.ref", "twoe xfac=0.5")[0], 0.7822731121, 1e-10);
}

TEST(GradpartsProbe, CrlfDensityReadsTheSame) {
  const ProbeRun lf = probe(here("h4.xyz") + " 6-31G " + ref("h4_rhf.dens"));
  const ProbeRun crlf = probe(here("h4.xyz") + " 6-31G " + here("h4_rhf_crlf.dens"));
  EXPECT_EQ(crlf.status, 0);
  EXPECT_EQ(crlf.lines, lf.lines);
}

TEST(GradpartsProbe, NitrogenSpShellsReachAClassNotBuiltYet) {
  const ProbeRun r = probe(here("nh3.xyz") + " 6-31G " + ref("nh3_rhf.dens"));
  EXPECT_EQ(r.status, 1);
  bool said = false;
  for (const auto& l : r.lines) said = said || l.find("s/sp derivative class 4 is not available yet") != std::string::npos;
  EXPECT_TRUE(said);
}

TEST(GradpartsProbe, BadInputEndsWithAReason) {
  struct Case {
    std::string args, text;
  };
  const Case cases[] = {
      {here("h4.xyz") + " 6-31G " + ref("nh3_rhf.dens"), "the density has 15 functions, the basis 8"},
      {here("h4.xyz") + " 6-31G " + here("h4_missing.dens"), "the line of the pair 3 2 is missing"},
      {here("h4.xyz") + " 6-31G " + here("h4_malformed.dens"), "h4_malformed.dens:8: expected \"i j P W\""},
      {here("h4.xyz") + " 6-31G " + here("no_such.dens"), "cannot be opened"},
      {here("no_such.xyz") + " 6-31G " + ref("h4_rhf.dens"), "gradparts:"},
  };
  for (const Case& c : cases) {
    const ProbeRun r = probe(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    ASSERT_FALSE(r.lines.empty()) << c.args;
    EXPECT_NE(r.lines[0].find(c.text), std::string::npos) << r.lines[0];
  }
  EXPECT_EQ(probe(here("h4.xyz") + " 6-31G " + ref("h4_rhf.dens") + " XFAC=abc").status, 2);
}

}  // namespace
