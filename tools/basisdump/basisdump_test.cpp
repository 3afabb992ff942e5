// Runs the built probe on small molecules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace fs = std::filesystem;

namespace {
using ProbeRun = ov::testing::CommandRun;

// Runs the probe with args from directory dir and collects its standard output.
ProbeRun probe(const std::string& args, const std::string& dir = ".") {
  return ov::testing::run_command("cd '" + dir + "' && unset ORVANE_STATUS_FILE; '" +
                                  std::string(BASISDUMP_PATH) + "' " + args);
}

std::string data(const std::string& name) { return std::string(TESTDATA) + "/" + name; }

// Exponents of the primitives of the shells on one atom.
std::vector<double> exponents_on(const std::vector<std::string>& lines, int atom) {
  std::vector<double> out;
  bool on = false;
  for (const std::string& l : lines) {
    if (l.rfind("shell", 0) == 0) {
      on = std::stoi(l.substr(l.find("atom") + 4, 4)) == atom;
    } else if (on && l.size() >= 17 && l[0] == ' ') {
      out.push_back(std::stod(l.substr(0, 17)));
    }
  }
  return out;
}
}  // namespace

TEST(BasisDump, MethaneStoThreeG) {
  const ProbeRun r = probe("'" + data("ch4.xyz") + "' STO-3G");
  EXPECT_EQ(r.status, 0);
  ASSERT_GE(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], "nshell      6");
  EXPECT_EQ(r.lines[1], "nprim      18");
  EXPECT_EQ(r.lines[2], "nbf         9");
  EXPECT_EQ(r.lines[3], "shell    1  type 0  nprim  3  atom   1  pure 0");
  EXPECT_EQ(r.lines.size(), 3u + 6u + 18u);
}

TEST(BasisDump, Water321G) {
  const ProbeRun r = probe("'" + data("h2o.xyz") + "' 3-21g");
  EXPECT_EQ(r.status, 0);
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0], "nshell      7");
  EXPECT_EQ(r.lines[2], "nbf        13");
  // psi4 3-21g.gbs (Debian psi4 1:1.3.2+dfsg-5), hydrogen.
  const double want[3] = {5.447178, 0.824547, 0.183192};
  const std::vector<double> h = exponents_on(r.lines, 2);
  ASSERT_EQ(h.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(h[k] - want[k]) / want[k], 1e-6) << k;
}

TEST(BasisDump, OptionsAndTheBasisFile) {
  // PURED: 6-31G* methane counts 5 functions for its d shell.
  ProbeRun r = probe("'" + data("ch4.xyz") + "' 6-31G* PURED");
  EXPECT_EQ(r.status, 0);
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[2], "nbf        22");

  // XBASIS reads the basis file of the current directory.
  char tmpl[] = "/tmp/ovdumpXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = fs::path(tmpl) / "h2o";
  fs::create_directories(dir);
  std::ofstream(dir / "h2o.basis") << "O 1\nS 1\n 1.0 1.0\nH 1\nS 1\n 0.5 1.0\n";
  r = probe("'" + data("h2o.xyz") + "' XBASIS", dir.string());
  EXPECT_EQ(r.status, 0);
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0], "nshell      3");
  EXPECT_EQ(r.lines[2], "nbf         3");
  fs::remove_all(tmpl);

  // A refused name ends the probe as it ends the engine.
  r = probe("'" + data("h2o.xyz") + "' '6-31G(*)'");
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], "    6-31G(*)        is not a valid basis set ");
}
