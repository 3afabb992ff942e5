// Whole-program runs of the built engine on molecules whose point groups
// have degenerate representations: with symmetry the in-core SCF reaches the
// energy it reaches without, also where aufbau cuts a degenerate set, and an
// open shell that leaves such a set partly filled runs without symmetry.
//
// References: psi4 1.3.2 run once by hand (testdata/degenerate_energies.psi4
// wrote testdata/degenerate_energies.txt) at the geometries below, in bohr
// at the engine's 0.529177249 Angstrom per bohr.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Atom {
  const char* element;
  double x, y, z;  // Angstrom
};

// The molecules of the psi4 script, built the same way.
std::map<std::string, std::vector<Atom>> molecules() {
  const double s3 = std::sqrt(3.0) / 2.0, pi = std::acos(-1.0);
  auto trigonal = [&](const char* heavy, double r, double z) {
    return std::vector<Atom>{{heavy, 0, 0, 0}, {"H", r, 0, z}, {"H", -0.5 * r, s3 * r, z}, {"H", -0.5 * r, -s3 * r, z}};
  };
  auto tetrahedral = [](const char* heavy, double a) {
    return std::vector<Atom>{{heavy, 0, 0, 0}, {"H", a, a, a}, {"H", -a, -a, a}, {"H", -a, a, -a}, {"H", a, -a, -a}};
  };
  std::vector<Atom> benzene;
  for (auto [element, r] : {std::pair{"C", 1.39}, std::pair{"H", 2.47}})
    for (int k = 0; k < 6; ++k) benzene.push_back({element, r * std::cos(k * pi / 3), r * std::sin(k * pi / 3), 0});
  const double ha = 0.9327165525, hz = 1.8666193410;
  return {{"allene",
           {{"C", 0, 0, 0}, {"C", 0, 0, 1.3084}, {"C", 0, 0, -1.3084}, {"H", ha, 0, hz}, {"H", -ha, 0, hz},
            {"H", 0, ha, -hz}, {"H", 0, -ha, -hz}}},
          {"methane", tetrahedral("C", 0.6287)},
          {"silane", tetrahedral("Si", 0.8545)},
          {"ammonia", trigonal("N", 0.9377, -0.3816)},
          {"phosphine", trigonal("P", 1.1950, -0.7900)},
          {"borane", trigonal("B", 1.19, 0.0)},
          {"benzene", benzene}};
}

std::string input(const std::string& keywords, const std::string& title, const char* charge_mult,
                  const std::vector<Atom>& atoms) {
  std::string text = keywords + "\n" + title + "\n" + charge_mult + "\n";
  char line[128];
  for (const Atom& a : atoms) {
    std::snprintf(line, sizeof line, "%s %.10f %.10f %.10f\n", a.element, a.x, a.y, a.z);
    text += line;
  }
  return text + "ENDCART\n";
}

struct Reference {
  std::string molecule, basis;
  double ehf;
};
void PrintTo(const Reference& r, std::ostream* os) { *os << r.molecule << " " << r.basis; }

std::vector<Reference> references() {
  std::ifstream in("testdata/degenerate_energies.txt");  // tests run in abinitio/
  std::vector<Reference> out;
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '#') continue;
    std::istringstream ls(l);
    Reference r;
    double enuc = 0.0;
    ls >> r.molecule >> r.basis >> enuc >> r.ehf;
    out.push_back(r);
  }
  return out;
}

const char kNote[] = "  Open shell with a partly filled degenerate set: SCF run without symmetry";

class DegenerateSets : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovdegXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override { fs::remove_all(T); }

  struct Run {
    int code = -1;
    std::vector<std::string> out;
    std::vector<std::string> arc;
    double ehf = 0.0;                 // the E(HF) line of PRINTLEV=2
    std::vector<double> cycle_energy;  // the electronic energies of the cycle table
    bool has_line(const std::string& want) const {
      int count = 0;
      for (const auto& l : out) count += l == want;
      return count == 1;
    }
    bool has_text(const std::string& want) const {
      for (const auto& l : out)
        if (l.find(want) != std::string::npos) return true;
      return false;
    }
  };

  Run run(const std::string& text) {
    {
      std::ofstream(T + "/job.ovinput") << text;
    }
    fs::remove(T + "/job.ovarchive");
    const std::string cmd = "cd '" + T + "' && '" + ORBITALIS_PATH + "' '*PATH*" + T + "/job' </dev/null >/dev/null 2>&1";
    const int w = std::system(cmd.c_str());
    Run r;
    r.code = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    std::ifstream out(T + "/job.txt");
    bool table = false;
    for (std::string l; std::getline(out, l);) {
      while (!l.empty() && l.back() == ' ') l.pop_back();
      r.out.push_back(l);
      if (l.rfind("  E(HF) = ", 0) == 0) r.ehf = std::stod(l.substr(10));
      if (l.rfind("  ----   ---", 0) == 0) {
        table = true;
        continue;
      }
      if (table && l.empty()) table = false;
      if (table) r.cycle_energy.push_back(std::stod(l.substr(10, 16)));
    }
    std::ifstream arc(T + "/job.ovarchive");
    for (std::string l; std::getline(arc, l);) r.arc.push_back(l);
    return r;
  }

  std::string T;
};

// The closed-shell rows of the psi4 table.
std::vector<Reference> closed_shells() {
  std::vector<Reference> out;
  for (const Reference& r : references())
    if (r.molecule != "methane+") out.push_back(r);
  return out;
}

TEST_F(DegenerateSets, TableIsComplete) { EXPECT_EQ(closed_shells().size(), 15u); }

// Every closed-shell case of the psi4 table with symmetry (PRINTLEV=2 for
// the cycle table) and with NOSYMTRY, one test each.  Allene (D2d, no real
// table here, diagonalised whole) cuts its e pair at cycle 2 from the core
// guess; Cartesian d functions with E representations split their blocks.
class DegenerateTable : public DegenerateSets, public ::testing::WithParamInterface<Reference> {};

TEST_P(DegenerateTable, SymmetryOnEqualsOff) {
  const Reference& ref = GetParam();
  const bool pure = ref.basis.find("/pure") != std::string::npos;
  const std::string basis = ref.basis.substr(0, ref.basis.find('/')) + (pure ? " PURED" : "");
  const std::vector<Atom> atoms = molecules().at(ref.molecule);
  const Run on = run(input("INCORE PRINTLEV=2 " + basis, ref.molecule, "0 1", atoms));
  const Run off = run(input("INCORE PRINTLEV=2 NOSYMTRY " + basis, ref.molecule, "0 1", atoms));
  ASSERT_EQ(on.code, 0);
  ASSERT_EQ(off.code, 0);
  EXPECT_TRUE(on.has_text("  Use of molecular symmetry enabled"));
  EXPECT_FALSE(on.has_text("degenerate"));
  EXPECT_NEAR(on.ehf, off.ehf, 1e-6);
  EXPECT_NEAR(on.ehf, ref.ehf, 1e-6);
  EXPECT_NEAR(off.ehf, ref.ehf, 1e-6);
  // No cycle falls through the floor the converged energy sets.
  ASSERT_FALSE(on.cycle_energy.empty());
  for (double e : on.cycle_energy) EXPECT_GT(e, on.cycle_energy.back() - 1.0);
}

INSTANTIATE_TEST_SUITE_P(Psi4, DegenerateTable, ::testing::ValuesIn(closed_shells()),
                         [](const ::testing::TestParamInfo<Reference>& info) {
                           std::string name = info.param.molecule + "_" + info.param.basis;
                           for (char& c : name)
                             if (c == '*') c = 's';
                             else if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The methane cation at methane's Td geometry: the beta set of UHF holds two
// electrons in the t2 set.  The job notes it once and runs its SCF without
// symmetry; it reaches the lowest of psi4's solutions, and a NOSYMTRY job
// started from its orbitals (the next step, at the archive's geometry)
// stays on it.  A NOSYMTRY job from its own core guess in the input
// orientation reaches another solution of the same equations (psi4 finds
// all three; see the script), so the comparison starts both from one set of
// orbitals.
TEST_F(DegenerateSets, OpenShellWithAPartlyFilledSet) {
  const auto mols = molecules();
  int cases = 0;
  for (const Reference& ref : references()) {
    if (ref.molecule != "methane+") continue;
    ++cases;
    const bool pure = ref.basis.find("/pure") != std::string::npos;
    const std::string basis = std::string("6-31G*") + (pure ? " PURED" : "");
    const Run on = run(input("INCORE PRINTLEV=2 " + basis, "methane cation", "1 2", mols.at("methane")));
    ASSERT_EQ(on.code, 0) << basis;
    EXPECT_TRUE(on.has_line(kNote)) << basis;
    EXPECT_TRUE(on.has_text("  Use of molecular symmetry enabled")) << basis;
    EXPECT_NEAR(on.ehf, ref.ehf, 1e-6) << basis;
    // The archive keeps the molecule's group.
    ASSERT_GE(on.arc.size(), 10u);
    EXPECT_EQ(on.arc[2].substr(72, 3), "TD ") << basis;

    // The next step without symmetry, at the archive's geometry (bohr).
    std::vector<Atom> standard;
    for (size_t k = 4; k < 9; ++k) {
      std::istringstream ls(on.arc[k]);
      int z = 0;
      double x, y, zc;
      ls >> z >> x >> y >> zc;
      const double bohr = 0.529177249;
      standard.push_back({z == 6 ? "C" : "H", x * bohr, y * bohr, zc * bohr});
    }
    fs::copy_file(T + "/job.ovarchive", T + "/job.ovprevarc", fs::copy_options::overwrite_existing);
    const Run off = run(input("INCORE PRINTLEV=2 NOSYMTRY " + basis, "methane cation", "1 2", standard));
    fs::remove(T + "/job.ovprevarc");
    ASSERT_EQ(off.code, 0) << basis;
    EXPECT_TRUE(off.has_line("  Guess from Archive")) << basis;
    EXPECT_FALSE(off.has_text("Using core guess")) << basis;
    EXPECT_FALSE(off.has_text("degenerate")) << basis;
    EXPECT_NEAR(off.ehf, on.ehf, 1e-6) << basis;
  }
  EXPECT_EQ(cases, 2);
}

// An open shell whose degenerate sets are all full or empty keeps symmetry:
// the methyl radical (D3h) prints no note.
TEST_F(DegenerateSets, OpenShellWithFullSetsKeepsSymmetry) {
  const std::vector<Atom> methyl = {
      {"C", 0, 0, 0}, {"H", 1.079, 0, 0}, {"H", -0.5395, 0.9344414107, 0}, {"H", -0.5395, -0.9344414107, 0}};
  const Run r = run(input("INCORE PRINTLEV=2 6-31G*", "methyl", "0 2", methyl));
  ASSERT_EQ(r.code, 0);
  EXPECT_FALSE(r.has_text("degenerate"));
  EXPECT_NEAR(r.ehf, -39.55890187, 1e-6);  // psi4 1.3.2, testdata/hf_energies.txt
}

}  // namespace
