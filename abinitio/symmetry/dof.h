// Unique operations and degrees of freedom of a symmetry result (operation
// list, atom maps and matrices as group_search.h describes them).
#pragma once

#include <cstdint>

// The operations the integral, SCF and gradient drivers replicate with: every
// operation whose atom map differs from those of all operations before it
// (the identity first), or, with bit 0 of diagonal_only set, only those of
// them whose matrix is diagonal (off-diagonal magnitudes summing below 1e-8).
// The chosen operations are copied in ascending order: map column i and
// matrix i of the output are those of the i-th chosen operation (outputs of
// the same layout as the inputs, 48 slots).  nops above 48 ends the job with
// a message and exit code 1.
void unqops_(const int32_t& diagonal_only, const int32_t& nops, const int32_t& natoms, const int32_t* atmap,
             const double* ops, int32_t& nunique, int32_t* unique_map, double* unique_ops);

// The largest Abelian subgroup that the diagonal-only operations of unqops_
// form: the operations among ops (nops of them, the layout of
// group_search.h) whose matrix is diagonal, named as the point-group search
// names a group: family "C1 ", "CS ", "CI " (order 1), "CN ", "CNV", "CNH",
// "DN " or "DNH" (order 2), with the number of its operations.
struct AbelianSubgroup {
  char family[4] = "C1 ";
  int32_t order = 1;
  int32_t nops = 1;
};
AbelianSubgroup abelian_subgroup(int32_t nops, const double* ops);

// Sorts the atoms into orbits of symmetry-equivalent atoms, one
// representative each (the lowest-numbered atom of the orbit, orbits in
// ascending order of their representatives, norbits entries of reps), and
// counts the totally symmetric internal coordinates ndof of the group:
//   one operation, or "CIV": every atom its own orbit; ndof = natoms - 1 for
//     "CIV", else 3 natoms - 6 (0 for one atom);
//   "DIH": ndof = natoms / 2;
//   otherwise the sum over the orbits of the totally symmetric displacements
//     of their site, (1/o) sum of trace(W_k) over the o operations that keep
//     the representative in place, less the totally symmetric rigid motions
//     (3 for "CS " and "CI ", 2 for "CN ", 1 for "S2N", "CNV" and "CNH").
// work holds natoms x natoms integers.  status 0, or 15 with a message for a
// group name outside the known families or an atom no operation maps (ndof
// then unchanged).  nops above 48 or an atom map entry outside 1 ... natoms
// ends the job with a message and exit code 1.
void mmnumdof_(const int32_t& natoms, const int32_t& nops, const char* family, const int32_t& n, int32_t& ndof,
               int32_t& norbits, int32_t* reps, const int32_t* atmap, const double* ops, int32_t* work,
               int32_t& status, int family_len);
