// The smooth surfaces without a display: the grid lines, the patches of a
// lattice, a plane reproduced exactly (closed form: every control point on
// the plane, every normal along (-a, -b, 1)), the GL calls of one surface,
// and the refusals that leave a line in errorLog.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/smooth.h"
#include "benchtop/sheet/scatter/scatter.h"
#include "outside/davizo/stream.h"
#include "platform/glcalls/glcalls.h"

namespace bt = ov::benchtop;
namespace gc = ov::platform::glcalls;

namespace {

struct Cloud {
  std::vector<double> x, y, z;
  int n() const { return static_cast<int>(x.size()); }
};

// z = 0.5 x - 0.25 y + 1
double plane(double x, double y) { return 0.5 * x - 0.25 * y + 1; }

// The 3 x 4 lattice x = 0, 1, 2.5 and y = -1, 0, 0.5, 2 on the plane.
Cloud lattice() {
  Cloud c;
  for (double y : {-1.0, 0.0, 0.5, 2.0})
    for (double x : {0.0, 1.0, 2.5}) {
      c.x.push_back(x);
      c.y.push_back(y);
      c.z.push_back(plane(x, y));
    }
  return c;
}

std::string error_log() {
  const auto& log = ov::davizo::errorLog;
  return std::string(log.GetStringPtr(), static_cast<size_t>(log.GetSize()));
}

size_t count_of(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

TEST(Smooth, GridLines) {
  const double x[] = {2, 0.5, 2, -1, 0.5, 3};
  EXPECT_EQ(bt::DistinctSorted(6, x), (std::vector<double>{-1, 0.5, 2, 3}));
  const auto thirds = bt::RangeInThirds(6, x);
  ASSERT_EQ(thirds.size(), 4u);
  EXPECT_EQ(thirds[0], -1);
  EXPECT_NEAR(thirds[1], 1.0 / 3, 1e-15);
  EXPECT_NEAR(thirds[2], 5.0 / 3, 1e-15);
  EXPECT_EQ(thirds[3], 3);
}

// A 3 x 4 lattice: 2 x 3 patches over its own lines, 3 x 3 over the
// thirds; a repeated x (two molecules at one x) counts once.
TEST(Smooth, PatchesOfALattice) {
  Cloud c = lattice();
  const auto grid = bt::SurfacePatches(bt::DistinctSorted(c.n(), c.x.data()), bt::DistinctSorted(c.n(), c.y.data()),
                                       c.n(), c.x.data(), c.y.data(), c.z.data());
  EXPECT_TRUE(grid.drawn);
  EXPECT_EQ(grid.nx, 3);
  EXPECT_EQ(grid.ny, 4);
  EXPECT_EQ(grid.patches.size(), 6u);
  const auto thirds = bt::SurfacePatches(bt::RangeInThirds(c.n(), c.x.data()), bt::RangeInThirds(c.n(), c.y.data()),
                                         c.n(), c.x.data(), c.y.data(), c.z.data());
  EXPECT_EQ(thirds.patches.size(), 9u);
  c.x.push_back(1);
  c.y.push_back(0.25);
  c.z.push_back(plane(1, 0.25));
  EXPECT_EQ(bt::DistinctSorted(c.n(), c.x.data()).size(), 3u);
  EXPECT_EQ(bt::DistinctSorted(c.n(), c.y.data()).size(), 5u);
}

// On a plane every control point lies on it and every corner normal
// points along (-0.5, 0.25, 1), upwards; the corners are the grid nodes.
TEST(Smooth, APlaneGivesFlatPatches) {
  const Cloud c = lattice();
  for (bool thirds : {false, true}) {
    const auto lines = [&](const std::vector<double>& v) {
      return thirds ? bt::RangeInThirds(c.n(), v.data()) : bt::DistinctSorted(c.n(), v.data());
    };
    const auto s = bt::SurfacePatches(lines(c.x), lines(c.y), c.n(), c.x.data(), c.y.data(), c.z.data());
    ASSERT_FALSE(s.patches.empty());
    for (const bt::BezierPatch& p : s.patches) {
      for (const auto& row : p.control)
        for (const auto& q : row) EXPECT_NEAR(q[2], plane(q[0], q[1]), 1e-12);
      for (const auto& n : p.normals) {
        const double len = std::hypot(n[0], n[1], n[2]);
        const double m = std::hypot(0.5, 0.25, 1.0);
        EXPECT_NEAR(n[0] / len, -0.5 / m, 1e-12);
        EXPECT_NEAR(n[1] / len, 0.25 / m, 1e-12);
        EXPECT_NEAR(n[2] / len, 1 / m, 1e-12);
      }
    }
    // Cell (0, 0): P0 at the smallest x and y, P1 one line up in y, P2 one
    // line on in x; the handles a third of the chord along it.
    const auto gx = lines(c.x), gy = lines(c.y);
    const auto& C = s.patches[0].control;
    EXPECT_EQ(C[0][0][0], gx[0]);
    EXPECT_EQ(C[0][0][1], gy[0]);
    EXPECT_EQ(C[0][3][1], gy[1]);
    EXPECT_EQ(C[3][0][0], gx[1]);
    EXPECT_NEAR(C[0][1][1], gy[0] + 0.33 * (gy[1] - gy[0]), 1e-12);
    EXPECT_NEAR(C[0][1][0], gx[0], 1e-12);
    EXPECT_NEAR(C[1][0][0], gx[0] + 0.33 * (gx[1] - gx[0]), 1e-12);
    EXPECT_NEAR(C[1][1][0], C[1][0][0], 1e-12);
    EXPECT_NEAR(C[1][1][1], C[0][1][1], 1e-12);
  }
}

// A patch by hand on the plane z = x + 2y over the unit square: the
// closed form of every control point.
TEST(Smooth, OnePatchByHand) {
  const double P0[] = {0, 0, 0}, P1[] = {0, 1, 2}, P2[] = {1, 0, 1}, P3[] = {1, 1, 3};
  const double r5 = std::sqrt(5.0), r2 = std::sqrt(2.0);
  const double F[] = {0, 1 / r5, 2 / r5}, S[] = {1 / r2, 0, 1 / r2};
  const double mF[] = {-F[0], -F[1], -F[2]}, mS[] = {-S[0], -S[1], -S[2]};
  const double* P[] = {P0, P1, P2, P3};
  const double* T[] = {mF, mS, F, mS, mF, S, F, S};
  const bt::BezierPatch b = bt::MakeBezierPatch(P, T);
  // Chords: |P0P1| = |P2P3| = sqrt 5, |P0P2| = |P1P3| = sqrt 2.
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 4; ++u) {
      const double* q = b.control[v][u];
      const double ex = v == 0 ? 0 : v == 3 ? 1 : v == 1 ? 0.33 : 0.67;
      const double ey = u == 0 ? 0 : u == 3 ? 1 : u == 1 ? 0.33 : 0.67;
      EXPECT_NEAR(q[0], ex, 1e-12) << v << u;
      EXPECT_NEAR(q[1], ey, 1e-12) << v << u;
      EXPECT_NEAR(q[2], ex + 2 * ey, 1e-12) << v << u;
    }
  for (const auto& n : b.normals) {
    // S x F = (-1, -2, 1) / sqrt 10
    EXPECT_NEAR(n[0], -1 / std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(n[1], -2 / std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(n[2], 1 / std::sqrt(10.0), 1e-12);
  }
}

// The GL calls of a surface: lit and two-sided in the curve's colour, two
// maps and a 10 x 10 mesh per patch, the maps off at the end.
TEST(Smooth, TheGLCallsOfASurface) {
  const Cloud c = lattice();
  bt::CCurve curve("Curve7", nullptr, "z");
  curve.SetIndex(1);
  curve.fitType = 9;
  bt::CPlotAxis a;
  a.scale = 1;
  gc::Recording rec;
  curve.Draw3D(c.n(), c.x.data(), c.y.data(), c.z.data(), c.z.data(), a, a);
  const auto& l = rec.lines();
  ASSERT_GT(l.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(l.begin() + 3, l.begin() + 8),
            (std::vector<std::string>{"glEnable GL_LIGHTING", "glLightModeli GL_LIGHT_MODEL_TWO_SIDE 1",
                                      "glColor3ubv 136 255 136",
                                      "glMaterialfv GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE 0.533333 1 0.533333 1",
                                      "glMaterialfv GL_FRONT_AND_BACK GL_SPECULAR 0 0 0 1"}));
  EXPECT_EQ(count_of(l, "glMap2d GL_MAP2_NORMAL 0 1 3 2 0 1 6 2 "), 6u);
  EXPECT_EQ(count_of(l, "glMap2d GL_MAP2_VERTEX_3 0 1 3 4 0 1 12 4 "), 6u);
  EXPECT_EQ(count_of(l, "glMapGrid2d 10 0 1 10 0 1"), 6u);
  EXPECT_EQ(count_of(l, "glEvalMesh2 GL_FILL 0 10 0 10"), 6u);
  EXPECT_EQ(std::vector<std::string>(l.end() - 5, l.end()),
            (std::vector<std::string>{"glDisable GL_MAP2_VERTEX_3", "glDisable GL_MAP2_NORMAL",
                                      "glLightModeli GL_LIGHT_MODEL_TWO_SIDE 0", "glDisable GL_LIGHTING",
                                      "glPopMatrix"}));
  curve.fitType = 10;
  gc::clear_recording();
  curve.Draw3D(c.n(), c.x.data(), c.y.data(), c.z.data(), c.z.data(), a, a);
  EXPECT_EQ(count_of(rec.lines(), "glEvalMesh2"), 9u);
}

// No spread in x: nothing drawn, nothing logged.  More than 1000 points,
// or a stop inside the interpolator: nothing drawn, one line naming the
// curve, and the next draw works again.
TEST(Smooth, RefusalsDrawNothing) {
  bt::CCurve curve("Energy surface", nullptr, "z");
  bt::CPlotAxis a;
  a.scale = 1;
  const double x[] = {1, 1, 1, 1}, y[] = {0, 1, 2, 3}, z[] = {0, 1, 0, 1};
  for (int type : {9, 10}) {
    curve.fitType = type;
    const std::string before = error_log();
    gc::Recording rec;
    curve.Draw3D(4, x, y, z, z, a, a);
    EXPECT_EQ(count_of(rec.lines(), "glMap2d"), 0u);
    EXPECT_EQ(count_of(rec.lines(), "glEnable GL_LIGHTING"), 0u);
    EXPECT_EQ(error_log(), before);
  }
  // A coordinate that is not a number: refused, with the status the
  // interpolator has (0).
  {
    const Cloud c = lattice();
    std::vector<double> nx = c.x;
    nx[4] = NAN;
    curve.fitType = 9;
    const std::string before = error_log();
    gc::Recording rec;
    curve.Draw3D(c.n(), nx.data(), c.y.data(), c.z.data(), c.z.data(), a, a);
    EXPECT_EQ(count_of(rec.lines(), "glMap2d"), 0u);
    EXPECT_EQ(error_log(), before + "Smooth surface of Energy surface not drawn: interpolator status 0\n");
  }
  Cloud many;
  for (int i = 0; i < 1001; ++i) {
    many.x.push_back(i % 37);
    many.y.push_back(i / 37);
    many.z.push_back(plane(i % 37, i / 37));
  }
  Cloud c = lattice();
  for (int type : {9, 10}) {
    curve.fitType = type;
    std::string before = error_log();
    gc::Recording rec;
    curve.Draw3D(many.n(), many.x.data(), many.y.data(), many.z.data(), many.z.data(), a, a);
    EXPECT_EQ(count_of(rec.lines(), "glMap2d"), 0u);
    EXPECT_EQ(error_log(), before + "Smooth surface of Energy surface not drawn: interpolator status 7\n");
    before = error_log();
    bt::CScatterInterpolator::forced_stop_for_tests = 766;
    curve.Draw3D(c.n(), c.x.data(), c.y.data(), c.z.data(), c.z.data(), a, a);
    bt::CScatterInterpolator::forced_stop_for_tests = 0;
    EXPECT_EQ(count_of(rec.lines(), "glMap2d"), 0u);
    EXPECT_EQ(error_log(), before + "Smooth surface of Energy surface not drawn: interpolator status 766\n");
    curve.Draw3D(c.n(), c.x.data(), c.y.data(), c.z.data(), c.z.data(), a, a);
    EXPECT_GT(count_of(rec.lines(), "glMap2d"), 0u);
  }
}
