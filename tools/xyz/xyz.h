// The one xyz-file reader of the probe programs: every probe takes file.xyz
// first, then its options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::tools {

struct XyzAtoms {
  std::string title;
  std::vector<int32_t> z;     // atomic numbers
  std::vector<double> xyz;    // Angstrom, x y z per atom
};

// Reads "count", "title", then one "symbol-or-Z x y z" line per atom.  Element
// symbols are matched without regard to case.  Bad input throws
// std::runtime_error naming the file and the line.
XyzAtoms read_xyz(const std::string& path);

// read_xyz for a probe's main: on bad input prints "program: reason" to
// standard error and returns false.
bool read_xyz_or_report(const char* program, const std::string& path, XyzAtoms& mol);

// Upper-case copy of a keyword argument.
std::string upper(std::string s);

// Atomic number of an element symbol (1-110), 0 when it is none.
int32_t element_number(const std::string& symbol);

}  // namespace ov::tools
