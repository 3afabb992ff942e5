// The systematic search: every combination of the selected rotamers and
// ring-corner positions, each complete combination tried once.
#pragma once

#include "conformers/torsifind/conformer_list.h"
#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

// 1, or -10 after a fatal failure.  Levels are the rotatable bonds, then the
// corner rings, then the leaf; `cycles` limits the depth.
int systematicSearch(BRMolecule& mol, ConformerList& list);

}  // namespace ov::torsifind
