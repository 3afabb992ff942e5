#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "utils/alloc.h"
#include "utils/test_support.h"

namespace {

using ov::mat::Sq;
using Matrix = std::vector<double>;

// Portable uniform numbers in [-1, 1) from the raw mt19937 stream.
struct Uniform {
  std::mt19937 gen;
  explicit Uniform(unsigned seed) : gen(seed) {}
  double operator()() { return 2.0 * (gen() / 4294967296.0) - 1.0; }
};

struct Checks {
  double residual;   // Frobenius norm of A V - V diag(E)
  double norm;       // Frobenius norm of A
  double orth;       // largest |V^T V - I|
};

// sym is the full symmetric matrix; V, E what the solver returned.
Checks check(int n, const Matrix& sym, const Matrix& V, const std::vector<double>& E) {
  const Sq s{sym.data(), n};
  const Sq v{V.data(), n};
  Checks c{0.0, 0.0, 0.0};
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= n; ++k) {
      double av = 0.0, vtv = 0.0;
      for (int j = 1; j <= n; ++j) {
        av += s(i, j) * v(j, k);
        vtv += v(j, i) * v(j, k);
      }
      const double r = av - E[k - 1] * v(i, k);
      c.residual += r * r;
      c.norm += s(i, k) * s(i, k);
      c.orth = std::max(c.orth, std::fabs(vtv - (i == k ? 1.0 : 0.0)));
    }
  c.residual = std::sqrt(c.residual);
  c.norm = std::sqrt(c.norm);
  return c;
}

Matrix min_ij(int n) {
  Matrix a(n * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) Sq{a.data(), n}(i, j) = std::min(i, j);
  return a;
}

// A(i, j) = min(i, j) is the inverse of the second-difference matrix with one
// free end; its eigenvalues are 1 / (4 sin^2((2k-1) pi / (2(2n+1)))).
TEST(Ssqeig, MinMatrixClosedForm) {
  const int n = 50;
  const Matrix sym = min_ij(n);
  std::vector<double> exact;
  for (int k = 1; k <= n; ++k) {
    const double s = std::sin((2 * k - 1) * M_PI / 202.0);
    exact.push_back(1.0 / (4.0 * s * s));
  }
  std::sort(exact.begin(), exact.end());
  EXPECT_NEAR(exact.front(), 0.2502420344543719, 1e-15);
  EXPECT_NEAR(exact.back(), 1033.660731700282, 1e-10);

  Uniform rnd(7);
  for (bool garbage : {false, true}) {
    Matrix A = sym;
    if (garbage)
      for (int j = 2; j <= n; ++j)
        for (int i = 1; i < j; ++i) Sq{A.data(), n}(i, j) = 1e3 * rnd();
    std::vector<double> E(n);
    ssqeig_ab_(n, A.data(), E.data());
    const double lmax = exact.back();
    for (int k = 0; k < n; ++k) EXPECT_NEAR(E[k], exact[k], 1e-12 * lmax) << k << " garbage " << garbage;
    const Checks c = check(n, sym, A, E);
    EXPECT_LE(c.residual, 1e-10 * c.norm);
    EXPECT_LE(c.orth, 1e-12);
  }
}

// Q diag(d) Q^T with Q a product of random Householder reflections has the
// eigenvalues d whatever Q is.
TEST(Ssqeig, RandomSimilarityGivesBackTheSpectrum) {
  const int n = 12;
  Uniform rnd(2024);
  Matrix Q(n * n, 0.0);
  const Sq q{Q.data(), n};
  for (int i = 1; i <= n; ++i) q(i, i) = 1.0;
  for (int r = 0; r < 4; ++r) {
    std::vector<double> v(n);
    double vv = 0.0;
    for (double& x : v) {
      x = rnd();
      vv += x * x;
    }
    // Q <- Q (I - 2 v v^T / v^T v)
    for (int i = 1; i <= n; ++i) {
      double qv = 0.0;
      for (int j = 1; j <= n; ++j) qv += q(i, j) * v[j - 1];
      for (int j = 1; j <= n; ++j) q(i, j) -= 2.0 * qv * v[j - 1] / vv;
    }
  }
  const std::vector<double> d = {3.5, -2.0, 0.25, 7.0, -6.5, 1.0, 1.5, 4.0, -0.125, 2.5, 0.0, 5.75};
  Matrix sym(n * n, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) Sq{sym.data(), n}(i, j) += q(i, k) * d[k - 1] * q(j, k);
  for (int i = 1; i <= n; ++i)  // exactly symmetric, as the solver assumes
    for (int j = 1; j < i; ++j) Sq{sym.data(), n}(j, i) = Sq{sym.data(), n}(i, j);

  Matrix A = sym;
  std::vector<double> E(n);
  ssqeig_ab_(n, A.data(), E.data());
  std::vector<double> sorted = d;
  std::sort(sorted.begin(), sorted.end());
  // The iteration stops once an off-diagonal element is below 1e-9, so the
  // residual is bounded in absolute terms, well inside these limits.
  for (int k = 0; k < n; ++k) EXPECT_NEAR(E[k], sorted[k], 1e-12 * 7.0) << k;
  const Checks c = check(n, sym, A, E);
  EXPECT_LE(c.residual, 1e-10 * c.norm);
  EXPECT_LE(c.orth, 1e-12);
}

TEST(Ssqeig, SmallCases) {
  struct Case {
    const char* name;
    int n;
    Matrix a;                  // column order; the upper triangle is not read
    std::vector<double> e;     // expected ascending eigenvalues
    double tol;
    Matrix v;                  // expected vectors when they are fixed, else empty
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"order one", 1, {-3.25}, {-3.25}, 0.0, {1.0}},
      // Diagonal: sorted diagonal, columns of the identity permuted with it;
      // the two 3s keep their order (columns 1 then 3).
      {"diagonal with a tie", 4, {3, 0, 0, 0, nan, 1, 0, 0, nan, nan, 3, 0, nan, nan, nan, 2},
       {1, 2, 3, 3}, 0.0, {0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0}},
      {"two by two", 2, {2, 1, nan, 2}, {1, 3}, 1e-15, {}},
      // Near-degenerate pair with a small coupling: 1 -+ 5e-5.
      {"near-degenerate pair", 2, {1, 5e-5, nan, 1}, {1 - 5e-5, 1 + 5e-5}, 1e-15, {}},
      // Small elements: 1e-5 and 3e-5.
      {"small scale", 2, {2e-5, 1e-5, nan, 2e-5}, {1e-5, 3e-5}, 1e-19, {}},
      // Tridiagonal (2, -1): eigenvalues 2 - 2 cos(k pi / 4).
      {"second difference", 3, {2, -1, 0, nan, 2, -1, nan, nan, 2},
       {2 - std::sqrt(2.0), 2, 2 + std::sqrt(2.0)}, 1e-14, {}},
  };
  for (const Case& c : cases) {
    Matrix sym = c.a;
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j < i; ++j) Sq{sym.data(), c.n}(j, i) = Sq{sym.data(), c.n}(i, j);
    Matrix A = c.a;
    std::vector<double> E(c.n);
    ssqeig_ab_(c.n, A.data(), E.data());
    for (int k = 0; k < c.n; ++k) EXPECT_NEAR(E[k], c.e[k], c.tol) << c.name;
    if (!c.v.empty()) {
      EXPECT_EQ(A, c.v) << c.name;
    } else {
      const Checks ch = check(c.n, sym, A, E);
      EXPECT_LE(ch.residual, 1e-14 * ch.norm) << c.name;
      EXPECT_LE(ch.orth, 1e-14) << c.name;
    }
  }
}

TEST(Ssqeig, ScratchGrowsToTheLargestOrderAndReleasesTheOldVectors) {
  ssqeig_ab0_(4);
  EXPECT_EQ(ssqeig_scratch.capacity, 4);
  const int64_t bytes4 = ovmemq_(1);

  Matrix A = min_ij(10);
  std::vector<double> E(10);
  ssqeig_ab_(10, A.data(), E.data());
  EXPECT_EQ(ssqeig_scratch.capacity, 10);
  // Four double vectors and three integer vectors (two per word) of 10
  // instead of 4: the old set was given back.
  EXPECT_EQ(ovmemq_(1) - bytes4, (4 * (10 - 4) + 3 * (5 - 2)) * 8);
  const SsqeigScratch grown = ssqeig_scratch;

  A = min_ij(3);
  ssqeig_ab_(3, A.data(), E.data());
  EXPECT_EQ(ssqeig_scratch.capacity, 10);
  EXPECT_EQ(ssqeig_scratch.e, grown.e);
  EXPECT_EQ(ssqeig_scratch.perm_holder, grown.perm_holder);
  EXPECT_NEAR(E[2], 1.0 / (4.0 * std::pow(std::sin(M_PI / 14.0), 2)), 1e-12);  // min(i,j), n = 3
}

TEST(Ssqeig, NonFiniteOrOverflowingInputEndsWithCode93) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Matrix a;
  };
  const Case cases[] = {
      {"NaN", {1, 2, 0, 2, 1, nan, 0, nan, 3}},
      {"infinity", {1, 2, 0, 2, -inf, 0, 0, 0, 3}},
      // Finite, but the squares overflow: the iteration cannot converge.
      {"overflow", {1e160, 1e160, 0, 1e160, 1, 1e160, 0, 1e160, 2e160}},
  };
  for (const Case& c : cases) {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    Matrix A = c.a;
    std::vector<double> E(3);
    int32_t code = -1;
    try {
      ssqeig_ab_(3, A.data(), E.data());
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 93) << c.name;
    ASSERT_FALSE(out.lines().empty()) << c.name;
    EXPECT_EQ(out.lines()[0], "  Reason for exit: Matrix diagonalization failure") << c.name;
  }
}

}  // namespace
