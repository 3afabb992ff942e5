#include "libraries/bondrot/selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/bondrot/record.h"
#include "libraries/bondrot/test_molecules.h"

namespace ov::bondrot {
namespace {

using testing::makeChain;
using testing::makeMolecule;
using testing::MolPtr;

// Selects `values` as the rotamer counts of the first bonds of a chain.
MolPtr chainWithSelection(const std::vector<int>& values) {
  MolPtr mol = makeChain(static_cast<int>(values.size()) + 1);
  EXPECT_EQ(BRToMol(mol.get(), values.data(), nullptr), BR_OK);
  return mol;
}

struct CountCase {
  const char* name;
  std::vector<int> factors;
  int systematic;
  int montecarlo;
  int method;
};

TEST(BondrotCounts, SystematicAndMonteCarloCountsAndTheMethod) {
  const std::vector<CountCase> cases = {
      {"five bonds of 3", {3, 3, 3, 3, 3}, 243, 225, BR_MONTECARLO},
      // 3^12 = 531441 is above 1000000 / 3, so the cap comes before the 13th factor.
      {"thirteen bonds of 3", std::vector<int>(13, 3), 1000000, 1521, BR_MONTECARLO},
      {"factors summing to 1001", {1000, 1}, 1000, 1000000, BR_SYSTEMATIC},
      {"factors summing to 1000", {998, 2}, 1996, 1000000, BR_SYSTEMATIC},
      {"one bond of 3", {3}, 3, 9, BR_SYSTEMATIC},
      {"two bonds of 2", {2, 2}, 4, 16, BR_SYSTEMATIC},
      {"empty selection", {}, 1, 0, BR_MONTECARLO},
  };
  for (const CountCase& c : cases) {
    MolPtr mol = c.factors.empty() ? makeChain(3) : chainWithSelection(c.factors);
    if (c.factors.empty()) {
      ASSERT_EQ(BRToMol(mol.get(), nullptr, nullptr), BR_OK);
    }
    EXPECT_EQ(getCycles(mol.get(), 1), c.systematic) << c.name;
    EXPECT_EQ(getCycles(mol.get(), 2), c.montecarlo) << c.name;
    EXPECT_EQ(getMethodBR(mol.get()), c.method) << c.name;
  }
}

TEST(BondrotCounts, NegativeRotamerCountsStayInRange) {
  // Not a proposal the library makes, but a caller may store it.
  MolPtr mol = chainWithSelection({-2147483647 - 1, -2147483647 - 1, 5});
  EXPECT_EQ(getCycles(mol.get(), 1), 1000000);
  EXPECT_EQ(getCycles(mol.get(), 2), 1000000);
}

TEST(BondrotCounts, CyclesOverrideAppliesOnlyToMonteCarlo) {
  MolPtr mol = chainWithSelection({3, 3, 3, 3, 3});
  mol->cycles = 77;
  EXPECT_EQ(getCyclesBR(mol.get(), 1), 243);
  EXPECT_EQ(getCyclesBR(mol.get(), 2), 77);
  mol->cycles = 0;
  EXPECT_EQ(getCyclesBR(mol.get(), 2), 225);
}

TEST(BondrotSelection, ZeroValuesKeepTheStoredRotamerCount) {
  MolPtr mol = makeChain(4);
  mol->bonds[1]->rotamers = 7;
  std::vector<int> values{3, 0, 2};
  ASSERT_EQ(BRToMol(mol.get(), values.data(), nullptr), BR_OK);
  ASSERT_EQ(mol->rotBondCount, 2);
  EXPECT_EQ(mol->rotBonds[0], mol->bonds[0]);
  EXPECT_EQ(mol->rotBonds[1], mol->bonds[2]);
  EXPECT_EQ(mol->bonds[1]->rotamers, 7);
  EXPECT_EQ(mol->bonds[2]->rotamers, 2);
  // A second call replaces the selection.
  std::vector<int> again{0, 0, 3};
  ASSERT_EQ(BRToMol(mol.get(), again.data(), nullptr), BR_OK);
  ASSERT_EQ(mol->rotBondCount, 1);
  EXPECT_EQ(mol->rotBonds[0], mol->bonds[2]);
}

TEST(BondrotSelection, MarkedAtomWithoutARingIsRefusedAndTheBondsStay) {
  MolPtr mol = makeChain(4);
  std::vector<int> bonds{0, 3, 0};
  std::vector<int> atoms{0, 3, 0, 0};
  EXPECT_EQ(BRToMol(mol.get(), bonds.data(), atoms.data()), BR_FAILED);
  ASSERT_EQ(mol->rotBondCount, 1);
  EXPECT_EQ(mol->rotBonds[0], mol->bonds[1]);
  EXPECT_EQ(mol->cornerRingCount, 0);
  EXPECT_EQ(atoms, (std::vector<int>{0, 3, 0, 0}));
}

// Cyclohexane carbons 0-5 with the two opposite corners 0 and 3 marked.
TEST(BondrotSelection, OppositeSixRingCornersBecomeOnePairedRing) {
  MolPtr mol = makeMolecule({{6}, {6}, {6}, {6}, {6}, {6}},
                            {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 1}});
  std::vector<int> atoms{3, 0, 0, 3, 0, 0};
  ASSERT_EQ(BRToMol(mol.get(), nullptr, atoms.data()), BR_OK);
  ASSERT_EQ(mol->ringCount, 6);
  ASSERT_EQ(mol->cornerRingCount, 1);
  const BRRing* ring = mol->cornerRings[0];
  EXPECT_EQ(ring->atoms[0], 0);
  EXPECT_EQ(ring->cornerCount, 3);
  ASSERT_NE(ring->partner, nullptr);
  EXPECT_EQ(ring->partner->atoms[0], 3);
  EXPECT_EQ(atoms, (std::vector<int>{3, 0, 0, 3, 0, 0}));  // only read
  EXPECT_EQ(getCycles(mol.get(), 1), 2);
  EXPECT_EQ(getCycles(mol.get(), 2), 4);
  EXPECT_EQ(getMethodBR(mol.get()), BR_SYSTEMATIC);

  // Without the opposite corner the ring counts its own corner count.
  std::vector<int> one{2, 0, 0, 0, 0, 0};
  ASSERT_EQ(BRToMol(mol.get(), nullptr, one.data()), BR_OK);
  ASSERT_EQ(mol->cornerRingCount, 1);
  EXPECT_EQ(mol->cornerRings[0]->partner, nullptr);
  EXPECT_EQ(getCycles(mol.get(), 1), 2);
  EXPECT_EQ(mol->rings[3]->cornerCount, 0);
}

TEST(BondrotRings, EveryRingAtomStartsTheFirstClosedPath) {
  // Bicyclo[2.2.0]: atoms 0-3 a four-ring, 2-3-4-5 a second one sharing 2-3.
  MolPtr mol = makeMolecule({{6}, {6}, {6}, {6}, {6}, {6}, {1}},
                            {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}, {2, 4, 1}, {4, 5, 1},
                             {5, 3, 1}, {0, 6, 1}});
  std::vector<int> bonds(8), atoms(7);
  ASSERT_EQ(molToBR(mol.get(), bonds.data(), atoms.data()), BR_OK);
  ASSERT_EQ(mol->ringCount, 6);  // every carbon, not the hydrogen
  const std::vector<std::vector<int>> expected = {
      {0, 1, 2, 3}, {1, 0, 3, 2}, {2, 1, 0, 3}, {3, 2, 1, 0}, {4, 2, 1, 0, 3, 5}, {5, 4, 2, 1, 0, 3}};
  for (int r = 0; r < 6; ++r) {
    const BRRing* ring = mol->rings[r];
    EXPECT_EQ(std::vector<int>(ring->atoms, ring->atoms + ring->atomCount), expected[r]) << r;
  }
  EXPECT_EQ(mol->topologySet, 1);
}

TEST(BondrotRings, SideChainsAndOtherRingSystemsMetFirstLeaveThePathAlone) {
  // A four-ring 0-1-2-3; atom 0's first bond leads to a three-ring 4-5-6,
  // atom 1's second to a chain 7-8 ending in a double-listed bond 8-9 (no
  // ring), and atom 2 is also in a three-ring 2-10-11.  Each path worked by
  // hand with the depth-first search in list order: from 0 the search walks
  // the whole three-ring 4-5-6 and the chain before it closes 0-1-2-3, from
  // 5 it walks everything beyond 4, and 7, 8 and 9 close nothing.
  MolPtr mol = makeMolecule(std::vector<testing::Atom>(12, testing::Atom{6}),
                            {{0, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 4, 1}, {0, 1, 1}, {1, 7, 1}, {7, 8, 1}, {8, 9, 1},
                             {8, 9, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}, {2, 10, 1}, {10, 11, 1}, {11, 2, 1}});
  std::vector<int> bonds(15), atoms(12);
  ASSERT_EQ(molToBR(mol.get(), bonds.data(), atoms.data()), BR_OK);
  const std::vector<std::vector<int>> expected = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 1, 0, 3}, {3, 2, 1, 0}, {4, 5, 6},
                                                  {5, 4, 6},    {6, 5, 4},    {10, 2, 11},  {11, 10, 2}};
  ASSERT_EQ(mol->ringCount, static_cast<int>(expected.size()));
  for (int r = 0; r < mol->ringCount; ++r) {
    const BRRing* ring = mol->rings[r];
    EXPECT_EQ(std::vector<int>(ring->atoms, ring->atoms + ring->atomCount), expected[r]) << r;
  }
}

TEST(BondrotRefusals, BondNamingAnAtomOutsideTheRecord) {
  MolPtr mol = makeChain(4);
  ASSERT_EQ(BR_setBond(mol.get(), 1, 1, 99, 1), BR_OK);
  std::vector<int> bonds(3, 5), atoms(4, 5);
  EXPECT_EQ(molToBR(mol.get(), bonds.data(), atoms.data()), BR_FAILED);
  EXPECT_EQ(BRToMol(mol.get(), bonds.data(), atoms.data()), BR_FAILED);
  EXPECT_EQ(mol->neighbours, nullptr);  // nothing was built
  EXPECT_EQ(mol->topologySet, 0);
  EXPECT_EQ(bonds, std::vector<int>(3, 5));
  int method = 12345;
  EXPECT_EQ(BR_selectBR(mol.get(), bonds.data(), atoms.data(), &method), 0);
  EXPECT_EQ(method, 12345);
  ASSERT_EQ(BR_setBond(mol.get(), 2, -1, 3, 1), BR_OK);
  EXPECT_EQ(molToBR(mol.get(), bonds.data(), atoms.data()), BR_FAILED);
}

TEST(BondrotRefusals, NullHandlesAndMissingArrays) {
  int v[4] = {0, 0, 0, 0};
  EXPECT_EQ(molToBR(nullptr, v, v), BR_FAILED);
  EXPECT_EQ(BRToMol(nullptr, v, v), BR_FAILED);
  EXPECT_EQ(BR_selectBR(nullptr, v, v, nullptr), 0);
  EXPECT_EQ(getCycles(nullptr, 1), 0);
  EXPECT_EQ(getCyclesBR(nullptr, 1), 0);
  EXPECT_EQ(getMethodBR(nullptr), 0);
  MolPtr mol = makeChain(3);
  EXPECT_EQ(molToBR(mol.get(), nullptr, v), BR_FAILED);
  EXPECT_EQ(molToBR(mol.get(), v, nullptr), BR_FAILED);
  MolPtr empty = makeChain(0);
  EXPECT_EQ(molToBR(empty.get(), nullptr, nullptr), BR_OK);  // an empty proposal
  int method = 0;
  EXPECT_EQ(BR_selectBR(empty.get(), nullptr, nullptr, &method), 1);
  EXPECT_EQ(method, BR_MONTECARLO);  // 1 against 0
}

// Every allocation of a first selection is made to fail in turn; each failure
// is -10, leaks nothing, and the next call on the same record succeeds.
TEST(BondrotRefusals, FailedAllocationsDuringPerceptionAndSelection) {
  const std::vector<int> expectedBonds{0, 0, 0, 0, 0, 0};
  for (long k = 0;; ++k) {
    MolPtr mol = makeMolecule({{6}, {6}, {6}, {6}, {6}, {6}},
                              {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 1}});
    std::vector<int> bonds(6), atoms(6);
    int method = 0;
    failAllocationsAfter(k);
    int result = BR_selectBR(mol.get(), bonds.data(), atoms.data(), &method);
    failAllocationsAfter(-1);
    if (result == 1) {
      EXPECT_GT(k, 12);  // heads, 12 nodes, rings
      break;
    }
    EXPECT_EQ(result, 0) << k;
    ASSERT_EQ(BR_selectBR(mol.get(), bonds.data(), atoms.data(), &method), 1) << k;
    EXPECT_EQ(bonds, expectedBonds);
    EXPECT_EQ(atoms, (std::vector<int>{3, 0, 0, 3, 0, 0})) << k;
    EXPECT_EQ(getCycles(mol.get(), 1), 2) << k;
  }
}

}  // namespace
}  // namespace ov::bondrot
