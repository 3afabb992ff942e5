// Primitive-level tables of one geometry (exgen_) and the symmetry sign
// tables of the replicating path (genitr_).
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/frame/workarray.h"

namespace ov::intbase {
// Most operations genitr_ takes: the operations with diagonal 3x3 matrices.
inline constexpr int32_t kMaxSignOperations = 8;

// The primitive tables of exgen_ for one geometry, in the caller's storage.
struct PrimitiveTables {
  int32_t nt = 0;                  // primitives over all shells
  double* exponents = nullptr;     // nt
  int32_t* atoms = nullptr;        // nt
  double* pair_factors = nullptr;  // nt x nt
  int32_t* offsets = nullptr;      // first primitive of every shell, 0-based
  double* coef = nullptr;          // 4 per primitive: s + d, p, d, max(|s|, |p|)
};

// The tables of basis b at coords (3 per atom, bohr) carved from w in this
// order: exponents, atoms, pair factors, offsets, coefficients; filled by
// exgen_.  Too little work ends the job with code 9.
PrimitiveTables primitive_tables(const ov::basis::BasisView& b, int32_t natoms, const double* coords,
                                 ov::frame::WorkArray& w);

}  // namespace ov::intbase

// Builds the primitive tables every class kernel reads, for one geometry.
//   In:  nshell shells of shell_info (5 int32 each; words 2 primitive count,
//        3 first primitive 1-based, 4 atom 1-based), ncxx primitives in EXX
//        and CXX (4 doubles per primitive: s, p, d coefficient, unused),
//        natoms (not read), coords (3 doubles per atom, bohr), nt the sum of
//        the shells' primitive counts.
//   Out: exponents[nt], atoms[nt] of the primitives in shell order;
//        pair_factors nt x nt by columns, E(p,q) = exp(-a_p a_q r^2/(a_p+a_q)),
//        1.0 on the diagonal and for primitives on one atom;
//        offsets[nshell] the 0-based position of each shell's first primitive
//        in the lists; coef 4 x ncxx working coefficients per primitive of
//        CXX: slot 1 s + d coefficient, 2 p, 3 d, 4 max(|slot 1|, |slot 2|).
void exgen_(int32_t nshell, const int32_t* shell_info, int32_t ncxx, const double* EXX, const double* CXX,
            int32_t natoms, const double* coords, double* exponents, int32_t* atoms, int32_t nt, double* pair_factors,
            int32_t* offsets, double* coef);

// Builds the sign of every component of every class block under each of nops
// operations (at most 8, each with a diagonal 3x3 matrix; otherwise the job
// stops before anything is written).
//   ops:  9 doubles per operation, the 3x3 matrix by columns (diagonal read);
//   dops: 36 doubles per operation, the 6x6 d matrix (diagonal read);
//   pure: nonzero for five pure d functions (component 1 keeps sign 1, 2-6
//         take the first five d diagonal elements).
//   table1, table2: nops blocks of 4875 doubles, the classes in order from the
//   class starts of quartet.h.  Table 1 runs D's component fastest for every
//   class; table 2 does so for classes 1-6 and runs A's component fastest for
//   classes 7-21 (the d-class block layout).
void genitr_(int32_t pure, int32_t nops, const double* ops, const double* dops, double* table1, double* table2);
