// Molecule files through Open Babel, for molecule.cpp.  Open Babel's own
// warnings go to the error log, never to standard error.
#pragma once

#include <string>

#include "outside/davizo/molecule.h"

namespace ov::davizo {

// Reads molecule `index` (from 1) of a file in Open Babel's format `format`
// ("mol2", "pdb", "sdf", "xyz") into out.  Molecules without atoms (the empty
// read Open Babel gives after a PDB file's last model) are not counted; with
// `count` every molecule of the file is read and *count is their number.
// Charges are taken only when the format marks them present.  Empty when
// molecule `index` was read, else why not.
std::string openbabel_read(const std::string& path, const std::string& format, int index,
                           CMolecule::Contents& out, int* count);

// Writes the contents to path in Open Babel's format `format` ("mol2", "pdb",
// "sdf", "xyz", "mmod").  charge_kind (0 none, 1 electrostatic, 2 Mulliken,
// 3 natural) picks the atomic charges a mol2 file carries; the other formats
// get none.  Empty when written, else why not.
std::string openbabel_write(const std::string& path, const std::string& format, const CMolecule::Contents& in,
                            int charge_kind);

// Adds to `c` the hydrogens its atoms' usual valences call for, less those
// each has (Open Babel's typical implicit hydrogens), placed by Open Babel
// and bonded to their atoms; the atoms already there are left as they are.
// The number added.
int openbabel_grow_hydrogens(CMolecule::Contents& c);

}  // namespace ov::davizo
