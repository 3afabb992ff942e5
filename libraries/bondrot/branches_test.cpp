#include "libraries/bondrot/branches.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/test_molecules.h"

namespace ov::bondrot {
namespace {

using testing::Atom;
using testing::makeMolecule;
using testing::MolPtr;

int classes(const MolPtr& mol, std::vector<int>& starts, int centre) {
  EXPECT_EQ(ensurePerceived(*mol), BR_OK);
  return countBranchClasses(*mol, starts.data(), static_cast<int>(starts.size()), centre);
}

// Ethane: C0-C1, hydrogens 2-4 on C0 and 5-7 on C1.
MolPtr ethane() {
  return makeMolecule({{6}, {6}, {1}, {1}, {1}, {1}, {1}, {1}},
                      {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}});
}

TEST(BondrotBranches, ThreeHydrogensOnACarbonAreOneClass) {
  MolPtr mol = ethane();
  std::vector<int> starts{2, 3, 4};
  EXPECT_EQ(classes(mol, starts, 0), 1);
  EXPECT_EQ(starts, (std::vector<int>{2, 3, 4}));  // ties keep their order
}

TEST(BondrotBranches, HydrogenAndTwoMethylsAreTwoClassesMethylsFirst) {
  // Propane: C0-C1-C2, H3 H4 on C1, the methyl hydrogens 5-10.
  MolPtr mol = makeMolecule({{6}, {6}, {6}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}},
                            {{0, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {0, 5, 1}, {0, 6, 1},
                             {0, 7, 1}, {2, 8, 1}, {2, 9, 1}, {2, 10, 1}});
  std::vector<int> starts{3, 0, 2};
  EXPECT_EQ(classes(mol, starts, 1), 2);
  EXPECT_EQ(starts, (std::vector<int>{0, 2, 3}));
}

TEST(BondrotBranches, OrthoCarbonsOfAPhenylAreOneClass) {
  // Toluene: aromatic ring C0..C5, methyl C6 on C0, hydrogens on C1..C5 and C6.
  MolPtr mol = makeMolecule(
      {{6}, {6}, {6}, {6}, {6}, {6}, {6}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}},
      {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 0, 5}, {0, 6, 1},
       {1, 7, 1}, {2, 8, 1}, {3, 9, 1}, {4, 10, 1}, {5, 11, 1}, {6, 12, 1}, {6, 13, 1},
       {6, 14, 1}});
  std::vector<int> starts{1, 5};
  EXPECT_EQ(classes(mol, starts, 0), 1);
  std::vector<int> withMethyl{1, 6, 5};
  EXPECT_EQ(classes(mol, withMethyl, 0), 2);
  EXPECT_EQ(withMethyl, (std::vector<int>{1, 5, 6}));  // aromatic weight 3 beats single 2
}

TEST(BondrotBranches, DoubleAgainstSingleBondedOxygenAreTwoClasses) {
  // Acetic acid: C0(=O1)(O2-H3)C4H3.
  MolPtr mol = makeMolecule({{6}, {8}, {8}, {1}, {6}, {1}, {1}, {1}},
                            {{0, 1, 2}, {0, 2, 1}, {2, 3, 1}, {0, 4, 1}, {4, 5, 1}, {4, 6, 1},
                             {4, 7, 1}});
  std::vector<int> starts{2, 1};
  EXPECT_EQ(classes(mol, starts, 0), 2);
  EXPECT_EQ(starts, (std::vector<int>{1, 2}));  // =O: 8 8 8 8 -1 before 8 8 -1
}

TEST(BondrotBranches, FourDifferentSubstituentsInDescendingOrder) {
  // CHFClBr.
  MolPtr mol = makeMolecule({{6}, {1}, {9}, {17}, {35}},
                            {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}});
  std::vector<int> starts{1, 2, 3, 4};
  EXPECT_EQ(classes(mol, starts, 0), 4);
  EXPECT_EQ(starts, (std::vector<int>{4, 3, 2, 1}));
}

TEST(BondrotBranches, ZeroOrOneBranchIsReturnedAsIs) {
  MolPtr mol = ethane();
  ASSERT_EQ(ensurePerceived(*mol), BR_OK);
  EXPECT_EQ(countBranchClasses(*mol, nullptr, 0, 0), 0);
  int one = 3;
  EXPECT_EQ(countBranchClasses(*mol, &one, 1, 0), 1);
}

TEST(BondrotBranches, DifferencesBeyondTheFirstLayerSeparateBranches) {
  // Centre C0 with an ethyl (C1-C2) and a methoxy-like branch (C3-O4): the
  // first layers (one carbon each) agree, the second does not.
  MolPtr mol = makeMolecule({{6}, {6}, {6}, {6}, {8}, {1}},
                            {{0, 1, 1}, {1, 2, 1}, {0, 3, 1}, {3, 4, 1}, {0, 5, 1}});
  std::vector<int> starts{1, 3};
  EXPECT_EQ(classes(mol, starts, 0), 2);
  EXPECT_EQ(starts, (std::vector<int>{3, 1}));  // the oxygen sorts first
}

// Signatures grow with the bond weights (2 x order), so they are sized from
// the data.  A centre with a hydrogen and an atom with six bonds of order 9:
// the two differ at once, so the heavy signature stops after its first layer.
TEST(BondrotBranches, HydrogenAgainstAnAtomWithSixBondsOfOrderNine) {
  std::vector<Atom> atoms{{6}, {1}, {6}, {6}, {6}, {6}, {6}, {6}};
  MolPtr mol = makeMolecule(atoms, {{0, 1, 1}, {0, 2, 9}, {2, 3, 9}, {2, 4, 9}, {2, 5, 9},
                                    {2, 6, 9}, {2, 7, 9}});
  std::vector<int> starts{1, 2};
  EXPECT_EQ(classes(mol, starts, 0), 2);
  EXPECT_EQ(starts, (std::vector<int>{2, 1}));
}

// Two alike heavy branches stay tied through every layer: each signature runs
// to 261 entries, past 16 per atom (256 for 16 atoms).
TEST(BondrotBranches, HeavyBondOrdersGrowTheSignaturesSafely) {
  std::vector<Atom> atoms{{6}, {1}, {6}, {6}};  // centre, H, X, Y
  std::vector<std::array<int, 3>> bonds{{0, 1, 1}, {0, 2, 9}, {0, 3, 9}};
  for (int heavy : {2, 3}) {
    for (int k = 0; k < 6; ++k) {
      atoms.push_back({6});
      bonds.push_back({heavy, static_cast<int>(atoms.size()) - 1, 9});
    }
  }
  MolPtr mol = makeMolecule(atoms, bonds);
  std::vector<int> starts{1, 2, 3};
  EXPECT_EQ(classes(mol, starts, 0), 2);
  EXPECT_EQ(starts, (std::vector<int>{2, 3, 1}));
}

}  // namespace
}  // namespace ov::bondrot
