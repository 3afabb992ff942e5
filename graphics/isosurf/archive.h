// The archive reader of Isosurf: one molecule with its basis, orbitals and
// optional beta and post-HF sections from the job's ARCHIVE file, the
// keyword block of its INPUT file, the charge sets of its property archive,
// core charges and electron counts, and the standard density matrices.
#pragma once

#include <memory>
#include <string>

#include "graphics/common/records.h"

namespace ov::graphics {

// 0 with the molecule; 1 a file or line missing or unreadable, or a count
// the record cannot hold (a message names the archive line); 2 memory; 3 a
// negative block count; 4 an atomic number outside 1..86; 7 a density
// matrix failed.
int read_archive(const std::string& base_path, std::unique_ptr<molecule_record>& molecule);

// Theory flags.
inline constexpr int kTheoryWaveFunction = 0x1;
inline constexpr int kTheoryCorrelated = 0x2;
inline constexpr int kTheorySemiEmpirical = 0x4;  // with 0x10
inline constexpr int kTheoryLavCore = 0x10;
inline constexpr int kTheoryLacvCore = 0x20;
inline constexpr int kTheoryNumericalBasis = 0x100;

struct theory_parts {
  std::string reference;  // "R", "U" or "RO"
  std::string method;
  std::string option;  // text in parentheses after the method
  int flags = 0;
};
// Splits a theory word ("UMP2(FC)", "T:SVWN", "ROHF") and sets the flags
// from it and the basis name.  basis_width above 3 compares "MNDO" and
// "LACV" over 4 characters, otherwise 3.
theory_parts parse_theory(const std::string& theory, const std::string& basis, int basis_width = 0);

// The core charge of an atom for a basis (atomic numbers 1..86; others give
// the atomic number itself).
int core_charge(const std::string& basis, int atomic_number);

// The integer in width (at most 7) characters of line from offset; 0 when
// they hold none.
int archive_int_field(const char* line, int offset, int width);
// Every "D" and "d" becomes "e" (Fortran exponents).
void exponent_letters_to_e(char* line);

}  // namespace ov::graphics
