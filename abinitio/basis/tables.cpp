#include "abinitio/basis/tables.h"

void evtab_(const int32_t& n, double* a, double* b, double* c, const double* f) {
  // Throwback constant of Comrie: second differences d2 - 0.18393 d4 carry
  // most of the fourth-difference correction of Everett's formula.
  constexpr double kThrowback = 0.18393;
  constexpr double kSixth = 0.16666666666666666;
  // f is 1-based in the formulas: fi(i) = f(i).
  auto fi = [f](int32_t i) { return f[i - 1]; };
  for (int32_t i = 3; i <= n - 2; ++i) {
    const int32_t j = i - 3;  // 0-based entry of grid point i
    a[j] = fi(i);
    b[j] = fi(i + 1) - fi(i);
    const double d2 = fi(i + 1) - 2.0 * fi(i) + fi(i - 1);
    const double d4 = fi(i + 2) - 4.0 * fi(i + 1) + 6.0 * fi(i) - 4.0 * fi(i - 1) + fi(i - 2);
    c[j] = (d2 - kThrowback * d4) * kSixth;
  }
}
