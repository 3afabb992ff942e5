/*
 * Exercises the geometry moves of the conformer search on small molecules: turning one side of a
 * bond, flipping or turning a ring corner, setting a corner's hydrogens back in place, and the
 * chirality value that bond turns must keep. A typical test loads or builds a record, saves
 * coordinates, a torsion or the internal shape, applies a move in place and compares. Return codes
 * are checked beside the geometry: 1 for a move made, 0 for none made, -20 for one that does not
 * apply, and a refused move must leave the atoms where they were.
 */
#include "conformers/torsifind/moves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "conformers/torsifind/test_fixtures.h"

namespace ov::torsifind {
namespace {

using namespace testing;

constexpr double kDeg = M_PI / 180.0;

// Every bond length and every angle between two bonds of one atom.
std::vector<double> internalShape(const BRMolecule& mol) {
  // The bond lengths go in first, in bond order, so entry i below bondCount is the length of bond
  // i. MovedCornerKeepsEveryCHLength depends on that order.
  std::vector<double> shape;
  for (int i = 0; i < mol.bondCount; ++i) {
    const BRBond* b = mol.bonds[i];
    shape.push_back(bondrot::vecLength(
        bondrot::vecDifference(bondrot::position(mol.atoms[b->atom1]), bondrot::position(mol.atoms[b->atom2]))));
  }
  // Starting the inner walk at n->next takes each pair of neighbours once: a carbon with four
  // neighbours adds 6 angles, not 12.
  for (int c = 0; c < mol.atomCount; ++c)
    for (const BRNeighbour* n = mol.neighbours[c]; n; n = n->next)
      for (const BRNeighbour* m = n->next; m; m = m->next)
        shape.push_back(bondrot::bondAngle(mol.atoms[bondrot::partnerOf(*n->bond, c)], mol.atoms[c],
                                           mol.atoms[bondrot::partnerOf(*m->bond, c)]));
  return shape;
}

// Butane: C1..C4 are atoms 0..3; the central bond joins atoms 1 and 2.
TEST(TorsionMoves, TurningByZeroMovesNothing) {
  MolPtr mol = loadJob("testdata/butane");
  const auto before = coordinates(*mol);
  EXPECT_EQ(rotateBond(*mol, *bondBetween(*mol, 1, 2), 0.0), 0);
  // Exact equality is meant: the rounding of a computed rotation could already fail it.
  EXPECT_EQ(coordinates(*mol), before);
}

TEST(TorsionMoves, TurningTheCentralBondOfButane) {
  MolPtr mol = loadJob("testdata/butane");
  const double t0 = torsion(*mol, 0, 1, 2, 3);
  const auto shape = internalShape(*mol);
  EXPECT_EQ(rotateBond(*mol, *bondBetween(*mol, 1, 2), kTwoPi / 3), 1);
  // The difference has to be wrapped because a torsion jumps at 180 degrees. If t0 were 180 and
  // the new value read -60, the raw difference of -240 wraps to 120.
  EXPECT_NEAR(wrapped(torsion(*mol, 0, 1, 2, 3) - t0), 120.0 * kDeg, 1e-9);
  const auto after = internalShape(*mol);
  ASSERT_EQ(after.size(), shape.size());
  for (size_t i = 0; i < shape.size(); ++i) EXPECT_NEAR(after[i], shape[i], 1e-12) << i;
}

TEST(TorsionMoves, TurningSideOneRaisesTheTorsion) {
  for (double degrees : {-170.0, -60.0, 0.1, 90.0}) {
    // Loading afresh for each angle starts every turn from the same geometry.
    MolPtr mol = loadJob("testdata/butane");
    const double t0 = torsion(*mol, 0, 1, 2, 3);
    // Both atom orders: the turned side is always atom1's.
    rotateBond(*mol, *bondBetween(*mol, 1, 2), degrees * kDeg);
    EXPECT_NEAR(wrapped(torsion(*mol, 0, 1, 2, 3) - t0), degrees * kDeg, 1e-9) << degrees;
    // Swapping the ends in a copy leaves the molecule's own bond as it was and makes the other
    // side the turned one. A torsion reads the same from either end, so the expected sign stays
    // positive.
    BRBond reversed = *bondBetween(*mol, 1, 2);
    std::swap(reversed.atom1, reversed.atom2);
    // Taken after the first turn, so only the second is measured.
    const double t1 = torsion(*mol, 3, 2, 1, 0);
    rotateBond(*mol, reversed, degrees * kDeg);
    EXPECT_NEAR(wrapped(torsion(*mol, 3, 2, 1, 0) - t1), degrees * kDeg, 1e-9) << degrees;
  }
}

TEST(TorsionMoves, RotationMatrixTurnsByMinusT) {
  // About z, (1, 0, 0) turned by -90 degrees is (0, -1, 0).
  const Vector3 v = applyRotation({1, 0, 0}, axisRotationMatrix(M_PI / 2, {0, 0, 1}));
  // The cosine of M_PI / 2 is about 6e-17 in doubles, not 0, hence a tolerance.
  EXPECT_NEAR(v.x, 0.0, 1e-15);
  EXPECT_NEAR(v.y, -1.0, 1e-15);
  EXPECT_NEAR(v.z, 0.0, 1e-15);
}

TEST(TorsionMoves, RingBondIsRefused) {
  MolPtr mol = loadJob("testdata/cyclohexane");
  const auto before = coordinates(*mol);
  // Both ends of a ring bond stay joined through the rest of the ring, so neither side can turn
  // alone.
  EXPECT_EQ(rotateBond(*mol, *bondBetween(*mol, 0, 1), 1.0), -20);
  EXPECT_EQ(coordinates(*mol), before);
}

TEST(TorsionMoves, MarkSideStopsAtBarriers) {
  MolPtr mol = loadJob("testdata/butane");
  std::vector<int> marks(mol->atomCount, 0);
  // The walk starts at atom 1 but may not pass a -1, and the barriers keep their mark. Atoms it
  // never reaches, such as C3 and C4, stay 0.
  marks[1] = marks[2] = -1;
  markSide(*mol, 1, marks);
  // C1 with its three hydrogens and the two hydrogens of C2.
  const std::vector<int> expected = {1, -1, -1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(marks, expected);
}

// Chair cyclohexane: carbons 0..5, the corner ring starts at atom 0.
TEST(CornerMoves, FlippingTwiceReturnsTheRing) {
  MolPtr mol = loadJob("testdata/cyclohexane");
  const BRRing* ring = ringAt(*mol, 0);
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(ring->atomCount, 6);
  const auto before = coordinates(*mol);
  const double flap = flapTorsion(*mol, *ring);
  ASSERT_EQ(flipCorner(*mol, *ring), 1);
  EXPECT_NEAR(flapTorsion(*mol, *ring), -flap, 1e-9);
  // A sign change alone is not enough; some atom must really have travelled.
  EXPECT_GT(largestShift(before, coordinates(*mol)), 0.5);
  ASSERT_EQ(flipCorner(*mol, *ring), 1);
  const auto after = coordinates(*mol);
  // Only the six carbons, the first 18 numbers, are compared. Nothing is claimed here about the
  // hydrogens.
  for (int atom = 0; atom < 6; ++atom)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[3 * atom + k], before[3 * atom + k], 1e-8) << atom;
}

TEST(CornerMoves, StrainedMoveIsRefusedAndUndone) {
  MolPtr mol = loadJob("testdata/cyclohexane");
  const BRRing* ring = ringAt(*mol, 0);
  const auto before = coordinates(*mol);
  // The first turn, in steps of 5 degrees, that closes a ring angle beside
  // the corner to 1.4 rad or below.
  double strained = 0.0;
  // Tries 5 to 355 degrees and stops at the first failure; 0.0 doubles as "none found yet".
  for (int k = 1; k < 72 && strained == 0.0; ++k) {
    rotateCorner(*mol, *ring, k * 5 * kDeg);
    if (!cornerAnglesValid(*mol, *ring)) strained = k * 5 * kDeg;
    // Without this reset the turns would add up, 5, 15, 30, and the angle found would not be the
    // one that strains the starting chair.
    setCoordinates(*mol, before);
  }
  ASSERT_NE(strained, 0.0);
  EXPECT_EQ(moveCorner(*mol, *ring, strained, false), 0);
  EXPECT_LT(largestShift(before, coordinates(*mol)), 1e-12);
  // Unchecked, the same move is made.
  EXPECT_EQ(moveCorner(*mol, *ring, strained, true), 1);
  EXPECT_GT(largestShift(before, coordinates(*mol)), 0.1);
}

TEST(CornerMoves, MovedCornerKeepsEveryCHLength) {
  MolPtr mol = loadJob("testdata/cyclohexane");
  const BRRing* ring = ringAt(*mol, 0);
  const auto shape = internalShape(*mol);
  ASSERT_EQ(moveCorner(*mol, *ring, 30 * kDeg, true), 1);
  const auto after = internalShape(*mol);
  // Only the leading bond lengths are compared, ring bonds included. The angles are left out,
  // since turning a corner may change the ring angles beside it.
  for (int i = 0; i < mol->bondCount; ++i) EXPECT_NEAR(after[i], shape[i], 1e-12) << i;
}

// A ring atom A at the origin with ring neighbours P1 and PL and two
// hydrogens, all along ideal tetrahedral directions.
MolPtr tetrahedralCentre() {
  // A direction with components of plus or minus 1 has length sqrt(3), so dividing by it gives
  // bonds of exactly 1.09 and 1.54.
  const double s = 1.09 / std::sqrt(3.0), c = 1.54 / std::sqrt(3.0);
  return makeRecord({{6, 0, 0, 0}, {6, c, c, c}, {6, -c, -c, c}, {1, -s, s, -s}, {1, s, -s, -s}},
                    {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
}

TEST(CornerMoves, RepairPutsHydrogensAtPlusMinus120) {
  MolPtr mol = tetrahedralCentre();
  int atoms[3] = {0, 1, 2};
  // The ring exists only as this atom list, corner first, then P1, with PL last; the record has no
  // bond between atoms 1 and 2.
  const BRRing ring{atoms, 3, 0, nullptr};
  // Turn both hydrogens away: 25 degrees about A-PL, 10 about A-P1.
  std::vector<int> marks = {-1, 0, 0, 1, 1};
  rotateSide(*mol, 0, 2, 25 * kDeg, marks);
  rotateSide(*mol, 0, 1, 10 * kDeg, marks);
  const auto ringBefore = coordinates(*mol);
  EXPECT_EQ(repairCorner(*mol, ring), 1);
  const double t3 = torsion(*mol, 1, 2, 0, 3), t4 = torsion(*mol, 1, 2, 0, 4);
  // Either hydrogen may land on either side, so the smaller and the larger torsion are compared
  // instead of fixed atoms. 2.0944 rad is 120 degrees.
  EXPECT_NEAR(std::fmin(t3, t4), -2.0944, 0.005);
  EXPECT_NEAR(std::fmax(t3, t4), 2.0944, 0.005);
  const auto after = coordinates(*mol);
  // The first nine numbers are A, P1 and PL: the repair may move the hydrogens alone.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(after[k], ringBefore[k]);
}

TEST(CornerMoves, ThreeSubstituentsAreNotRepaired) {
  MolPtr mol = makeRecord({{6, 0, 0, 0}, {6, 1.5, 0, 0}, {6, -0.5, 1.4, 0}, {1, 0, 0, 1}, {1, 0, -1, 0}, {9, -0.5, -0.5, -0.8}},
                          {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}});
  int atoms[3] = {0, 1, 2};
  const BRRing ring{atoms, 3, 0, nullptr};
  const auto before = coordinates(*mol);
  // Atoms 3, 4 and 5 all hang outside the ring, and the two places at plus and minus 120 degrees
  // cannot hold three.
  EXPECT_EQ(repairCorner(*mol, ring), -20);
  EXPECT_EQ(coordinates(*mol), before);
}

// Passing -1 negates each x, which reflects the molecule in the yz plane and keeps all distances.
MolPtr chfclbr(double mirror) {
  const double s = 1.0 / std::sqrt(3.0);
  return makeRecord({{6, 0, 0, 0}, {1, mirror * s, s, s}, {9, -mirror * s, -s, s}, {17, -mirror * s, s, -s},
                     {35, mirror * s, -s, -s}},
                    {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
}

TEST(Chirality, MirrorImageHasTheOtherValue) {
  MolPtr left = chfclbr(1.0), right = chfclbr(-1.0);
  const int l = chiralityOf(*left, 0, 2), r = chiralityOf(*right, 0, 2);
  EXPECT_TRUE(l == 1 || l == 2);
  // With l known to be 1 or 2, a sum of 3 forces r to be the other one.
  EXPECT_EQ(l + r, 3);
  EXPECT_EQ(chiralityOf(*left, 1, 2), 0);  // one neighbour
}

TEST(Chirality, KeptUnderTurnsAndFlippedBySwaps) {
  // Butane with F and Cl on C2: a stereocentre at atom 1.
  MolPtr mol = loadJob("testdata/butane");
  // Atoms 7 and 8 are the hydrogens of C2. Only their element changes, not their position, which
  // gives atom 1 four different neighbours.
  mol->atoms[7].atomicNumber = 9;
  mol->atoms[8].atomicNumber = 17;
  const int value = chiralityOf(*mol, 1, 2);
  ASSERT_TRUE(value == 1 || value == 2);
  BRBond reversed = *bondBetween(*mol, 2, 3);
  std::swap(reversed.atom1, reversed.atom2);
  for (double degrees : {35.0, 120.0, -100.0}) {
    rotateBond(*mol, *bondBetween(*mol, 2, 3), degrees * kDeg);
    EXPECT_EQ(chiralityOf(*mol, 1, 2), value);
    // The two calls turn opposite sides of the bond, so the centre is once carried along and once
    // left at rest.
    rotateBond(*mol, reversed, degrees * kDeg);
    EXPECT_EQ(chiralityOf(*mol, 1, 2), value);
  }
  std::swap(mol->atoms[7].x, mol->atoms[8].x);
  std::swap(mol->atoms[7].y, mol->atoms[8].y);
  std::swap(mol->atoms[7].z, mol->atoms[8].z);
  // Exchanging two neighbours inverts the centre, so 1 becomes 2 and 2 becomes 1.
  EXPECT_EQ(chiralityOf(*mol, 1, 2), 3 - value);
}

TEST(Chirality, MethylCarbonByMode) {
  MolPtr mol = loadJob("testdata/butane");
  // Three like hydrogens give no value in mode 2, while mode 4 still tells two arrangements apart.
  EXPECT_EQ(chiralityOf(*mol, 0, 2), 0);
  const int value = chiralityOf(*mol, 0, 4);
  EXPECT_TRUE(value == 1 || value == 2);
  computeChiralities(*mol, 4);
  // Masking with 4 lets other flag bits be set as well.
  EXPECT_EQ(mol->valueFlags & 4, 4);
  EXPECT_EQ(mol->atoms[0].value, value);
  EXPECT_EQ(mol->atoms[4].value, 0);
}

}  // namespace
}  // namespace ov::torsifind
