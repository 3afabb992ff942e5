// molToBR: ring corners, the six-ring rule, the rotatable-bond rules and the
// passes that drop bonds ending in a symmetric rotor.
#include "libraries/bondrot/proposal.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "libraries/bondrot/branches.h"
#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/vecgeom.h"

namespace ov::bondrot {

namespace {

// Per atom its list of (bond index, partner) in neighbour-list order.
struct Adjacency {
  struct Entry {
    int bond;
    int partner;
  };
  std::vector<std::vector<Entry>> of;

  explicit Adjacency(const BRMolecule& mol) : of(mol.atomCount) {
    std::unordered_map<const BRBond*, int> index;
    for (int i = 0; i < mol.bondCount; ++i) index.emplace(mol.bonds[i], i);
    for (int a = 0; a < mol.atomCount && mol.neighbours != nullptr; ++a)
      for (const BRNeighbour* node = mol.neighbours[a]; node != nullptr; node = node->next)
        of[a].push_back({index.at(node->bond), partnerOf(*node->bond, a)});
  }
};

const BRAtom& atomAt(const BRMolecule& mol, int i) { return mol.atoms[i]; }

// A bond joins a and b and its order is not above single.
bool bondAtMostSingle(const BRMolecule& mol, int a, int b) {
  const BRBond* bond = findBond(mol, a, b);
  return bond != nullptr && bond->order <= 1;
}

// Step 2: 3 for a ring start that may flip as a corner, -1 otherwise.
void markCorners(const BRMolecule& mol, const Adjacency& adj, const std::vector<int>& starts,
                 int* atomValue) {
  for (int r = 0; r < mol.ringCount; ++r) {
    const BRRing& ring = *mol.rings[r];
    int f = ring.atoms[0];
    bool blocked = ring.atomCount < 6 || mol.atoms[f].atomicNumber == 0;
    if (!blocked) {
      int s = ring.atoms[1], third = ring.atoms[2];
      int l = ring.atoms[ring.atomCount - 1], m = ring.atoms[ring.atomCount - 2];
      blocked = !bondAtMostSingle(mol, m, l) || !bondAtMostSingle(mol, f, l) ||
                !bondAtMostSingle(mol, f, s) || !bondAtMostSingle(mol, s, third);
      // Fused to, or directly bonded to, another ring.
      for (const Adjacency::Entry& e : adj.of[f]) {
        if (blocked) break;
        if (e.partner != s && e.partner != l && e.partner != f && starts[e.partner] >= 0)
          blocked = true;
      }
    }
    atomValue[f] = blocked ? -1 : 3;
  }
  // Step 3: an isolated six-ring keeps two opposite corners.
  for (int r = 0; r < mol.ringCount; ++r) {
    const BRRing& ring = *mol.rings[r];
    if (ring.atomCount != 6 || atomValue[ring.atoms[0]] != 3 || atomValue[ring.atoms[3]] != 3)
      continue;
    for (int k : {1, 2, 4, 5}) atomValue[ring.atoms[k]] = -1;
  }
}

// Per atom the ring records that hold it, in ring order.
std::vector<std::vector<int>> ringsOfAtoms(const BRMolecule& mol) {
  std::vector<std::vector<int>> of(mol.atomCount);
  for (int r = 0; r < mol.ringCount; ++r) {
    const BRRing& ring = *mol.rings[r];
    for (int k = 0; k < ring.atomCount; ++k) {
      std::vector<int>& list = of[ring.atoms[k]];
      if (list.empty() || list.back() != r) list.push_back(r);
    }
  }
  return of;
}

bool ringBond(const std::vector<int>& starts, const std::vector<std::vector<int>>& ringsOf, int a, int b) {
  if (starts[a] < 0 || starts[b] < 0) return false;
  // Some ring record holds both: the two sorted lists meet.
  const std::vector<int>&ra = ringsOf[a], &rb = ringsOf[b];
  for (size_t i = 0, j = 0; i < ra.size() && j < rb.size();) {
    if (ra[i] == rb[j]) return true;
    if (ra[i] < rb[j])
      ++i;
    else
      ++j;
  }
  return false;
}

// The bonds of an atom other than bond `skip`.
std::vector<Adjacency::Entry> otherBonds(const Adjacency& adj, int atom, int skip) {
  std::vector<Adjacency::Entry> out;
  for (const Adjacency::Entry& e : adj.of[atom])
    if (e.bond != skip) out.push_back(e);
  return out;
}

// An amide C-N bond: the carbon's two other bonds are a double bond to a
// terminal oxygen and a single bond; the nitrogen's two other bonds are a
// single bond to a terminal hydrogen and a further single bond.
bool amideBond(const BRMolecule& mol, const Adjacency& adj, int bondIndex) {
  const BRBond& bond = *mol.bonds[bondIndex];
  int c = bond.atom1, n = bond.atom2;
  if (mol.atoms[c].atomicNumber == 7) std::swap(c, n);
  if (mol.atoms[c].atomicNumber != 6 || mol.atoms[n].atomicNumber != 7) return false;
  auto order = [&](const Adjacency::Entry& e) { return mol.bonds[e.bond]->order; };
  auto terminal = [&](const Adjacency::Entry& e, int z) {
    return mol.atoms[e.partner].atomicNumber == z && adj.of[e.partner].size() == 1;
  };
  auto pairMatches = [](const std::vector<Adjacency::Entry>& two, auto first, auto second) {
    return two.size() == 2 &&
           ((first(two[0]) && second(two[1])) || (first(two[1]) && second(two[0])));
  };
  auto single = [&](const Adjacency::Entry& e) { return order(e) == BR_SINGLE; };
  bool carbonSide =
      pairMatches(otherBonds(adj, c, bondIndex),
                  [&](const Adjacency::Entry& e) { return order(e) == BR_DOUBLE && terminal(e, 8); },
                  single);
  if (!carbonSide) return false;
  return pairMatches(otherBonds(adj, n, bondIndex),
                     [&](const Adjacency::Entry& e) { return single(e) && terminal(e, 1); },
                     single);
}

// An atom with two neighbours whose bonds are collinear within the tolerance.
bool linearCentre(const BRMolecule& mol, const Adjacency& adj, int atom, int bondIndex,
                  int partner) {
  if (adj.of[atom].size() != 2) return false;
  const Adjacency::Entry& other = adj.of[atom][0].bond == bondIndex ? adj.of[atom][1] : adj.of[atom][0];
  double angle = bondAngle(atomAt(mol, other.partner), atomAt(mol, atom), atomAt(mol, partner));
  return std::fabs(angle - kPi) < kCentreTolerance;
}

// Rotamers about a bond at this end: 2 at a planar three-neighbour centre,
// one less than the neighbours at four or more, else 3.
int atomRotamers(const BRMolecule& mol, const Adjacency& adj, int atom) {
  const auto& nb = adj.of[atom];
  if (nb.size() == 3) {
    double t = torsionAngle(atomAt(mol, nb[0].partner), atomAt(mol, nb[1].partner),
                            atomAt(mol, nb[2].partner), atomAt(mol, atom));
    return std::fabs(t) < kCentreTolerance ? 2 : 3;
  }
  if (nb.size() >= 4) return static_cast<int>(nb.size()) - 1;
  return 3;
}

// The end x of a bond (away from y) is a symmetric rotor for a count of v
// rotamers: v branches leave x, no selected bond lies beyond x, and the
// branches are all alike.
bool symmetricEnd(const BRMolecule& mol, const Adjacency& adj, const int* bondValue, int x,
                  int y, int v, AtomMarks& entered) {
  std::vector<int> branches;
  for (const Adjacency::Entry& e : adj.of[x])
    if (e.partner != y) branches.push_back(e.partner);
  if (static_cast<int>(branches.size()) != v) return false;

  // Depth-first walk beyond x; any bond still carrying a value fails it.
  entered.clear();
  entered.set(x);
  struct Step {
    int atom;
    int from;
  };
  std::vector<Step> stack{{x, y}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    for (const Adjacency::Entry& e : adj.of[s.atom]) {
      if (e.partner == s.from) continue;
      if (bondValue[e.bond] != 0) return false;
      if (entered.test(e.partner)) continue;
      entered.set(e.partner);
      stack.push_back({e.partner, s.atom});
    }
  }
  return countBranchClasses(mol, branches.data(), static_cast<int>(branches.size()), x) == 1;
}

}  // namespace

void proposeSelection(const BRMolecule& mol, int* bondValue, int* atomValue) {
  for (int i = 0; i < mol.bondCount; ++i) bondValue[i] = 0;
  for (int i = 0; i < mol.atomCount; ++i) atomValue[i] = 0;
  Adjacency adj(mol);
  std::vector<int> starts = ringStarts(mol);
  markCorners(mol, adj, starts, atomValue);
  const std::vector<std::vector<int>> ringsOf = ringsOfAtoms(mol);

  for (int i = 0; i < mol.bondCount; ++i) {
    const BRBond& bond = *mol.bonds[i];
    int a = bond.atom1, b = bond.atom2;
    if (a == b || ringBond(starts, ringsOf, a, b)) continue;
    if (mol.atoms[a].atomicNumber == 0 || mol.atoms[b].atomicNumber == 0) continue;
    if (adj.of[a].size() <= 1 || adj.of[b].size() <= 1) continue;
    if (bond.order != BR_SINGLE || amideBond(mol, adj, i)) continue;
    if (linearCentre(mol, adj, a, i, b) || linearCentre(mol, adj, b, i, a)) continue;
    bondValue[i] = std::max(atomRotamers(mol, adj, a), atomRotamers(mol, adj, b));
  }

  AtomMarks entered(mol.atomCount);
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < mol.bondCount; ++i) {
      int v = bondValue[i];
      if (v == 0) continue;
      const BRBond& bond = *mol.bonds[i];
      if (symmetricEnd(mol, adj, bondValue, bond.atom1, bond.atom2, v, entered) ||
          symmetricEnd(mol, adj, bondValue, bond.atom2, bond.atom1, v, entered)) {
        bondValue[i] = 0;
        changed = true;
      }
    }
  }

  for (int i = 0; i < mol.atomCount; ++i)
    if (atomValue[i] < 0) atomValue[i] = 0;
}

}  // namespace ov::bondrot

using namespace ov::bondrot;

extern "C" int molToBR(BRMolecule* mol, int* bondValue, int* atomValue) {
  if (mol == nullptr) return BR_FAILED;
  if ((bondValue == nullptr && mol->bondCount > 0) || (atomValue == nullptr && mol->atomCount > 0))
    return BR_FAILED;
  try {
    if (ensurePerceived(*mol) != BR_OK) return BR_FAILED;
    proposeSelection(*mol, bondValue, atomValue);
    return BR_OK;
  } catch (...) {  // no memory: nothing may cross the C interface
    return BR_FAILED;
  }
}
