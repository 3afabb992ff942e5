// Listings the drivers, the job dispatch and the optimisers share: a
// rectangular matrix in blocks of six columns, a square matrix row by row,
// the Cartesian gradient, and the plain and labelled Cartesian coordinate
// tables.  All print to the job output unit; none changes its arguments.
//
// print_fix is the UNITS=AU mark of the job (1 after it, else 0), passed by
// value from the caller: with it set, bohr coordinates print unconverted
// under the atomic-unit title.  Atomic numbers outside 0..86 print as "??"
// in the symbol columns.
#pragma once

#include <cstdint>

// The first m columns of the n x m matrix A (column order, leading dimension
// n) in groups of six columns: per group two empty lines, then one line per
// row i of a blank and A(i, first..last) in F12.6.
void prntv_(const int32_t& m, const int32_t& n, const double* A);

// The n x n matrix A (column order) row by row: each row's n values in the
// format (' ', F9.6, 5F10.6), which starts a new line of the same shape every
// six values.  No title, no index, no blank line between rows.
void prnthess_(const int32_t& n, const double* A);

// The gradient table of n atoms (Z, g 3 per atom, hartree/bohr).  kind 0
// titles it "Cartesian gradient (a.u.)", 1 "Constrained Cartesian gradient
// (a.u.)", any other kind prints the column heads alone.
void prntgrd_(const int32_t& kind, const int32_t& n, const int32_t* Z, const double* g);

// The labelled coordinate table of n atoms (Z, xyz 3 per atom): units 1 with
// print_fix 0 prints bohr as Angstrom (x 0.529177249) under the Angstrom
// title; 0 prints them as given under the Angstrom title; any other case as
// given under the atomic-unit title.  The first argument (output unit) is
// accepted for its place; the job output unit is used.
void proptc_(const int32_t& unit, const int32_t& units, const int32_t& n, const int32_t* Z, const double* xyz,
             int32_t print_fix);

// The labelled coordinate table of n atoms (Z, xyz 3 per atom):
//   units   1 with print_fix 0: xyz are bohr and are printed in Angstrom
//           under the Angstrom title; 0: printed as given under the
//           Angstrom title; otherwise as given under the atomic-unit title;
//   labels  8 characters per atom (blank-padded, no terminators); list
//           numbers the labels: atom u prints label k, k the next entry of
//           list that is at least 1, when its own label u is not blank, and
//           else its number u;
//   frozen  per atom, 0 marks a frozen atom with "f" when mark_frozen is 1.
// The first argument (output unit) is accepted for its place; the job
// output unit is used.
void proptl_(const int32_t& unit, const int32_t& units, const int32_t& n, const int32_t* Z, const double* xyz,
             const char* labels, const int32_t* list, const int32_t* frozen, const int32_t& mark_frozen,
             int32_t print_fix);
