// Component-quartet tables of the d-shell classes: the full list cq4 of
// every component quartet of classes 7-21 (formlxyz_), and the planar lists
// (formlxyz3c_) that keep only the quartets distinct under shell
// coincidences, split by the parity of the summed y exponents.  Built once
// per gradient evaluation before the d-shell driver runs; the density-factor
// routines walk them.
#pragma once

#include <array>
#include <cstdint>

#include "abinitio/dderiv/dclasses.h"

namespace ov::dderiv {

inline constexpr int32_t kCq4Entries = ov::intbase::kDComponents;  // 4518
inline constexpr int32_t kOddEntries = 5031;
inline constexpr int32_t kEvenEntries = 5498;
inline constexpr int32_t kParEntries = kOddEntries + kEvenEntries;  // 10529
// A cqstart table: 8 patterns x 21 classes, entry (q, class) at
// (q - 1) + 8 (class - 1).
inline constexpr int32_t kStartEntries = 8 * kClassCount;

constexpr int32_t start_slot(int32_t q, int32_t iclass) { return (q - 1) + 8 * (iclass - 1); }

// Coincidence pattern q = 1 + b1 + 2 b2 + 4 b3 (b = 0: the positions hold
// one shell: 1 and 2, 3 and 4, the pair (1,2) and the pair (3,4)).
constexpr int32_t pattern(int32_t b1, int32_t b2, int32_t b3) { return 1 + b1 + 2 * b2 + 4 * b3; }

// Read-only columns of a component-quartet list (entries numbered from 1 in
// the text, 0-based here): x, y, z index, sp code, weight.
struct QuartetColumns {
  const int32_t* x = nullptr;
  const int32_t* y = nullptr;
  const int32_t* z = nullptr;
  const int32_t* sp = nullptr;
  const double* weight = nullptr;
};

// The planar lists as formd3c_ reads them.
struct PlanarColumns {
  QuartetColumns odd, even;
  const int32_t* par = nullptr;
  const int32_t* start_odd = nullptr;
  const int32_t* start_even = nullptr;
  const int32_t* start_all = nullptr;
};

// Storage of cq4, for callers that keep the tables themselves.
struct Cq4Table {
  std::array<int32_t, kCq4Entries> x{}, y{}, z{}, sp{};
  std::array<double, kCq4Entries> weight{};
  QuartetColumns columns() const { return {x.data(), y.data(), z.data(), sp.data(), weight.data()}; }
};

// Storage of the planar lists.
struct PlanarTables {
  std::array<int32_t, kOddEntries> ox{}, oy{}, oz{}, osp{};
  std::array<double, kOddEntries> ow{};
  std::array<int32_t, kEvenEntries> ex{}, ey{}, ez{}, esp{};
  std::array<double, kEvenEntries> ew{};
  std::array<int32_t, kParEntries> par{};
  std::array<int32_t, kStartEntries> start_odd{}, start_even{}, start_all{};
  PlanarColumns columns() const {
    return {{ox.data(), oy.data(), oz.data(), osp.data(), ow.data()},
            {ex.data(), ey.data(), ez.data(), esp.data(), ew.data()},
            par.data(),
            start_odd.data(),
            start_even.data(),
            start_all.data()};
  }
};

// Calls f(c1, c2, c3, c4) (components from 1) over the component quartets of
// class iclass that are distinct under pattern (b1, b2, b3), in the order
// of the planar lists: c4 fastest; c2 <= c1 when b1 = 0, c4 <= c3 when
// b2 = 0, and (c3, c4) <= (c1, c2), c3 compared first, when b3 = 0.
template <class F>
void planar_loops(int32_t iclass, int32_t b1, int32_t b2, int32_t b3, F&& f) {
  const auto& n = ov::intbase::kClassCounts[iclass];
  for (int32_t c1 = 1; c1 <= n[0]; ++c1)
    for (int32_t c2 = 1; c2 <= (b1 == 0 ? c1 : n[1]); ++c2)
      for (int32_t c3 = 1; c3 <= (b3 == 0 ? c1 : n[2]); ++c3) {
        int32_t u4 = b2 == 0 ? c3 : n[3];
        if (b3 == 0 && c3 == c1) u4 = c2;
        for (int32_t c4 = 1; c4 <= u4; ++c4) f(c1, c2, c3, c4);
      }
}

// Whether the types of class iclass allow pattern (b1, b2, b3): one shell in
// positions 1 and 2 needs t1 = t2, in 3 and 4 t3 = t4, and one pair in both
// places t1 = t3 and t2 = t4.
bool pattern_allowed(int32_t iclass, int32_t b1, int32_t b2, int32_t b3);

}  // namespace ov::dderiv

// cq4: every component quartet of classes 7..21 in class order, c4 fastest;
// five columns of at least 4518 entries (x, y, z index, sp code, weight
// 4 N1 N2 N3 N4), all written.
void formlxyz_(int32_t* x, int32_t* y, int32_t* z, int32_t* sp, double* weight);

// The planar lists: odd (5031 entries) and even (5498) columns as in cq4 but
// with weight N1 N2 N3 N4, the parity of each generated quartet (10529: 1 odd,
// 0 even) and the three 8 x 21 start tables (1-based positions of each
// generated block, 0 for blocks not generated).
void formlxyz3c_(int32_t* ox, int32_t* oy, int32_t* oz, int32_t* osp, double* ow, int32_t* ex, int32_t* ey,
                 int32_t* ez, int32_t* esp, double* ew, int32_t* par, int32_t* start_odd, int32_t* start_even,
                 int32_t* start_all);

namespace ov::dderiv {
// Both builds into the storage records.
void build_tables(Cq4Table& cq4, PlanarTables& planar);
}  // namespace ov::dderiv
