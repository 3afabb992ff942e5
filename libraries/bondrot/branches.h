// Branch equivalence: how many topologically different branches leave an atom.
#pragma once

#include "libraries/bondrot/bondrot.h"

namespace ov::bondrot {

// Bond weight in a branch signature: 3 aromatic, else twice the order, 0 for
// an order of 0 or less.
int bondWeight(const BRBond& bond);

// The number of distinct classes among the n branches that start at
// startAtoms[0..n-1] and leave the centre.  startAtoms is reordered in place
// by descending signature (equal signatures keep their input order).  With n
// of 0 or 1 returns n and changes nothing.  Needs the neighbour lists; the
// atoms must lie in 0..atomCount-1.  Throws std::bad_alloc when memory runs
// out.
int countBranchClasses(const BRMolecule& mol, int* startAtoms, int n, int centre);

}  // namespace ov::bondrot
