// The optimiser's Hessian update from the last step, and the square
// matrix-vector product it shares with the GDIIS step.
//
// The Hessian is the full n x n matrix, column order, hartree/bohr^2; s is
// the last step (bohr), the gradients hartree/bohr.
#pragma once

#include <cstdint>

// y = A x for the square A (order n): y cleared, then y(i) += x(j) A(i, j)
// column by column.  y must not share storage with A or x.
void dmmult_(const int32_t& n, const double* A, const double* x, double* y);

// Update kinds.
inline constexpr int32_t kUpdatePowell = 0;  // transition states: may build up a negative eigenvalue
inline constexpr int32_t kUpdateBfgs = 2;    // minima: keeps H positive definite while y.s > 0

// H += the BFGS (kind 2) or Powell (kind 0) correction for the step s and the
// gradient change y = gnew - gold; each pair (i, j) is formed once and
// written to both halves, so H stays exactly symmetric.  BFGS skips the
// update when y.s is below 1e-8; Powell leaves H alone for a zero step.
// work1 receives y (BFGS), work2 H s (and for Powell y - H s); both n long.
void updhes_(const int32_t& n, const int32_t& kind, const int32_t& print, double* H, const double* s,
             const double* gnew, const double* gold, double* work1, double* work2);
