// The chemical symbols, and the mass numbers the atom panel offers per atomic number 0 to 103, in the
// panel's order (the most abundant first), each row ending at its first 0.
// isotope_table.cpp is written by tools/isotopes from public isotope data.
#pragma once

namespace ov::benchtop {

inline constexpr int kIsotopeRows = 104;
inline constexpr int kIsotopesPerRow = 9;

extern const int kIsotopeTable[kIsotopeRows][kIsotopesPerRow];
// The chemical symbols by atomic number ("" for 0).
extern const char* const kElementSymbols[kIsotopeRows];

}  // namespace ov::benchtop
