// Symmetry labels of molecular orbitals, from how the coefficients of one
// clearly populated basis function change under the operations, looked up
// in the integer character tables of chartab.h.
//
// Shell table: 5 integers per shell (type 0 s, 1 sp or p, 2 d; primitives;
// first primitive; atom; pure mark), shells sorted by atom, equivalent atoms
// carrying the same sequence of shells.  Functions per shell: s 1; sp 4 (s,
// x, y, z); p (type 1 with the mark) 3; Cartesian d 6 (xx, yy, zz, xy, xz,
// yz, the mixed ones carrying the factor sqrt 3 of their normalisation); pure
// d (type 2 with the mark) 5: z2 - (x2 + y2)/2, (sqrt 3/2)(x2 - y2),
// sqrt 3 xy, sqrt 3 xz, sqrt 3 yz.
#pragma once

#include <cstdint>

namespace ov::symmetry {

// The matrix of the operation W (nine stored values, W(a, b) at 3(a-1) +
// (b-1)) on the d functions of a shell: T(q, m), column order with leading
// dimension 6 (Cartesian, pure = 0) or 5 (pure), is the coefficient of
// function m in the image of function q.  For p functions the same matrix is
// T(q, m) = W(m, q).
void d_function_matrix(const double* w, int32_t pure, double* T);

}  // namespace ov::symmetry

// Labels the nbf orbitals (columns of C, nbf x nbf) of a molecule with the
// operation list of the group (family, main-axis order n): " A " for every
// orbital in "C1 "; "???" for every orbital of a group without an integer
// table, and for an orbital without a coefficient of magnitude 0.1, or whose
// ratios match no representation even after the class-sum correction (and
// for "TD " the two tetrahedral scaling passes).  first_fn (natoms integers)
// and work (nops x nbf integers: column k the rounded row of orbital k) are
// work space.  nops above 48, an atom map entry outside 1 ... natoms, a
// shell table that does not count nbf functions or an operation that carries
// an atom onto one with other shells ends the job with a message and exit
// code 1.
void getsyml_(const int32_t& natoms, const int32_t& nbf, const int32_t& nshell, const int32_t* shell_info,
              const int32_t& nops, const char* group, const int32_t& n, const int32_t* atmap, const double* ops,
              int32_t* first_fn, int32_t* work, const double* C, char* labels, int group_len, int labels_len);

// Row of the group in the class-sum correction table (1-26: "CNV" 3-6,
// "DNH" 3-6, "DN " 3-6, "CN " 3-6, "DND" 2-6, "CNH" 3-6, "TD "), 0 when it
// has none.
int32_t do_corr_(const char* group, const int32_t& n, int group_len);

// Class-sum correction of the ratios chi (nops) with correction row `row`:
// each class's sum goes to all its members, then every value is multiplied
// by its operation's weight (2 for a class of one operation, 1 otherwise;
// "TD ": E 2, C3 1, sd 1, C2 2, S4 1).
void do_sym_cor_(const int32_t& row, const int32_t& nops, double* chi);

// column(j) = nearest integer of chi(j), halves away from zero.
void cnv_sym_int_(const int32_t& nops, const double* chi, int32_t* column);

// The first representation (1 ... nirrep) whose row of table (leading
// dimension 12) equals column over nops operations, 0 when none does.
int32_t get_sym_lab_(const int32_t& nops, const int32_t& nirrep, const int32_t* table, const int32_t* column);

// The tetrahedral passes on corrected Td ratios: chi(1) = 3 and the others
// scaled for the triply degenerate rows (C3 x1, sd /2, C2 /2, S4 /2); when
// that matches nothing, chi(1) = 2 and the scaling for the doubly degenerate
// row (C3 /4, sd x1, C2 /3, S4 x1).  Returns the matching representation or
// 0; column holds the last rounded row; chi is left as it came in.
int32_t sym_td_cor_(const int32_t& nops, const int32_t& nirrep, const int32_t* table, const double* chi,
                    int32_t* column);
