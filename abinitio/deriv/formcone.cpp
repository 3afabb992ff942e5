// Expansion coefficients of one-electron pair products about P, and the
// pair-type tables the one-electron derivative routines share.
#include <cstdio>
#include <cstdlib>

#include "abinitio/deriv/onederiv.h"

namespace ov::deriv {

namespace {
// First entry of each pair (i, j), i = 0..5, j = 0..2, in an axis table.
constexpr int32_t kBase[6][3] = {{-1, 0, 1}, {3, 4, 6}, {9, 11, 14}, {18, 20, 22}, {25, 27, 30}, {33, 36, 39}};
constexpr int32_t kLa[7] = {0, 0, 0, 0, 1, 1, 2};
constexpr int32_t kLb[7] = {0, 0, 1, 2, 1, 2, 2};
constexpr int32_t kRoots[7] = {0, 1, 2, 2, 2, 3, 3};

double binom(int32_t n, int32_t k) {
  double r = 1.0;
  for (int32_t t = 1; t <= k; ++t) r = r * (n - k + t) / t;
  return r;
}

double ipow(double x, int32_t n) {
  double r = 1.0;
  for (int32_t t = 0; t < n; ++t) r *= x;
  return r;
}
}  // namespace

void check_pair_type(int32_t ityp, const char* who) {
  if (ityp >= 1 && ityp <= 6) return;
  std::fprintf(stderr, "%s: one-electron pair type %d outside 1-6\n", who, ityp);
  std::abort();
}

int32_t pair_l_a(int32_t ityp) { return kLa[ityp]; }
int32_t pair_l_b(int32_t ityp) { return kLb[ityp]; }
int32_t pair_roots(int32_t ityp) { return kRoots[ityp]; }

int32_t cof_index(int32_t i, int32_t j, int32_t k) {
  if (i < 0 || i > 5 || j < 0 || j > 2 || k < 0 || k >= i + j) return -1;
  if (i <= 2) return kBase[i][j] + k;
  return k % 2 == 0 ? kBase[i][j] + k / 2 : -1;
}

}  // namespace ov::deriv

void formcone_(const double* pa, const double* pb, double* cof, int32_t ityp) {
  using namespace ov::deriv;
  check_pair_type(ityp, "formcone_");
  const int32_t la = kLa[ityp], lb = kLb[ityp];
  // Every coefficient the attraction factors read (i <= la), and the even
  // ones the overlap and kinetic derivatives read (i up to la + 3).
  for (int32_t axis = 0; axis < 3; ++axis) {
    double* t = cof + 43 * axis;
    for (int32_t i = 0; i <= la + 3; ++i)
      for (int32_t j = 0; j <= lb; ++j)
        for (int32_t k = 0; k < i + j; ++k) {
          const int32_t at = cof_index(i, j, k);
          if (at < 0 || (i > la && k % 2 != 0)) continue;
          double c = 0.0;
          for (int32_t r = (k > j ? k - j : 0); r <= (i < k ? i : k); ++r)
            c += binom(i, r) * binom(j, k - r) * ipow(pa[axis], i - r) * ipow(pb[axis], j - k + r);
          t[at] = c;
        }
  }
}
