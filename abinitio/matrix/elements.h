// Element symbols by atomic number, the one table the printouts share.
#pragma once

#include <cstdint>

namespace ov::matrix {

constexpr int32_t kMaxElementSymbol = 86;  // H .. Rn

// The symbol of atomic number z (1..86, "H" .. "Rn"), nullptr outside.
inline const char* element_symbol(int32_t z) {
  static constexpr const char* kSymbols[kMaxElementSymbol] = {
      "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
      "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
      "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
      "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
      "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
      "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn"};
  return z >= 1 && z <= kMaxElementSymbol ? kSymbols[z - 1] : nullptr;
}

}  // namespace ov::matrix
