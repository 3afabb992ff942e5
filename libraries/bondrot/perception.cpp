// Neighbour lists and rings.  A ring is the first closed path of a
// depth-first search from its start atom, so every atom on a cycle starts
// exactly one ring record (not necessarily the smallest ring through it); the
// corner and selection rules rely on that one-record-per-atom property.
#include "libraries/bondrot/perception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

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

// The neighbour lists as arrays: per atom, in list order, the partner and
// the bond's index.
struct Lists {
  std::vector<int> begin;  // atomCount + 1 offsets
  std::vector<int> partner, bond;

  explicit Lists(const BRMolecule& mol) : begin(static_cast<size_t>(mol.atomCount) + 1, 0) {
    std::unordered_map<const BRBond*, int> index;
    index.reserve(static_cast<size_t>(mol.bondCount));
    for (int i = 0; i < mol.bondCount; ++i) index.emplace(mol.bonds[i], i);
    for (int a = 0; a < mol.atomCount; ++a) {
      for (const BRNeighbour* node = mol.neighbours[a]; node != nullptr; node = node->next) {
        partner.push_back(partnerOf(*node->bond, a));
        bond.push_back(index.at(node->bond));
      }
      begin[static_cast<size_t>(a) + 1] = static_cast<int>(partner.size());
    }
  }
};

// The biconnected blocks of the bond graph (Tarjan's edge-stack search,
// iterative): per bond its block, and per block whether it holds three atoms
// or more, that is a cycle through every one of its bonds.  Parallel bonds
// of two atoms make a block of two, which closes no ring.
struct Blocks {
  std::vector<int> ofBond;
  std::vector<char> cyclic;

  Blocks(const BRMolecule& mol, const Lists& lists) : ofBond(static_cast<size_t>(mol.bondCount), -1) {
    const int n = mol.atomCount;
    std::vector<int> order(static_cast<size_t>(n), -1), low(static_cast<size_t>(n), 0), stamp(static_cast<size_t>(n), -1);
    std::vector<int> edges;  // bonds not yet given a block
    struct Frame {
      int atom, viaBond, next;
    };
    std::vector<Frame> frames;
    int clock = 0;
    for (int root = 0; root < n; ++root) {
      if (order[root] >= 0) continue;
      order[root] = low[root] = clock++;
      frames.push_back({root, -1, lists.begin[root]});
      while (!frames.empty()) {
        Frame& f = frames.back();
        const int v = f.atom;
        if (f.next < lists.begin[v + 1]) {
          const int k = f.next++;
          const int w = lists.partner[k], b = lists.bond[k];
          if (b == f.viaBond) continue;
          if (order[w] < 0) {
            edges.push_back(b);
            order[w] = low[w] = clock++;
            frames.push_back({w, b, lists.begin[w]});
          } else if (order[w] < order[v]) {
            edges.push_back(b);  // back to an ancestor
            low[v] = std::min(low[v], order[w]);
          }
          continue;
        }
        const int via = f.viaBond;
        frames.pop_back();
        if (frames.empty()) break;
        const int u = frames.back().atom;
        low[u] = std::min(low[u], low[v]);
        if (low[v] < order[u]) continue;
        // u separates v's part: the bonds above via on the stack are a block.
        const int block = static_cast<int>(cyclic.size());
        int atoms = 0;
        for (int b = -1; b != via;) {
          b = edges.back();
          edges.pop_back();
          ofBond[static_cast<size_t>(b)] = block;
          for (int a : {mol.bonds[b]->atom1, mol.bonds[b]->atom2})
            if (stamp[a] != block) stamp[a] = block, ++atoms;
        }
        cyclic.push_back(atoms >= 3);
      }
    }
  }
};

// The depth-first search of one start atom: the path of the first closed
// ring, or an empty path when none closes.  Iterative, so a long chain cannot
// exhaust the stack.
//
// The search as the rings are defined walks every neighbour in list order;
// this one walks only the bonds of one block, which finds the same path far
// sooner.  A ring through the start lies in one block of it, and the search
// enters the first cyclic block at the start's first neighbour across a bond
// of such a block: everything it would meet before (across a bond of no
// cycle) never leads back to the start, and from inside a block, a bond of
// another block leads only into parts hanging at that atom, which never lead
// back either.  So those walks end without a ring, and the marks they leave
// lie outside the block.
std::vector<int> firstRingFrom(const Lists& lists, const Blocks& blocks, int start, AtomMarks& marked) {
  int block = -1;
  for (int k = lists.begin[start]; k < lists.begin[start + 1] && block < 0; ++k)
    if (blocks.cyclic[static_cast<size_t>(blocks.ofBond[static_cast<size_t>(lists.bond[k])])])
      block = blocks.ofBond[static_cast<size_t>(lists.bond[k])];
  if (block < 0) return {};
  struct Frame {
    int atom;
    int from;
    int next;
  };
  marked.clear();
  marked.set(start);
  std::vector<int> path{start};
  std::vector<Frame> frames{{start, start, lists.begin[start]}};
  std::vector<int> found;
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next == lists.begin[f.atom + 1]) {
      frames.pop_back();
      if (!frames.empty()) path.pop_back();
      continue;
    }
    const int k = f.next++;
    if (blocks.ofBond[static_cast<size_t>(lists.bond[k])] != block) continue;
    const int c = f.atom;
    const int p = f.from;
    const int n = lists.partner[k];
    if (n == start && p != start) {
      found = path;
      break;
    }
    if (marked.test(n)) continue;
    // Marks stay when the search backs up: each atom is entered once.
    marked.set(n);
    path.push_back(n);
    frames.push_back({n, c, lists.begin[n]});
  }
  return found;
}

bool perceiveRings(BRMolecule& mol) {
  const Lists lists(mol);
  const Blocks blocks(mol, lists);
  AtomMarks marked(mol.atomCount);
  std::vector<std::vector<int>> found;
  for (int i = 0; i < mol.atomCount; ++i) {
    std::vector<int> path = firstRingFrom(lists, blocks, i, marked);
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
