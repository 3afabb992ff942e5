/*
 * Exercises the life of a molecule record through the C calls: creation with defaults, setting by
 * index with growth, refusal of bad arguments, and release. Records held in a MolPtr are released
 * by BR_freeMolecule when a test ends, so parts left behind show up in the leak check. The last
 * test also drives the allocation hook, whose countdown outlives a single call and so has to be
 * switched off before other allocations are expected to succeed.
 */
#include "libraries/bondrot/record.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "libraries/bondrot/test_molecules.h"

// Needs C linkage so that the name links to a function compiled as C.
extern "C" int bondrot_c_header_check(void);

namespace ov::bondrot {
namespace {

using testing::MolPtr;

// The deleter also runs when a failed ASSERT leaves the test early. A null result is held as null,
// and unique_ptr then skips the deleter.
MolPtr create(int atoms, int bonds, int constraints) {
  return MolPtr(BR_createMolecule(atoms, bonds, constraints), &BR_freeMolecule);
}

// Turns allocation failures off again however a test ends.
struct AllocationGuard {
  // A destructor is used because a failed ASSERT returns from the test at once, which would leave
  // the countdown active for later tests.
  ~AllocationGuard() { failAllocationsAfter(-1); }
};

TEST(BondrotRecord, CreateSetsTheDefaultsAndClearedRecords) {
  MolPtr mol = create(3, 2, 1);
  ASSERT_NE(mol, nullptr);
  EXPECT_EQ(mol->atomCount, 3);
  EXPECT_EQ(mol->bondCount, 2);
  EXPECT_EQ(mol->constraintCount, 1);
  EXPECT_EQ(mol->bestEnergy, 1e38);
  EXPECT_EQ(mol->maxConformers, 100);
  EXPECT_EQ(mol->energyWindow, 10.0);
  EXPECT_EQ(mol->startTemperature, 5000.0);
  EXPECT_EQ(mol->saveInterval, 200);
  EXPECT_EQ(mol->method, 0);
  EXPECT_EQ(mol->cycles, 0);
  EXPECT_EQ(mol->topologySet, 0);
  EXPECT_EQ(mol->neighbours, nullptr);
  EXPECT_EQ(mol->rings, nullptr);
  EXPECT_EQ(mol->rotBonds, nullptr);
  EXPECT_EQ(mol->cornerRings, nullptr);
  EXPECT_EQ(mol->keywords, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mol->atoms[i].atomicNumber, 0);
    EXPECT_EQ(mol->atoms[i].label, nullptr);
    EXPECT_EQ(mol->atoms[i].x, 0.0);
  }
  // A bond's cleared state is not all zero bytes: searchValue must be -1, so new bond records need
  // explicit setup after allocation.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(mol->bonds[i]->order, 0);
    EXPECT_EQ(mol->bonds[i]->rotamers, 0);
    EXPECT_EQ(mol->bonds[i]->searchValue, -1);
    EXPECT_EQ(mol->bonds[i]->flags, 0);
    EXPECT_EQ(mol->bonds[i]->text, nullptr);
  }
  EXPECT_EQ(mol->constraints[0].value, 0.0);
}

// One count is negative at a time and the others are zero, so each of the three has to be checked
// by itself.
TEST(BondrotRecord, CreateRefusesNegativeCounts) {
  EXPECT_EQ(BR_createMolecule(-1, 0, 0), nullptr);
  EXPECT_EQ(BR_createMolecule(0, -1, 0), nullptr);
  EXPECT_EQ(BR_createMolecule(0, 0, -1), nullptr);
}

// An index equal to the count appends: 2 on a two-atom record gives three atoms. An index past the
// end grows to index + 1: 6 gives seven atoms, and 3 to 5 become a gap that must be cleared, since
// stale label or text pointers there would later be freed.
TEST(BondrotRecord, SetAtomAppendsAndClearsTheGap) {
  MolPtr mol = create(2, 0, 0);
  ASSERT_EQ(BR_setAtom(mol.get(), 2, 8, 1, "O1", 1.0, 2.0, 3.0), BR_OK);
  ASSERT_EQ(mol->atomCount, 3);
  EXPECT_EQ(mol->atoms[2].atomicNumber, 8);
  EXPECT_EQ(mol->atoms[2].frozen, 1);
  EXPECT_STREQ(mol->atoms[2].label, "O1");
  EXPECT_EQ(mol->atoms[2].z, 3.0);

  ASSERT_EQ(BR_setAtom(mol.get(), 6, 1, 0, nullptr, 0.5, 0.0, 0.0), BR_OK);
  ASSERT_EQ(mol->atomCount, 7);
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(mol->atoms[i].atomicNumber, 0);
    EXPECT_EQ(mol->atoms[i].label, nullptr);
    EXPECT_EQ(mol->atoms[i].text, nullptr);
    EXPECT_EQ(mol->atoms[i].y, 0.0);
  }
  EXPECT_EQ(mol->atoms[6].x, 0.5);
}

TEST(BondrotRecord, SetAtomKeepsAPrivateLabelAndANullLabelFreesIt) {
  MolPtr mol = create(1, 0, 0);
  char label[] = "C7";
  ASSERT_EQ(BR_setAtom(mol.get(), 0, 6, 0, label, 0, 0, 0), BR_OK);
  // Changing the caller's buffer after the call shows whether the record kept a copy or only the
  // pointer.
  label[1] = '9';
  EXPECT_STREQ(mol->atoms[0].label, "C7");
  ASSERT_EQ(BR_setAtom(mol.get(), 0, 6, 0, nullptr, 0, 0, 0), BR_OK);
  EXPECT_EQ(mol->atoms[0].label, nullptr);  // the leak check sees "C7" freed
}

TEST(BondrotRecord, SetBondGrowsWithInitialisedRecordsAndKeepsRotamers) {
  MolPtr mol = create(4, 1, 0);
  // BR_setBond takes no rotamer count, so a value stored beforehand has to survive setting the
  // same bond.
  mol->bonds[0]->rotamers = 3;
  ASSERT_EQ(BR_setBond(mol.get(), 0, 0, 1, 2), BR_OK);
  EXPECT_EQ(mol->bonds[0]->rotamers, 3);
  EXPECT_EQ(mol->bonds[0]->order, 2);
  ASSERT_EQ(BR_setBond(mol.get(), 3, 2, 3, 1), BR_OK);
  ASSERT_EQ(mol->bondCount, 4);
  // Growing from one bond to index 3 creates records 1 and 2 without setting them; they must carry
  // the creation defaults, including the -1.
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(mol->bonds[i]->searchValue, -1);
    EXPECT_EQ(mol->bonds[i]->order, 0);
  }
  EXPECT_EQ(mol->bonds[3]->atom1, 2);
  EXPECT_EQ(mol->bonds[3]->atom2, 3);
}

TEST(BondrotRecord, SetConstraintGrowsAndStoresTheSixValues) {
  MolPtr mol = create(4, 0, 0);
  ASSERT_EQ(BR_setConstraint(mol.get(), 1, 0, 1, 2, 3, 60.0, 0.5), BR_OK);
  ASSERT_EQ(mol->constraintCount, 2);
  // Constraint 0 existed only as a gap below index 1, so its zero shows that the new memory was
  // cleared.
  EXPECT_EQ(mol->constraints[0].atoms[3], 0);
  EXPECT_EQ(mol->constraints[1].atoms[3], 3);
  EXPECT_EQ(mol->constraints[1].value, 60.0);
  EXPECT_EQ(mol->constraints[1].second, 0.5);
}

TEST(BondrotRecord, BadIndicesAreRefusedAndChangeNothing) {
  MolPtr mol = create(2, 1, 1);
  // INT_MAX passes a plain test for negative values, yet index + 1 would overflow int, so it has
  // to be refused before the new count is computed.
  for (int index : {-1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(BR_setAtom(mol.get(), index, 6, 0, "X", 0, 0, 0), BR_FAILED) << index;
    EXPECT_EQ(BR_setBond(mol.get(), index, 0, 1, 1), BR_FAILED) << index;
    EXPECT_EQ(BR_setConstraint(mol.get(), index, 0, 1, 0, 1, 1.0, 0.0), BR_FAILED) << index;
  }
  EXPECT_EQ(mol->atomCount, 2);
  EXPECT_EQ(mol->bondCount, 1);
  EXPECT_EQ(mol->constraintCount, 1);
  // A refused call must not leave its label "X" on an existing atom.
  EXPECT_EQ(mol->atoms[0].label, nullptr);
  EXPECT_EQ(BR_setAtom(nullptr, 0, 6, 0, nullptr, 0, 0, 0), BR_FAILED);
  EXPECT_EQ(BR_setBond(nullptr, 0, 0, 1, 1), BR_FAILED);
  EXPECT_EQ(BR_setConstraint(nullptr, 0, 0, 1, 2, 3, 0, 0), BR_FAILED);
}

TEST(BondrotRecord, AtomsCannotGrowUnderBuiltNeighbourLists) {
  MolPtr mol = testing::makeChain(3);
  // Sized for the three-atom chain: two bonds and three atoms. The call is made for its side
  // effect of building the neighbour lists.
  int bonds[2], atoms[3];
  ASSERT_EQ(molToBR(mol.get(), bonds, atoms), BR_OK);
  EXPECT_EQ(BR_setAtom(mol.get(), 3, 1, 0, nullptr, 0, 0, 0), BR_FAILED);
  EXPECT_EQ(mol->atomCount, 3);
  EXPECT_EQ(BR_setAtom(mol.get(), 2, 7, 0, nullptr, 1, 0, 0), BR_OK);  // in place is fine
}

// Called directly because a MolPtr holding null would never reach BR_freeMolecule.
TEST(BondrotRecord, FreeOfNullDoesNothing) { BR_freeMolecule(nullptr); }

TEST(BondrotRecord, FreeReleasesTheConformerSearchParts) {
  MolPtr mol = create(2, 1, 0);
  // The parts are filled in by hand with the malloc family, because the record releases what it
  // owns with free. Each count is set along with its array so the record stays consistent.
  mol->jobPath = strdup("/tmp/job.ovinput");
  mol->keywords = strdup("SCONFANAL");
  mol->names = static_cast<char**>(calloc(2, sizeof(char*)));
  mol->names[0] = strdup("one");
  mol->names[1] = strdup("two");
  mol->nameCount = 2;
  mol->propInLines = static_cast<char**>(calloc(1, sizeof(char*)));
  mol->propInLines[0] = strdup("line\n");
  mol->propInLineCount = 1;
  mol->atoms[1].text = strdup("ring atom");
  mol->bonds[0]->text = strdup("ring bond");
  mol->substructureAtoms = static_cast<BRAtom**>(calloc(1, sizeof(BRAtom*)));
  // The record owns the pointer array but not its entries: this one points inside the atoms array,
  // so freeing it separately would be invalid.
  mol->substructureAtoms[0] = &mol->atoms[1];
  mol->substructureAtomCount = 1;
  mol->dynamicConstraints =
      static_cast<BRDynamicConstraint*>(calloc(1, sizeof(BRDynamicConstraint)));
  mol->dynamicConstraintCount = 1;
  mol->secondDerivatives = static_cast<double*>(calloc(36, sizeof(double)));
  mol->secondDerivativeCount = 36;
  // The leak check of this test binary fails the run if any part stays.
}

TEST(BondrotRecord, HeaderCompilesAsC) { EXPECT_EQ(bondrot_c_header_check(), 1); }

// Every allocation of create and of the set calls is made to fail in turn:
// each failure is reported, leaves the record as it was, and leaks nothing.
TEST(BondrotRecord, FailedAllocationsAreReportedAndLeakNothing) {
  AllocationGuard guard;
  // The loop has no fixed bound: k rises by one until creation gets through, so each earlier pass
  // fails at a later allocation. Failed passes return null and leave nothing for the test to free.
  for (long k = 0;; ++k) {
    failAllocationsAfter(k);
    BRMolecule* mol = BR_createMolecule(3, 4, 2);
    failAllocationsAfter(-1);
    if (mol != nullptr) {
      BR_freeMolecule(mol);
      // The parts listed add up to 1 + 1 + 1 + 4 + 1 = 8 allocations, comfortably above the bound.
      EXPECT_GT(k, 5);  // record, atoms, bond array, 4 bonds, constraints
      break;
    }
  }
  for (long k = 0; k < 3; ++k) {
    MolPtr mol = create(1, 1, 1);
    // The countdown is set again before each set call, so each one starts with k allowed
    // allocations whatever the previous call used.
    failAllocationsAfter(k);
    int atomResult = BR_setAtom(mol.get(), 4, 6, 0, "C5", 0, 0, 0);
    failAllocationsAfter(k);
    int bondResult = BR_setBond(mol.get(), 5, 0, 1, 1);
    failAllocationsAfter(k);
    int constraintResult = BR_setConstraint(mol.get(), 3, 0, 1, 2, 3, 0, 0);
    failAllocationsAfter(-1);
    // With k = 0 the label copy fails; with k = 1 the copy succeeds and the array growth fails, so
    // the copy must be released; with k = 2 both succeed.
    if (k < 2) {  // the label copy, then the atom array
      EXPECT_EQ(atomResult, BR_FAILED);
      EXPECT_EQ(mol->atomCount, 1);
    } else {
      EXPECT_EQ(atomResult, BR_OK);
    }
    EXPECT_EQ(bondResult, BR_FAILED);  // needs 1 + 5 + 1 allocations
    EXPECT_EQ(mol->bondCount, 1);
    // Growing the constraints is expected to take a single allocation, so only k = 0 fails.
    EXPECT_EQ(constraintResult, k == 0 ? BR_FAILED : BR_OK);
  }
}

}  // namespace
}  // namespace ov::bondrot
