// Boys-function tables F_m(T), m = 0..4, of the potential kernels.
//
// Two table sets are built from the engine's F6 samples on the grid
// T_j = -0.05 + 0.025 j (abinitio/basis/tables.h) by downward recursion; they
// stay separate from the engine's own tables.  Table point k = 0..801 stands
// for T = 0.025 k.  The first set (A, D, E) serves boys_on_points with a
// quadratic form per interval; the second (A, B, C) serves RYSPOL with
// Everett's cubic (throwback 0.18393).  From T = 20 on both use the
// asymptotic form.  All entries are floats.
#pragma once

#include <array>
#include <cstdint>

namespace ov::graphics {

inline constexpr int kBoysGridPoints = 806;
inline constexpr int kBoysTablePoints = kBoysGridPoints - 4;  // 802
inline constexpr int kBoysOrders = 5;
inline constexpr int kRyspolMaxValues = 200;
inline constexpr float kBoysAsymptoticFrom = 20.0f;

using boys_row = std::array<float, kBoysTablePoints>;

struct boys_quadratic_tables {
  std::array<boys_row, kBoysOrders> A, D, E;  // D, E: entries 0..800 used
};
struct boys_cubic_tables {
  std::array<boys_row, kBoysOrders> A, B, C;
};

extern boys_quadratic_tables boys_quadratic;
extern boys_cubic_tables boys_cubic;

// Builds the first set (boys_quadratic) from the F6 samples.
void RYSINIT();
// Builds the second set (boys_cubic); building it again gives the same numbers.
void polpot_boys_tables();
// From n grid values y fills n - 4 entries of A (value at grid point k + 2),
// B (forward difference) and C ((d2 - 0.18393 d4) / 6 at grid point k + 2).
void everett_tables(int n, float* A, float* B, float* C, const double* y);

// Orders F_0..F_L needed by a pair class 1..6 (1, 2, 3, 3, 4, 5); 0 outside.
int boys_orders_of_class(int pair_class);

// F_m(T_i) into F[m * n + i] for the n values of T (n at most 128) and the
// orders of `pair_class`.  `low`, `high` (positions below and from 20) and
// `prow`, `xrow`, `krow` are scratch rows of n entries.  Needs RYSINIT.
void boys_on_points(const float* T, float* F, const int* pair_class, const int* n, int32_t* low, int32_t* high,
                    float* prow, float* xrow, int32_t* krow);

// F_0..F_4 of each of the NN values of T, five consecutive floats per value.
// More than 200 values end the program with code 12.  Needs
// polpot_boys_tables.
void RYSPOL(const float* T, float* F, const int* NN);

}  // namespace ov::graphics
