// Geometric moves of the conformer search on a record's atom coordinates:
// turning one side of a rotatable bond, moving or flipping a ring corner,
// repairing the substituents of the ring atoms beside a moved corner, the
// ring-angle test of a corner and the chirality value of an atom.
//
// Angles are in radians.  Marks are one int per atom: 0 unvisited, 1 on the
// moving side, -1 a barrier that is never entered and never moved.  Every
// routine builds the record's neighbour lists (and rings) when they are
// missing.
#pragma once

#include <vector>

#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

constexpr double kTwoPi = 6.28318530717958;

// Row-major 3x3 matrix M[row][column].
struct Matrix3 {
  double m[3][3];
};
struct Vector3 {
  double x, y, z;
};

// The rotation matrix of angle t about the unit axis u.
Matrix3 axisRotationMatrix(double t, const Vector3& u);
// The transposed product M^T v: with axisRotationMatrix(t, u) it turns v by
// -t about u, so turning the side of b1 by t about b1 -> b2 raises the
// torsion a-b1-b2-d (a on the turned side) by t.
Vector3 applyRotation(const Vector3& v, const Matrix3& m);

// Marks with 1 every atom reachable from `atom` through atoms of mark 0
// (the start itself only when its mark is 0).
void markSide(BRMolecule& mol, int atom, std::vector<int>& marks);

// Turns every atom marked 1 by t about the axis from `from` to `to`: 1 when
// some atom moved by more than 0.2 Angstrom, else 0.
int rotateSide(BRMolecule& mol, int from, int to, double t, const std::vector<int>& marks);

// Turns atom1's side of the bond by t: 1 moved, 0 nothing moved by more than
// 0.2 Angstrom, -20 the bond has no separable side (a ring bond; nothing
// moves).
int rotateBond(BRMolecule& mol, const BRBond& bond, double t);

// Swings the corner r0 with everything hanging on it by t about the line
// from r(n-1) to r1: 1.
int rotateCorner(BRMolecule& mol, const BRRing& ring, double t);
// 1 when the ring angles at r(n-1) and r1 beside the corner both exceed 1.4 rad.
int cornerAnglesValid(const BRMolecule& mol, const BRRing& ring);
// rotateCorner, undone (result 0) when checked and an angle test fails;
// then the substituents of the two ring atoms after it are repaired: 1.
int moveCorner(BRMolecule& mol, const BRRing& ring, double t, bool unchecked);
// The flap torsion r(n-2), r1, r(n-1), r0 of a corner ring.
double flapTorsion(const BRMolecule& mol, const BRRing& ring);
// The checked moveCorner by -2 x the flap torsion: the corner to the other
// side of the plane of its neighbours.
int flipCorner(BRMolecule& mol, const BRRing& ring);
// Turns the (at most two) substituents of the ring's first atom back to
// torsions of -120 and +120 degrees against its two ring neighbours: 1, or
// -20 (nothing changed) when the atom has more than two substituents.
int repairCorner(BRMolecule& mol, const BRRing& ring);

// The chirality value of an atom: 0 unless it has exactly four neighbours
// (and, in mode 2, four different branches); else 1 or 2 by the sense of its
// neighbours in list order (0 when they are coplanar).
int chiralityOf(BRMolecule& mol, int atom, int mode);
// Stores chiralityOf of every atom as its value and sets the mode's bit in
// valueFlags.
void computeChiralities(BRMolecule& mol, int mode);

}  // namespace ov::torsifind
