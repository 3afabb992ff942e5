// Listings the drivers, the job dispatch and the optimisers share: a
// rectangular matrix in blocks of six columns, and the labelled Cartesian
// coordinate table.  Both print to the job output unit.
#pragma once

#include <cstdint>

// The first m columns of the n x m matrix A (column order, leading dimension
// n) in groups of six columns: per group two empty lines, then one line per
// row i of a blank and A(i, first..last) in F12.6.
void prntv_(const int32_t& m, const int32_t& n, const double* A);

// The coordinate table of n atoms (Z, xyz 3 per atom):
//   units   1 with print_fix 0: xyz are bohr and are printed in Angstrom
//           under the Angstrom title; 0: printed as given under the
//           Angstrom title; otherwise as given under the atomic-unit title;
//   labels  8 characters per atom (blank-padded, no terminators); list
//           numbers the labels: atom u prints label k, k the next entry of
//           list that is at least 1, when its own label u is not blank, and
//           else its number u;
//   frozen  per atom, 0 marks a frozen atom with "f" when mark_frozen is 1.
// The first argument (output unit) is accepted for its place; the job
// output unit is used.  Atomic numbers outside 0..86 print as "??".
void proptl_(const int32_t& unit, const int32_t& units, const int32_t& n, const int32_t* Z, const double* xyz,
             const char* labels, const int32_t* list, const int32_t* frozen, const int32_t& mark_frozen);
