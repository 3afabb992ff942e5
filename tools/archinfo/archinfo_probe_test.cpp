// Whole-program runs of the archinfo probe on archives laid out as the
// engine writes them.  Expected figures are worked by hand: a 3-4-5 right
// triangle and a frame whose dihedrals are multiples of 30 degrees.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "utils/format.h"
#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace fmt = ov::fmt;
using ov::testing::run_command;

class ArchinfoProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/archinfo_probe.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // An archive of the given atoms (bohr) and energy; eol "\r\n" for CRLF.
  std::string archive(const std::vector<std::vector<double>>& atoms, double energy, const std::string& eol = "\n",
                      bool with_energy = true) {
    std::string s = "  GEOMETRY OPTIMIZATION" + eol + "  TEST" + eol;
    s += fmt::I(static_cast<int64_t>(atoms.size()), 4) + "   7   5  15   0   1   7   0 RHF      STO-3G          OPT" + eol;
    s += "GEOMETRY" + eol;
    for (const auto& a : atoms) s += fmt::I(1, 3) + fmt::F(a[0], 14, 7) + fmt::F(a[1], 14, 7) + fmt::F(a[2], 14, 7) + eol;
    s += "BASIS   " + eol + "   0   3   1   1   0" + eol;
    if (with_energy) {
      s += "ENERGY  " + eol + fmt::D(energy, 19, 10, 1) + fmt::D(0.0, 19, 10, 1) + eol;
    }
    s += "WAVEFUNC" + eol;
    const std::string path = m_dir + "/job.ovarchive";
    std::ofstream(path, std::ios::binary) << s;
    return path;
  }
  std::string m_dir;
};

// Atoms in bohr chosen so the Angstrom figures are exact: 1, 2 and 3 at
// (0,0,0), (3,0,0), (0,4,0) Angstrom.
std::vector<std::vector<double>> triangle() {
  const double b = 1.0 / 0.529177249;
  return {{0, 0, 0}, {3 * b, 0, 0}, {0, 4 * b, 0}};
}

TEST_F(ArchinfoProbe, EnergyDistancesAndAngles) {
  const std::string path = archive(triangle(), -74.9659011923);
  const auto r = run_command(std::string(ARCHINFO_PATH) + " " + path + " DIST 1 2 DIST 2 3 ANGLE 2 1 3 ANGLE 1 2 3");
  ASSERT_EQ(r.status, 0);
  const double b = 1.0 / 0.529177249;
  // The bohr figures of the file carry 7 decimals: the distances are
  // rounded in their last place (1e-7 bohr is 5e-8 Angstrom).
  const double d12 = std::round(3 * b * 1e7) * 1e-7 * 0.529177249;
  const double d23 = std::hypot(std::round(3 * b * 1e7) * 1e-7, std::round(4 * b * 1e7) * 1e-7) * 0.529177249;
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         // 1PD19.10 keeps eleven digits of the energy.
                         "ENERGY    -74.9659011920",
                         "DIST     1   2" + fmt::F(d12, 12, 8),
                         "DIST     2   3" + fmt::F(d23, 12, 8),
                         "ANGLE    2   1   3   90.000000",
                         "ANGLE    1   2   3" + fmt::F(std::atan2(4.0, 3.0) * 180.0 / 3.141592653589793, 12, 6),
                     }));
  EXPECT_NEAR(d23, 5.0, 1e-7);
}

TEST_F(ArchinfoProbe, SignedDihedrals) {
  // 1 above the x axis at the origin, 2 at the origin, 3 on z, 4 turned by
  // +60, -120 and +150 degrees about z.
  struct Case {
    double phi;
    const char* want;
  };
  for (const Case& c : {Case{60.0, "  60.000000"}, Case{-120.0, "-120.000000"}, Case{150.0, " 150.000000"}}) {
    const double t = c.phi * 3.141592653589793 / 180.0;
    const std::string path =
        archive({{2, 0, 0}, {0, 0, 0}, {0, 0, 2}, {2 * std::cos(t), 2 * std::sin(t), 2}}, -1.0, "\r\n");
    const auto r = run_command(std::string(ARCHINFO_PATH) + " " + path + " DIHED 1 2 3 4");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], std::string("DIHED    1   2   3   4 ") + c.want) << c.phi;
  }
}

TEST_F(ArchinfoProbe, Refusals) {
  const std::string good = archive(triangle(), -1.0);
  struct Case {
    std::string args;
    int status;
  };
  for (const Case& c : {Case{"", 2}, Case{good + " DIST 1", 2}, Case{good + " DIST 1 x", 2},
                        Case{good + " ANGLE 0 1 2", 2}, Case{good + " FREQ", 1}, Case{good + " DIST 1 4", 1},
                        Case{m_dir + "/none.ovarchive", 1}}) {
    const auto r = run_command(std::string(ARCHINFO_PATH) + " " + c.args + " 2>/dev/null");
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_TRUE(r.lines.empty()) << c.args;
  }
  const std::string no_energy = archive(triangle(), 0.0, "\n", false);
  EXPECT_EQ(run_command(std::string(ARCHINFO_PATH) + " " + no_energy + " 2>/dev/null").status, 1);
}

// FREQ on psi4's analytic Hessians (abinitio/optimise/testdata, written by
// psi4_freq_refs.py) laid out as the final archive (lower triangle) and as
// a frequency checkpoint (full rows): psi4's own frequencies to 0.01 cm^-1,
// the imaginary one of the transition state negative, and the degenerate
// pairs of ammonia.
TEST_F(ArchinfoProbe, HarmonicFrequenciesOfTheHessian) {
  const std::string dir = OPTIMISE_TESTDATA;
  std::ifstream refs(dir + "/psi4_freq_refs.txt");
  std::string line;
  int cases = 0;
  while (std::getline(refs, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, basis;
    double energy = 0.0, f = 0.0;
    in >> name >> basis >> energy;
    std::vector<double> want;
    while (in >> f) want.push_back(f);
    std::vector<int32_t> Z;
    std::vector<double> xyz, H;
    std::ifstream g(dir + "/freq_" + name + ".xyz"), h(dir + "/freq_" + name + ".hess");
    int32_t z = 0;
    double x = 0, y = 0, w = 0;
    while (g >> z >> x >> y >> w) {
      Z.push_back(z);
      xyz.insert(xyz.end(), {x, y, w});
    }
    while (h >> f) H.push_back(f);
    const size_t n = xyz.size();
    ASSERT_EQ(H.size(), n * n) << name;
    for (const bool checkpoint : {false, true}) {
      std::string s = std::string("  FREQ") + "\n" + (checkpoint ? "  NUMERICAL FREQUENCY:  CHECKPOINT" : "  TEST") + "\n";
      s += fmt::I(static_cast<int64_t>(Z.size()), 4) + "   7   5  15   0   1   7   0 RHF      STO-3G          FREQ\n";
      s += "GEOMETRY\n";
      for (size_t a = 0; a < Z.size(); ++a)
        s += fmt::I(Z[a], 3) + fmt::F(xyz[3 * a], 14, 7) + fmt::F(xyz[3 * a + 1], 14, 7) + fmt::F(xyz[3 * a + 2], 14, 7) +
             "\n";
      s += "ENERGY  \n" + fmt::D(energy, 19, 10, 1) + fmt::D(0.0, 19, 10, 1) + "\n";
      s += "HESSIAN   STO-3G         \n" + fmt::I(static_cast<int64_t>(n), 4) + "\n";
      for (size_t r = 0; r < n; ++r) {
        const size_t len = checkpoint ? n : r + 1;
        for (size_t c = 0; c < len; ++c) {
          s += fmt::D(H[r + c * n], 19, 10, 1);
          if (c % 4 == 3 || c + 1 == len) s += "\n";
        }
      }
      const std::string path = m_dir + "/freq.ovarchive";
      std::ofstream(path, std::ios::binary) << s;
      const auto r = run_command(std::string(ARCHINFO_PATH) + " " + path + " FREQ");
      ASSERT_EQ(r.status, 0) << name;
      ASSERT_EQ(r.lines.size(), want.size() + 1) << name;
      for (size_t k = 0; k < want.size(); ++k) {
        const std::string& got = r.lines[k + 1];
        ASSERT_EQ(got.substr(0, 10), "FREQ  " + fmt::I(static_cast<int64_t>(k + 1), 4)) << name;
        EXPECT_NEAR(std::stod(got.substr(10)), want[k], 0.01) << name << " mode " << k + 1 << " " << checkpoint;
      }
    }
    ++cases;
  }
  EXPECT_EQ(cases, 7);
}

// A HESSIAN of another order than 3 x the atoms, one cut short, or none.
TEST_F(ArchinfoProbe, FreqRefusesABadHessian) {
  const std::string base = std::string("  FREQ\n  TEST\n   1   7   5  15   0   1   7   0 RHF      STO-3G          FREQ\n") +
                           "GEOMETRY\n  1     0.0000000     0.0000000     0.0000000\nENERGY  \n" +
                           fmt::D(-1.0, 19, 10, 1) + fmt::D(0.0, 19, 10, 1) + "\n";
  for (const std::string& tail :
       {std::string(""), std::string("HESSIAN   STO-3G         \n   6\n"), std::string("HESSIAN   STO-3G         \n   3\n") + fmt::D(1.0, 19, 10, 1) + "\n"}) {
    const std::string path = m_dir + "/bad.ovarchive";
    std::ofstream(path, std::ios::binary) << base + tail;
    const auto r = run_command(std::string(ARCHINFO_PATH) + " " + path + " FREQ 2>/dev/null");
    EXPECT_EQ(r.status, 1) << tail;
    EXPECT_TRUE(r.lines.empty()) << tail;
  }
}

// FREQ on the engine's own archives of H2S and HBr 3-21G (testdata/, the
// numerical Hessian at psi4's minimum): psi4 1.3.2's analytic-Hessian
// frequencies within 0.2 cm^-1 (the finite differences' share; both
// weight with the most abundant isotopes, whose masses psi4 printed beside
// them).  Sulfur and bromine used to be refused ("no mass for atomic number
// 16").  Xenon, the last element of the built-in bases, has a mass;
// caesium is refused.
TEST_F(ArchinfoProbe, HarmonicFrequenciesBeyondOxygen) {
  const std::string dir = ARCHINFO_TESTDATA;
  std::ifstream refs(dir + "/psi4_heavy_freq_refs.txt");
  int cases = 0;
  for (std::string line; std::getline(refs, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, basis, word;
    double energy = 0.0;
    in >> name >> basis >> energy;
    std::vector<double> want;
    while (in >> word && word != "masses") want.push_back(std::stod(word));
    SCOPED_TRACE(name);
    const auto r = run_command(std::string(ARCHINFO_PATH) + " " + dir + "/" + name + ".ovarchive FREQ");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), want.size() + 1);
    EXPECT_NEAR(std::stod(r.lines[0].substr(6)), energy, 1e-6);
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(std::stod(r.lines[k + 1].substr(10)), want[k], 0.2) << k;
    ++cases;
  }
  EXPECT_EQ(cases, 2);

  // A lone atom has no frequencies: only the mass is looked up.
  for (const int z : {54, 55}) {
    const std::string path = m_dir + "/atom.ovarchive";
    std::ofstream(path, std::ios::binary) << std::string("  FREQ\n  TEST\n   1   7   5  15   0   1   7   0 RHF      STO-3G          FREQ\n") +
                                                 "GEOMETRY\n" + fmt::I(z, 3) +
                                                 "     0.0000000     0.0000000     0.0000000\nENERGY  \n" +
                                                 fmt::D(-1.0, 19, 10, 1) + fmt::D(0.0, 19, 10, 1) +
                                                 "\nHESSIAN   STO-3G         \n   3\n" + fmt::D(0.0, 19, 10, 1) + "\n" +
                                                 fmt::D(0.0, 19, 10, 1) + fmt::D(0.0, 19, 10, 1) + "\n" +
                                                 fmt::D(0.0, 19, 10, 1) + fmt::D(0.0, 19, 10, 1) +
                                                 fmt::D(0.0, 19, 10, 1) + "\n";
    const auto r = run_command(std::string(ARCHINFO_PATH) + " " + path + " FREQ 2>&1");
    EXPECT_EQ(r.status, z == 54 ? 0 : 1) << z;
    if (z == 55) {
      ASSERT_EQ(r.lines.size(), 1u);
      EXPECT_EQ(r.lines[0], "archinfo: " + path + ": no mass for atomic number 55");
    }
  }
}

}  // namespace
