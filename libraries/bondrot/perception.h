// Neighbour lists and ring perception of a molecule record, and the small
// topology queries the rules share.
#pragma once

#include <cstddef>
#include <vector>

#include "libraries/bondrot/bondrot.h"

namespace ov::bondrot {

// 1 when every bond names atoms in 0..atomCount-1 (and no bond record is
// missing), so that the lists and the rules never index outside the atoms.
bool bondAtomsValid(const BRMolecule& mol);

// Builds what is missing: the neighbour lists (per atom the bonds that touch
// it, in bond order, a bond from an atom to itself left out; topologySet = 1)
// and then the rings.  Built once for the life of the record.  Checks the
// bond atoms first.  BR_OK, or BR_FAILED (nothing half-built kept) for bad
// bond atoms or no memory.
int ensurePerceived(BRMolecule& mol);

// The atom at the other end of a bond.
inline int partnerOf(const BRBond& bond, int atom) {
  return bond.atom1 == atom ? bond.atom2 : bond.atom1;
}

// Number of nodes in an atom's neighbour list.
int neighbourCount(const BRMolecule& mol, int atom);

// The first bond in a's list that joins a and b, or null.
const BRBond* findBond(const BRMolecule& mol, int a, int b);

// Per atom the index of the ring record that starts there, or -1.
std::vector<int> ringStarts(const BRMolecule& mol);

// Per-atom marks for walks that touch a few atoms of a large molecule:
// clearing costs what was marked, not the atom count.
class AtomMarks {
 public:
  explicit AtomMarks(int atomCount) : m_mark(static_cast<std::size_t>(atomCount), 0) {}
  bool test(int atom) const { return m_mark[static_cast<std::size_t>(atom)] != 0; }
  void set(int atom) {
    if (m_mark[static_cast<std::size_t>(atom)] != 0) return;
    m_mark[static_cast<std::size_t>(atom)] = 1;
    m_set.push_back(atom);
  }
  void clear() {
    for (int atom : m_set) m_mark[static_cast<std::size_t>(atom)] = 0;
    m_set.clear();
  }

 private:
  std::vector<char> m_mark;
  std::vector<int> m_set;
};

}  // namespace ov::bondrot
