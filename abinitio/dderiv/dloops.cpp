// The root sum is a template over the root count, so each of 2..5 roots is
// one written-out sum with no inner loop.
#include "abinitio/dderiv/dloops.h"

#include <cassert>
#include <cmath>
#include <utility>

using ov::dderiv::DList;

namespace {

// sum_r a(oa + rT) b(ob + rT) c(oc + rT), positions 1-based.
template <int... R>
inline double rsum(const double* a, const double* b, const double* c, int oa, int ob, int oc, int T,
                   std::integer_sequence<int, R...>) {
  // The position already selects the axis block, so one shift R * T serves all three factors. With
  // T = 9, position 4 at root 2 reads element 4 - 1 + 18 = 21.
  return ((a[oa - 1 + R * T] * b[ob - 1 + R * T] * c[oc - 1 + R * T]) + ...);
}

template <int NR>
inline double sum3(const double* a, const double* b, const double* c, int oa, int ob, int oc, int T) {
  return rsum(a, b, c, oa, ob, oc, T, std::make_integer_sequence<int, NR>{});
}

// The sp codes count from 1, so code 1 reads table[0] and a code of 0 would read before the table.
inline double weight(const DList& L, int t, const double* table) { return L.factor[t] * table[L.sp[t] - 1]; }

// Axis components fed by one list.
enum Feed { kX = 1, kY = 2, kZ = 4 };

// Adds the terms of L into the centre vectors vec[0..n-1] with derivative
// arrays dg[0..n-1], feeding the components in feed.
template <int NR>
void contract(const DList& L, int feed, int n, double* const* vec, const double* g, const double* const* dg,
              const double* table, int T, bool screen, double thresh) {
  // Terms are added in list order, and a list with count 0 leaves the vectors as they are.
  for (int t = 0; t < L.count; ++t) {
    const double w = weight(L, t, table);
    // The negated comparison drops a term whose |w| equals thresh, and also one whose w is NaN.
    // With thresh 0 it drops just these and the zero weights.
    if (screen && !(std::fabs(w) > thresh)) continue;
    const int ox = L.x[t], oy = L.y[t], oz = L.z[t];
    for (int k = 0; k < n; ++k) {
      const double* d = dg[k];
      // Each axis factor depends on its own coordinate alone, so d replaces g on one axis per
      // component. A feed of kX | kZ is 5 and touches slots 0 and 2.
      if (feed & kX) vec[k][0] += w * sum3<NR>(d, g, g, ox, oy, oz, T);
      if (feed & kY) vec[k][1] += w * sum3<NR>(g, d, g, ox, oy, oz, T);
      if (feed & kZ) vec[k][2] += w * sum3<NR>(g, g, d, ox, oy, oz, T);
    }
  }
}

using Contract = void (*)(const DList&, int, int, double* const*, const double*, const double* const*, const double*,
                          int, bool, double);

// The contraction of a root count, or nullptr for a count outside 2..5.
Contract for_roots(int32_t nroots) {
  // The choice is made once per call, so the term loop in contract never tests the root count.
  switch (nroots) {
    case 2: return contract<2>;
    case 3: return contract<3>;
    case 4: return contract<4>;
    case 5: return contract<5>;
    default: return nullptr;
  }
}

}  // namespace

void loopi_(double* vec, const double* g2d, const double* dg, const double* table, const DList& xlist,
            const DList& ylist, const DList& zlist, const int32_t& T, const int32_t& nroots) {
  assert(nroots >= 2 && nroots <= 5 && "loopi_: 2..5 roots");
  Contract f = for_roots(nroots);
  // With assertions compiled out a stray count reaches this line, and without the fallback the
  // calls below would go through a null pointer.
  if (!f) f = contract<2>;
  double* v[1] = {vec};
  const double* d[1] = {dg};
  // Each list writes a different component, so the order of the three calls does not change the
  // result. The 0.0 is not consulted because screening is off.
  f(zlist, kZ, 1, v, g2d, d, table, T, false, 0.0);
  f(xlist, kX, 1, v, g2d, d, table, T, false, 0.0);
  f(ylist, kY, 1, v, g2d, d, table, T, false, 0.0);
}

void loopik_(double* vec1, double* vec2, const double* g2d, const double* dg1, const double* dg2, const double* table,
             const DList& perp, const DList& inplane, const int32_t& T, const int32_t& nroots, const double& thresh) {
  assert(nroots >= 2 && nroots <= 5 && "loopik_: 2..5 roots");
  const Contract f = for_roots(nroots);
  // Returning before the first contraction leaves both vectors untouched for a stray count.
  if (!f) return;
  double* v[2] = {vec1, vec2};
  const double* d[2] = {dg1, dg2};
  f(perp, kY, 2, v, g2d, d, table, T, true, thresh);
  f(inplane, kX | kZ, 2, v, g2d, d, table, T, true, thresh);
}

void loopijk_(double* target, const double* g2d, const double* dg1, const double* dg2, const double* dg3,
              const double* table, const DList& list, const int32_t& T, const int32_t& nroots, const double& thresh) {
  assert(nroots >= 2 && nroots <= 5 && "loopijk_: 2..5 roots");
  const Contract f = for_roots(nroots);
  if (!f) return;
  // Centre k owns target[3k] to target[3k + 2], so y of the third centre is target[7].
  double* v[3] = {target, target + 3, target + 6};
  const double* d[3] = {dg1, dg2, dg3};
  f(list, kX | kY | kZ, 3, v, g2d, d, table, T, true, thresh);
}

void loopijkp_(double* target, const double* g2d, const double* dg1, const double* dg2, const double* dg3,
               const double* table, const DList& perp, const DList& inplane, const int32_t& T, const int32_t& nroots,
               const double& thresh) {
  assert(nroots >= 2 && nroots <= 5 && "loopijkp_: 2..5 roots");
  const Contract f = for_roots(nroots);
  if (!f) return;
  double* v[3] = {target, target + 3, target + 6};
  const double* d[3] = {dg1, dg2, dg3};
  // The two calls write disjoint components, y here and x and z below, so no term is counted
  // twice.
  f(perp, kY, 3, v, g2d, d, table, T, true, thresh);
  f(inplane, kX | kZ, 3, v, g2d, d, table, T, true, thresh);
}
