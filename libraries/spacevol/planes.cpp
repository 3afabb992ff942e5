#include "libraries/spacevol/planes.h"

#include <algorithm>
#include <cmath>

namespace ov::spacevol {
namespace {

// Room in the grid's cells for the driver's radius increases of two
// spheres, so that they need no new grid.
constexpr double kGrowthRoom = 0.25;
// Cells per axis that the grid numbers exactly.
constexpr double kMaxCells = 1 << 20;

// Marks sphere k embedded: no further planes, and the ones it already has are
// killed on both sides so that its partners ignore them.
void embed(PlaneSet& set, int32_t k) {
  for (const PlaneRef& ref : set.lists[static_cast<size_t>(k)]) {
    Plane& p = set.planes[static_cast<size_t>(ref.plane)];
    p.side[0].num_arcs = p.side[1].num_arcs = kKilled;
  }
  set.count[static_cast<size_t>(k)] = -1;
}

// What the pair i < j is to the plane builder.
enum class Pair { kApart, kFirstInside, kSecondInside, kPlane };

Pair classify(Vec3 ci, double ri, Vec3 cj, double rj, double& d2) {
  d2 = norm2(cj - ci);
  if (d2 - (ri + rj) * (ri + rj) >= -kTol) return Pair::kApart;  // apart, or only touching
  if (d2 - (rj - ri) * (rj - ri) < kTol) return rj - ri <= 0 ? Pair::kSecondInside : Pair::kFirstInside;
  return Pair::kPlane;
}

// The radical plane of the overlapping pair i < j.
Plane make_plane(int32_t i, int32_t j, Vec3 ci, double ri, Vec3 cj, double rj, double d2) {
  const Vec3 dv = cj - ci;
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
  return p;
}

// Puts a reference into a sphere's list at its partner's place.
void insert_ref(std::vector<PlaneRef>& list, PlaneRef ref) {
  const auto at = std::lower_bound(list.begin(), list.end(), ref.partner,
                                   [](const PlaneRef& r, int32_t partner) { return r.partner < partner; });
  list.insert(at, ref);
}

}  // namespace

void SphereGrid::build(int32_t n, const Vec3* centre, double max_radius) {
  n_ = n;
  sorted_.clear();
  keys_.clear();
  on_ = false;
  width_ = 2 * max_radius + kGrowthRoom;
  if (n == 0) return;
  Vec3 high = centre[0];
  low_ = centre[0];
  for (int32_t i = 1; i < n; ++i) {
    low_ = {std::min(low_.x, centre[i].x), std::min(low_.y, centre[i].y), std::min(low_.z, centre[i].z)};
    high = {std::max(high.x, centre[i].x), std::max(high.y, centre[i].y), std::max(high.z, centre[i].z)};
  }
  const Vec3 extent = high - low_;
  if (!(std::max({extent.x, extent.y, extent.z}) / width_ < kMaxCells)) return;
  on_ = true;
  std::vector<std::pair<uint64_t, int32_t>> cells(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) cells[static_cast<size_t>(i)] = {key(centre[i]), i};
  std::sort(cells.begin(), cells.end());
  sorted_.resize(cells.size());
  keys_.resize(cells.size());
  for (size_t k = 0; k < cells.size(); ++k) keys_[k] = cells[k].first, sorted_[k] = cells[k].second;
}

uint64_t SphereGrid::key(Vec3 c) const {
  auto cell = [this](double x, double lo) { return static_cast<uint64_t>(std::floor((x - lo) / width_)); };
  return cell(c.x, low_.x) << 42 | cell(c.y, low_.y) << 21 | cell(c.z, low_.z);
}

void SphereGrid::candidates(Vec3 c, std::vector<int32_t>& out) const {
  if (!on_) {
    for (int32_t j = 0; j < n_; ++j) out.push_back(j);
    return;
  }
  const uint64_t k = key(c), mask = (uint64_t{1} << 21) - 1;
  const int64_t at[3] = {static_cast<int64_t>(k >> 42), static_cast<int64_t>(k >> 21 & mask),
                         static_cast<int64_t>(k & mask)};
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const int64_t x = at[0] + dx, y = at[1] + dy, z = at[2] + dz;
        if (x < 0 || y < 0 || z < 0) continue;  // no sphere lies below the lowest cell
        const uint64_t want = static_cast<uint64_t>(x) << 42 | static_cast<uint64_t>(y) << 21 | static_cast<uint64_t>(z);
        auto range = std::equal_range(keys_.begin(), keys_.end(), want);
        for (auto it = range.first; it != range.second; ++it) out.push_back(sorted_[static_cast<size_t>(it - keys_.begin())]);
      }
}

void build_planes(int32_t n, const Vec3* centre, const double* radius, PlaneSet& set, size_t reserve) {
  set.planes.clear();
  if (reserve > set.planes.capacity()) set.planes.reserve(reserve);
  set.count.assign(static_cast<size_t>(n), 0);
  if (set.lists.size() < static_cast<size_t>(n)) set.lists.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) set.lists[static_cast<size_t>(i)].clear();
  set.max_radius = 0;
  for (int32_t i = 0; i < n; ++i) set.max_radius = std::max(set.max_radius, radius[i]);
  set.grid.build(n, centre, set.max_radius);

  std::vector<int32_t> near;
  std::vector<int32_t> meeting;
  for (int32_t i = 0; i < n; ++i) {
    if (set.embedded(i)) continue;
    const double ri = radius[i];
    near.clear();
    set.grid.candidates(centre[i], near);
    // The later spheres that meet i, in order.
    meeting.clear();
    for (const int32_t j : near) {
      double d2 = 0;
      if (j > i && classify(centre[i], ri, centre[j], radius[j], d2) != Pair::kApart) meeting.push_back(j);
    }
    std::sort(meeting.begin(), meeting.end());
    for (const int32_t j : meeting) {
      if (set.embedded(j)) continue;
      const double rj = radius[j];
      double d2 = 0;
      const Pair pair = classify(centre[i], ri, centre[j], rj, d2);
      if (pair == Pair::kSecondInside) {
        embed(set, j);
        continue;
      }
      if (pair == Pair::kFirstInside) {
        embed(set, i);
        break;
      }
      const auto id = static_cast<int32_t>(set.planes.size());
      set.planes.push_back(make_plane(i, j, centre[i], ri, centre[j], rj, d2));
      set.lists[static_cast<size_t>(i)].push_back({id, 0, j});
      set.lists[static_cast<size_t>(j)].push_back({id, 1, i});
      ++set.count[static_cast<size_t>(i)];
      ++set.count[static_cast<size_t>(j)];
    }
  }
}

bool regrow_planes(const Vec3* centre, const double* radius, int32_t i, double old_radius, PlaneSet& set) {
  const double ri = radius[i];
  if (!set.grid.covers(std::max(set.max_radius, ri))) return false;
  set.max_radius = std::max(set.max_radius, ri);
  std::vector<int32_t> near;
  set.grid.candidates(centre[i], near);
  // The build takes the pairs in order, and which spheres are embedded
  // decides which later pairs it looks at.  While every pair of i stays what
  // it was, or only goes from apart to overlapping, all of that is as
  // before, and only i's own planes change (those with an embedded partner
  // are killed and never measured: they stay as they are).
  struct Change {
    int32_t j;
    double d2;
  };
  std::vector<Change> planes;
  for (const int32_t j : near) {
    if (j == i) continue;
    const int32_t a = std::min(i, j), b = std::max(i, j);
    const double ra = a == i ? ri : radius[a], rb = b == i ? ri : radius[b];
    const double oa = a == i ? old_radius : radius[a], ob = b == i ? old_radius : radius[b];
    double d2 = 0, old_d2 = 0;
    const Pair now = classify(centre[a], ra, centre[b], rb, d2);
    if (now == Pair::kApart) continue;  // and so before, with the smaller radius
    const Pair before = classify(centre[a], oa, centre[b], ob, old_d2);
    if (now != before && !(before == Pair::kApart && now == Pair::kPlane)) return false;
    if (now == Pair::kPlane && !set.embedded(j)) planes.push_back({j, d2});
  }
  std::sort(planes.begin(), planes.end(), [](const Change& x, const Change& y) { return x.j < y.j; });
  std::vector<PlaneRef>& mine = set.lists[static_cast<size_t>(i)];
  for (const Change& c : planes) {
    const int32_t a = std::min(i, c.j), b = std::max(i, c.j);
    const Plane p = make_plane(a, b, centre[a], radius[a], centre[b], radius[b], c.d2);
    const auto at = std::lower_bound(mine.begin(), mine.end(), c.j,
                                     [](const PlaneRef& r, int32_t partner) { return r.partner < partner; });
    if (at != mine.end() && at->partner == c.j) {
      set.planes[static_cast<size_t>(at->plane)] = p;  // afresh, as a new build leaves it
      continue;
    }
    const auto id = static_cast<int32_t>(set.planes.size());
    set.planes.push_back(p);
    insert_ref(mine, {id, a == i ? 0 : 1, c.j});
    insert_ref(set.lists[static_cast<size_t>(c.j)], {id, a == i ? 1 : 0, i});
    ++set.count[static_cast<size_t>(i)];
    ++set.count[static_cast<size_t>(c.j)];
  }
  return true;
}

}  // namespace ov::spacevol
