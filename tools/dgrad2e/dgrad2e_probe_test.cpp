// Runs the built d-shell gradient probe on H2O2 and on a planar, turned
// formaldehyde in 6-31G* with the model density and compares with Debian
// psi4 1.3.2's figures over the same functions (tools/psi4_dgrad_ref.py,
// testdata/*.ref); its central differences; its refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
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
  return ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(DGRAD2E_PATH) + "' " + args + " 2>&1");
}

std::string here(const std::string& name) { return "'" + std::string(TESTDATA) + "/" + name + "'"; }

// The value after "key " on the first line that starts with it (the probe
// indents its lines by one blank).
double value_of(const std::vector<std::string>& lines, const std::string& key) {
  for (const auto& l : lines) {
    const size_t at = l.find_first_not_of(' ');
    if (at != std::string::npos && l.compare(at, key.size() + 1, key + " ") == 0)
    {
      std::string v = l.substr(at + key.size());
      std::replace(v.begin(), v.end(), 'D', 'E');  // the D format's exponent letter
      return std::stod(v);
    }
  }
  ADD_FAILURE() << "no line " << key;
  return NAN;
}

std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The printed block after " title": "number x y z", ten decimals.
std::vector<double> block(const ProbeRun& r, const std::string& title, int natoms) {
  std::vector<double> g;
  for (size_t l = 0; l < r.lines.size(); ++l) {
    if (r.lines[l] != " " + title) continue;
    for (int a = 1; a <= natoms && l + a < r.lines.size(); ++a) {
      std::istringstream row(r.lines[l + a]);
      int n = 0;
      std::string x, y, z;
      row >> n >> x >> y >> z;
      EXPECT_EQ(n, a) << title;
      for (const std::string& v : {x, y, z}) {
        EXPECT_EQ(v.size() - v.find('.') - 1, 10u) << v;
        g.push_back(std::stod(v));
      }
    }
    break;
  }
  EXPECT_EQ(g.size(), 3u * natoms) << title;
  return g;
}

double largest(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

class Psi4Molecules : public ::testing::TestWithParam<const char*> {};

TEST_P(Psi4Molecules, EnergyAndGradientMatchPsi4) {
  const std::string name = GetParam();
  const ProbeRun r = probe(here(name + ".xyz") + " 6-31G* --fd");
  ASSERT_EQ(r.status, 0);
  const std::string ref = std::string(TESTDATA) + "/" + name + ".ref";
  const std::vector<std::string> want = file_lines(ref);
  EXPECT_EQ(value_of(r.lines, "nbf"), value_of(want, "nbf"));
  const double e = value_of(want, "E2(d)");
  // The built-in basis holds single-precision numbers: 1e-6 relative.
  EXPECT_NEAR(value_of(r.lines, "E2(d)"), e, 1e-6 * e);
  const std::vector<double> g = block(r, "d-shell two-electron", 4), gw = ov::tools::reference_block(ref, "d-shell two-electron");
  ASSERT_EQ(gw.size(), 12u);
  const double mx = largest(gw);
  for (size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], gw[k], 2e-6 * mx) << name << " component " << k;
  // The engine against its own energy differences (get2e_'s integrals).
  const std::vector<double> fd = block(r, "central differences", 4);
  double dev = 0;
  for (size_t k = 0; k < fd.size(); ++k) dev = std::max(dev, std::fabs(fd[k] - g[k]));
  EXPECT_LT(dev, 5e-6 * mx);
  EXPECT_NEAR(value_of(r.lines, "largest deviation"), dev, 1e-9 + 1e-5 * dev);
}

INSTANTIATE_TEST_SUITE_P(dgrad2e, Psi4Molecules, ::testing::Values("h2o2", "formaldehyde"));

TEST(dgrad2e, ModelDensityIsTheDefault) {
  const ProbeRun a = probe(here("h2o2.xyz") + " 6-31G*"), b = probe(here("h2o2.xyz") + " 6-31G* --density model");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.lines, b.lines);
}

TEST(dgrad2e, BadInputIsRefused) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const std::string gradparts = std::string(TESTDATA) + "/../../gradparts/testdata/";
  const Case cases[] = {
      {here("h2o2.xyz"), 2, "usage: dgrad2e"},
      {here("h2o2.xyz") + " 6-31G* --bogus", 2, "usage: dgrad2e"},
      {here("h2o2.xyz") + " 6-31G* --density", 2, "usage: dgrad2e"},
      {here("missing.xyz") + " 6-31G*", 1, "missing.xyz"},
      {here("h2o2.xyz") + " 6-31G* --density '" + gradparts + "h4_rhf_crlf.dens'", 1, "cartesian functions"},
      {here("h2o2.xyz") + " 6-31G* --density '" + gradparts + "h4_malformed.dens'", 1, "h4_malformed.dens"},
  };
  for (const Case& c : cases) {
    const ProbeRun r = probe(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    bool found = false;
    for (const auto& l : r.lines) found |= l.find(c.says) != std::string::npos;
    EXPECT_TRUE(found) << c.args;
  }
}

}  // namespace
