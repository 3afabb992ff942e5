// Mode reordering and step correction of the Lagrange-multiplier optimiser.
#include "abinitio/optimise/conorder.h"

#include <algorithm>
#include <utility>

#include "utils/format.h"
#include "utils/output.h"

namespace {

// Exchanges eigenvalues i and j (1-based) and their columns of V.
void exchange(int64_t ld, int32_t i, int32_t j, double* b, double* V) {
  std::swap(b[i - 1], b[j - 1]);
  std::swap_ranges(V + (i - 1) * ld, V + i * ld, V + (j - 1) * ld);
}

// Ascending eigenvalues over positions lo..hi (1-based) by exchange.
void sort_range(int64_t ld, int32_t lo, int32_t hi, double* b, double* V) {
  for (int32_t a = lo; a <= hi; ++a)
    for (int32_t i = a + 1; i <= hi; ++i)
      if (b[i - 1] < b[a - 1]) exchange(ld, a, i, b, V);
}

}  // namespace

void conorder_(const int32_t& nt, const int32_t& n, const int32_t& r, const int32_t& f, int32_t* keys,
               double* weights, double* b, double* V) {
  const int64_t ld = nt;
  for (int32_t e = 1; e <= f; ++e) {
    const double* v = V + (e - 1) * ld;
    double w = 0.0;
    for (int64_t q = n; q < ld; ++q) w += v[q] * v[q];
    weights[e - 1] = w;
    // keys maps each rank to the column holding its mode. Later column exchanges swap the two
    // entries as well, so the map stays true throughout.
    keys[e - 1] = e;
  }
  for (int32_t a = 1; a <= f; ++a)
    for (int32_t i = a; i <= f; ++i)
      if (weights[i - 1] > weights[a - 1]) {
        std::swap(weights[i - 1], weights[a - 1]);
        std::swap(keys[i - 1], keys[a - 1]);
      }
  int32_t moved = 0;
  for (int32_t a = 1; a <= r; ++a) {
    if (keys[a - 1] <= r) continue;
    ++moved;
    for (int32_t i = r + 1; i <= f; ++i) {
      // The scan goes on after the first exchange. With keys 3, 4, 1, 2 and r = 2, the heaviest
      // mode moves from column 3 to column 1 and then to column 2, still within the first r.
      if (keys[i - 1] > r) continue;
      const int32_t ka = keys[a - 1], ki = keys[i - 1];
      ov::out::write_line(" ** Warning:  Exchanging modes " + ov::fmt::I(ka, 3) + " and " + ov::fmt::I(ki, 3) +
                          " **");
      std::swap(keys[a - 1], keys[i - 1]);
      exchange(ld, ka, ki, b, V);
    }
  }
  if (moved == 0) return;
  // The two ranges are sorted apart because one sort over 1..f could carry a heavy mode out of the
  // first r columns. Eigenvalues -1, -2, -4, -3 with r = 2 become -2, -1, -4, -3.
  sort_range(ld, 1, r, b, V);
  sort_range(ld, r + 1, f, b, V);
}

void modd_(const int32_t& n, const double* xold, const double* xnew, double* step) {
  // With xold 1.0, xnew 1.5 and step 0.1 the result is 0.6.
  for (int32_t i = 0; i < n; ++i) step[i] = xnew[i] + step[i] - xold[i];
}
