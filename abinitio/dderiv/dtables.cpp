/*
 * Fills the component tables for the classes from kFirstDClass to kClassCount. One table lists
 * every component quartet of a class; the planar ones split the quartets of each allowed pattern
 * by the parity of their summed y powers. Running counters place the entries, so the loop order is
 * the table layout, and readers must walk it in the same order.
 */
#include "abinitio/dderiv/dtables.h"

#include <cassert>

namespace ov::dderiv {

// A zero flag needs matching types: b1 within the first pair, b2 within the second, b3 between the
// pairs. Types {2, 1, 1, 1} force b1 = b3 = 1 and leave b2 free, so two patterns remain; four
// equal types allow all eight.
bool pattern_allowed(int32_t iclass, int32_t b1, int32_t b2, int32_t b3) {
  const auto& t = ov::intbase::kClassTypes[iclass];
  return (b1 != 0 || t[0] == t[1]) && (b2 != 0 || t[2] == t[3]) && (b3 != 0 || (t[0] == t[2] && t[1] == t[3]));
}

void build_tables(Cq4Table& cq4, PlanarTables& p) {
  formlxyz_(cq4.x.data(), cq4.y.data(), cq4.z.data(), cq4.sp.data(), cq4.weight.data());
  formlxyz3c_(p.ox.data(), p.oy.data(), p.oz.data(), p.osp.data(), p.ow.data(), p.ex.data(), p.ey.data(),
              p.ez.data(), p.esp.data(), p.ew.data(), p.par.data(), p.start_odd.data(), p.start_even.data(),
              p.start_all.data());
}

}  // namespace ov::dderiv

using namespace ov::dderiv;

void formlxyz_(int32_t* x, int32_t* y, int32_t* z, int32_t* sp, double* weight) {
  int32_t e = 0;
  for (int32_t ic = kFirstDClass; ic <= kClassCount; ++ic) {
    assert(e == cq4_start(ic) && "formlxyz_: class blocks follow each other");
    const auto& n = ov::intbase::kClassCounts[ic];
    // c4 runs fastest. With counts {6, 3, 1, 1}, the quartet (2, 3, 1, 1) sits 1 * 3 + 2 = 5
    // places after the class start.
    for (int32_t c1 = 1; c1 <= n[0]; ++c1)
      for (int32_t c2 = 1; c2 <= n[1]; ++c2)
        for (int32_t c3 = 1; c3 <= n[2]; ++c3)
          for (int32_t c4 = 1; c4 <= n[3]; ++c4, ++e) {
            const QuartetEntry q = quartet_entry(ic, {c1, c2, c3, c4});
            x[e] = q.x;
            y[e] = q.y;
            z[e] = q.z;
            sp[e] = q.sp;
            weight[e] = 4.0 * q.norm;
          }
  }
  assert(e == kCq4Entries);
}

void formlxyz3c_(int32_t* ox, int32_t* oy, int32_t* oz, int32_t* osp, double* ow, int32_t* ex, int32_t* ey,
                 int32_t* ez, int32_t* esp, double* ew, int32_t* par, int32_t* start_odd, int32_t* start_even,
                 int32_t* start_all) {
  for (int32_t i = 0; i < kStartEntries; ++i) start_odd[i] = start_even[i] = start_all[i] = 0;
  int32_t odd = 0, even = 0, all = 0;
  for (int32_t ic = kFirstDClass; ic <= kClassCount; ++ic) {
    const auto& t = ov::intbase::kClassTypes[ic];
    for (int32_t b1 = 0; b1 <= 1; ++b1)
      for (int32_t b2 = 0; b2 <= 1; ++b2)
        for (int32_t b3 = 0; b3 <= 1; ++b3) {
          if (!pattern_allowed(ic, b1, b2, b3)) continue;
          const int32_t slot = start_slot(pattern(b1, b2, b3), ic);
          // Starts are 1-based, so the 0 set above marks a pattern that is not allowed. After 10
          // odd and 14 even entries the next starts are 11, 15 and 25.
          start_odd[slot] = odd + 1;
          start_even[slot] = even + 1;
          start_all[slot] = all + 1;
          planar_loops(ic, b1, b2, b3, [&](int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
            const QuartetEntry q = quartet_entry(ic, {c1, c2, c3, c4});
            const int32_t ly = kComponents[t[0]][c1 - 1].ly + kComponents[t[1]][c2 - 1].ly +
                               kComponents[t[2]][c3 - 1].ly + kComponents[t[3]][c4 - 1].ly;
            if (ly % 2 == 0) {
              // par keeps the loop order that the split loses: 0 means the next entry is in the
              // even table, 1 in the odd one.
              par[all++] = 0;
              ex[even] = q.x, ey[even] = q.y, ez[even] = q.z, esp[even] = q.sp, ew[even] = q.norm;
              ++even;
            } else {
              par[all++] = 1;
              ox[odd] = q.x, oy[odd] = q.y, oz[odd] = q.z, osp[odd] = q.sp, ow[odd] = q.norm;
              ++odd;
            }
          });
        }
  }
  assert(odd == kOddEntries && even == kEvenEntries && all == kParEntries);
}
