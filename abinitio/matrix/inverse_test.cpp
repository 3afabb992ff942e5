#include "abinitio/matrix/inverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "abinitio/matrix/kernels.h"

namespace {

using ov::mat::Sq;
using Matrix = std::vector<double>;

struct Result {
  Matrix a;
  double d;
};

Result invert(Matrix a, int n) {
  std::vector<int32_t> L(n), M(n);
  double d = -1.0;
  minv_(a.data(), n, d, L.data(), M.data());
  return {a, d};
}

TEST(Minv, ClosedForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int n;
    Matrix a;       // column order
    double d;
    Matrix inverse;  // expected result, exact; empty: not compared
  };
  const Case cases[] = {
      {"order one", 1, {4.0}, 1.0, {0.25}},
      {"zero of order one", 1, {0.0}, 0.0, {0.0}},
      {"NaN of order one", 1, {nan}, 0.0, {}},
      // Cyclic permutation e1 -> e2 -> e3 -> e1; its inverse is the transpose.
      {"permutation", 3, {0, 1, 0, 0, 0, 1, 1, 0, 0}, 1.0, {0, 0, 1, 1, 0, 0, 0, 1, 0}},
      // Row swap of rows 1 and 3 with a diagonal: exchanges and pivots mix.
      {"scaled permutation", 3, {0, 0, 2, 0, 4, 0, 8, 0, 0}, 1.0, {0, 0, 0.125, 0, 0.25, 0, 0.5, 0, 0}},
      // [[2 1] [1 1]] has the inverse [[1 -1] [-1 2]].
      {"two by two", 2, {2, 1, 1, 1}, 1.0, {1, -1, -1, 2}},
      {"zero row", 3, {1, 0, 2, 3, 0, 1, 4, 0, 5}, 0.0, {}},
  };
  for (const Case& c : cases) {
    const Result r = invert(c.a, c.n);
    EXPECT_EQ(r.d, c.d) << c.name;
    if (!c.inverse.empty()) {
      ASSERT_EQ(r.a.size(), c.inverse.size());
      for (size_t k = 0; k < r.a.size(); ++k) EXPECT_EQ(r.a[k], c.inverse[k]) << c.name << " " << k;
    }
  }
}

TEST(Minv, LargeDeterminantStillCompletes) {
  // det(10 I) = 10^400 overflows; the flag does not care.
  const int n = 400;
  Matrix a(n * n, 0.0);
  for (int i = 1; i <= n; ++i) Sq{a.data(), n}(i, i) = 10.0;
  const Result r = invert(a, n);
  EXPECT_EQ(r.d, 1.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ASSERT_EQ((Sq{r.a.data(), n}(i, j)), i == j ? 0.1 : 0.0) << i << "," << j;
}

TEST(Minv, RandomDiagonallyDominantMatrix) {
  const int n = 20;
  std::mt19937 gen(11);
  auto rnd = [&] { return 2.0 * (gen() / 4294967296.0) - 1.0; };
  Matrix a(n * n);
  for (double& x : a) x = rnd();
  for (int i = 1; i <= n; ++i) Sq{a.data(), n}(i, i) += (i % 2 ? 1.0 : -1.0) * n;
  const Result r = invert(a, n);
  ASSERT_EQ(r.d, 1.0);
  Matrix prod(n * n);
  sqmply_(n, prod.data(), a.data(), r.a.data());
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_NEAR((Sq{prod.data(), n}(i, j)), i == j ? 1.0 : 0.0, 1e-12);
}

// Off-diagonal pivots force both exchanges and their undoing: a matrix whose
// largest element sits away from the diagonal at every step.
TEST(Minv, PivotsAwayFromTheDiagonal) {
  const int n = 4;
  const Matrix a = {1, 2, 9, 0, 0, 1, 3, 8, 7, 1, 0, 2, 1, 6, 1, 1};
  const Result r = invert(a, n);
  ASSERT_EQ(r.d, 1.0);
  Matrix prod(n * n);
  sqmply_(n, prod.data(), r.a.data(), a.data());
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_NEAR((Sq{prod.data(), n}(i, j)), i == j ? 1.0 : 0.0, 1e-14);
}

}  // namespace
