// The elements the preferences know, by atomic number 0 (a dummy atom) to
// 103: name, default van der Waals radius and default display colour.  The
// table (element_table.cpp) is written by tools/elementgen from Open Babel's
// element data.
#pragma once

#include <cstdint>

namespace ov::davizo {

inline constexpr int kElementCount = 104;

struct ElementRecord {
  const char* name;
  double vdw_radius_ang;
  uint32_t color;  // red in the lowest byte, then green, blue, 0xFF on top
};

extern const ElementRecord kElementTable[kElementCount];

}  // namespace ov::davizo
