// A reader of MDL V2000 molfiles (header, counts line, atom block, bond
// block) for the Bondrot probe.
#pragma once

#include <string>
#include <vector>

namespace ov::tools {

struct MolfileAtom {
  int atomicNumber;
  double x, y, z;  // Angstrom
};

struct MolfileBond {
  int atom1, atom2;  // 0-based
  int order;         // 1, 2, 3, or 5 for aromatic (MDL type 4)
};

struct Molfile {
  std::vector<MolfileAtom> atoms;
  std::vector<MolfileBond> bonds;
};

// Reads the fixed columns of the counts, atom and bond lines; the lines after
// the bond block are not read.  Bad input throws std::runtime_error with
// "path:line: what".
Molfile read_molfile(const std::string& path);

}  // namespace ov::tools
