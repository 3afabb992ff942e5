// Test helper: field-by-field comparison of two job records as the reader
// fills them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind::testing {

inline std::string text(const char* t) { return t != nullptr ? t : "(null)"; }

// Everything the reader fills, except the geometry (compared within
// `tolerance`) and, when `withOptions` is false, the settings that a written
// CONFOPT block and SUBOPT block do not carry back.
inline void expectSameRecord(const BRMolecule* a, const BRMolecule* b, double tolerance, bool withOptions) {
  EXPECT_EQ(text(a->keywords), text(b->keywords));
  EXPECT_EQ(text(a->title), text(b->title));
  EXPECT_EQ(text(a->chargeLine), text(b->chargeLine));
  // Counts are asserted, not just expected: a mismatch returns from this function before a loop
  // can index past the end of the shorter array. The caller carries on after such a return, and
  // the later fields go uncompared.
  ASSERT_EQ(a->atomCount, b->atomCount);
  for (int i = 0; i < a->atomCount; ++i) {
    const BRAtom &x = a->atoms[i], &y = b->atoms[i];
    EXPECT_EQ(x.atomicNumber, y.atomicNumber) << i;
    EXPECT_EQ(x.atomType, y.atomType) << i;
    EXPECT_EQ(x.frozen, y.frozen) << i;
    EXPECT_EQ(text(x.label), text(y.label)) << i;
    EXPECT_EQ(text(x.text), text(y.text)) << i;
    EXPECT_NEAR(x.x, y.x, tolerance) << i;
    EXPECT_NEAR(x.y, y.y, tolerance) << i;
    EXPECT_NEAR(x.z, y.z, tolerance) << i;
  }
  EXPECT_EQ(a->topologySet, b->topologySet);
  ASSERT_EQ(a->bondCount, b->bondCount);
  for (int i = 0; i < a->bondCount; ++i) {
    // Bonds are matched by position, with their end atoms in order; the same bonds listed in
    // another order count as different.
    EXPECT_EQ(a->bonds[i]->atom1, b->bonds[i]->atom1) << i;
    EXPECT_EQ(a->bonds[i]->atom2, b->bonds[i]->atom2) << i;
    EXPECT_EQ(a->bonds[i]->order, b->bonds[i]->order) << i;
    EXPECT_EQ(a->bonds[i]->rotamers, b->bonds[i]->rotamers) << i;
    EXPECT_EQ(text(a->bonds[i]->text), text(b->bonds[i]->text)) << i;
  }
  ASSERT_EQ(a->constraintCount, b->constraintCount);
  for (int i = 0; i < a->constraintCount; ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->constraints[i].atoms[k], b->constraints[i].atoms[k]);
    EXPECT_NEAR(a->constraints[i].value, b->constraints[i].value, 1e-6);
    // A tolerance of 5e-3 accepts a number that was rounded to two decimals on one side: 12.344
    // against 12.34 differs by 0.004. The first value must agree much more closely, to 1e-6.
    EXPECT_NEAR(a->constraints[i].second, b->constraints[i].second, 5e-3);
  }
  ASSERT_EQ(a->dynamicConstraintCount, b->dynamicConstraintCount);
  for (int i = 0; i < a->dynamicConstraintCount; ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->dynamicConstraints[i].atoms[k], b->dynamicConstraints[i].atoms[k]);
    EXPECT_EQ(a->dynamicConstraints[i].kind, b->dynamicConstraints[i].kind);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a->dynamicConstraints[i].values[k], b->dynamicConstraints[i].values[k], 5e-3);
  }
  // An assertion inside the lambda leaves only the lambda, so lists of unequal length are reported
  // and the remaining comparisons still run.
  auto sameList = [](char** x, int nx, char** y, int ny) {
    ASSERT_EQ(nx, ny);
    for (int i = 0; i < nx; ++i) EXPECT_STREQ(x[i], y[i]);
  };
  sameList(a->names, a->nameCount, b->names, b->nameCount);
  sameList(a->comments, a->commentCount, b->comments, b->commentCount);
  sameList(a->subOptLines, a->subOptLineCount, b->subOptLines, b->subOptLineCount);
  sameList(a->propInLines, a->propInLineCount, b->propInLines, b->propInLineCount);
  ASSERT_EQ(a->rotBondCount, b->rotBondCount);
  // The entries are pointers into each record's own bonds, so their addresses cannot be compared.
  // The distance from the first bond serves as an index, which requires the bonds of a record to
  // lie in one contiguous block. With no rotatable bonds the loop never touches bonds[0].
  for (int i = 0; i < a->rotBondCount; ++i) EXPECT_EQ(a->rotBonds[i] - a->bonds[0], b->rotBonds[i] - b->bonds[0]);
  ASSERT_EQ(a->cornerRingCount, b->cornerRingCount);
  for (int i = 0; i < a->cornerRingCount; ++i) {
    // A corner is identified by its first atom and its corner count; the other ring atoms and the
    // partner are not compared.
    EXPECT_EQ(a->cornerRings[i]->atoms[0], b->cornerRings[i]->atoms[0]);
    EXPECT_EQ(a->cornerRings[i]->cornerCount, b->cornerRings[i]->cornerCount);
  }
  ASSERT_EQ(a->substructureAtomCount, b->substructureAtomCount);
  // As with the rotatable bonds, the offset into the record's own atom array is compared, not the
  // address.
  for (int i = 0; i < a->substructureAtomCount; ++i)
    EXPECT_EQ(a->substructureAtoms[i] - a->atoms, b->substructureAtoms[i] - b->atoms);
  ASSERT_EQ(a->substructureBondCount, b->substructureBondCount);
  for (int i = 0; i < a->substructureBondCount; ++i) {
    EXPECT_EQ(a->substructureBonds[i]->atom1, b->substructureBonds[i]->atom1);
    EXPECT_EQ(a->substructureBonds[i]->atom2, b->substructureBonds[i]->atom2);
  }
  EXPECT_EQ(a->method, b->method);
  EXPECT_EQ(a->searchFlag, b->searchFlag);
  EXPECT_EQ(a->saveInterval, b->saveInterval);
  EXPECT_EQ(a->seed, b->seed);
  EXPECT_EQ(a->printLevel, b->printLevel);
  EXPECT_EQ(a->minAtoms, b->minAtoms);
  // These two flag bits, 16 and 32, must agree even without the options. Flags 17 and 16 pass
  // here, and differ only in the full comparison further down.
  EXPECT_EQ(a->optionFlags & 48, b->optionFlags & 48);
  // From here on the values are compared exactly, with no tolerance.
  if (!withOptions) return;
  EXPECT_EQ(a->optionFlags, b->optionFlags);
  EXPECT_EQ(a->maxConformers, b->maxConformers);
  EXPECT_EQ(a->cycles, b->cycles);
  EXPECT_EQ(a->energyWindow, b->energyWindow);
  EXPECT_EQ(a->startTemperature, b->startTemperature);
  EXPECT_EQ(a->maxAtoms, b->maxAtoms);
  EXPECT_EQ(a->maxHits, b->maxHits);
}

}  // namespace ov::torsifind::testing
