// Radical planes: offsets, flags and circle radii against the two-sphere
// geometry worked by hand, the planes through a centre, and embedding.
#include "libraries/spacevol/planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::spacevol;

struct Ball {
  Vec3 c;
  double r;
};

PlaneSet planes_of(const std::vector<Ball>& balls) {
  std::vector<Vec3> c;
  std::vector<double> r;
  for (const Ball& b : balls) c.push_back(b.c), r.push_back(b.r);
  PlaneSet set;
  build_planes(static_cast<int32_t>(balls.size()), c.data(), r.data(), set);
  return set;
}

TEST(RadicalPlanes, TwoUnitSpheresOneApartShareTheMidPlane) {
  const PlaneSet set = planes_of({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}});
  ASSERT_EQ(set.planes.size(), 1u);
  const Plane& p = set.planes[0];
  EXPECT_EQ(p.sphere[0], 0);
  EXPECT_EQ(p.sphere[1], 1);
  EXPECT_DOUBLE_EQ(p.normal.x, 1);
  EXPECT_DOUBLE_EQ(p.side[0].dist, 0.5);
  EXPECT_DOUBLE_EQ(p.side[1].dist, 0.5);
  EXPECT_EQ(p.side[0].flag, 1);
  EXPECT_EQ(p.side[1].flag, 1);
  EXPECT_DOUBLE_EQ(p.rho_sq, 0.75);  // 1 - 0.5^2
  EXPECT_EQ(p.side[0].num_arcs, kNotFormed);
  EXPECT_EQ(p.side[1].num_arcs, kNotFormed);
  EXPECT_EQ(set.count, (std::vector<int32_t>{1, 1}));
  ASSERT_EQ(set.lists[1].size(), 1u);
  EXPECT_EQ(set.lists[1][0].side, 1);
  EXPECT_EQ(set.lists[1][0].partner, 0);
}

TEST(RadicalPlanes, PlaneThroughACentreIsTheSmallSpheresGreatCircle) {
  // r 1 and sqrt 2 with centres 1 apart: (1 + 1 - 2)/2 = 0 from the small
  // centre, and 1 from the large one; either order of the two.
  const double s2 = std::sqrt(2.0);
  for (bool small_first : {true, false}) {
    const PlaneSet set = small_first ? planes_of({{{0, 0, 0}, 1}, {{1, 0, 0}, s2}})
                                     : planes_of({{{1, 0, 0}, s2}, {{0, 0, 0}, 1}});
    ASSERT_EQ(set.planes.size(), 1u);
    const Plane& p = set.planes[0];
    const int small = small_first ? 0 : 1;
    EXPECT_EQ(p.side[small].flag, 0);
    EXPECT_EQ(p.side[small].dist, 0);
    EXPECT_EQ(p.side[1 - small].flag, 1);
    EXPECT_NEAR(p.side[1 - small].dist, 1, 1e-15);
    EXPECT_NEAR(p.rho_sq, 1, 1e-15);
    EXPECT_EQ(p.offset(small), 0);
  }
}

TEST(RadicalPlanes, PlaneBeyondTheSmallerCentreHasANegativeFlag) {
  // r 1 at 0, r 1.9 at 1: offset (1 - 2.61)/2 = -0.805 from the small centre.
  const PlaneSet set = planes_of({{{0, 0, 0}, 1}, {{1, 0, 0}, 1.9}});
  ASSERT_EQ(set.planes.size(), 1u);
  EXPECT_EQ(set.planes[0].side[0].flag, -1);
  EXPECT_NEAR(set.planes[0].side[0].dist, 0.805, 1e-15);
  EXPECT_NEAR(set.planes[0].offset(0), -0.805, 1e-15);
  EXPECT_NEAR(set.planes[0].offset(1), 1.805, 1e-15);
  EXPECT_NEAR(set.planes[0].rho_sq, 1 - 0.805 * 0.805, 1e-15);
}

TEST(RadicalPlanes, ApartOrTouchingSpheresHaveNoPlane) {
  for (double d : {2.0, 2.0 + 1e-12, 2.0 - 1e-10, 3.0}) {
    const PlaneSet set = planes_of({{{0, 0, 0}, 1}, {{d, 0, 0}, 1}});
    EXPECT_TRUE(set.planes.empty()) << d;
    EXPECT_EQ(set.count, (std::vector<int32_t>{0, 0})) << d;
  }
}

TEST(RadicalPlanes, EmbeddedSphereLosesItsPlanesWhicheverComesFirst) {
  // B overlaps A and lies inside C; the plane A-B, made before B is found
  // inside C, is killed on both sides.
  const Ball a{{0, 0, 0}, 1}, b{{1.2, 0, 0}, 0.5}, c{{1.5, 0, 0}, 2};
  {
    const PlaneSet set = planes_of({a, b, c});
    EXPECT_EQ(set.count[1], -1);
    EXPECT_TRUE(set.embedded(1));
    ASSERT_EQ(set.planes.size(), 2u);  // A-B (killed) and A-C
    EXPECT_EQ(set.planes[0].sphere[1], 1);
    EXPECT_EQ(set.planes[0].side[0].num_arcs, kKilled);
    EXPECT_EQ(set.planes[0].side[1].num_arcs, kKilled);
    EXPECT_EQ(set.planes[1].sphere[1], 2);
    EXPECT_EQ(set.planes[1].side[0].num_arcs, kNotFormed);
  }
  {
    // The same with the container first: B is dropped when met, no plane.
    const PlaneSet set = planes_of({c, a, b});
    EXPECT_EQ(set.count[2], -1);
    ASSERT_EQ(set.planes.size(), 1u);
    EXPECT_EQ(set.planes[0].sphere[0], 0);
    EXPECT_EQ(set.planes[0].sphere[1], 1);
  }
  {
    // Equal spheres at one place: the second is the embedded one.
    const PlaneSet set = planes_of({a, a});
    EXPECT_EQ(set.count, (std::vector<int32_t>{0, -1}));
  }
}

}  // namespace

namespace {

// Every sphere's planes, each by partner with the geometry and face states
// it carries, so that two sets built in different ways can be compared.  The
// planes of embedded spheres are left out: they are killed and never
// measured.
struct SeenPlane {
  int32_t partner, side;
  Plane plane;
};

std::vector<std::vector<SeenPlane>> seen(const PlaneSet& set, int32_t n) {
  std::vector<std::vector<SeenPlane>> out(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    if (set.embedded(i)) continue;
    for (const PlaneRef& ref : set.lists[static_cast<size_t>(i)])
      if (!set.embedded(ref.partner))
        out[static_cast<size_t>(i)].push_back({ref.partner, ref.side, set.planes[static_cast<size_t>(ref.plane)]});
  }
  return out;
}

void expect_same_planes(const PlaneSet& a, const PlaneSet& b, int32_t n, const std::string& what) {
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(a.embedded(i), b.embedded(i)) << what << " sphere " << i;
  const auto sa = seen(a, n), sb = seen(b, n);
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(sa[i].size(), sb[i].size()) << what << " sphere " << i;
    for (size_t k = 0; k < sa[i].size(); ++k) {
      const SeenPlane &x = sa[i][k], &y = sb[i][k];
      EXPECT_EQ(x.partner, y.partner) << what;
      EXPECT_EQ(x.side, y.side) << what;
      EXPECT_EQ(x.plane.sphere[0], y.plane.sphere[0]) << what;
      EXPECT_EQ(x.plane.sphere[1], y.plane.sphere[1]) << what;
      EXPECT_EQ(x.plane.normal.x, y.plane.normal.x) << what;
      EXPECT_EQ(x.plane.normal.y, y.plane.normal.y) << what;
      EXPECT_EQ(x.plane.normal.z, y.plane.normal.z) << what;
      EXPECT_EQ(x.plane.rho_sq, y.plane.rho_sq) << what;
      for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(x.plane.side[s].flag, y.plane.side[s].flag) << what;
        EXPECT_EQ(x.plane.side[s].dist, y.plane.side[s].dist) << what;
        EXPECT_EQ(x.plane.side[s].num_arcs, y.plane.side[s].num_arcs) << what;
      }
    }
  }
}

struct Spheres {
  std::vector<Vec3> c;
  std::vector<double> r;
  int32_t n() const { return static_cast<int32_t>(r.size()); }
};

Spheres random_spheres(int32_t n, double box, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, box), rad(0.6, 1.8);
  Spheres s;
  for (int32_t i = 0; i < n; ++i) s.c.push_back({u(rng), u(rng), u(rng)}), s.r.push_back(rad(rng));
  return s;
}

Spheres lattice(int k, double spacing, double r) {
  Spheres s;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      for (int l = 0; l < k; ++l) s.c.push_back({spacing * i, spacing * j, spacing * l}), s.r.push_back(r);
  return s;
}

TEST(RadicalPlanes, GrowingOneSphereRemakesItsPlanesAsAFullBuildWould) {
  // Growth by the driver's step and by more (pairs that start to overlap,
  // within the room the grid leaves); random sets with spheres inside
  // others, and an exact lattice.
  std::vector<std::pair<std::string, Spheres>> sets{{"lattice", lattice(4, 1.5, 1.7)}};
  for (uint64_t seed = 1; seed <= 6; ++seed) sets.push_back({"random " + std::to_string(seed), random_spheres(40, 6, seed)});
  int regrown = 0, new_pairs = 0, refused = 0;
  for (auto& [name, s] : sets) {
    PlaneSet set;
    build_planes(s.n(), s.c.data(), s.r.data(), set);
    for (int32_t i = 0; i < s.n(); i += 3) {
      if (set.embedded(i)) continue;
      for (double step : {0.001, 0.1}) {
        const double before = s.r[static_cast<size_t>(i)];
        s.r[static_cast<size_t>(i)] += step;
        const PlaneSet kept = set;
        PlaneSet fresh;
        build_planes(s.n(), s.c.data(), s.r.data(), fresh);
        const std::string what = name + " sphere " + std::to_string(i) + " step " + std::to_string(step);
        const size_t planes_before = set.planes.size();
        if (regrow_planes(s.c.data(), s.r.data(), i, before, set)) {
          ++regrown;
          new_pairs += set.planes.size() > planes_before;
          expect_same_planes(set, fresh, s.n(), what);
        } else {
          // Refused: which spheres lie inside others changed, and the set
          // is left for a full build.
          bool embedding_changed = false;
          for (int32_t k = 0; k < s.n(); ++k) embedding_changed |= fresh.embedded(k) != kept.embedded(k);
          EXPECT_TRUE(embedding_changed) << what;
          ++refused;
          expect_same_planes(set, kept, s.n(), what);
          set = fresh;
        }
      }
    }
  }
  EXPECT_GT(regrown, 100);
  EXPECT_GT(new_pairs, 10);
  EXPECT_GT(refused, 0);
}

TEST(RadicalPlanes, GrowthThatSwallowsASphereAsksForAFullBuild) {
  // r 1 and 0.5, 0.6 apart: a plane; at r 1.2 the small sphere lies inside.
  Spheres s{{{0, 0, 0}, {0.6, 0, 0}}, {1, 0.5}};
  PlaneSet set;
  build_planes(2, s.c.data(), s.r.data(), set);
  ASSERT_EQ(set.planes.size(), 1u);
  s.r[0] = 1.2;
  EXPECT_FALSE(regrow_planes(s.c.data(), s.r.data(), 0, 1.0, set));
  EXPECT_EQ(set.count, (std::vector<int32_t>{1, 1}));
}

TEST(RadicalPlanes, EveryOverlappingPairIsFoundWithOrWithoutTheGrid) {
  // Two clusters close together (found through the grid's cells) and 1e7
  // apart (too many cells to number: every pair is looked at); the planes of
  // each are those of a plain scan of all pairs.
  const Spheres a = random_spheres(60, 5, 11), b = random_spheres(60, 5, 12);
  for (double shift : {7.0, 1e7}) {
    Spheres s = a;
    for (size_t k = 0; k < b.r.size(); ++k) s.c.push_back(b.c[k] + Vec3{shift, 0, 0}), s.r.push_back(b.r[k]);
    PlaneSet set;
    build_planes(s.n(), s.c.data(), s.r.data(), set);
    std::vector<std::pair<int32_t, int32_t>> pairs, want;
    for (const Plane& p : set.planes)
      if (p.side[0].num_arcs != kKilled) pairs.push_back({p.sphere[0], p.sphere[1]});
    for (int32_t i = 0; i < s.n(); ++i)
      for (int32_t j = i + 1; j < s.n(); ++j) {
        if (set.embedded(i) || set.embedded(j)) continue;
        const double d2 = norm2(s.c[j] - s.c[i]), ri = s.r[i], rj = s.r[j];
        if (d2 - (ri + rj) * (ri + rj) < -kTol) want.push_back({i, j});
      }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, want) << shift;
    EXPECT_GT(want.size(), 100u);
  }
}

}  // namespace
