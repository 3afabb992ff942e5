// Branch equivalence by layered signatures.  Each branch grows one layer of
// atoms per pass (breadth first, every atom entered once per branch); its
// signature records the atomic numbers met, grouped by the atom they came
// from and ordered canonically, so two branches with equal signatures are
// alike as seen from the centre.  Branches stop growing once their signature
// is unlike every other active one; tied branches go on until they differ or
// run out of atoms.
#include "libraries/bondrot/branches.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>
#include <vector>

#include "libraries/bondrot/perception.h"

namespace ov::bondrot {

int bondWeight(const BRBond& bond) {
  if (bond.order <= 0) return 0;
  return bond.order == BR_AROMATIC ? 3 : 2 * bond.order;
}

namespace {

// Atoms of one layer that share an origin; an atom appears once per unit of
// the weight of the bond it was reached by.
struct LayerGroup {
  std::vector<int> atoms;
  int number = 0;
};

struct Branch {
  int start = 0;
  std::vector<LayerGroup> layer;
  // The atoms expanded so far: a set, since a branch often meets only a few
  // atoms of a large molecule.
  std::unordered_set<int> expanded;
  // Atomic numbers, -1 after each group, -2 once nothing is left to expand.
  // Sized from the data: bond weights make it grow without a per-atom bound.
  std::vector<int> signature;
  int state = 1;  // 1 active, 0 finished, -1 tied
};

// Lexicographic on the atomic numbers, a prefix being the smaller.
bool atomsLess(const BRMolecule& mol, const std::vector<int>& a, const std::vector<int>& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [&](int x, int y) { return mol.atoms[x].atomicNumber < mol.atoms[y].atomicNumber; });
}

bool atomsEqual(const BRMolecule& mol, const std::vector<int>& a, const std::vector<int>& b) {
  return !atomsLess(mol, a, b) && !atomsLess(mol, b, a);
}

// Descending order of (group number, atomic numbers).
bool groupBefore(const BRMolecule& mol, const LayerGroup& a, const LayerGroup& b) {
  if (a.number != b.number) return a.number > b.number;
  return atomsLess(mol, b.atoms, a.atoms);
}

// Expands a branch by one layer; false when it made no new group.
bool expand(const BRMolecule& mol, Branch& br) {
  std::stable_sort(br.layer.begin(), br.layer.end(),
                   [&](const LayerGroup& a, const LayerGroup& b) { return groupBefore(mol, a, b); });
  // Renumber from 0, compared on the numbers as sorted.
  std::vector<int> numbers(br.layer.size());
  int running = 0;
  for (size_t g = 0; g < br.layer.size(); ++g) {
    numbers[g] = running;
    if (g + 1 < br.layer.size()) {
      const LayerGroup& a = br.layer[g];
      const LayerGroup& b = br.layer[g + 1];
      if (a.number != b.number || !atomsEqual(mol, a.atoms, b.atoms)) ++running;
    }
  }
  for (size_t g = 0; g < br.layer.size(); ++g) br.layer[g].number = numbers[g];

  for (const LayerGroup& group : br.layer) {
    for (int atom : group.atoms) br.signature.push_back(mol.atoms[atom].atomicNumber);
    br.signature.push_back(-1);
  }

  std::vector<LayerGroup> next;
  for (const LayerGroup& group : br.layer) {
    for (int atom : group.atoms) {
      if (!br.expanded.insert(atom).second) continue;
      LayerGroup grown;
      grown.number = group.number;
      if (mol.atoms[atom].atomicNumber > 0) {
        for (const BRNeighbour* node = mol.neighbours[atom]; node != nullptr; node = node->next) {
          int partner = partnerOf(*node->bond, atom);
          grown.atoms.insert(grown.atoms.end(), bondWeight(*node->bond), partner);
        }
        std::stable_sort(grown.atoms.begin(), grown.atoms.end(), [&](int x, int y) {
          return mol.atoms[x].atomicNumber > mol.atoms[y].atomicNumber;
        });
      }
      next.push_back(std::move(grown));
    }
  }
  br.layer = std::move(next);
  if (br.layer.empty()) {
    br.signature.push_back(-2);
    return false;
  }
  return true;
}

}  // namespace

int countBranchClasses(const BRMolecule& mol, int* startAtoms, int n, int centre) {
  if (n <= 1) return n;
  assert(mol.neighbours != nullptr && "countBranchClasses needs the neighbour lists");
  assert(centre >= 0 && centre < mol.atomCount && "countBranchClasses: centre outside the atoms");
  std::vector<Branch> branches(n);
  for (int i = 0; i < n; ++i) {
    Branch& br = branches[i];
    br.start = startAtoms[i];
    br.expanded.insert(centre);
    int repeat = 1;
    if (mol.atoms[centre].atomicNumber > 0) {
      if (const BRBond* bond = findBond(mol, centre, br.start)) repeat = bondWeight(*bond);
    }
    LayerGroup first;
    first.atoms.assign(repeat, br.start);
    br.layer.push_back(std::move(first));
  }

  bool active = true;
  while (active) {
    for (Branch& br : branches)
      if (br.state != 0 && !expand(mol, br)) br.state = 0;
    for (int i = 0; i < n; ++i) {
      if (branches[i].state != 1) continue;
      branches[i].state = 0;
      for (int j = i + 1; j < n; ++j) {
        if (branches[j].state == 1 && branches[j].signature == branches[i].signature)
          branches[i].state = branches[j].state = -1;
      }
    }
    active = false;
    for (Branch& br : branches) {
      if (br.state != 0) {
        br.state = 1;
        active = true;
      }
    }
  }

  // Stable, so equal signatures keep their input order and one record gives
  // the same branch order on every run.
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return std::lexicographical_compare(branches[b].signature.begin(), branches[b].signature.end(),
                                        branches[a].signature.begin(), branches[a].signature.end());
  });
  for (int i = 0; i < n; ++i) startAtoms[i] = branches[order[i]].start;

  int classes = 0;
  std::vector<char> matched(n, 0);
  for (int i = 0; i < n; ++i) {
    if (matched[i]) continue;
    ++classes;
    for (int j = i + 1; j < n; ++j)
      if (!matched[j] && branches[order[j]].signature == branches[order[i]].signature)
        matched[j] = 1;
  }
  return classes;
}

}  // namespace ov::bondrot
