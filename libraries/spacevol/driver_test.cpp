// The whole calculation against independent figures: closed forms of sphere,
// lens and cap unions, and Monte Carlo integration (montecarlo_test_support.h,
// which shares no code with the library).
#include "libraries/spacevol/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/spacevol/montecarlo_test_support.h"

namespace {

using namespace ov::spacevol;
using mc::Sphere;

struct Result {
  int32_t status = -1;
  double volume = -1, area = -1;
  std::vector<double> atom_area, atom_volume;
};

Result run(const std::vector<Sphere>& s, Hooks* hooks = nullptr) {
  std::vector<double> xyz, radius;
  std::vector<int32_t> type;
  for (const Sphere& b : s) {
    xyz.insert(xyz.end(), {b.x, b.y, b.z});
    type.push_back(static_cast<int32_t>(radius.size()));
    radius.push_back(b.r);
  }
  Result r;
  r.status = cpk_volume_area(static_cast<int32_t>(s.size()), xyz.data(), type.data(), radius.data(), &r.volume,
                             &r.area, hooks, &r.atom_area, &r.atom_volume);
  return r;
}

// Closed forms: the volume common to two spheres at distance d, and the
// volume and area of their union.
double lens_volume(double R, double r, double d) {
  if (d >= R + r) return 0;
  return M_PI * (R + r - d) * (R + r - d) * (d * d + 2 * d * r - 3 * r * r + 2 * d * R + 6 * r * R - 3 * R * R) /
         (12 * d);
}
double ball(double r) { return 4 * M_PI * r * r * r / 3; }
double sphere_area(double r) { return 4 * M_PI * r * r; }
// Heights of the caps that two overlapping spheres cut from each other.
void cap_heights(double R, double r, double d, double& hR, double& hr) {
  const double x = (d * d + R * R - r * r) / (2 * d);  // the circle's plane, from R's centre
  hR = R - x;
  hr = r - (d - x);
}
void two_sphere_union(double R, double r, double d, double& v, double& a) {
  double hR, hr;
  cap_heights(R, r, d, hR, hr);
  v = ball(R) + ball(r) - lens_volume(R, r, d);
  a = sphere_area(R) - 2 * M_PI * R * hR + sphere_area(r) - 2 * M_PI * r * hr;
}

void expect_relative(double got, double want, double tol, const std::string& what) {
  EXPECT_NEAR(got, want, tol * std::fabs(want)) << what;
}

// Within k standard errors of a Monte Carlo estimate.
void expect_within(double got, mc::Estimate ref, double k, const std::string& what) {
  EXPECT_NEAR(got, ref.value, k * ref.sigma) << what << " sigma " << ref.sigma;
}

const double kS2 = std::sqrt(2.0);

// The workspace after measuring atom `atom` alone, for its vertex, arc and
// loop counts.
struct MeasuredAtom {
  Workspace ws;
  AtomMeasure m;
  MeasuredAtom(const std::vector<Sphere>& s, int32_t atom) : ws(static_cast<int32_t>(s.size())) {
    for (size_t i = 0; i < s.size(); ++i) ws.centre[i] = {s[i].x, s[i].y, s[i].z}, ws.radius[i] = s[i].r;
    build_planes(static_cast<int32_t>(s.size()), ws.centre.data(), ws.radius.data(), ws.planes);
    m = measure_atom(ws, atom);
  }
};

TEST(Driver, MatchesTheClosedFormsOfSimpleUnions) {
  double lens_v, lens_a, thru_v, thru_a, buried_v, buried_a, tangent_v, tangent_a;
  two_sphere_union(1, 1, 1, lens_v, lens_a);
  // r 1 and sqrt 2, centres 1 apart: the plane passes through the small
  // centre, so the union is a hemisphere of r 1 and the large sphere less a
  // cap of height sqrt 2 - 1.
  {
    const double R = kS2, h = R - 1;
    thru_v = ball(1) / 2 + ball(R) - M_PI * h * h * (3 * R - h) / 3;
    thru_a = sphere_area(1) / 2 + sphere_area(R) - 2 * M_PI * R * h;
  }
  two_sphere_union(1.9, 1.9, 2, buried_v, buried_a);
  // The unit sphere with two unit spheres at sqrt 2 along x and y, whose
  // circles on it touch at one point.
  {
    double hR, hr;
    cap_heights(1, 1, kS2, hR, hr);
    tangent_v = 3 * ball(1) - 2 * lens_volume(1, 1, kS2);
    tangent_a = 3 * sphere_area(1) - 4 * 2 * M_PI * hR;
  }
  struct Case {
    const char* name;
    std::vector<Sphere> s;
    double v, a;
  };
  const Case cases[] = {
      {"one sphere", {{0, 0, 0, 1}}, ball(1), sphere_area(1)},
      {"lens", {{0, 0, 0, 1}, {1, 0, 0, 1}}, lens_v, lens_a},
      {"touching", {{0, 0, 0, 1}, {2, 0, 0, 1}}, 2 * ball(1), 2 * sphere_area(1)},
      {"apart", {{0, 0, 0, 1.3}, {0, 3, 0, 1.3}}, 2 * ball(1.3), 2 * sphere_area(1.3)},
      {"inside", {{0, 0, 0, 0.5}, {1, 0, 0, 2}}, ball(2), sphere_area(2)},
      {"inside, large first", {{1, 0, 0, 2}, {0, 0, 0, 0.5}}, ball(2), sphere_area(2)},
      {"through a centre", {{0, 0, 0, 1}, {1, 0, 0, kS2}}, thru_v, thru_a},
      {"buried middle", {{-1, 0, 0, 1.9}, {0, 0, 0, 1}, {1, 0, 0, 1.9}}, buried_v, buried_a},
      {"tangent circles", {{0, 0, 0, 1}, {kS2, 0, 0, 1}, {0, kS2, 0, 1}}, tangent_v, tangent_a},
      {"no atoms", {}, 0, 0},
      {"radius 0 adds nothing", {{0, 0, 0, 1}, {0.5, 0, 0, 0}, {3, 0, 0, 0}}, ball(1), sphere_area(1)},
      {"an atom twice", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}}, lens_v, lens_a},
  };
  for (const Case& c : cases) {
    const Result r = run(c.s);
    EXPECT_EQ(r.status, 1) << c.name;
    expect_relative(r.volume, c.v, 1e-9, c.name);
    expect_relative(r.area, c.a, 1e-9, c.name);
  }
  // The figures as printed to seven decimals.
  EXPECT_NEAR(thru_v, 13.2542268, 5e-8);
  EXPECT_NEAR(thru_a, 27.7353218, 5e-8);
  EXPECT_NEAR(buried_v, 49.3188159, 5e-8);
  EXPECT_NEAR(buried_a, 69.2407021, 5e-8);
  EXPECT_NEAR(lens_v, 9 * M_PI / 4, 1e-13);
  EXPECT_NEAR(lens_a, 6 * M_PI, 1e-13);
}

TEST(Driver, BuriedSphereContributesNothing) {
  const Result r = run({{-1, 0, 0, 1.9}, {0, 0, 0, 1}, {1, 0, 0, 1.9}});
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.atom_area[1], 0);
  EXPECT_EQ(r.atom_volume[1], 0);
}

TEST(Driver, HiddenPlaneCaseAgreesWithMonteCarlo) {
  // The third sphere's cap on the first lies inside the second's; their
  // planes meet outside the first sphere.
  const double c20 = std::cos(20 * M_PI / 180), s20 = std::sin(20 * M_PI / 180);
  const std::vector<Sphere> s{{0, 0, 0, 1}, {1.5, 0, 0, 1}, {1.9 * c20, 1.9 * s20, 0, 1}};
  const Result r = run(s);
  ASSERT_EQ(r.status, 1);
  std::mt19937_64 rng(101);
  expect_within(r.volume, mc::union_volume(s, 4000000, rng), 4, "volume");
  expect_within(r.area, mc::union_area(s, 1000000, rng), 4, "area");
}

std::vector<Sphere> methane() {
  const double a = 1.09 / std::sqrt(3.0);
  return {{0, 0, 0, 1.70}, {a, a, a, 1.20}, {a, -a, -a, 1.20}, {-a, a, -a, 1.20}, {-a, -a, a, 1.20}};
}

TEST(Driver, MethaneAgreesWithMonteCarlo) {
  const std::vector<Sphere> s = methane();
  const Result r = run(s);
  ASSERT_EQ(r.status, 1);
  // testdata/methane_montecarlo.txt, from tools/spacevol/spacevol_mcref
  // methane: 2e8 points in the bounding box, 5e7 points on each sphere.
  const mc::Estimate ref_v{28.255558, 0.001711}, ref_a{47.955180, 0.003595};
  expect_within(r.volume, ref_v, 4, "volume against the reference");
  expect_within(r.area, ref_a, 4, "area against the reference");
  // And against an estimate of its own.
  std::mt19937_64 rng(5);
  expect_within(r.volume, mc::union_volume(s, 4000000, rng), 4, "volume");
  expect_within(r.area, mc::union_area(s, 800000, rng), 4, "area");
}

TEST(Driver, RotationTranslationAndOrderLeaveTheResultAlone) {
  const std::vector<Sphere> s = methane();
  const Result base = run(s);
  ASSERT_EQ(base.status, 1);
  // Rotation about the axis (0.3, -0.5, 0.8) by 1.234 rad (Rodrigues), then a
  // shift.
  const double k[3] = {0.3 / std::sqrt(0.98), -0.5 / std::sqrt(0.98), 0.8 / std::sqrt(0.98)};
  const double c = std::cos(1.234), sn = std::sin(1.234);
  std::vector<Sphere> moved;
  for (const Sphere& b : s) {
    const double v[3] = {b.x, b.y, b.z};
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = v[i] * c + kxv[i] * sn + k[i] * kv * (1 - c);
    moved.push_back({w[0] + 12.3, w[1] - 7.1, w[2] + 4.4, b.r});
  }
  const std::vector<Sphere> permuted{s[3], s[0], s[4], s[2], s[1]};
  for (const auto& [name, t] : {std::pair<const char*, const std::vector<Sphere>&>{"moved", moved}, {"permuted", permuted}}) {
    const Result r = run(t);
    ASSERT_EQ(r.status, 1) << name;
    expect_relative(r.volume, base.volume, 1e-9, name);
    expect_relative(r.area, base.area, 1e-9, name);
  }
}

// Fibonacci-lattice points on a sphere of radius R about the origin.
std::vector<Vec3> fibonacci(int n, double R) {
  std::vector<Vec3> p;
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double y = 1 - 2 * (i + 0.5) / n, rr = std::sqrt(1 - y * y), phi = i * golden;
    p.push_back({R * rr * std::cos(phi), R * y, R * rr * std::sin(phi)});
  }
  return p;
}

TEST(Driver, FortyFullCirclesOnOneSphere) {
  // r 0.3 spheres centred on an r 1.5 sphere, 0.73 or more apart so that no
  // two meet: each cuts its own cap from the large sphere.
  const double R = 1.5, r = 0.3;
  std::vector<Sphere> s{{0, 0, 0, R}};
  for (const Vec3& p : fibonacci(40, R)) s.push_back({p.x, p.y, p.z, r});
  double hR, hr;
  cap_heights(R, r, R, hR, hr);
  const double v = ball(R) + 40 * (ball(r) - lens_volume(R, r, R));
  const double a = sphere_area(R) - 40 * 2 * M_PI * R * hR + 40 * (sphere_area(r) - 2 * M_PI * r * hr);
  const MeasuredAtom centre(s, 0);
  ASSERT_FALSE(centre.m.degenerate);
  EXPECT_EQ(centre.ws.cell.planes.size(), 40u);
  for (const CellPlane& p : centre.ws.cell.planes) EXPECT_EQ(p.state, kFullCircle);
  EXPECT_TRUE(centre.ws.arcs.vertices.empty());
  EXPECT_EQ(centre.ws.arcs.loops(), 0u);
  const Result res = run(s);
  ASSERT_EQ(res.status, 1);
  expect_relative(res.volume, v, 1e-9, "volume");
  expect_relative(res.area, a, 1e-9, "area");
}

// Rotation taking the north pole to the unit vector f, applied to v.
Vec3 rotate_pole_to(Vec3 f, Vec3 v) {
  const Vec3 z{0, 0, 1};
  const Vec3 axis = cross(z, f);
  const double s = norm(axis), c = dot(z, f);
  if (s < 1e-15) return c > 0 ? v : Vec3{v.x, -v.y, -v.z};
  const Vec3 k = (1 / s) * axis;
  return c * v + s * cross(k, v) + (dot(k, v) * (1 - c)) * k;
}

TEST(Driver, FiftyLoopsOfThreeArcsOnOneSphere) {
  // Three r 0.3 spheres on an r 4 sphere, an equilateral triangle of side
  // 0.4 around the pole; 50 rotated copies around Fibonacci points.  The
  // large sphere then carries 50 loops and 150 vertices.
  const double R = 4, r = 0.3, psi = std::asin(0.1 / std::sqrt(3.0));
  std::vector<Vec3> triple;
  for (int k = 0; k < 3; ++k) {
    const double phi = 2 * M_PI * k / 3;
    triple.push_back({R * std::sin(psi) * std::cos(phi), R * std::sin(psi) * std::sin(phi), R * std::cos(psi)});
  }
  std::vector<Sphere> one{{0, 0, 0, R}};
  for (const Vec3& t : triple) one.push_back({t.x, t.y, t.z, r});
  std::vector<Sphere> all{{0, 0, 0, R}};
  for (const Vec3& f : fibonacci(50, R))
    for (const Vec3& t : triple) {
      const Vec3 p = rotate_pole_to((1 / R) * f, t);
      all.push_back({p.x, p.y, p.z, r});
    }
  // Centres of different triples stay apart (the Fibonacci points are 1.747
  // or more apart), so the triples do not meet.
  double nearest = 1e9;
  for (size_t i = 1; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      if ((i - 1) / 3 != (j - 1) / 3)
        nearest = std::min(nearest, std::hypot(all[i].x - all[j].x, all[i].y - all[j].y, all[i].z - all[j].z));
  EXPECT_GT(nearest, 1.28);
  const MeasuredAtom centre(all, 0);
  ASSERT_FALSE(centre.m.degenerate);
  EXPECT_EQ(centre.ws.arcs.loops(), 50u);
  EXPECT_EQ(centre.ws.arcs.vertices.size(), 150u);
  EXPECT_EQ(centre.ws.arcs.arcs.size(), 150u);
  const Result big = run({{0, 0, 0, R}});
  const Result r1 = run(one);
  const Result rall = run(all);
  ASSERT_EQ(r1.status, 1);
  ASSERT_EQ(rall.status, 1);
  expect_relative(rall.volume, big.volume + 50 * (r1.volume - big.volume), 1e-9, "volume");
  expect_relative(rall.area, big.area + 50 * (r1.area - big.area), 1e-9, "area");

  // What one triple adds, sampled near it: the volume of the small spheres
  // outside the large one, and their exposed area less the area they cover.
  std::mt19937_64 rng(11);
  auto in_small = [&](double x, double y, double z) {
    return mc::inside_any({one.begin() + 1, one.end()}, x, y, z);
  };
  auto in_big = [&](double x, double y, double z) { return x * x + y * y + z * z < R * R; };
  const double lo[3] = {-0.6, -0.6, 3.6}, hi[3] = {0.6, 0.6, 4.35};
  const mc::Estimate dv =
      mc::box_measure(lo, hi, 4000000, rng, [&](double x, double y, double z) { return in_small(x, y, z) && !in_big(x, y, z); });
  const double pole[3] = {0, 0, 1};
  mc::Estimate da = mc::Estimate{} - mc::cap_measure(one[0], pole, 0.2, 1000000, rng, in_small);
  for (size_t k = 1; k < one.size(); ++k)
    da = da + mc::cap_measure(one[k], pole, M_PI, 1000000, rng, [&](double x, double y, double z) {
           return !in_big(x, y, z) && !mc::inside_any(one, x, y, z, k);
         });
  expect_within(r1.volume - big.volume, dv, 4, "volume of one triple");
  expect_within(r1.area - big.area, da, 4, "area of one triple");
}

std::vector<Sphere> read_spheres(const std::string& path) {
  std::ifstream in(path);
  std::vector<Sphere> s;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    Sphere b{};
    w >> b.x >> b.y >> b.z >> b.r;
    s.push_back(b);
  }
  return s;
}

TEST(Driver, ThirtySpheresInACubeAgreeWithMonteCarlo) {
  // testdata/cube30.txt: 30 r 1.5 spheres at random points of a 1 Angstrom
  // cube (tools/spacevol/spacevol_mcref cube30).  Every pair overlaps: 435
  // planes.
  const std::vector<Sphere> s = read_spheres(std::string(TESTDATA) + "/cube30.txt");
  ASSERT_EQ(s.size(), 30u);
  {
    Workspace ws(30);
    for (size_t i = 0; i < s.size(); ++i) ws.centre[i] = {s[i].x, s[i].y, s[i].z}, ws.radius[i] = s[i].r;
    build_planes(30, ws.centre.data(), ws.radius.data(), ws.planes);
    EXPECT_EQ(ws.planes.planes.size(), 435u);
  }
  const Result r = run(s);
  ASSERT_EQ(r.status, 1);
  std::mt19937_64 rng(17);
  expect_within(r.volume, mc::union_volume(s, 3000000, rng), 4, "volume");
  expect_within(r.area, mc::union_area(s, 100000, rng), 4, "area");
}

TEST(Driver, DegenerateGeometryIsRetriedWithALargerRadius) {
  // Three great circles through the z axis meet at both poles; the first
  // atom grows until they no longer do, and the result stays close.
  const double h = 1 / kS2;
  const Result r = run({{0, 0, 0, 1}, {1, 0, 0, kS2}, {0, 1, 0, kS2}, {-h, h, 0, kS2}});
  ASSERT_EQ(r.status, 1);
  std::mt19937_64 rng(23);
  const std::vector<Sphere> s{{0, 0, 0, 1}, {1, 0, 0, kS2}, {0, 1, 0, kS2}, {-h, h, 0, kS2}};
  EXPECT_NEAR(r.volume, mc::union_volume(s, 1000000, rng).value, 0.05);
}

TEST(Driver, EnlargedRadiusHoldsForTheRestOfTheCall) {
  // The first measurement reports a degenerate configuration: atom 0 grows
  // to 1.001 and the lens is that of r 1.001 and r 1.
  Hooks hooks;
  hooks.degenerate = 1;
  const Result r = run({{0, 0, 0, 1}, {1, 0, 0, 1}}, &hooks);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(hooks.measurements, 3);
  double v, a;
  two_sphere_union(1.001, 1, 1, v, a);
  expect_relative(r.volume, v, 1e-9, "volume");
  expect_relative(r.area, a, 1e-9, "area");
}

TEST(Driver, EndlessDegeneracyGivesUpAfterAHundredIncreases) {
  Hooks hooks;
  hooks.degenerate = -1;
  const Result r = run({{0, 0, 0, 1}, {1, 0, 0, 1}}, &hooks);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.volume, 0);
  EXPECT_EQ(r.area, 0);
  EXPECT_EQ(hooks.measurements, 1 + kMaxRetries);
}

TEST(Driver, BadArgumentsGiveZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int32_t n;
    std::vector<double> xyz;
    std::vector<int32_t> type;
    std::vector<double> radius;
    bool null_xyz, null_type, null_radius;
  };
  const std::vector<double> two{0, 0, 0, 1, 0, 0};
  const Case cases[] = {
      {"null xyz", 2, two, {0, 0}, {1}, true, false, false},
      {"null type", 2, two, {0, 0}, {1}, false, true, false},
      {"null radius", 2, two, {0, 0}, {1}, false, false, true},
      {"nAtoms -1", -1, two, {0, 0}, {1}, false, false, false},
      {"radius -1", 2, two, {0, 1}, {1, -1}, false, false, false},
      {"infinite radius", 2, two, {0, 1}, {1, inf}, false, false, false},
      {"NaN radius", 2, two, {0, 1}, {1, nan}, false, false, false},
      {"NaN coordinate", 2, {0, 0, 0, 1, nan, 0}, {0, 0}, {1}, false, false, false},
      {"infinite coordinate", 2, {0, 0, 0, 1, 0, -inf}, {0, 0}, {1}, false, false, false},
      {"negative type", 2, two, {0, -1}, {1}, false, false, false},
      // Squares that overflow: r^2 and the products of the plane set-up.
      {"radius 1e300", 1, {0, 0, 0}, {0}, {1e300}, false, false, false},
      {"radius 1e300, two atoms", 2, two, {0, 0}, {1e300}, false, false, false},
      {"radius 1e76", 2, {0, 0, 0, 1e76, 0, 0}, {0, 0}, {1e76}, false, false, false},
      {"coordinate 1e155", 2, {0, 0, 0, 1e155, 0, 0}, {0, 0}, {1}, false, false, false},
      {"coordinate -1e200", 2, {-1e200, 0, 0, 0, 0, 0}, {0, 0}, {1}, false, false, false},
  };
  for (const Case& c : cases) {
    double v = -1, a = -1;
    EXPECT_EQ(cpk_volume_area(c.n, c.null_xyz ? nullptr : c.xyz.data(), c.null_type ? nullptr : c.type.data(),
                              c.null_radius ? nullptr : c.radius.data(), &v, &a),
              0)
        << c.name;
    EXPECT_EQ(v, 0) << c.name;
    EXPECT_EQ(a, 0) << c.name;
  }
  // A missing result pointer: nothing to write but the other result.
  double a = -1;
  EXPECT_EQ(cpk_volume_area(2, two.data(), cases[0].type.data(), cases[0].radius.data(), nullptr, &a), 0);
  EXPECT_EQ(a, 0);
  // Just inside the bounds every figure is finite: two spheres of r 1e75 a
  // radius apart (the lens), and two unit spheres 2e150 apart.
  {
    const Result big = run({{0, 0, 0, 1e75}, {1e75, 0, 0, 1e75}});
    ASSERT_EQ(big.status, 1);
    double lv, la;
    two_sphere_union(1, 1, 1, lv, la);
    expect_relative(big.volume, lv * 1e225, 1e-9, "lens of r 1e75");
    expect_relative(big.area, la * 1e150, 1e-9, "lens of r 1e75");
    const Result far = run({{-1e150, 0, 0, 1}, {1e150, 0, 0, 1}});
    ASSERT_EQ(far.status, 1);
    expect_relative(far.volume, 2 * ball(1), 1e-12, "two spheres 2e150 apart");
  }
  // No atoms needs no arrays.
  double v = -1;
  a = -1;
  EXPECT_EQ(cpk_volume_area(0, nullptr, nullptr, nullptr, &v, &a), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(a, 0);
}

}  // namespace
