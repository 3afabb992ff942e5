// Torsion moves, ring-corner moves and chirality values.
#include "conformers/torsifind/moves.h"

#include <cmath>

#include "libraries/bondrot/branches.h"
#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/vecgeom.h"

namespace ov::torsifind {

namespace {

using bondrot::Vec3;

// 120 degrees in radians.
constexpr double kIdealSubstituentTorsion = 2.0944;
// About 0.29 degrees.
constexpr double kRepairTolerance = 0.005;
constexpr int kRepairRounds = 500;
// About 80 degrees.
constexpr double kCornerAngleLimit = 1.4;
// The square of 0.2 Angstrom, compared with squared shifts to save a root.
constexpr double kMovedSquared = 0.04;

// Perception runs only when the neighbour lists are missing. On false the callers return before
// they read a list.
bool ensureLists(BRMolecule& mol) {
  return mol.neighbours != nullptr || bondrot::ensurePerceived(mol) == BR_OK;
}

Vec3 at(const BRMolecule& mol, int atom) { return bondrot::position(mol.atoms[atom]); }

double torsionOf(const BRMolecule& mol, int a, int b, int c, int d) {
  return bondrot::torsionAngle(mol.atoms[a], mol.atoms[b], mol.atoms[c], mol.atoms[d]);
}

// The ring record that starts at an atom, or null.
const BRRing* ringStartingAt(const BRMolecule& mol, int atom) {
  for (int r = 0; r < mol.ringCount; ++r) {
    const BRRing* ring = mol.rings[r];
    // The first match wins when several records start at the same atom; null and empty records are
    // passed over.
    if (ring != nullptr && ring->atomCount > 0 && ring->atoms[0] == atom) return ring;
  }
  return nullptr;
}

// The angle between two directions reduced into [0, pi].
double angularDistance(double x, double y) {
  // fmod keeps the sign of its first argument, so a negative remainder is lifted by a full turn.
  // For 170 and -120 degrees the difference 290 becomes 70.
  double d = std::fmod(x - y, kTwoPi);
  if (d < 0.0) d += kTwoPi;
  return d < kTwoPi - d ? d : kTwoPi - d;
}

}  // namespace

// Rodrigues' formula. u must already have unit length, as it is not normalised here; rotateSide
// does that before the call.
Matrix3 axisRotationMatrix(double t, const Vector3& u) {
  const double c = std::cos(t), s = std::sin(t), k = 1.0 - c;
  Matrix3 r;
  r.m[0][0] = c + k * u.x * u.x;
  r.m[0][1] = k * u.x * u.y - s * u.z;
  r.m[0][2] = k * u.x * u.z + s * u.y;
  r.m[1][0] = k * u.x * u.y + s * u.z;
  r.m[1][1] = c + k * u.y * u.y;
  r.m[1][2] = k * u.y * u.z - s * u.x;
  r.m[2][0] = k * u.x * u.z - s * u.y;
  r.m[2][1] = k * u.y * u.z + s * u.x;
  r.m[2][2] = c + k * u.z * u.z;
  return r;
}

// For a quarter turn about z, (1, 0, 0) becomes (0, -1, 0), the opposite sense to the plain
// product M v.
Vector3 applyRotation(const Vector3& v, const Matrix3& m) {
  return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
          m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
          m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

void markSide(BRMolecule& mol, int atom, std::vector<int>& marks) {
  if (!ensureLists(mol)) return;
  // An explicit stack: a long chain cannot exhaust the call stack.
  if (marks[atom] == 0) marks[atom] = 1;
  // The start is expanded whatever its mark. rotateBond relies on this: atom1 stays a barrier on
  // the axis while its substituents are still reached. Other atoms are marked before they are
  // pushed, so each is pushed at most once and rings cannot loop.
  std::vector<int> pending{atom};
  while (!pending.empty()) {
    const int a = pending.back();
    pending.pop_back();
    for (const BRNeighbour* n = mol.neighbours[a]; n != nullptr; n = n->next) {
      const int b = bondrot::partnerOf(*n->bond, a);
      if (marks[b] != 0) continue;
      marks[b] = 1;
      pending.push_back(b);
    }
  }
}

int rotateSide(BRMolecule& mol, int from, int to, double t, const std::vector<int>& marks) {
  // A zero turn is the identity; (x - o) + o need not give x back exactly.
  if (t == 0.0) return 0;
  // Axis and origin are copied before the loop, so they stay fixed while atoms are being
  // rewritten.
  Vec3 axis = bondrot::vecDifference(at(mol, to), at(mol, from));
  bondrot::normalizeVector(axis);
  const Matrix3 m = axisRotationMatrix(t, {axis.x, axis.y, axis.z});
  const Vec3 origin = at(mol, from);
  int moved = 0;
  for (int i = 0; i < mol.atomCount; ++i) {
    if (marks[i] != 1) continue;
    BRAtom& atom = mol.atoms[i];
    const Vector3 v{atom.x - origin.x, atom.y - origin.y, atom.z - origin.z};
    const Vector3 w = applyRotation(v, m);
    const double dx = w.x - v.x, dy = w.y - v.y, dz = w.z - v.z;
    // The result tells whether at least one atom moved noticeably; smaller shifts are still
    // stored.
    if (dx * dx + dy * dy + dz * dz > kMovedSquared) moved = 1;
    atom.x = w.x + origin.x;
    atom.y = w.y + origin.y;
    atom.z = w.z + origin.z;
  }
  return moved;
}

int rotateBond(BRMolecule& mol, const BRBond& bond, double t) {
  if (!ensureLists(mol)) return -20;
  std::vector<int> marks(static_cast<size_t>(mol.atomCount), 0);
  marks[bond.atom1] = -1;
  marks[bond.atom2] = -1;
  markSide(mol, bond.atom1, marks);
  // The bond atoms carry -1 and count for neither flag. A terminal atom1 thus has nothing to turn,
  // moving stays false and the result is -20.
  bool moving = false, still = false;
  for (int mark : marks) {
    moving = moving || mark == 1;
    still = still || mark == 0;
  }
  // The barrier at atom2 hides a ring: the walk then reaches atom2's other
  // neighbours, while atom2's own substituents stay unmarked and would make
  // the side look separable.
  for (const BRNeighbour* n = mol.neighbours[bond.atom2]; n != nullptr; n = n->next)
    if (marks[bondrot::partnerOf(*n->bond, bond.atom2)] == 1) still = false;
  if (!moving || !still) return -20;
  return rotateSide(mol, bond.atom1, bond.atom2, t, marks);
}

// Both ring neighbours are barriers and lie on the axis, so the walk from r0 cannot pass through
// them and the bonds from r0 to them keep their lengths. The ring angles at these two atoms do
// change, which is why cornerAnglesValid looks there.
int rotateCorner(BRMolecule& mol, const BRRing& ring, double t) {
  if (!ensureLists(mol)) return 1;
  const int n = ring.atomCount;
  std::vector<int> marks(static_cast<size_t>(mol.atomCount), 0);
  marks[ring.atoms[1]] = -1;
  marks[ring.atoms[n - 1]] = -1;
  markSide(mol, ring.atoms[0], marks);
  rotateSide(mol, ring.atoms[n - 1], ring.atoms[1], t, marks);
  return 1;
}

int cornerAnglesValid(const BRMolecule& mol, const BRRing& ring) {
  const int n = ring.atomCount;
  const int* r = ring.atoms;
  const double last = bondrot::bondAngle(mol.atoms[r[n - 2]], mol.atoms[r[n - 1]], mol.atoms[r[0]]);
  const double first = bondrot::bondAngle(mol.atoms[r[2]], mol.atoms[r[1]], mol.atoms[r[0]]);
  return last > kCornerAngleLimit && first > kCornerAngleLimit ? 1 : 0;
}

int moveCorner(BRMolecule& mol, const BRRing& ring, double t, bool unchecked) {
  rotateCorner(mol, ring, t);
  if (!unchecked && !cornerAnglesValid(mol, ring)) {
    // The reverse turn restores the corner up to rounding, not bit for bit.
    rotateCorner(mol, ring, -t);
    return 0;
  }
  // Repairs are found through the ring records: first the one starting at r(n-1), then the one
  // starting at that record's second atom. Without the first record neither repair is made.
  const BRRing* p = ringStartingAt(mol, ring.atoms[ring.atomCount - 1]);
  if (p != nullptr) {
    repairCorner(mol, *p);
    if (p->atomCount > 1) {
      const BRRing* next = ringStartingAt(mol, p->atoms[1]);
      if (next != nullptr) repairCorner(mol, *next);
    }
  }
  return 1;
}

// Its middle pair r1, r(n-1) is the line about which the corner swings, so a turn by t changes
// this torsion by t.
double flapTorsion(const BRMolecule& mol, const BRRing& ring) {
  const int n = ring.atomCount;
  return torsionOf(mol, ring.atoms[n - 2], ring.atoms[1], ring.atoms[n - 1], ring.atoms[0]);
}

int flipCorner(BRMolecule& mol, const BRRing& ring) {
  // A flap torsion of 130 degrees gives a turn of -260 and ends at -130, the mirror position.
  return moveCorner(mol, ring, -2.0 * flapTorsion(mol, ring), false);
}

int repairCorner(BRMolecule& mol, const BRRing& ring) {
  if (!ensureLists(mol) || ring.atomCount < 3) return -20;
  const int a = ring.atoms[0], p1 = ring.atoms[1], pl = ring.atoms[ring.atomCount - 1];
  std::vector<int> substituents;
  for (const BRNeighbour* n = mol.neighbours[a]; n != nullptr; n = n->next) {
    const int b = bondrot::partnerOf(*n->bond, a);
    if (b != p1 && b != pl) substituents.push_back(b);
  }
  // With more than two substituents the two target directions cannot serve them all, so the
  // routine leaves before moving anything. With none, the loops below do nothing and the result is
  // 1.
  if (substituents.size() > 2) return -20;

  // Which substituent goes to -120 degrees: the assignment nearer to the
  // present torsions.
  double costA = 0.0, costB = 0.0;
  // costA sums the distances with the first substituent at -120 degrees, costB with it at +120.
  // Torsions of 110 and -130 give 130 + 110 = 240 against 10 + 10 = 20, so the first goes to +120
  // and the two are not swapped.
  for (size_t i = 0; i < substituents.size(); ++i) {
    const double t = torsionOf(mol, p1, pl, a, substituents[i]);
    const double toMinus = angularDistance(t, -kIdealSubstituentTorsion);
    const double toPlus = angularDistance(t, kIdealSubstituentTorsion);
    costA += i == 0 ? toMinus : toPlus;
    costB += i == 0 ? toPlus : toMinus;
  }
  const double firstSign = costA <= costB ? -1.0 : 1.0;

  std::vector<int> marks(static_cast<size_t>(mol.atomCount));
  for (size_t i = 0; i < substituents.size(); ++i) {
    const int d = substituents[i];
    const double f = i == 0 ? firstSign : -firstSign;
    // The marks are rebuilt for each turn with the ring atom as barrier, so the walk from d cannot
    // go through it.
    auto markFromD = [&] {
      std::fill(marks.begin(), marks.end(), 0);
      marks[a] = -1;
      markSide(mol, d, marks);
    };
    // The torsion is set against one ring neighbour, then against the other, and each turn
    // disturbs the other torsion. The rounds therefore repeat until both are within tolerance in
    // the same round, or until the limit is reached.
    for (int round = 0; round < kRepairRounds; ++round) {
      bool firstInPlace = false;
      // The difference is not reduced to the shorter way round: from -180 to 120 degrees it is
      // 300, which ends where -60 would.
      const double delta = f * kIdealSubstituentTorsion - torsionOf(mol, p1, pl, a, d);
      if (std::fabs(delta) >= kRepairTolerance) {
        markFromD();
        rotateSide(mol, a, pl, delta, marks);
      } else {
        firstInPlace = true;
      }
      const double delta2 = -f * kIdealSubstituentTorsion - torsionOf(mol, pl, p1, a, d);
      if (std::fabs(delta2) >= kRepairTolerance) {
        markFromD();
        rotateSide(mol, a, p1, delta2, marks);
      } else if (firstInPlace) {
        break;
      }
    }
  }
  return 1;
}

int chiralityOf(BRMolecule& mol, int atom, int mode) {
  if (!ensureLists(mol)) return 0;
  int branches[4];
  int count = 0;
  for (const BRNeighbour* n = mol.neighbours[atom]; n != nullptr; n = n->next) {
    // Neighbours past the fourth are counted but not stored, so the array cannot overflow and the
    // count test below still sees them.
    if (count < 4) branches[count] = bondrot::partnerOf(*n->bond, atom);
    ++count;
  }
  if (count != 4) return 0;
  if (mode == 2) {
    // The class count works on a copy, so the list order that decides the sense below stays as it
    // was.
    int reordered[4] = {branches[0], branches[1], branches[2], branches[3]};
    if (bondrot::countBranchClasses(mol, reordered, 4, atom) < 4) return 0;
  }
  const Vec3 centre = at(mol, atom), b0 = at(mol, branches[0]);
  const Vec3 normal = bondrot::vecCross(bondrot::vecDifference(at(mol, branches[1]), b0),
                                        bondrot::vecDifference(at(mol, branches[2]), b0));
  // The sign tells on which side of the plane direction of the first three neighbours the fourth
  // lies, seen from the centre. Exchanging two of the first three reverses the normal and turns 1
  // into 2.
  const double sense = bondrot::vecDot(bondrot::vecDifference(at(mol, branches[3]), centre), normal);
  if (sense > 0.0) return 1;
  if (sense < 0.0) return 2;
  return 0;
}

void computeChiralities(BRMolecule& mol, int mode) {
  for (int i = 0; i < mol.atomCount; ++i) mol.atoms[i].value = chiralityOf(mol, i, mode);
  // Each call overwrites the atom values, while the mode bits of earlier calls stay set.
  mol.valueFlags = static_cast<unsigned char>(mol.valueFlags | mode);
}

}  // namespace ov::torsifind
