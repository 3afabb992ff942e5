// The stored selection (BRToMol), the conformer counts and the method.
#pragma once

#include "libraries/bondrot/bondrot.h"

namespace ov::bondrot {

// Replaces the stored selection of a perceived record by the given one;
// either array may be null.  BR_OK, or BR_FAILED when a marked atom starts no
// ring (the lists filled so far stay) or memory runs out.
int storeSelection(BRMolecule& mol, const int* bondValue, const int* atomValue);

}  // namespace ov::bondrot
