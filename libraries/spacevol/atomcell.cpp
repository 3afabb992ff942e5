#include "libraries/spacevol/atomcell.h"

#include <cmath>

namespace ov::spacevol {

void gather_planes(const PlaneSet& set, int32_t atom, double radius, AtomCell& cell) {
  cell.radius = radius;
  cell.planes.clear();
  cell.crossings.clear();
  cell.buried = false;
  for (const PlaneRef& ref : set.lists[static_cast<size_t>(atom)]) {
    if (set.embedded(ref.partner)) continue;
    const Plane& pl = set.planes[static_cast<size_t>(ref.plane)];
    if (pl.side[ref.side].num_arcs == kKilled) continue;
    CellPlane cp;
    cp.plane = ref.plane;
    cp.side = ref.side;
    cp.partner = ref.partner;
    cp.n = ref.side == 0 ? pl.normal : -pl.normal;
    cp.e = pl.offset(ref.side);
    cp.rho_sq = pl.rho_sq;
    cell.planes.push_back(cp);
  }
}

void pair_planes(AtomCell& cell) {
  const double r2 = cell.radius * cell.radius;
  const auto m = static_cast<int32_t>(cell.planes.size());
  for (int32_t p = 0; p < m; ++p) {
    for (int32_t q = p + 1; q < m; ++q) {
      CellPlane& a = cell.planes[static_cast<size_t>(p)];
      CellPlane& b = cell.planes[static_cast<size_t>(q)];
      const Vec3 l = cross(a.n, b.n);
      const double l2 = norm2(l);
      const double c = dot(a.n, b.n);
      if (l2 >= kTol) {
        // Nearest point of the line of intersection to the centre.
        const double beta = (b.e - c * a.e) / (1 - c * c);
        const double alpha = a.e - beta * c;
        const Vec3 P = alpha * a.n + beta * b.n;
        const double P2 = norm2(P);
        if (P2 <= r2) {
          const double t = std::sqrt((r2 - P2) / l2);
          cell.crossings.push_back({p, q, P - t * l, P + t * l});
          continue;
        }
      }
      // The circles do not cross, so each lies wholly on one side of the
      // other's plane; its centre e n tells which.
      const bool p_cut_by_q = a.e * c - b.e > kTol;  // p's circle inside q's cut-away cap
      const bool q_cut_by_p = b.e * c - a.e > kTol;
      if (p_cut_by_q && q_cut_by_p) {
        cell.buried = true;  // the kept caps do not meet
      } else if (p_cut_by_q) {
        a.state = kHidden;
      } else if (q_cut_by_p) {
        b.state = kHidden;
      } else if (l2 < kTol && c > 0 && std::fabs(a.e - b.e) <= kTol) {
        b.state = kHidden;  // one plane twice: keep the first
      } else if (l2 < kTol && c < 0 && a.e + b.e <= kTol) {
        cell.buried = true;  // opposite planes whose kept sides share at most a circle
      }
    }
  }
}

}  // namespace ov::spacevol
