// Neighbour lists and rings.  A ring is the first closed path of a
// depth-first search from its start atom, so every atom on a cycle starts
// exactly one ring record (not necessarily the smallest ring through it); the
// corner and selection rules rely on that one-record-per-atom property.
#include "libraries/bondrot/perception.h"

#include <cstdlib>
#include <cstring>

#include "libraries/bondrot/record.h"

namespace ov::bondrot {

bool bondAtomsValid(const BRMolecule& mol) {
  if (mol.bondCount > 0 && mol.bonds == nullptr) return false;
  if (mol.atomCount > 0 && mol.atoms == nullptr) return false;
  for (int i = 0; i < mol.bondCount; ++i) {
    const BRBond* b = mol.bonds[i];
    if (b == nullptr) return false;
    if (b->atom1 < 0 || b->atom1 >= mol.atomCount || b->atom2 < 0 || b->atom2 >= mol.atomCount)
      return false;
  }
  return true;
}

namespace {

bool buildNeighbours(BRMolecule& mol) {
  if (mol.atomCount == 0) {
    mol.topologySet = 1;
    return true;  // no heads to hold; the lists stay absent
  }
  mol.neighbours = static_cast<BRNeighbour**>(brCalloc(mol.atomCount, sizeof(BRNeighbour*)));
  if (mol.neighbours == nullptr) return false;
  std::vector<BRNeighbour*> tails(mol.atomCount, nullptr);
  auto append = [&](int atom, BRBond* bond) {
    auto* node = static_cast<BRNeighbour*>(brMalloc(sizeof(BRNeighbour)));
    if (node == nullptr) return false;
    node->bond = bond;
    node->next = nullptr;
    if (tails[atom] == nullptr)
      mol.neighbours[atom] = node;
    else
      tails[atom]->next = node;
    tails[atom] = node;
    return true;
  };
  for (int i = 0; i < mol.bondCount; ++i) {
    BRBond* bond = mol.bonds[i];
    if (bond->atom1 == bond->atom2) continue;
    if (!append(bond->atom1, bond) || !append(bond->atom2, bond)) {
      freeNeighbours(&mol);
      return false;
    }
  }
  mol.topologySet = 1;
  return true;
}

// The depth-first search of one start atom: the path of the first closed
// ring, or an empty path when none closes.  Iterative, so a long chain cannot
// exhaust the stack.
std::vector<int> firstRingFrom(const BRMolecule& mol, int start) {
  struct Frame {
    int atom;
    int from;
    const BRNeighbour* node;
  };
  std::vector<char> marked(mol.atomCount, 0);
  marked[start] = 1;
  std::vector<int> path{start};
  std::vector<Frame> frames{{start, start, mol.neighbours[start]}};
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.node == nullptr) {
      frames.pop_back();
      if (!frames.empty()) path.pop_back();
      continue;
    }
    int c = f.atom;
    int p = f.from;
    int n = partnerOf(*f.node->bond, c);
    f.node = f.node->next;
    if (n == start && p != start) return path;
    if (marked[n]) continue;
    // Marks stay when the search backs up: each atom is entered once.
    marked[n] = 1;
    path.push_back(n);
    frames.push_back({n, c, mol.neighbours[n]});
  }
  return {};
}

bool perceiveRings(BRMolecule& mol) {
  std::vector<std::vector<int>> found;
  for (int i = 0; i < mol.atomCount; ++i) {
    std::vector<int> path = firstRingFrom(mol, i);
    if (!path.empty()) found.push_back(std::move(path));
  }
  if (found.empty()) return true;
  mol.rings = static_cast<BRRing**>(brCalloc(found.size(), sizeof(BRRing*)));
  if (mol.rings == nullptr) return false;
  for (const std::vector<int>& path : found) {
    auto* ring = static_cast<BRRing*>(brCalloc(1, sizeof(BRRing)));
    int* atoms = static_cast<int*>(brMalloc(path.size() * sizeof(int)));
    if (ring == nullptr || atoms == nullptr) {
      free(ring);
      free(atoms);
      freeRings(&mol);
      return false;
    }
    memcpy(atoms, path.data(), path.size() * sizeof(int));
    ring->atoms = atoms;
    ring->atomCount = static_cast<int>(path.size());
    mol.rings[mol.ringCount++] = ring;
  }
  return true;
}

}  // namespace

int ensurePerceived(BRMolecule& mol) {
  if (!bondAtomsValid(mol)) return BR_FAILED;
  if (mol.neighbours == nullptr && !buildNeighbours(mol)) return BR_FAILED;
  if (mol.rings == nullptr && mol.neighbours != nullptr && !perceiveRings(mol)) return BR_FAILED;
  return BR_OK;
}

int neighbourCount(const BRMolecule& mol, int atom) {
  int n = 0;
  if (mol.neighbours == nullptr) return 0;
  for (const BRNeighbour* node = mol.neighbours[atom]; node != nullptr; node = node->next) ++n;
  return n;
}

const BRBond* findBond(const BRMolecule& mol, int a, int b) {
  if (mol.neighbours == nullptr) return nullptr;
  for (const BRNeighbour* node = mol.neighbours[a]; node != nullptr; node = node->next)
    if (partnerOf(*node->bond, a) == b) return node->bond;
  return nullptr;
}

std::vector<int> ringStarts(const BRMolecule& mol) {
  std::vector<int> starts(mol.atomCount, -1);
  for (int r = 0; r < mol.ringCount; ++r) {
    const BRRing* ring = mol.rings[r];
    if (ring != nullptr && ring->atomCount > 0 && ring->atoms[0] >= 0 &&
        ring->atoms[0] < mol.atomCount && starts[ring->atoms[0]] < 0)
      starts[ring->atoms[0]] = r;
  }
  return starts;
}

}  // namespace ov::bondrot
