/*
 * Solves dense linear systems in two steps: a square matrix is factored in place into triangular
 * factors with scaled partial pivoting, then a right-hand side is solved by forward and back
 * substitution. The matrix is stored row by row in one array, and the lower factor's diagonal of
 * ones is not stored. LUBackSubstitute needs the factors and pivots of a LUDecompose call that
 * returned 0, and overwrites b with the solution.
 */
#include "benchtop/sheet/formula/lu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace ov::benchtop {

namespace {
constexpr double kTiny = 1.0e-20;
}

int LUDecompose(double* a, int n, int* permutation, double* parity) {
  *parity = 1.0;
  if (n <= 0) return 0;
  const size_t un = static_cast<size_t>(n);
  auto at = [a, un](int i, int j) -> double& { return a[static_cast<size_t>(i) * un + static_cast<size_t>(j)]; };

  // Implicit scaling: each row's pivot candidates are weighed against the
  // row's largest element.  All rows are looked at before anything changes.
  std::vector<double> scale(un);
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(at(i, j)));
    if (big == 0.0) return 1;
    scale[static_cast<size_t>(i)] = 1.0 / big;
  }

  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      double sum = at(i, j);
      for (int k = 0; k < i; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i < n; ++i) {
      double sum = at(i, j);
      for (int k = 0; k < j; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
      const double weighed = scale[static_cast<size_t>(i)] * std::fabs(sum);
      if (weighed >= big) {
        big = weighed;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 0; k < n; ++k) std::swap(at(imax, k), at(j, k));
      *parity = -*parity;
      // A one-way copy is enough, because the scale of row j is not read again.
      scale[static_cast<size_t>(imax)] = scale[static_cast<size_t>(j)];
    }
    permutation[j] = imax;
    // A zero pivot becomes tiny so that the divisions can go on. A singular matrix without a zero
    // row therefore still returns 0.
    if (at(j, j) == 0.0) at(j, j) = kTiny;
    if (j < n - 1) {
      const double inverse = 1.0 / at(j, j);
      for (int i = j + 1; i < n; ++i) at(i, j) *= inverse;
    }
  }
  return 0;
}

void LUBackSubstitute(const double* lu, int n, const int* pivots, double* b) {
  const size_t un = static_cast<size_t>(n);
  auto at = [lu, un](int i, int j) { return lu[static_cast<size_t>(i) * un + static_cast<size_t>(j)]; };
  int first = -1;  // first non-zero entry of the permuted b
  for (int i = 0; i < n; ++i) {
    // The row swaps are replayed here one by one, so b must come in its original order.
    const int p = pivots[i];
    double sum = b[p];
    b[p] = b[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) sum -= at(i, j) * b[j];
    } else if (sum != 0.0) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= at(i, j) * b[j];
    b[i] = sum / at(i, i);
  }
}

}  // namespace ov::benchtop
