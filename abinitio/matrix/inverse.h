// In-place inverse of a small dense matrix: Gauss-Jordan elimination with
// complete pivoting (the IBM SSP MINV scheme).
#pragma once

#include <cstdint>

// A (square, order n, column order) is replaced by its inverse.  D is a
// completion flag, NOT the determinant: 1.0 when the inversion completed, 0.0
// when a pivot was exactly zero or not a number (A is then left partly
// transformed).  There is no tolerance: a nearly singular matrix is inverted
// with large elements.  L and M are work vectors of n integers (the pivot row
// and column of each step).
void minv_(double* A, const int32_t& n, double& D, int32_t* L, int32_t* M);
