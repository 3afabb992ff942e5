// LU decomposition by Crout's method with implicit scaling and partial
// pivoting, and the solve that uses it (the normal equations of the
// regression fits and of the plot curves' least-squares fits).
//
// Matrices are n x n doubles row by row, element (i, j) at i*n + j.
#pragma once

namespace ov::benchtop {

// Replaces `a` by the factors of its row-permuted form: L strictly below
// the diagonal (its unit diagonal not stored), U on and above it.
// permutation[j] is the row swapped with row j at step j (0-based); parity
// is +1.0 or -1.0 for an even or odd number of swaps.  Among candidates of
// equal scaled size the later row is the pivot.  A pivot that comes out 0
// is replaced by 1.0e-20, so a matrix that turns singular on the way gives
// huge but finite factors.
// Returns 0, or 1 when a row is all zeros: `a` is then left as it was and
// parity is 1.0.  Any n >= 0 (the scale factors are sized from n).
int LUDecompose(double* a, int n, int* permutation, double* parity);

// Solves (the matrix factored into lu) x = b in place: b becomes x.
// `pivots` is LUDecompose's permutation.  The forward pass starts at the
// first non-zero entry of the permuted b.
void LUBackSubstitute(const double* lu, int n, const int* pivots, double* b);

}  // namespace ov::benchtop
