// The atom queries and whole-molecule moves the alignment uses, the
// geometry count, and CConformer on the built alignment library.
#include "outside/davizo/conformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/molecule.h"
#include "platform/paths/paths.h"

namespace dz = ov::davizo;
using davizo_test::atom;

namespace {

TEST(MoleculeQueries, AtomsAndBondsByIndex) {
  dz::CMolecule m("M");
  m.AddAtom(atom(8, 0.5, 1.5, 2.5));
  m.AddAtom(atom(1, 1, 0, 0));
  m.AddBond(0, 1, 2);
  double p[3] = {9, 9, 9};
  EXPECT_TRUE(m.GetAtomXYZ(0, p));
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{0.5, 1.5, 2.5}));
  // Two atoms were added, so index 2 is the first one past the end.
  EXPECT_FALSE(m.GetAtomXYZ(2, p));
  EXPECT_EQ(m.GetAtomNumber(0), 8);
  EXPECT_EQ(m.GetAtomNumber(2), 0);
  EXPECT_FALSE(m.GetAtomFrozen(0));
  // The type is the third argument of AddBond; with one bond, index 1 is out of range and gives 0.
  EXPECT_EQ(m.GetLinkType(0), 2);
  EXPECT_EQ(m.GetLinkType(1), 0);
}

TEST(MoleculeQueries, SetPositionMovesByTheRowMatrixAndRefusesNonFiniteOnes) {
  dz::CMolecule m("M");
  m.AddAtom(atom(6, 1, 2, 3));
  // A quarter turn about z (row-vector layout) and a shift (10, 20, 30).
  const double turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  ASSERT_TRUE(m.SetPosition(turn));
  // Row vector times matrix: x = 2 * -1 + 10 = 8, y = 1 * 1 + 20 = 21, z = 3 * 1 + 30 = 33.
  EXPECT_EQ(std::vector<double>(m.GetAtom(0).xyz, m.GetAtom(0).xyz + 3), (std::vector<double>{8, 21, 33}));
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    for (int k : {0, 7, 15}) {
      // An identity with one bad element, in the turning part (0), the last column (7) or the
      // corner (15), so the refusal can't depend on the turn and shift alone.
      double m2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      m2[k] = bad;
      EXPECT_FALSE(m.SetPosition(m2)) << k;
      // The atom still stands where the earlier good matrix put it: a refused move changes
      // nothing.
      EXPECT_EQ(std::vector<double>(m.GetAtom(0).xyz, m.GetAtom(0).xyz + 3), (std::vector<double>{8, 21, 33}));
    }
  const double c[3] = {1, 2, 3};
  m.UpdateSlices(c);
  EXPECT_EQ(m.GetCoreCalls().back(), "UpdateSlices 1 2 3");
}

TEST(MoleculeQueries, EditsAdvanceTheGeometryCountAndWholeMovesKeepIt) {
  dz::CMolecule a("A"), b("B");
  // Two molecules without atoms already differ, so equal counts can't come from both merely being
  // new.
  EXPECT_NE(a.GetGeometryCount(), b.GetGeometryCount());
  a.AddAtom(atom(6, 0, 0, 0));
  uint64_t was = a.GetGeometryCount();
  a.AddAtom(atom(1, 1, 0, 0));
  EXPECT_NE(a.GetGeometryCount(), was);
  was = a.GetGeometryCount();
  a.AddBond(0, 1, 1);
  EXPECT_NE(a.GetGeometryCount(), was);
  was = a.GetGeometryCount();
  const double m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  // The count saved after AddBond is compared once, after all four kinds of move.
  a.SetPosition(m);
  a.DeltaRotateGlobal(m);
  a.DeltaRotate(m);
  a.DeltaTranslate(1, 2);
  EXPECT_EQ(a.GetGeometryCount(), was);
  a.DeleteContents();
  EXPECT_NE(a.GetGeometryCount(), was);
}

class Conformer : public ::testing::Test {
 protected:
  // The override outlives a test, and the path test below expects the installation's library, so
  // each test here clears it.
  void TearDown() override { dz::hooks::set_qvaux_path(""); }
};

TEST_F(Conformer, WrapsTheBuiltLibrary) {
  dz::hooks::set_qvaux_path(QVAUX_LIBRARY);
  dz::CConformer c;
  ASSERT_FALSE(c.IsError()) << c.GetError();
  void* one = c.C_createMol(3, 0, 0, 0);
  void* two = c.C_createMol(3, 0, 0, 0);
  ASSERT_TRUE(one && two);
  const double pts[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Creating the second molecule made it the current one, so the first must be chosen before its
  // atoms are set.
  c.C_setMolPtr(one);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.C_setAtom(i, 6, 0, 0, pts[i][0], pts[i][1], pts[i][2]), 1);
  c.C_setMolPtr(two);
  // The same triangle, shifted by 5 in x.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.C_setAtom(i, 6, 0, 0, pts[i][0] + 5, pts[i][1], pts[i][2]), 1);
  void* mols[2] = {one, two};
  const int marks[3] = {1, 2, 3};
  // Two molecules need 2 * 16 = 32 doubles.
  double m[32] = {};
  int calls = 0;
  // Adds the count rather than 1 per call, so the 2 expected below means one call for two
  // molecules.
  dz::hooks::set_align_result([&](double*, int count) { calls += count; });
  EXPECT_EQ(c.C_alignMols(mols, 2, 0, marks, m, 0), 1);
  // The callback refers to a local of this test and TearDown resets only the path, so it is
  // removed here.
  dz::hooks::set_align_result({});
  EXPECT_EQ(calls, 2);
  // The second matrix starts at 16, and its element 12 opens the fourth row, the shift in x: 5 - 5
  // = 0.
  EXPECT_NEAR(m[16 + 12], -5.0, 1e-12);  // the second moves back by 5 in x
  for (void* h : mols) {
    // C_freeMol takes no handle and frees the current molecule, so each one is chosen first.
    c.C_setMolPtr(h);
    c.C_freeMol();
  }
}

TEST_F(Conformer, AMissingLibraryLeavesItInErrorAndEveryEntryInert) {
  // The scratch folder is new and empty, so no file has this path.
  dz::hooks::set_qvaux_path(davizo_test::scratch_folder() + "/libqvaux.so");
  dz::CConformer c;
  EXPECT_TRUE(c.IsError());
  EXPECT_FALSE(c.GetError().empty());
  EXPECT_EQ(c.C_createMol(3, 0, 0, 0), nullptr);
  EXPECT_EQ(c.C_setAtom(0, 1, 0, 0, 0, 0, 0), 0);
  // The null arrays never reach a library: the error check returns 0 first.
  EXPECT_EQ(c.C_alignMols(nullptr, 0, 0, nullptr, nullptr, 0), 0);
  c.C_freeMol();
}

TEST_F(Conformer, ALibraryWithoutTheEntriesIsAnError) {
  dz::hooks::set_qvaux_path(OTHER_LIBRARY);
  dz::CConformer c;
  EXPECT_TRUE(c.IsError());
  // C_createMol is looked up first, and later misses don't replace its message.
  EXPECT_EQ(c.GetError(), "no entry C_createMol");
}

TEST(ConformerPath, IsTheInstallationsLibrary) {
  EXPECT_EQ(dz::QvauxLibraryPath(), ov::platform::install_dir() + "/libqvaux.so");
}

}  // namespace
