// Symmetry-adapted basis functions: the columns of U are combinations of the
// basis functions, each belonging to one irreducible representation (or one
// component of a degenerate one), grouped in blocks.  The orthogonaliser and
// the blocked eigen solver of the SCF then work block by block.
//
// Built with projection operators, for each set of functions that the
// operations mix among themselves (d shells first, then p, then the p part of
// sp shells, s, the s part of sp shells): the number of functions of each
// representation from the set's characters, projections of generator
// functions with classical Gram-Schmidt within the representation (the next
// generator is added while a projection vanishes or lies in the span of the
// earlier ones), and the partners of degenerate representations from the
// extra rows of the table.
//
// Inputs, the fields of SymorbInput and its SymorbTable (the SCF
// bookkeeping writes the tables, the character-table look-up chtabl_ the
// real table):
//   nshell, nbf    shells and basis functions
//   lmax           largest angular momentum present (0, 1 or 2)
//   nops           operations, 1 ... 48, the identity first, in the order of
//                  the character table's columns
//   map            shell map, leading dimension 48: map[(s-1) 48 + g-1] is
//                  the shell onto which operation g carries shell s
//   Rp             9 doubles per operation, column order; element (c, m)
//                  is the coefficient of component m of the image function in
//                  the image of component c
//   Rd_cart, Rd_pure  36 doubles per operation each, 6 x 6 column order, the
//                  same for Cartesian d shells and (leading 5 x 5) for pure d
//                  shells; each d shell's own function count picks the table
//   first, nfn     first basis function (1-based) and function count of every
//                  shell: 1 s, 3 p, 4 sp (s then x, y, z), 5 pure d,
//                  6 Cartesian d
//   table          nrows x nops doubles, column order: rows 1 ... nirrep the
//                  characters in label order, then for every degenerate
//                  representation (character d > 1 under the identity), in
//                  label order, d rows holding the first row of its matrices
//   complex_flag   read for its place in the list only: every real table is 0
//   labels         nirrep labels of labels_len (3) characters
// Results, the fields of SymorbBlocks:
//   nblock         number of blocks; 0 on failure
//   blkcnt, blkdeg, blklab  per block (room for kMaxSymBlocks): functions,
//                  dimension (1, or that of the representation), label of
//                  blklab_len (3) characters.  Block k spans cnt(k) deg(k)
//                  columns, one run of cnt(k) per component.  When some d shell
//                  is Cartesian, a degenerate representation becomes one block
//                  of dimension 1 per component, all with its label.
//   U              nbf x nbf, column order; every element is 0 or at least
//                  1e-8 in magnitude
//   status         0; 1 when the generators of a set ran out before one gave
//                  a projection of norm^2 above 1e-7 outside the span of the
//                  earlier functions of its representation, or a partner's
//                  norm^2 is below 1e-7 (an empty line and the
//                  line "  ***ERROR*** No orthogonal set for ITYPE=..." are
//                  written, with the angular momentum, the shell kind 1 or 2,
//                  the orbit, the representation, the number of the function
//                  of that representation being made in the orbit and the
//                  norm^2; no blocks are returned), so the caller can go on
//                  without symmetry
// Ends the job with a message and exit code 1, before writing past any
// array, when nops is outside 1 ... 48, the table lacks the rows its
// representations need, a shell count or image is invalid, a shell lies above
// lmax, more than nbf columns or more than kMaxSymBlocks blocks would be made.
#pragma once

#include <cstdint>

inline constexpr int32_t kMaxSymBlocks = 24;

// The real character table of the group, as chtabl_ gives it.
struct SymorbTable {
  const double* values = nullptr;  // table
  int32_t nirrep = 0;
  int32_t nrows = 0;
  int32_t complex_flag = 0;      // complex_flag
  const char* labels = nullptr;  // labels
  int labels_len = 3;
};

// What symorb_ reads: the basis (nshell, nbf, lmax, first, nfn), the
// operations (nops, map, Rp, Rd_cart, Rd_pure) and the character table.
struct SymorbInput {
  int32_t nshell = 0, nbf = 0, lmax = 0, nops = 1;
  const int32_t* map = nullptr;
  const double* Rp = nullptr;
  const double* Rd_cart = nullptr;
  const double* Rd_pure = nullptr;
  const int32_t* first = nullptr;
  const int32_t* nfn = nullptr;
  SymorbTable table;
};

// What symorb_ writes: nblock, blkcnt (cnt), blkdeg (deg), blklab (labels,
// labels_len characters each), U and status; the arrays are the caller's.
struct SymorbBlocks {
  int32_t nblock = 0;
  int32_t* cnt = nullptr;
  int32_t* deg = nullptr;
  char* labels = nullptr;
  int labels_len = 3;
  double* U = nullptr;
  int32_t status = 0;
};

void symorb_(const SymorbInput& in, SymorbBlocks& out);
