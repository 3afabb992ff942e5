// Printed tables of the engine: molecular orbitals with their basis-function
// labels, and the geometry (distance matrix, bond angles, dihedral angles).
// Everything goes to the job output unit through the fixed-width formatter.
#pragma once

#include <cstdint>

inline constexpr int kAoLabelWidth = 12;   // element (2), atom (I3), function name (7)
inline constexpr int kSymLabelWidth = 3;   // orbital symmetry label

// One 12-character label per basis function, in basis-function order, into
// labels (kAoLabelWidth characters each, blank padded, no terminators).
// shell_info: five integers per shell (word 1 type 0 s / 1 sp / 2 d, word 4
// atom, word 5 pure mark); Z: atomic numbers by atom (1-based atom numbers).
// An atomic number outside 1..86 or an unknown shell type ends the job with
// exit code 1 after a message.
void getaol_(const int32_t& nshell, const int32_t* shell_info, const int32_t* Z, char* labels);

// The orbital table in blocks of five orbitals: energies E(1..n), symmetry
// labels (kSymLabelWidth characters each), and coefficients C (square, order
// n, orbital j in column j) with the basis-function labels of getaol_.
void eigout_(const int32_t& n, const double* E, const double* C, const char* labels,
             const char* symlabels);

// Distance table (Angstrom heading), bond angles and dihedral angles of the n
// atoms xyz (3 x n).  list (n integers) and R (square, order n) are work
// arrays filled here; bad = 1 when some pair is closer than 0.4.
void prntgeom_(const int32_t& n, const double* xyz, int32_t* list, double* R, int32_t& bad);
// Fills R with the interatomic distances and list with 1..n, prints the
// distance table in blocks of six columns, then reports each pair closer than
// 0.4 (bad = 1 when there is one, else 0).
void prntdist_(const int32_t& n, const double* xyz, int32_t* list, double* R, int32_t& bad);
// The angle i-j-k (vertex j) in degrees from the distance matrix R.
void prntang_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const double* R);
// The dihedral angle i-j-k-l (central bond j-k) in degrees, signed as
// b1 . (b2 x b3) with b1 = x_j - x_i, b2 = x_k - x_j, b3 = x_l - x_k.
void prntdih_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const int32_t& l,
              const double* xyz, const double* R);
