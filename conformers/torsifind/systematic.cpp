/*
 * Walks the tree of rotamer and corner combinations depth first on a single shared molecule. Each
 * level of recurse saves the coordinates, sets its bond or ring, descends and restores them, so
 * sibling branches start from the same geometry. At the bottom, leaf hands the finished
 * combination to evaluateTrial and prints its step line. A fatal code goes straight up and skips
 * the final pruning and sorting of the list.
 */
#include "conformers/torsifind/systematic.h"

#include <vector>

#include "conformers/torsifind/exit.h"
#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/progress.h"
#include "conformers/torsifind/trial.h"

namespace ov::torsifind {
namespace {

// The atom coordinates of a level, put back after each branch.
class SavedGeometry {
 public:
  explicit SavedGeometry(const BRMolecule& mol) {
    for (int i = 0; i < mol.atomCount; ++i) m_xyz.insert(m_xyz.end(), {mol.atoms[i].x, mol.atoms[i].y, mol.atoms[i].z});
  }
  void restore(BRMolecule& mol) const {
    for (int i = 0; i < mol.atomCount; ++i) {
      mol.atoms[i].x = m_xyz[3 * i];
      mol.atoms[i].y = m_xyz[3 * i + 1];
      mol.atoms[i].z = m_xyz[3 * i + 2];
    }
  }

 private:
  std::vector<double> m_xyz;
};

struct Search {
  BRMolecule& mol;
  ConformerList& list;
  BondTable table;
  int leaves = 0;

  int leaf() {
    bool strained = false;
    for (int i = 0; i < mol.cornerRingCount; ++i)
      if (!cornerAnglesValid(mol, *mol.cornerRings[i])) strained = true;
    // A strained combination is not minimised, but it still gets its step line and number.
    int code = kTrialStrained;
    if (!strained) {
      code = evaluateTrial(mol, list, -1);
      if (code == kFailed) return kFailed;
    }
    printStepLine(mol, list, leaves, -1.0, 0.0, code, false, table);
    ++leaves;
    return 0;
  }

  int recurse(int t) {
    // Tested before the leaf: two bonds and one ring put the leaf at t = 3, so cycles must be at
    // least 4 for any trial to run.
    if (t >= mol.cycles) return 0;
    const int levels = mol.rotBondCount + mol.cornerRingCount;
    if (t == levels) return leaf();
    const SavedGeometry saved(mol);
    if (t < mol.rotBondCount) {
      const BRBond& bond = *mol.rotBonds[t];
      const int n = bond.rotamers;
      for (int i = 0; i < n; ++i) {
        // The angle counts from the saved geometry, not from the previous rotamer: three rotamers
        // give 0, 120 and 240 degrees.
        if (i > 0 && rotateBond(mol, bond, i * kTwoPi / n) == -10) return kFailed;
        if (recurse(t + 1) == kFailed) return kFailed;
        saved.restore(mol);
      }
      return 0;
    }
    const BRRing& ring = *mol.cornerRings[t - mol.rotBondCount];
    // Partnered corners move together, giving two branches whatever cornerCount says: both as they
    // are, or both flipped.
    if (ring.partner != nullptr) {
      if (recurse(t + 1) == kFailed) return kFailed;
      saved.restore(mol);
      flipCorner(mol, ring);
      flipCorner(mol, *ring.partner);
      if (recurse(t + 1) == kFailed) return kFailed;
      saved.restore(mol);
      return 0;
    }
    const int n = ring.cornerCount;
    for (int i = 0; i < n; ++i) {
      if (i > 0) moveCorner(mol, ring, i * kTwoPi / n, true);
      if (recurse(t + 1) == kFailed) return kFailed;
      saved.restore(mol);
    }
    return 0;
  }
};

}  // namespace

int systematicSearch(BRMolecule& mol, ConformerList& list) {
  printBanner("SYSTEMATIC");
  setupMechanics(&mol);
  Search search{mol, list, {}, 0};
  printSearchHeader(mol, search.table, 0);
  if (search.recurse(0) == kFailed) return kFailed;
  pruneConformerList(mol, list, kPruneCount);
  sortConformerList(mol, list);
  return 1;
}

}  // namespace ov::torsifind
