#include "libraries/spacevol/planes.h"

#include <cmath>

namespace ov::spacevol {
namespace {

// Marks sphere k embedded: no further planes, and the ones it already has are
// killed on both sides so that its partners ignore them.
void embed(PlaneSet& set, int32_t k) {
  for (const PlaneRef& ref : set.lists[static_cast<size_t>(k)]) {
    Plane& p = set.planes[static_cast<size_t>(ref.plane)];
    p.side[0].num_arcs = p.side[1].num_arcs = kKilled;
  }
  set.count[static_cast<size_t>(k)] = -1;
}

}  // namespace

void build_planes(int32_t n, const Vec3* centre, const double* radius, PlaneSet& set, size_t reserve) {
  set.planes.clear();
  if (reserve > set.planes.capacity()) set.planes.reserve(reserve);
  set.count.assign(static_cast<size_t>(n), 0);
  if (set.lists.size() < static_cast<size_t>(n)) set.lists.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) set.lists[static_cast<size_t>(i)].clear();

  for (int32_t i = 0; i < n; ++i) {
    if (set.embedded(i)) continue;
    const double ri = radius[i];
    for (int32_t j = i + 1; j < n; ++j) {
      if (set.embedded(j)) continue;
      const double rj = radius[j];
      const Vec3 dv = centre[j] - centre[i];
      const double d2 = norm2(dv);
      if (d2 - (ri + rj) * (ri + rj) >= -kTol) continue;  // apart, or only touching
      if (d2 - (rj - ri) * (rj - ri) < kTol) {             // one inside the other
        if (rj - ri <= 0) {
          embed(set, j);
          continue;
        }
        embed(set, i);
        break;
      }
      const double d = std::sqrt(d2);
      const double dr2 = rj * rj - ri * ri;
      const double a = (d2 - dr2) / 2;  // d times the plane's offset from centre i
      const double b = (d2 + dr2) / 2;  // d times its offset from centre j
      Plane p;
      p.sphere[0] = i;
      p.sphere[1] = j;
      p.normal = (1.0 / d) * dv;
      if (std::fabs(a) < kTol) {  // through centre i: its great circle
        p.side[0].flag = 0;
        p.side[0].dist = 0;
        p.side[1].flag = 1;
        p.side[1].dist = d;
        p.rho_sq = ri * ri;
      } else if (std::fabs(b) < kTol) {  // through centre j
        p.side[0].flag = 1;
        p.side[0].dist = d;
        p.side[1].flag = 0;
        p.side[1].dist = 0;
        p.rho_sq = rj * rj;
      } else {
        p.side[0].flag = a > 0 ? 1 : -1;
        p.side[0].dist = std::fabs(a) / d;
        p.side[1].flag = b > 0 ? 1 : -1;
        p.side[1].dist = std::fabs(b) / d;
        // r_i^2 - (a/d)^2 as a product of the two margins checked above, both
        // positive: the difference loses every digit for nearly touching
        // spheres and could even come out negative.
        p.rho_sq = ((ri + rj) * (ri + rj) - d2) * (d2 - (rj - ri) * (rj - ri)) / (4 * d2);
      }
      const auto id = static_cast<int32_t>(set.planes.size());
      set.planes.push_back(p);
      set.lists[static_cast<size_t>(i)].push_back({id, 0, j});
      set.lists[static_cast<size_t>(j)].push_back({id, 1, i});
      ++set.count[static_cast<size_t>(i)];
      ++set.count[static_cast<size_t>(j)];
    }
  }
}

}  // namespace ov::spacevol
