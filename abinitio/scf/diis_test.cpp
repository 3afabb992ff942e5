#include "abinitio/scf/diis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr int n = 6;
constexpr int ntt = n * (n + 1) / 2;
using Packed = std::vector<double>;
using Full = std::vector<double>;  // n x n, column order

Packed random_symmetric(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Packed m(ntt);
  for (auto& v : m) v = u(rng);
  return m;
}

Full full(const Packed& p) {
  Full f(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) f[i + n * j] = f[j + n * i] = p[i * (i + 1) / 2 + j];
  return f;
}

Full mul(const Full& a, const Full& b) {
  Full c(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) c[i + n * j] += a[i + n * k] * b[k + n * j];
  return c;
}

// Overlap-like SPD matrix: A^T A + n 1.
Packed random_spd(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Full a(n * n);
  for (auto& v : a) v = u(rng);
  Packed s(ntt);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double d = i == j ? n : 0.0;
      for (int k = 0; k < n; ++k) d += a[k + n * i] * a[k + n * j];
      s[i * (i + 1) / 2 + j] = d;
    }
  return s;
}

// Full error matrix S P F - F P S.
Full error_matrix(const Packed& F, const Packed& P, const Packed& S) {
  const Full f = full(F), p = full(P), s = full(S);
  const Full spf = mul(mul(s, p), f), fps = mul(mul(f, p), s);
  Full e(n * n);
  for (int k = 0; k < n * n; ++k) e[k] = spf[k] - fps[k];
  return e;
}

// One stored step of the reference: its Fock matrices and full error
// matrices (one of each per spin).
struct Step {
  std::vector<Packed> F;
  std::vector<Full> E;
};

// DIIS over the given steps with full-matrix inner products: minimise
// |sum c_i E_i| subject to sum c_i = 1, solved as the bordered system by
// Gaussian elimination with partial pivoting.  Returns the combined Fock
// matrices, one per spin.
std::vector<Packed> reference(const std::deque<Step>& steps) {
  const int m = static_cast<int>(steps.size()) + 1;
  std::vector<double> A(m * (m + 1), 0.0);  // rows of [matrix | rhs]
  auto a = [&](int r, int c) -> double& { return A[r * (m + 1) + c]; };
  for (int i = 1; i < m; ++i) {
    a(0, i) = a(i, 0) = -1.0;
    for (int j = 1; j < m; ++j) {
      double s = 0;
      for (size_t spin = 0; spin < steps[0].E.size(); ++spin)
        for (int k = 0; k < n * n; ++k) s += steps[i - 1].E[spin][k] * steps[j - 1].E[spin][k];
      a(i, j) = s;
    }
  }
  a(0, m) = -1.0;
  for (int col = 0; col < m; ++col) {
    int piv = col;
    for (int r = col + 1; r < m; ++r)
      if (std::abs(a(r, col)) > std::abs(a(piv, col))) piv = r;
    for (int c = 0; c <= m; ++c) std::swap(a(col, c), a(piv, c));
    for (int r = 0; r < m; ++r) {
      if (r == col) continue;
      const double q = a(r, col) / a(col, col);
      for (int c = col; c <= m; ++c) a(r, c) -= q * a(col, c);
    }
  }
  std::vector<Packed> out(steps[0].F.size(), Packed(ntt, 0.0));
  for (int i = 1; i < m; ++i) {
    const double c = a(i, m) / a(i, i);
    for (size_t spin = 0; spin < out.size(); ++spin)
      for (int p = 0; p < ntt; ++p) out[spin][p] += c * steps[i - 1].F[spin][p];
  }
  return out;
}

double max_abs(const std::vector<Full>& E) {
  double big = 0;
  for (const auto& e : E)
    for (double v : e) big = std::max(big, std::abs(v));
  return big;
}

// Work space of one SCF run.
struct DiisRun {
  int32_t k = 1;
  int spins;
  Packed Fstore, Estore, work, B, Fa, Fb;
  double err = -1.0;
  explicit DiisRun(int spins_)
      : spins(spins_), Fstore(10 * spins_ * ntt, 0.0), Estore(10 * spins_ * ntt, 0.0),
        work(4 * n * n, 0.0), B(121, 0.0), Fa(ntt, 0.0), Fb(ntt, 0.0) {}
  bool step(const Packed& F, const Packed& P, const Packed& S) {
    return dodiis_(F.data(), Fstore.data(), k, n, P.data(), S.data(), work.data(), Estore.data(),
                   B.data(), Fa.data(), err, ntt);
  }
  bool step(const Packed& Fa_in, const Packed& Fb_in, const Packed& Pa, const Packed& Pb,
            const Packed& S) {
    return dodiisu_(Fa_in.data(), Fb_in.data(), Fstore.data(), k, n, Pa.data(), Pb.data(), S.data(), work.data(),
                    Estore.data(), B.data(), Fa.data(), Fb.data(), err, ntt);
  }
};

void expect_near(const Packed& a, const Packed& b, double tol, int k) {
  for (int p = 0; p < ntt; ++p) EXPECT_NEAR(a[p], b[p], tol) << "k = " << k << ", p = " << p;
}

}  // namespace

TEST(scf_diis, FirstStepReturnsF) {
  std::mt19937 rng(1);
  const Packed F = random_symmetric(rng), P = random_symmetric(rng), S = random_spd(rng);
  DiisRun r(1);
  EXPECT_TRUE(r.step(F, P, S));
  EXPECT_EQ(r.k, 2);
  for (int p = 0; p < ntt; ++p) EXPECT_NEAR(r.Fa[p], F[p], 1e-15 * std::abs(F[p])) << p;
  EXPECT_NEAR(r.err, max_abs({error_matrix(F, P, S)}), 1e-14);
}

TEST(scf_diis, RestrictedMatchesDenseExtrapolation) {
  // 25 steps cover the filling of the ten slots, the first replacement at
  // k = 11 and the wrap of the chronological order at k = 20.
  std::mt19937 rng(7);
  const Packed S = random_spd(rng);
  DiisRun r(1);
  std::deque<Step> last;
  for (int k = 1; k <= 25; ++k) {
    const Packed F = random_symmetric(rng), P = random_symmetric(rng);
    last.push_back({{F}, {error_matrix(F, P, S)}});
    if (last.size() > 10) last.pop_front();
    ASSERT_TRUE(r.step(F, P, S));
    EXPECT_EQ(r.k, k + 1);
    expect_near(r.Fa, reference(last)[0], 1e-9, k);
    EXPECT_NEAR(r.err, max_abs(last.back().E), 1e-13) << k;
  }
}

TEST(scf_diis, UnrestrictedMatchesDenseExtrapolation) {
  std::mt19937 rng(8);
  const Packed S = random_spd(rng);
  DiisRun r(2);
  std::deque<Step> last;
  for (int k = 1; k <= 25; ++k) {
    const Packed Fa = random_symmetric(rng), Fb = random_symmetric(rng);
    const Packed Pa = random_symmetric(rng), Pb = random_symmetric(rng);
    last.push_back({{Fa, Fb}, {error_matrix(Fa, Pa, S), error_matrix(Fb, Pb, S)}});
    if (last.size() > 10) last.pop_front();
    ASSERT_TRUE(r.step(Fa, Fb, Pa, Pb, S));
    const auto want = reference(last);
    expect_near(r.Fa, want[0], 1e-9, k);
    expect_near(r.Fb, want[1], 1e-9, k);
    EXPECT_NEAR(r.err, max_abs(last.back().E), 1e-13) << k;
  }
}

TEST(scf_diis, CoefficientsSumToOne) {
  // With the same Fock matrix at every step the extrapolation is
  // (sum of the coefficients) times F, whatever the error vectors are.
  std::mt19937 rng(9);
  const Packed S = random_spd(rng), F = random_symmetric(rng), Fb = random_symmetric(rng);
  DiisRun r(1), u(2);
  for (int k = 1; k <= 25; ++k) {
    const Packed P = random_symmetric(rng), Pb = random_symmetric(rng);
    ASSERT_TRUE(r.step(F, P, S));
    ASSERT_TRUE(u.step(F, Fb, P, Pb, S));
    expect_near(r.Fa, F, 1e-12, k);
    expect_near(u.Fa, F, 1e-12, k);
    expect_near(u.Fb, Fb, 1e-12, k);
  }
}

TEST(scf_diis, SingularSystemGoesOn) {
  // Two identical consecutive error vectors make the DIIS matrix singular:
  // no exit, F_ext is the current F, and the run carries on.
  std::mt19937 rng(10);
  const Packed S = random_spd(rng), F = random_symmetric(rng), P = random_symmetric(rng);
  const Packed F2 = random_symmetric(rng), P2 = random_symmetric(rng);
  DiisRun r(1), u(2);
  EXPECT_TRUE(r.step(F, P, S));
  EXPECT_TRUE(u.step(F, F, P, P, S));
  EXPECT_FALSE(r.step(F, P, S));
  EXPECT_FALSE(u.step(F, F, P, P, S));
  EXPECT_EQ(r.k, 3);
  EXPECT_EQ(u.k, 3);
  EXPECT_EQ(r.Fa, F);
  EXPECT_EQ(u.Fa, F);
  EXPECT_EQ(u.Fb, F);
  // The pair stays in the subspace, so the next step is singular too and
  // again hands back its own F.
  EXPECT_FALSE(r.step(F2, P2, S));
  EXPECT_FALSE(u.step(F2, F, P2, P, S));
  EXPECT_EQ(r.k, 4);
  EXPECT_EQ(r.Fa, F2);
  EXPECT_EQ(u.Fa, F2);
  EXPECT_EQ(u.Fb, F);
}

TEST(scf_diis, Damax) {
  const double a[3] = {-3.5, 2.0, 3.0};
  EXPECT_EQ(damax_(0, a), 0.0);
  EXPECT_EQ(damax_(-1, a), 0.0);
  EXPECT_EQ(damax_(3, a), 3.5);
  EXPECT_EQ(damax_(2, a + 1), 3.0);
}
