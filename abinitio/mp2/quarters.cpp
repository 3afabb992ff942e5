/*
 * Builds the (ia|jb) block one orbital i at a time: its first quarter goes through quarter_rows,
 * whose callback copies each run of b into place in out.
 */
#include "abinitio/mp2/quarters.h"

namespace ov::mp2 {

void ov_block(const StoreView& s, bool same, int32_t ncore, int32_t occ1, int32_t occ2, const double* C1,
              const double* C2, bool square_screen, double* T, double* out) {
  const int32_t nbf = s.nbf;
  const int64_t vir1 = nbf - occ1, vir2 = nbf - occ2;
  // An empty j range needs no test here, as quarter_rows then returns without calling back.
  if (occ1 - ncore < 1 || vir1 <= 0 || vir2 <= 0) return;
  const int64_t N = int64_t{occ1 - ncore} * vir1;       // same spin: order of the triangle
  const int64_t NB = int64_t{occ2 - ncore} * vir2;      // alpha-beta: row length
  std::vector<double> C1s;
  screened_copy(nbf, C1, s.packed() || square_screen, C1s);
  QuarterScratch q;
  for_each_first_quarter(s, C1, ncore + 1, occ1, square_screen, T, [&](int32_t i, const double* Ti) {
    const int32_t j0 = same ? i : ncore + 1;
    quarter_rows(nbf, s.npair, s.ia, Ti, C1s.data(), occ1 + 1, C2, j0, occ2, occ2 + 1, false, q,
                 [&](int32_t a, int32_t j, const double* z, int32_t) {
                   const int64_t P = (i - ncore - 1) * vir1 + (a - occ1);
                   // With N = 4, row P = 2 has offset 3, so its diagonal lands at element 4, right
                   // after row 1.
                   const int64_t base = same ? triangle_offset(P, N) : (P - 1) * NB;
                   double* row = out + base + (j - ncore - 1) * vir2 - occ2 - 1;  // row[b]
                   // When j = i, a b below a lies left of the diagonal, and its slot belongs to an
                   // earlier row.
                   const int32_t b0 = same && j == i ? a : occ2 + 1;
                   std::copy(z + (b0 - occ2 - 1), z + vir2, row + b0);
                 });
  });
}

}  // namespace ov::mp2
