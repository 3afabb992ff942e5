// The probe on the fixtures and on broken files, and the fixture table run
// in-process through the C interface (create, set, select, free; this binary
// runs with leak reports on).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "libraries/bondrot/bondrot.h"
#include "tools/bondrot/molfile.h"

namespace {

struct ProbeRun {
  int status;
  std::string out;
};

// Runs the probe on a file; standard error is taken into the text as well.
ProbeRun probe(const std::string& path) {
  std::string cmd = std::string(PROBE_PATH) + " '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ProbeRun r{-1, {}};
  if (p == nullptr) return r;
  std::array<char, 256> buf;
  while (fgets(buf.data(), buf.size(), p) != nullptr) r.out += buf.data();
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string fixture(const std::string& name) { return std::string(FIXTURES) + "/" + name; }
std::string broken(const std::string& name) { return std::string(TESTDATA) + "/" + name; }

TEST(BondrotProbe, ButaneHasOnlyTheCentralBond) {
  ProbeRun r = probe(fixture("butane.mol"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "bond 2-3 rotamers 3\ncycles 3 9 method 1\n");
}

TEST(BondrotProbe, CyclohexaneHasTwoOppositeCorners) {
  // Carbons 1-6 form the ring 1-2-3-4-5-6: 1 and 4 are opposite.
  ProbeRun r = probe(fixture("cyclohexane.mol"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "corner 1\ncorner 4\ncycles 2 4 method 1\n");
}

TEST(BondrotProbe, WindowsLineEndsReadAlike) {
  ProbeRun r = probe(broken("butane_crlf.mol"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "bond 2-3 rotamers 3\ncycles 3 9 method 1\n");
}

TEST(BondrotProbe, BrokenFilesNameTheFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated_atoms.mol", ":11: end of file before the end of the atom block"},
      {"bad_element.mol", ":6: unknown element 'Qq'"},
      {"bad_coordinate.mol", ":7: expected x, y and z in columns 1-30"},
      {"bond_atom_outside.mol", ":19: bond atom outside 1..14"},
      {"query_bond.mol", ":20: unsupported bond type 8"},
      {"v3000.mol", ":4: only V2000 molfiles are read, not V3000"},
  };
  for (const auto& [name, what] : cases) {
    ProbeRun r = probe(broken(name));
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "bondrot_probe: " + broken(name) + what + "\n") << name;
  }
  ProbeRun missing = probe(broken("absent.mol"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "bondrot_probe: " + broken("absent.mol") + ": cannot be opened\n");
}

// Without a file the probe says what it reads and what its lines mean.
TEST(BondrotProbe, UsageNamesTheFileFormatAndTheLines) {
  FILE* p = popen((std::string(PROBE_PATH) + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 256> buf;
  while (fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  const int st = pclose(p);
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1);
  for (const char* part : {"usage: bondrot_probe FILE.mol\n", "V2000 molfile", "Angstrom", "\"bond i-j rotamers n\"",
                           "\"corner i\"", "\"cycles s m method k\"", "1 systematic, 2 Monte Carlo"})
    EXPECT_NE(out.find(part), std::string::npos) << part;
}

struct FixtureCase {
  const char* file;
  // Proposed bonds as 1-based atom pairs of the file (atoms in SMILES order,
  // then the hydrogens), each with its rotamer count.
  std::set<std::array<int, 3>> bonds;
  std::set<int> corners;
  int systematic, montecarlo, method;
};

// The rotatable-bond counts agree with Open Babel 3.1.1's rotor count
// (testdata/README.md) except in the last two rows.  N-methylacetamide: a C-N
// bond whose carbon carries a terminal =O and whose nitrogen a terminal H is
// an amide bond and never proposed.  Biphenyl: the link is planar at both
// ends (2 rotamers), and a phenyl whose two ortho carbons are alike turned by
// a 2-rotamer bond is a symmetric rotor, so the bond is dropped.
TEST(BondrotFixtures, ProposalsOfTheFixtureTable) {
  const std::vector<FixtureCase> cases = {
      {"butane.mol", {{2, 3, 3}}, {}, 3, 9, 1},
      {"pentane.mol", {{2, 3, 3}, {3, 4, 3}}, {}, 9, 36, 1},
      {"cyclohexane.mol", {}, {1, 4}, 2, 4, 1},
      // CC(=O)OCC: C(=O)-O is atoms 2-4, O-CH2 4-5.
      {"ethyl_acetate.mol", {{2, 4, 3}, {4, 5, 3}}, {}, 9, 36, 1},
      {"2-pentyne.mol", {}, {}, 1, 0, 2},
      {"butyronitrile.mol", {{2, 3, 3}}, {}, 3, 9, 1},
      {"benzene.mol", {}, {}, 1, 0, 2},
      {"cyclopentane.mol", {}, {}, 1, 0, 2},
      {"n-methylacetamide.mol", {}, {}, 1, 0, 2},
      {"biphenyl.mol", {}, {}, 1, 0, 2},
  };
  for (const FixtureCase& c : cases) {
    ov::tools::Molfile file = ov::tools::read_molfile(fixture(c.file));
    BRMolecule* mol = BR_createMolecule(static_cast<int>(file.atoms.size()),
                                        static_cast<int>(file.bonds.size()), 0);
    ASSERT_NE(mol, nullptr) << c.file;
    for (size_t i = 0; i < file.atoms.size(); ++i) {
      const auto& a = file.atoms[i];
      std::string label = "A" + std::to_string(i + 1);
      ASSERT_EQ(BR_setAtom(mol, static_cast<int>(i), a.atomicNumber, 0, label.c_str(), a.x, a.y,
                           a.z),
                BR_OK);
    }
    for (size_t i = 0; i < file.bonds.size(); ++i) {
      const auto& b = file.bonds[i];
      ASSERT_EQ(BR_setBond(mol, static_cast<int>(i), b.atom1, b.atom2, b.order), BR_OK);
    }
    std::vector<int> bondValue(file.bonds.size()), atomValue(file.atoms.size());
    int method = 0;
    ASSERT_EQ(BR_selectBR(mol, bondValue.data(), atomValue.data(), &method), 1) << c.file;

    std::set<std::array<int, 3>> bonds;
    for (size_t i = 0; i < bondValue.size(); ++i)
      if (bondValue[i] != 0)
        bonds.insert({file.bonds[i].atom1 + 1, file.bonds[i].atom2 + 1, bondValue[i]});
    std::set<int> corners;
    for (size_t i = 0; i < atomValue.size(); ++i) {
      if (atomValue[i] == 0) continue;
      EXPECT_EQ(atomValue[i], 3) << c.file;
      corners.insert(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(bonds, c.bonds) << c.file;
    EXPECT_EQ(corners, c.corners) << c.file;
    EXPECT_EQ(mol->rotBondCount, static_cast<int>(c.bonds.size())) << c.file;
    EXPECT_EQ(getCycles(mol, 1), c.systematic) << c.file;
    EXPECT_EQ(getCycles(mol, 2), c.montecarlo) << c.file;
    EXPECT_EQ(method, c.method) << c.file;
    BR_freeMolecule(mol);
  }
}

}  // namespace
