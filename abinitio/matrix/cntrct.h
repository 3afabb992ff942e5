// Packing a square symmetric matrix into the engine's packed triangle.
#pragma once

#include <cstdint>

// P(i(i-1)/2 + j) = S(i, j) for i = 1..n, j = 1..i: the lower triangle of the
// square S (order n, column order) row by row into n(n+1)/2 values, copied
// unchanged.  The upper triangle of S is not read.  n <= 0 writes nothing.
// S and P are different arrays.
void cntrct_(const int32_t& n, const double* S, double* P);
