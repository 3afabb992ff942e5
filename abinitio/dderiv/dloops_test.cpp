// Contraction loops against a naive sum over terms and roots written here:
// every root count, the strict threshold, the positions read, the routing of
// planar lists, and accumulation into what the centre vectors hold.
#include "abinitio/dderiv/dloops.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using ov::dderiv::DList;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Arrays laid out with room for five roots per axis, so that the slots of
// roots the call does not run can be poisoned: axis a, root r, element e at
// (5a + r) T + e (0-based).
struct Arrays {
  int T, nr;
  std::vector<double> g, d[3], table;
};

Arrays make_setup(std::mt19937_64& rng, int T, int nr) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Arrays s{T, nr, {}, {}, {}};
  auto fill = [&](std::vector<double>& v) {
    v.assign(15 * T, kNaN);
    for (int a = 0; a < 3; ++a)
      for (int r = 0; r < nr; ++r)
        for (int e = 0; e < T; ++e) v[(5 * a + r) * T + e] = u(rng);
  };
  fill(s.g);
  for (auto& d : s.d) fill(d);
  s.table.resize(16);
  for (double& v : s.table) v = u(rng);
  return s;
}

std::unique_ptr<DList> random_list(std::mt19937_64& rng, int T, int n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> e(1, T), sp(1, 16);
  auto L = std::make_unique<DList>();
  L->count = n;
  for (int t = 0; t < n; ++t) {
    L->factor[t] = u(rng);
    L->x[t] = e(rng);
    L->y[t] = 5 * T + e(rng);
    L->z[t] = 10 * T + e(rng);
    L->sp[t] = sp(rng);
  }
  return L;
}

// The naive contraction with derivative array D on the axes in axes.
void naive(const Arrays& s, const DList& L, const double* D, bool x, bool y, bool z, double* v, bool screen,
           double thresh) {
  for (int t = 0; t < L.count; ++t) {
    const double w = L.factor[t] * s.table[L.sp[t] - 1];
    if (screen && !(std::fabs(w) > thresh)) continue;
    double sx = 0, sy = 0, sz = 0;
    for (int r = 0; r < s.nr; ++r) {
      const int o = r * s.T - 1;
      const double X = s.g[L.x[t] + o], Y = s.g[L.y[t] + o], Z = s.g[L.z[t] + o];
      sx += D[L.x[t] + o] * Y * Z;
      sy += X * D[L.y[t] + o] * Z;
      sz += X * Y * D[L.z[t] + o];
    }
    if (x) v[0] += w * sx;
    if (y) v[1] += w * sy;
    if (z) v[2] += w * sz;
  }
}

void expect_close(const double* got, const double* want, int n, double rel) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(want[i]));
  for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], rel * m) << i;
}

std::array<double, 9> start_values(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  std::array<double, 9> v;
  for (double& x : v) x = u(rng);
  return v;
}

// Runs all four loops on random lists for one class size and root count and
// compares with the naive sums; the vectors start non-zero, the untouched
// roots hold NaN.
void check_all(std::mt19937_64& rng, int T, int nr, double thresh) {
  const Arrays s = make_setup(rng, T, nr);
  const auto a = random_list(rng, T, 40), b = random_list(rng, T, 30), c = random_list(rng, T, 25);
  const int32_t t = T, n = nr;
  const auto init = start_values(rng);

  auto got = init, want = init;
  loopi_(got.data(), s.g.data(), s.d[0].data(), s.table.data(), *a, *b, *c, t, n);
  naive(s, *a, s.d[0].data(), true, false, false, want.data(), false, 0);
  naive(s, *b, s.d[0].data(), false, true, false, want.data(), false, 0);
  naive(s, *c, s.d[0].data(), false, false, true, want.data(), false, 0);
  expect_close(got.data(), want.data(), 3, 1e-14);

  got = init, want = init;
  loopik_(got.data(), got.data() + 3, s.g.data(), s.d[0].data(), s.d[1].data(), s.table.data(), *a, *b, t, n, thresh);
  for (int k = 0; k < 2; ++k) {
    naive(s, *a, s.d[k].data(), false, true, false, want.data() + 3 * k, true, thresh);
    naive(s, *b, s.d[k].data(), true, false, true, want.data() + 3 * k, true, thresh);
  }
  expect_close(got.data(), want.data(), 9, 1e-14);

  got = init, want = init;
  loopijk_(got.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), *a, t, n, thresh);
  for (int k = 0; k < 3; ++k) naive(s, *a, s.d[k].data(), true, true, true, want.data() + 3 * k, true, thresh);
  expect_close(got.data(), want.data(), 9, 1e-14);

  got = init, want = init;
  loopijkp_(got.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), *a, *b, t, n,
            thresh);
  for (int k = 0; k < 3; ++k) {
    naive(s, *a, s.d[k].data(), false, true, false, want.data() + 3 * k, true, thresh);
    naive(s, *b, s.d[k].data(), true, false, true, want.data() + 3 * k, true, thresh);
  }
  expect_close(got.data(), want.data(), 9, 1e-14);
  for (double v : got) EXPECT_TRUE(std::isfinite(v));
}

TEST(dloops, EveryRootCountAgreesWithTheNaiveSum) {
  std::mt19937_64 rng(8206);
  for (int nr = 2; nr <= 5; ++nr)
    for (int T : {3, 24, 81}) {
      SCOPED_TRACE(testing::Message() << "nroots " << nr << " T " << T);
      check_all(rng, T, nr, 0.0);
      check_all(rng, T, nr, 0.3);  // screens about a third of the terms
    }
}

TEST(dloops, ThresholdIsStrict) {
  std::mt19937_64 rng(8207);
  const int T = 9, nr = 3;
  const Arrays s = make_setup(rng, T, nr);
  auto L = random_list(rng, T, 1);
  const double w = L->factor[0] * s.table[L->sp[0] - 1];
  const double thresh = std::fabs(w);
  const int32_t t = T, n = nr;
  const DList empty;
  std::array<double, 9> v{};
  loopik_(v.data(), v.data() + 3, s.g.data(), s.d[0].data(), s.d[1].data(), s.table.data(), *L, *L, t, n, thresh);
  loopijk_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), *L, t, n, thresh);
  loopijkp_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), *L, *L, t, n, thresh);
  for (double x : v) EXPECT_EQ(x, 0.0);
  // Just below |w| the term counts.
  const double below = std::nextafter(thresh, 0.0);
  loopijk_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), *L, t, n, below);
  EXPECT_NE(v[0], 0.0);
  // loopi_ has no threshold: every term is used.
  std::array<double, 3> u{}, want{};
  loopi_(u.data(), s.g.data(), s.d[0].data(), s.table.data(), *L, empty, empty, t, n);
  naive(s, *L, s.d[0].data(), true, false, false, want.data(), false, 0);
  EXPECT_DOUBLE_EQ(u[0], want[0]);
  EXPECT_NE(u[0], 0.0);
}

TEST(dloops, PlanarListsFeedOnlyTheirComponents) {
  std::mt19937_64 rng(8208);
  const int T = 18, nr = 4;
  const Arrays s = make_setup(rng, T, nr);
  const auto L = random_list(rng, T, 20);
  const DList empty;
  const int32_t t = T, n = nr;
  std::array<double, 9> v{};
  // Perpendicular terms alone: only y.
  loopik_(v.data(), v.data() + 3, s.g.data(), s.d[0].data(), s.d[1].data(), s.table.data(), *L, empty, t, n, 0.0);
  loopijkp_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), *L, empty, t, n, 0.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(v[3 * k], 0.0);
    EXPECT_NE(v[3 * k + 1], 0.0);
    EXPECT_EQ(v[3 * k + 2], 0.0);
  }
  // In-plane terms alone: only x and z.
  v = {};
  loopik_(v.data(), v.data() + 3, s.g.data(), s.d[0].data(), s.d[1].data(), s.table.data(), empty, *L, t, n, 0.0);
  loopijkp_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), empty, *L, t, n, 0.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(v[3 * k], 0.0);
    EXPECT_EQ(v[3 * k + 1], 0.0);
    EXPECT_NE(v[3 * k + 2], 0.0);
  }
}

TEST(dloops, EmptyListsLeaveTheVectors) {
  std::mt19937_64 rng(8209);
  const int T = 27, nr = 4;
  const Arrays s = make_setup(rng, T, nr);
  const DList empty;
  const int32_t t = T, n = nr;
  const auto init = start_values(rng);
  auto v = init;
  loopi_(v.data(), s.g.data(), s.d[0].data(), s.table.data(), empty, empty, empty, t, n);
  loopik_(v.data(), v.data() + 3, s.g.data(), s.d[0].data(), s.d[1].data(), s.table.data(), empty, empty, t, n, 0.0);
  loopijk_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), empty, t, n, 0.0);
  loopijkp_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), empty, empty, t, n,
            0.0);
  EXPECT_EQ(v, init);
}

TEST(dloops, RootCountsOutside2To5) {
  std::mt19937_64 rng(8210);
  const int T = 6;
  const Arrays s = make_setup(rng, T, 2);
  const auto L = random_list(rng, T, 5);
  const DList empty;
  const int32_t t = T, one = 1, six = 6;
  // Debug builds stop at the assertion; release builds sum loopi_ over two
  // roots and add nothing in the other loops.
  std::array<double, 9> v{};
  EXPECT_DEBUG_DEATH(loopi_(v.data(), s.g.data(), s.d[0].data(), s.table.data(), *L, empty, empty, t, six), "roots");
  EXPECT_DEBUG_DEATH(
      loopijk_(v.data(), s.g.data(), s.d[0].data(), s.d[1].data(), s.d[2].data(), s.table.data(), *L, t, one, 0.0),
      "roots");
#ifdef NDEBUG
  std::array<double, 3> want{};
  naive(s, *L, s.d[0].data(), true, false, false, want.data(), false, 0);
  EXPECT_DOUBLE_EQ(v[0], want[0]);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(v[i], 0.0) << i;
#endif
}

}  // namespace
