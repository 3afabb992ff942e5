// The potential kernels' Boys tables and their two evaluators.
#include "graphics/grid/boys.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "abinitio/basis/tables.h"
#include "graphics/common/exit.h"

namespace ov::graphics {

boys_quadratic_tables boys_quadratic{};
boys_cubic_tables boys_cubic{};

namespace {

static_assert(kBoysGridPoints == ::kBoysF6Points);

constexpr int kCodeLimits = 12;

// Orders 0..4 of F on the grid, from the F6 samples rounded to floats.  The
// grid T and the recursion are kept in double: adding 0.025 in single
// precision drifts by 1e-5 near T = 20, well above the tables' own error.
template <class Store>
void build_orders(Store store) {
  // y starts as F_6 and is overwritten in place, the pass for m turning F_{m+1} into F_m = (2T
  // F_{m+1} + e^-T) / (2m + 1). The pass for m = 5 only feeds the next one and is not stored. At T
  // = 0 the result is 1 / (2m + 1), whatever came before.
  double y[kBoysGridPoints];
  for (int j = 0; j < kBoysGridPoints; ++j) y[j] = static_cast<float>(::kBoysF6[j]);
  for (int m = 5; m >= 0; --m) {
    for (int j = 0; j < kBoysGridPoints; ++j) {
      const double t = ::kBoysF6Origin + ::kBoysF6Step * j;
      y[j] = (2.0 * t * y[j] + std::exp(-t)) / (2 * m + 1);
    }
    if (m < kBoysOrders) store(m, y);
  }
}

// Splits the n values at 20 into position lists; returns the low count.
int split_at_twenty(const float* T, int n, int32_t* low, int32_t* high, int& high_count) {
  // The lists hold positions, not values, so that results can be scattered back in input order.
  // Exactly 20 goes to the high list.
  int nl = 0;
  high_count = 0;
  for (int i = 0; i < n; ++i) {
    if (T[i] < kBoysAsymptoticFrom)
      low[nl++] = i;
    else
      high[high_count++] = i;
  }
  return nl;
}

}  // namespace

void everett_tables(int n, float* A, float* B, float* C, const double* y) {
  if (n <= 4) return;
  // The engine's Everett builder, rounded to the floats these tables hold.
  std::vector<double> a(static_cast<size_t>(n)), b(a.size()), c(a.size());
  evtab_(n, a.data(), b.data(), c.data(), y);
  for (int k = 0; k + 4 < n; ++k) {
    A[k] = static_cast<float>(a[static_cast<size_t>(k)]);
    B[k] = static_cast<float>(b[static_cast<size_t>(k)]);
    C[k] = static_cast<float>(c[static_cast<size_t>(k)]);
  }
}

void RYSINIT() {
  boys_quadratic_tables& q = boys_quadratic;
  build_orders([&](int m, const double* y) {
    boys_row B{}, C{};
    everett_tables(kBoysGridPoints, q.A[m].data(), B.data(), C.data(), y);
    q.D[m].fill(0.0f);
    q.E[m].fill(0.0f);
    // With p the fraction inside an interval, Everett's form expands to A + (B - 2C[k] - C[k+1]) p
    // + 3C[k] p^2 + (C[k+1] - C[k]) p^3. E and D hold the first two factors, and the cubic term is
    // dropped. Needing C[k + 1], the loop stops at 800, and entry 801 keeps its zero.
    for (int k = 0; k + 1 < kBoysTablePoints; ++k) {
      q.D[m][k] = 3.0f * C[k];
      q.E[m][k] = B[k] - 2.0f * C[k] - C[k + 1];
    }
  });
}

void polpot_boys_tables() {
  boys_cubic_tables& c = boys_cubic;
  build_orders([&](int m, const double* y) {
    everett_tables(kBoysGridPoints, c.A[m].data(), c.B[m].data(), c.C[m].data(), y);
  });
}

int boys_orders_of_class(int pair_class) {
  static constexpr int kOrders[] = {0, 1, 2, 3, 3, 4, 5};
  return pair_class >= 1 && pair_class <= 6 ? kOrders[pair_class] : 0;
}

void boys_on_points(const float* T, float* F, const int* pair_class, const int* n, int32_t* low, int32_t* high,
                    float* prow, float* xrow, int32_t* krow) {
  const int count = *n;
  const int orders = boys_orders_of_class(*pair_class);
  if (count < 1 || orders < 1) return;
  int nh = 0;
  const int nl = split_at_twenty(T, count, low, high, nh);
  for (int l = 0; l < nl; ++l) {
    // T comes from squared distances; a negative rounding reads point 0.
    const float x = std::max(40.0f * T[low[l]], 0.0f);
    // The grid step is 1/40: T = 0.26 gives x = 10.4, interval 10 and p = 0.4. x is not negative
    // here, so the cast rounds down.
    const int k = static_cast<int>(x);
    xrow[l] = x;
    krow[l] = k;
    prow[l] = x - static_cast<float>(k);
  }
  const boys_quadratic_tables& q = boys_quadratic;
  for (int m = 0; m < orders; ++m) {
    float* row = F + static_cast<size_t>(m) * count;
    for (int l = 0; l < nl; ++l) {
      const int k = krow[l];
      const float p = prow[l];
      row[low[l]] = q.A[m][k] + p * (q.E[m][k] + p * q.D[m][k]);
    }
  }
  // kUp[m - 1] is (m - 0.5) / (pi / 4), so multiplying by u = (pi / 4) / T gives F_m = F_{m-1} (2m
  // - 1) / (2T), the upward recursion without its e^-T term.
  static constexpr float kUp[] = {0.63661975f, 1.9098593f, 3.1830988f, 4.4563384f};
  for (int h = 0; h < nh; ++h) {
    const int i = high[h];
    const float u = 0.7853982f / T[i];
    float f = std::sqrt(u);
    F[i] = f;
    for (int m = 1; m < orders; ++m) {
      f = f * kUp[m - 1] * u;
      F[static_cast<size_t>(m) * count + i] = f;
    }
  }
}

void RYSPOL(const float* T, float* F, const int* NN) {
  const int count = *NN;
  // Tested before the split, since low and high are fixed arrays of 200 entries.
  if (count > kRyspolMaxValues) {
    static const char kText[] = "***ERROR*** NN exceeds the array sizes in RYSPOL";
    graphics_exit_sf(&kCodeLimits, kText, static_cast<int>(sizeof kText - 1));
  }
  if (count < 1) return;
  int32_t low[kRyspolMaxValues], high[kRyspolMaxValues];
  int nh = 0;
  const int nl = split_at_twenty(T, count, low, high, nh);
  const boys_cubic_tables& c = boys_cubic;
  for (int l = 0; l < nl; ++l) {
    const int i = low[l];
    const float x = std::max(40.0f * T[i], 0.0f);
    const int k = static_cast<int>(x);
    const float p = x - static_cast<float>(k);
    // Both weights vanish at p = 0 and p = 1, so the form meets the grid values at both ends:
    // A[k], then A[k] + B[k], which is A[k + 1]. T below 20 keeps k + 1 within the 802 entries.
    const float cup = (p + 1.0f) * p * (p - 1.0f);
    const float cdown = p * (p - 1.0f) * (p - 2.0f);
    for (int m = 0; m < kBoysOrders; ++m)
      F[5 * i + m] = c.A[m][k] + p * c.B[m][k] + cup * c.C[m][k + 1] - cdown * c.C[m][k];
  }
  static constexpr float kHalf[] = {0.5f, 1.5f, 2.5f, 3.5f};
  for (int h = 0; h < nh; ++h) {
    const int i = high[h];
    float f = std::sqrt(0.7853982f / T[i]);
    F[5 * i] = f;
    for (int m = 1; m < kBoysOrders; ++m) {
      // The same upward step as in boys_on_points, written with T itself: at T = 20, F_1 is F_0 *
      // 0.5 / 20.
      f = f * kHalf[m - 1] / T[i];
      F[5 * i + m] = f;
    }
  }
}

}  // namespace ov::graphics
