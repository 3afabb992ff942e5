// The symmetric (Loewdin) orthogonaliser and the eigen drivers of the SCF:
// F C = S C e is solved through an orthogonaliser X (X^T S X = 1), the
// eigenvectors of X^T F X and the back-transform C = X V.
//
// Storage: square matrices of order n in column order (leading dimension n),
// packed symmetric matrices as the lower triangle row by row (kernels.h).
// Orbital energies come back ascending with the coefficient columns in the
// same order.  The solves share the scratch of ssqeig_ab_, so they run one at
// a time.
#pragma once

#include <cstdint>

// V = S^(-1/2) from the packed overlap Sp (order n).
//   V       n x n out, symmetric
//   U       n x n out, the eigenvectors of S, ascending eigenvalues
//   e       n out, e(k) = 1/sqrt(lambda_k); e may be the array Sp, which is
//           read completely before e is written
//   lindep  out, 1 when the smallest eigenvalue over the largest is below
//           1e-12 (or not a number), else 0.  The line pair "" and
//           "  Numerical instability detected in FORMV: " is then written
//           and V is formed all the same; acting on the flag is the caller's
//           business.
void formv_(const int32_t& n, const double* Sp, double* V, double* U, double* e, int32_t& lindep);

// Orbitals of the square Fock matrix F diagonalised block by block in the
// symmetry-adapted basis of X.
//   F       n x n in: the Fock matrix; out: the coefficients C = X V
//   X       n x n in, the symmetry-adapted orthogonaliser: its columns grouped
//           by block, block k with cnt(k) deg(k) columns, k = 1 ... nirrep
//   E       n out, ascending
//   W       n x n work; W2 is not used (callers pass the storage after W)
// Only the diagonal blocks of X^T F X are diagonalised; the elements between
// blocks are kept as the transform left them (zero to rounding when F has the
// symmetry X was built for).  Blocks of size 0 are skipped.  Block sizes
// that are negative or do not add up to n end the job with code 1 before
// anything is written.
void fsymeig_(const int32_t& n, double* F, const double* X, double* E, double* W, double* W2,
              const int32_t& nirrep, const int32_t* cnt, const int32_t* deg);

// Orbitals of the square Fock matrix F with the symmetric orthogonaliser X
// (in practice the V of formv_): F in, C = X V out; E n out, ascending; W
// n x n work.  X^T F X is made exactly symmetric from its lower triangle
// before the solve.
void fnsyeig_(const int32_t& n, double* F, const double* X, double* E, double* W);

// Sorts E(1..n) ascending by pairwise exchange (i < j, exchanged when
// E(j) < E(i); equal values never), moving the columns of C (n x n) alike.
// The exchange order fixes which of two equal energies of different blocks
// comes first.
void eigsort_(const int32_t& n, double* E, double* C);
