// The general basis of the keyword XBASIS: a basis file of element blocks
// that the user writes, found in the job's current directory.
//
// File format (lines of up to 80 columns; lines beginning with "!" or "#"
// are comments; tokens separated by blanks or commas):
//   element block:  ELEMENT NSHELLS        symbol ("H", "HE", ... "XE",
//                                          case-sensitive) or atomic number
//   per shell:      TYPE NPRIM             "S", "P" (p only), "SP", "D"
//   per primitive:  EXPONENT C1 C2 C3      coefficients into the s, p, d
//                                          columns: S holds C1, SP C1 C2,
//                                          P 0 C2, D 0 0 C3; further
//                                          tokens are ignored
//   optional last line beginning with "ENDBAS".
// Reals are whole tokens with a digit in the mantissa (or standard-value
// words).  A primitive line with fewer numbers than its type needs, a
// nonzero value in a column its type does not read, a real that does not
// convert, and a file that ends inside a shell (or with a last line that has
// neither a line end nor ENDBAS, which may be a number cut short) stop the
// job with "Error in general basis set input" and the line number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Kept lines a basis file may have, "ENDBAS" included.
inline constexpr int32_t kMaxBasisLines = 399;

// Loads "<last directory of the current path>.basis", or else "basis", from
// the current directory into lines (80 columns each, blank padded; a line end
// CR is dropped before the cut), without the comment lines, and appends
// "ENDBAS" when the last line does not begin with it, unless that last line
// is not blank and has no line end (the file may have been cut inside it;
// fndgbas_ refuses such a file).  Returns 1 with count
// lines stored, 0 when no file opened or reading failed; then why (when
// given) holds one "path: reason" line per file tried that did not open, or
// the one line of the file whose reading failed.  Stops storing once the
// file is known to be too long (count > kMaxBasisLines).
int32_t look_for_basis_(std::vector<std::string>& lines, int32_t& count, std::vector<std::string>* why = nullptr);

// Finds, parses and assigns the general basis: for each atom in order the
// first block of its element, its shells in block order; then normalises as
// the built-in sets do, with zero guards.  flags[0] (PURED) is the pure mark
// of the D shells.  shell_capacity and primitive_capacity are the room in
// shell_info (records of 5) and in EXX / CXX (1 and 4 per primitive): a
// basis that does not fit stops with codes 86 / 87 before anything is
// stored past them.  Every input error stops the job (exit 1), and so does
// a basis file that cannot be opened or read, named with its path and the
// system's reason before any parsing.
void fndgbas_(int32_t natoms, const int32_t* z, const int32_t* flags, int64_t shell_capacity, int32_t& nshell,
              int32_t* shell_info, int32_t& nbf, int64_t primitive_capacity, int32_t& nprim, double* EXX,
              double* CXX);
