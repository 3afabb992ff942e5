/*
 * Checks local_correlation and local_similarity on small grids built in memory. volume and
 * sphere_values make the inputs, and read_reference loads volumes with their expected figures from
 * a text file. Both functions write their result over the first volume, so each test compares that
 * volume's values after the call. The remaining tests use inputs whose answer follows by hand,
 * volumes that must be refused, and a forced allocation failure.
 */
#include "graphics/grid/volumes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/common/arrays.h"

namespace ov::graphics {
namespace {

// Makes a grid with spacing 0.5 whose first node is (-1, -2, -3). The upper limits follow from the
// node counts, so nx = 5 gives xmax = 1, and two volumes of equal counts have equal boxes. The
// values must number nx * ny * nz, x fastest.
graphical_object volume(int32_t nx, int32_t ny, int32_t nz, std::vector<float> values) {
  graphical_object g;
  g.geometry_kind = kGeometryGrid;
  g.value_layout = kValuesPerPoint;
  g.nx = nx, g.ny = ny, g.nz = nz;
  g.point_count = g.point_capacity = nx * ny * nz;
  g.dx = g.dy = g.dz = 0.5f;
  g.xmin = -1, g.ymin = -2, g.zmin = -3;
  g.xmax = g.xmin + 0.5f * (nx - 1), g.ymax = g.ymin + 0.5f * (ny - 1), g.zmax = g.zmin + 0.5f * (nz - 1);
  g.values = std::move(values);
  return g;
}

// f = x^2 + y^2 + z^2 on the nodes: no 3 x 3 x 3 neighbourhood is constant.
std::vector<float> sphere_values(int32_t nx, int32_t ny, int32_t nz, float scale) {
  std::vector<float> v;
  for (int32_t k = 0; k < nz; ++k)
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) {
        const float x = -1 + 0.5f * i, y = -2 + 0.5f * j, z = -3 + 0.5f * k;
        v.push_back(scale * (x * x + y * y + z * z));
      }
  return v;
}

struct reference_case {
  int32_t nx, ny, nz;
  std::vector<float> a, b;
  std::vector<double> correlation;
  std::vector<int> counts;
};

// Reads n values from one line of the file. The vector starts as zeros, so values that a short
// line lacks come out as 0.
template <class T>
std::vector<T> read_line(std::istream& in, size_t n) {
  std::string line;
  std::getline(in, line);
  std::istringstream s(line);
  std::vector<T> out(n);
  for (auto& v : out) s >> v;
  return out;
}

// Figures of testdata/make_correlation_ref.py (statistics.correlation).
std::vector<reference_case> read_reference() {
  std::ifstream in(TESTDATA "/correlation_ref.txt");
  std::vector<reference_case> cases;
  reference_case c;
  std::string line;
  // A case takes five lines: the three node counts, then both volumes, the correlations and the
  // neighbourhood sizes, with one figure per node on each of the last four.
  while (std::getline(in, line)) {
    std::istringstream s(line);
    s >> c.nx >> c.ny >> c.nz;
    const size_t n = static_cast<size_t>(c.nx) * c.ny * c.nz;
    c.a = read_line<float>(in, n);
    c.b = read_line<float>(in, n);
    c.correlation = read_line<double>(in, n);
    c.counts = read_line<int>(in, n);
    cases.push_back(c);
  }
  return cases;
}

TEST(LocalCorrelation, MatchesPythonOnRandomVolumes) {
  const auto cases = read_reference();
  ASSERT_EQ(cases.size(), 2u);  // 5 x 4 x 6, and 2 x 4 x 3 with no interior node
  for (const auto& c : cases) {
    auto first = volume(c.nx, c.ny, c.nz, c.a);
    const auto second = volume(c.nx, c.ny, c.nz, c.b);
    ASSERT_EQ(local_correlation(&first, &second), 0);
    EXPECT_EQ(second.values, c.b);
    for (size_t n = 0; n < c.a.size(); ++n) EXPECT_NEAR(first.values[n], c.correlation[n], 1e-6) << n;
  }
  // The neighbourhood sizes of the clipped boxes: corner, edge, face, interior.
  const auto& c = cases[0];
  // Clipping leaves 2 nodes along an axis at a grid end and 3 elsewhere: 2*2*2 = 8, 3*2*2 = 12,
  // 3*3*2 = 18 and 3*3*3 = 27. The index is i + 5 * (j + 4 * k).
  EXPECT_EQ(c.counts[0], 8);
  EXPECT_EQ(c.counts[1], 12);
  EXPECT_EQ(c.counts[1 + 5 * 1], 18);
  EXPECT_EQ(c.counts[1 + 5 * (1 + 4 * 1)], 27);
}

TEST(LocalCorrelation, IdenticalScaledAndNegatedVolumes) {
  const auto f = sphere_values(4, 5, 3, 1.0f);
  struct row {
    float scale;
    float correlation;
    float similarity;
  };
  // Correlation ignores a positive factor, while similarity does not: for b = 2a it is 2a^2 / 4a^2
  // = 0.5. On this grid z runs from -3 to -2, so the unscaled values are at least 4 and the case
  // of two zeros does not arise.
  for (const row r : {row{1.0f, 1.0f, 1.0f}, row{2.0f, 1.0f, 0.5f}, row{-1.0f, -1.0f, -1.0f}}) {
    auto c = volume(4, 5, 3, f);
    auto s = volume(4, 5, 3, f);
    const auto other = volume(4, 5, 3, sphere_values(4, 5, 3, r.scale));
    ASSERT_EQ(local_correlation(&c, &other), 0);
    ASSERT_EQ(local_similarity(&s, &other), 0);
    for (size_t n = 0; n < f.size(); ++n) {
      EXPECT_NEAR(c.values[n], r.correlation, 1e-6) << r.scale << " " << n;
      EXPECT_FLOAT_EQ(s.values[n], r.similarity) << r.scale << " " << n;
    }
  }
}

TEST(LocalCorrelation, ConstantNeighbourhoodGivesMinusOne) {
  auto a = volume(3, 3, 3, std::vector<float>(27, 2.0f));
  const auto b = volume(3, 3, 3, sphere_values(3, 3, 3, 1.0f));
  ASSERT_EQ(local_correlation(&a, &b), 0);
  for (float v : a.values) EXPECT_EQ(v, -1.0f);
}

TEST(LocalSimilarity, BothZeroGivesZero) {
  auto a = volume(2, 2, 2, {0, 1, 2, 0, 3, -4, 0, 0});
  const auto b = volume(2, 2, 2, {0, 2, 2, 5, -3, 2, 0, 1});
  ASSERT_EQ(local_similarity(&a, &b), 0);
  // Node by node: 1 and 2 give 2/4, 2 and 2 give 4/4, 3 and -3 give -9/9, -4 and 2 give -8/16. A
  // single zero gives 0 through the product. These results are exact in float, so the vectors can
  // be compared for equality.
  const std::vector<float> expected{0, 0.5f, 1, 0, -1, -0.5f, 0, 0};
  EXPECT_EQ(a.values, expected);
}

TEST(VolumeComparison, RefusalsLeaveTheFirstVolumeUnchanged) {
  const auto f = sphere_values(3, 4, 5, 1.0f);
  const auto good = volume(3, 4, 5, f);
  struct refusal {
    const char* what;
    void (*spoil)(graphical_object&);
  };
  // Each entry spoils one aspect of a good volume. Swapping the counts to 4 x 3 x 5 keeps 60
  // points, so only the comparison of node counts can catch it, and the shifted box keeps its side
  // lengths.
  const refusal refusals[] = {
      {"shifted box", [](graphical_object& g) { g.xmin += g.dx, g.xmax += g.dx; }},
      {"other ymax", [](graphical_object& g) { g.ymax += 1; }},
      {"other zmin", [](graphical_object& g) { g.zmin -= 1; }},
      {"points", [](graphical_object& g) { g.geometry_kind = kGeometryPoints; }},
      {"layout", [](graphical_object& g) { g.value_layout = 1; }},
      {"counts", [](graphical_object& g) { g.nx = 4, g.ny = 3; }},
      {"no values", [](graphical_object& g) { g.values.clear(); }},
  };
  for (const auto& r : refusals) {
    auto other = good;
    r.spoil(other);
    // The spoiled volume is tried in both positions, because the checks must cover the first
    // argument as well as the second.
    for (auto* op : {&local_correlation, &local_similarity}) {
      auto first = good;
      EXPECT_EQ(op(&first, &other), 3) << r.what;
      EXPECT_EQ(first.values, f) << r.what;
      auto second = good;
      EXPECT_EQ(op(&other, &second), 3) << r.what;
    }
  }
  auto first = good;
  EXPECT_EQ(local_correlation(&first, nullptr), 3);
  EXPECT_EQ(local_similarity(nullptr, &good), 3);
}

TEST(VolumeComparison, WorkArrayFailureIsCodeTwo) {
  auto first = volume(3, 3, 3, sphere_values(3, 3, 3, 1.0f));
  const auto before = first.values;
  const auto second = first;
  // The copies are made before the failure is armed, so that it hits the work array. It is armed
  // again for the second function, and -1 ends it before the final comparison and later tests.
  testing::fail_allocation_after(0);
  EXPECT_EQ(local_correlation(&first, &second), 2);
  testing::fail_allocation_after(0);
  EXPECT_EQ(local_similarity(&first, &second), 2);
  testing::fail_allocation_after(-1);
  EXPECT_EQ(first.values, before);
}

}  // namespace
}  // namespace ov::graphics
