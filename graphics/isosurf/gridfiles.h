// Grids and point lists read from files for readvolume= and readsurface=.
//
// The word's value is a file name, optionally followed by a format word
// ("binary", the default, or "ascii") after "_" or in brackets.  Text files
// hold Angstrom figures; binary files little-endian 32-bit reals (and the
// point count as a 32-bit integer).  Every coordinate is held in bohr.
#pragma once

#include <string>

#include "graphics/common/records.h"

namespace ov::graphics {

// Reads a grid into a new graphical object labelled `label`, appended to
// the object list.  0; 17 malformed word or unopenable file or text header;
// 6 binary header missing; 7 read failure (object deleted again); 2 memory.
// Prints nothing but the warning of a short binary file and the line of an
// oversized grid.
int read_volume_file(const std::string& label, const std::string& word);

// Reads a point list into a new graphical object (point set, values zero,
// gradient arrays sized), appended to the object list and given in *out.
// 0; 17 (with its message); 6 binary count missing; 7 read failure (object
// deleted again); 2 memory.
int read_point_list_file(const std::string& word, graphical_object** out);

}  // namespace ov::graphics
