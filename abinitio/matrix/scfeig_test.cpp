#include "abinitio/matrix/scfeig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

using ov::mat::packed_at;
using ov::mat::Sq;
using Matrix = std::vector<double>;

// H2 in STO-3G at 1.4 bohr, Szabo and Ostlund, Modern Quantum Chemistry,
// section 3.5.2: S12, H11 = H22, H12.
constexpr double kS12 = 0.6593, kH11 = -1.1204, kH12 = -0.9584;
// Closed forms of the 2 x 2 problem: e = (H11 +- H12)/(1 +- S12), columns
// (1, 1)/sqrt(2 (1 + S12)) and (1, -1)/sqrt(2 (1 - S12)), evaluated by hand.
constexpr double kE1 = -1.252817453, kE2 = -0.475491635;
constexpr double kC1 = 0.548937052, kC2 = 1.211431704;

Matrix h2_fock() { return {kH11, kH12, kH12, kH11}; }
const std::vector<double> kH2Overlap = {1.0, kS12, 1.0};  // packed

// The orbitals of H2 in any column sign.
void expect_h2_orbitals(const std::vector<double>& E, const Matrix& C) {
  EXPECT_NEAR(E[0], kE1, 1e-9);
  EXPECT_NEAR(E[1], kE2, 1e-9);
  const double s1 = C[0] > 0 ? 1.0 : -1.0, s2 = C[2] > 0 ? 1.0 : -1.0;
  EXPECT_NEAR(s1 * C[0], kC1, 1e-9);
  EXPECT_NEAR(s1 * C[1], kC1, 1e-9);
  EXPECT_NEAR(s2 * C[2], kC2, 1e-9);
  EXPECT_NEAR(s2 * C[3], -kC2, 1e-9);
}

// Portable uniform numbers in [-1, 1) from the raw mt19937 stream.
struct Uniform {
  std::mt19937 gen;
  explicit Uniform(unsigned seed) : gen(seed) {}
  double operator()() { return 2.0 * (gen() / 4294967296.0) - 1.0; }
};

Matrix random_symmetric(int n, unsigned seed) {
  Uniform u(seed);
  Matrix a(static_cast<size_t>(n) * n);
  const Sq s{a.data(), n};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) s(i, j) = s(j, i) = u();
  return a;
}

// A well-conditioned packed overlap-like matrix: 1 on the diagonal, small
// random couplings.
std::vector<double> random_overlap(int n, unsigned seed) {
  Uniform u(seed);
  std::vector<double> sp(static_cast<size_t>(ov::mat::packed_size(n)));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) sp[packed_at(i, j)] = i == j ? 1.0 : 0.3 * u() / n;
  return sp;
}

struct Formv {
  Matrix V, U;
  std::vector<double> e;
  int32_t lindep = -1;
};

Formv run_formv(int32_t n, const std::vector<double>& sp) {
  Formv r;
  r.V.assign(static_cast<size_t>(n) * n, 0.0);
  r.U = r.V;
  r.e.assign(static_cast<size_t>(n), 0.0);
  formv_(n, sp.data(), r.V.data(), r.U.data(), r.e.data(), r.lindep);
  return r;
}

// Column j of A times the sign that makes its largest element positive.
std::vector<double> signed_column(const Matrix& A, int n, int j) {
  std::vector<double> c(A.begin() + static_cast<long>(n) * (j - 1), A.begin() + static_cast<long>(n) * j);
  const auto big = std::max_element(c.begin(), c.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  if (*big < 0)
    for (double& x : c) x = -x;
  return c;
}

TEST(Formv, IdentityOverlapGivesIdentityAndNoOutput) {
  const int n = 4;
  std::vector<double> sp(static_cast<size_t>(ov::mat::packed_size(n)), 0.0);
  for (int i = 1; i <= n; ++i) sp[packed_at(i, i)] = 1.0;
  ov::testing::CapturedOutput out;
  const Formv r = run_formv(n, sp);
  ov::out::flush_unit();
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(r.lindep, 0);
  const Sq v{r.V.data(), n};
  for (int i = 1; i <= n; ++i) {
    EXPECT_DOUBLE_EQ(r.e[i - 1], 1.0);
    for (int j = 1; j <= n; ++j) EXPECT_NEAR(v(i, j), i == j ? 1.0 : 0.0, 1e-15);
  }
}

TEST(Formv, NearlySingularOverlapIsReportedAndStillFormed) {
  // Eigenvalues 1e-13 and 2 - 1e-13.
  const std::vector<double> sp = {1.0, 1.0 - 1e-13, 1.0};
  ov::testing::CapturedOutput out;
  const Formv r = run_formv(2, sp);
  ov::out::flush_unit();
  EXPECT_EQ(r.lindep, 1);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"", "  Numerical instability detected in FORMV: "}));
  for (double x : r.V) EXPECT_TRUE(std::isfinite(x));
  EXPECT_GT(std::fabs(r.V[0]), 1e5);  // dominated by 1/sqrt(1e-13)
}

TEST(Formv, SymmetricInverseSquareRoot) {
  // H2: V = S^(-1/2) in closed form, (1/sqrt(1+s) +- 1/sqrt(1-s))/2.
  const Formv h2 = run_formv(2, kH2Overlap);
  const double a = 1.0 / std::sqrt(1.0 + kS12), b = 1.0 / std::sqrt(1.0 - kS12);
  EXPECT_NEAR(h2.V[0], (a + b) / 2, 1e-14);
  EXPECT_NEAR(h2.V[1], (a - b) / 2, 1e-14);
  EXPECT_NEAR(h2.V[2], (a - b) / 2, 1e-14);
  EXPECT_NEAR(h2.V[3], (a + b) / 2, 1e-14);
  EXPECT_NEAR(h2.e[0], b, 1e-14);  // ascending eigenvalues 1 - s, 1 + s
  EXPECT_NEAR(h2.e[1], a, 1e-14);

  // V S V = 1 on a larger matrix, to the accuracy of the eigen solver (it
  // deflates once an off-diagonal element is below 1e-9).
  const int n = 9;
  const std::vector<double> sp = random_overlap(n, 7);
  const Formv r = run_formv(n, sp);
  EXPECT_EQ(r.lindep, 0);
  const Sq v{r.V.data(), n};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l) s += v(k, i) * sp[packed_at(k, l)] * v(l, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9) << i << " " << j;
    }
}

TEST(Formv, EigenvalueArrayMayShareTheOverlapStorage) {
  const int n = 6;
  const std::vector<double> sp = random_overlap(n, 11);
  const Formv apart = run_formv(n, sp);
  std::vector<double> shared = sp;  // n(n+1)/2 >= n: room for e
  Matrix V(n * n), U(n * n);
  int32_t lindep = -1;
  formv_(n, shared.data(), V.data(), U.data(), shared.data(), lindep);
  EXPECT_EQ(lindep, 0);
  EXPECT_EQ(V, apart.V);
  for (int k = 0; k < n; ++k) EXPECT_EQ(shared[k], apart.e[k]);
}

TEST(Fnsyeig, HydrogenMoleculeClosedForm) {
  const Formv x = run_formv(2, kH2Overlap);
  Matrix F = h2_fock(), W(4);
  std::vector<double> E(2);
  fnsyeig_(2, F.data(), x.V.data(), E.data(), W.data());
  expect_h2_orbitals(E, F);
}

TEST(Fsymeig, HydrogenMoleculeInItsSymmetryBasis) {
  // X = the normalised gerade and ungerade combinations, one block each.
  const Matrix X = {kC1, kC1, kC2, -kC2};
  Matrix F = h2_fock(), W(4), W2(4);
  std::vector<double> E(2);
  const int32_t cnt[2] = {1, 1}, deg[2] = {1, 1};
  fsymeig_(2, F.data(), X.data(), E.data(), W.data(), W2.data(), 2, cnt, deg);
  expect_h2_orbitals(E, F);

  // The ungerade block first: the exchange sort restores the order.
  const Matrix Xr = {kC2, -kC2, kC1, kC1};
  F = h2_fock();
  fsymeig_(2, F.data(), Xr.data(), E.data(), W.data(), W2.data(), 2, cnt, deg);
  expect_h2_orbitals(E, F);
}

TEST(Fsymeig, OneBlockOrEmptyBlocksMatchTheUnblockedDriver) {
  const int n = 7;
  const Formv x = run_formv(n, random_overlap(n, 3));
  const Matrix F0 = random_symmetric(n, 5);
  Matrix Fr = F0, W(n * n);
  std::vector<double> Er(n);
  fnsyeig_(n, Fr.data(), x.V.data(), Er.data(), W.data());

  struct Case {
    const char* name;
    std::vector<int32_t> cnt, deg;
  };
  const Case cases[] = {
      {"one block", {n}, {1}},
      {"one block as n x 1", {1}, {n}},
      {"empty blocks around it", {0, n, 3}, {4, 1, 0}},
  };
  for (const Case& c : cases) {
    Matrix F = F0, W2(n * n);
    std::vector<double> E(n);
    fsymeig_(n, F.data(), x.V.data(), E.data(), W.data(), W2.data(), static_cast<int32_t>(c.cnt.size()),
             c.cnt.data(), c.deg.data());
    for (int k = 0; k < n; ++k) EXPECT_NEAR(E[k], Er[k], 1e-12) << c.name;
    for (int j = 1; j <= n; ++j) {
      const std::vector<double> a = signed_column(F, n, j), b = signed_column(Fr, n, j);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], 1e-10) << c.name << " column " << j;
    }
  }
}

TEST(Fsymeig, BlocksThatDoNotTileTheMatrixEndTheJob) {
  const int n = 3;
  struct Case {
    const char* name;
    std::vector<int32_t> cnt, deg;
  };
  const Case cases[] = {
      {"n + 1", {2, 1}, {1, 2}},
      {"n - 1", {2}, {1}},
      {"negative", {4, -1}, {1, 1}},
  };
  for (const Case& c : cases) {
    Matrix F = random_symmetric(n, 1), F0 = F, X(n * n, 0.0), W(n * n), W2(n * n);
    for (int i = 0; i < n; ++i) X[i * (n + 1)] = 1.0;
    std::vector<double> E(n, 42.0);
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    int32_t code = -1;
    try {
      fsymeig_(n, F.data(), X.data(), E.data(), W.data(), W2.data(), static_cast<int32_t>(c.cnt.size()),
               c.cnt.data(), c.deg.data());
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_EQ(F, F0) << c.name;  // refused before anything was written
    EXPECT_EQ(E, std::vector<double>(n, 42.0)) << c.name;
    EXPECT_NE(out.text().find("***ERROR*** FSYMEIG"), std::string::npos) << c.name;
  }
}

TEST(Eigsort, ExchangeOrderOfEqualValues) {
  // (2, 2', 1): 1 changes places with the first 2, which then lands behind 2'.
  std::vector<double> E = {2.0, 2.0, 1.0};
  Matrix C = {1, 1, 1, 2, 2, 2, 3, 3, 3};  // column j filled with j
  eigsort_(3, E.data(), C.data());
  EXPECT_EQ(E, (std::vector<double>{1.0, 2.0, 2.0}));
  EXPECT_EQ(C, (Matrix{3, 3, 3, 2, 2, 2, 1, 1, 1}));  // (1, 2', 2)

  for (int32_t n : {0, 1}) {
    std::vector<double> e = {5.0, -1.0};
    Matrix c = {7.0, 8.0};
    eigsort_(n, e.data(), c.data());
    EXPECT_EQ(e, (std::vector<double>{5.0, -1.0}));
    EXPECT_EQ(c, (Matrix{7.0, 8.0}));
  }
}

}  // namespace
