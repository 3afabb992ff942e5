// The job input file (".ovinput") for molecule.cpp: the engine's format of a
// keyword block, a title line, a charge and multiplicity line and a
// Cartesian block ended by ENDCART, read and written without ending the
// program on a bad file.
#pragma once

#include <string>

#include "outside/davizo/molecule.h"

namespace ov::davizo {

// Reads the front part of an input file from the stream's position into
// out: coordinates by atomic number or by the engine's 54 element symbols,
// converted to Angstrom when the keyword block says UNITS=AU.  Empty when a
// molecule with at least one atom was read, else the engine's message for
// what is wrong.
std::string read_input_file(CStream& stream, CMolecule::Contents& out);

// The text of an input file holding the contents, with the coordinates in
// the units of its keyword block.
std::string input_file_text(const CMolecule::Contents& in);

}  // namespace ov::davizo
