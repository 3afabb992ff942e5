#include "abinitio/intbase/boys.h"

#include <cassert>
#include <cmath>

#include "abinitio/basis/tables.h"
#include "abinitio/frame/exit.h"
#include "utils/output.h"

namespace ov::boys {

Interval g_table[kRows];
bool g_built = false;

void stop_unbuilt() {
  ov::out::write_line("");
  ov::out::write_line("  Boys function table used before it was built");
  ov::out::write_line("");
  static const char kReason[] = "Boys function table used before it was built";
  ovexitsf_(1, kReason, static_cast<int>(sizeof kReason - 1));
}

}  // namespace ov::boys

namespace {

using ov::boys::kOrders;
using ov::boys::kRows;
static_assert(kRows == kBoysF6Points - 4, "evtab_ gives four rows fewer than its samples");
constexpr double kStep = 0.025;

}  // namespace

// The one-electron code keeps its own table of F0 ... F4 from the same
// samples (rysinit_ in basis/boys.cpp); see there why the two are not one.
void sfsmalli_() {
  // 1/(2m + 1) for m = 1..5; order 0 needs no division.
  static constexpr double kInverse[kOrders] = {1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11};
  double Y[kBoysF6Points];
  // evtab_ writes one order's columns; they are laid out by interval below.
  double V[kRows], D[kRows], S[kRows];
  for (int32_t j = 0; j < kBoysF6Points; ++j) Y[j] = kBoysF6[j];
  for (int m = kOrders - 1; m >= 0; --m) {
    // The abscissa is advanced by additions so that the third point is 0 exactly.
    double T = kBoysF6Origin;
    for (int32_t j = 0; j < kBoysF6Points; ++j) {
      Y[j] = 2.0 * T * Y[j] + std::exp(-T);
      if (m > 0) Y[j] *= kInverse[m];
      T += kStep;
    }
    evtab_(kBoysF6Points, V, D, S, Y);
    for (int32_t k = 0; k < kRows; ++k) {
      ov::boys::Interval& r = ov::boys::g_table[k];
      r.V[m] = V[k];
      r.D[m] = D[k];
      r.S[m] = S[k];
      // The last interval's right curvature is never read (T < 20.025).
      r.S1[m] = k + 1 < kRows ? S[k + 1] : 0.0;
    }
  }
  ov::boys::g_built = true;
}

void sfsmall_(double T, double* F, int32_t n) { ov::boys::interpolate(T, F, n); }
