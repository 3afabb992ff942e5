#include "abinitio/scf/dtransform.h"

#include <gtest/gtest.h>

#include <vector>

#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/test_helpers.h"

using scf_testing::exit_code_of;

namespace {

// A basis from (type, pure) pairs with its tables and T.
struct Basis {
  std::vector<int32_t> info, first, count, firstcart;
  int32_t nbf = 0, ncart = 0, maxtype = 0;
  std::vector<double> T;
  explicit Basis(std::initializer_list<std::array<int32_t, 2>> shells) {
    for (const auto& s : shells) info.insert(info.end(), {s[0], 1, 1, 1, s[1]});
    const int32_t nshell = static_cast<int32_t>(shells.size());
    first.resize(nshell);
    count.resize(nshell);
    firstcart.resize(nshell);
    setdim_(nshell, info.data(), maxtype, first.data(), count.data());
    gadd_(nshell, info.data(), ncart, firstcart.data());
    nbf = first.back() + count.back() - 1;
    T.assign(static_cast<size_t>(nbf) * ncart, 7.0);
    getpt_(nshell, nbf, ncart, info.data(), first.data(), firstcart.data(), T.data());
  }
  double t(int p, int c) const { return T[(p - 1) + (c - 1) * nbf]; }
};

double& pk(std::vector<double>& m, int i, int j) {
  return i >= j ? m[i * (i - 1) / 2 + j - 1] : m[j * (j - 1) / 2 + i - 1];
}

std::vector<double> sample_packed(int n, int ncart) {
  std::vector<double> m(ncart * (ncart + 1) / 2, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) pk(m, i, j) = 0.1 * i + 0.37 * j + 0.01 * i * j * (i % 3);
  return m;
}

void to_cartesian(const Basis& b, std::vector<double>& M) {
  const int big = std::max(b.nbf, b.ncart);
  std::vector<double> W(b.nbf * b.ncart), SR(big * big);
  ptocm_(b.nbf, b.ncart, b.T.data(), W.data(), SR.data(), SR.data(), M.data());
}
void to_pure(const Basis& b, std::vector<double>& M) {
  const int big = std::max(b.nbf, b.ncart);
  std::vector<double> W(b.nbf * b.ncart), RS(big * big);
  ctopm_(b.nbf, b.ncart, b.T.data(), W.data(), RS.data(), RS.data(), M.data());
}

}  // namespace

TEST(scf_dtransform, PureDShell) {
  const Basis b({{2, 1}});
  ASSERT_EQ(b.nbf, 5);
  ASSERT_EQ(b.ncart, 6);
  // T T^T = diag(1.5, 1.5, 1, 1, 1): 0.25 + 0.25 + 1, and 2 x 0.75.
  const double want[5] = {1.5, 1.5, 1, 1, 1};
  for (int p = 1; p <= 5; ++p)
    for (int q = 1; q <= 5; ++q) {
      double s = 0;
      for (int c = 1; c <= 6; ++c) s += b.t(p, c) * b.t(q, c);
      EXPECT_NEAR(s, p == q ? want[p - 1] : 0.0, 1e-13) << p << q;
    }

  // The normalised cartesian overlap of one d shell (1 on the diagonal, 1/3
  // between xx, yy and zz) becomes the unit matrix: the five pure functions
  // are orthonormal.
  std::vector<double> S(21, 0.0);
  for (int i = 1; i <= 6; ++i) pk(S, i, i) = 1.0;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j < i; ++j) pk(S, i, j) = 1.0 / 3.0;
  to_pure(b, S);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= i; ++j) EXPECT_NEAR(pk(S, i, j), i == j ? 1.0 : 0.0, 1e-13) << i << j;

  // There and back gives (T T^T) M (T T^T), S and R sharing one array.
  std::vector<double> M = sample_packed(5, 6), M0 = M;
  to_cartesian(b, M);
  to_pure(b, M);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= i; ++j)
      EXPECT_NEAR(pk(M, i, j), want[i - 1] * pk(M0, i, j) * want[j - 1], 1e-13) << i << j;
}

TEST(scf_dtransform, PurePShellDropsItsS) {
  // s, pure sp: SCF functions s, x, y, z; cartesian s, (s, x, y, z).
  const Basis b({{0, 0}, {1, 1}});
  ASSERT_EQ(b.nbf, 4);
  ASSERT_EQ(b.ncart, 5);
  std::vector<double> M = sample_packed(4, 5), M0 = M;
  to_cartesian(b, M);
  const int cart_of[4] = {1, 3, 4, 5};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(pk(M, 2, i), 0.0) << i;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= i; ++j) EXPECT_EQ(pk(M, cart_of[i - 1], cart_of[j - 1]), pk(M0, i, j));
}

TEST(scf_dtransform, NoPureShellIsIdentity) {
  // A pure-marked s shell stays a plain s function.
  const Basis b({{0, 0}, {1, 0}, {2, 0}, {0, 1}});
  ASSERT_EQ(b.nbf, 12);
  ASSERT_EQ(b.ncart, 12);
  for (int p = 1; p <= 12; ++p)
    for (int c = 1; c <= 12; ++c) EXPECT_EQ(b.t(p, c), p == c ? 1.0 : 0.0) << p << c;
  const std::vector<double> M0 = sample_packed(12, 12);
  std::vector<double> M = M0;
  to_cartesian(b, M);
  EXPECT_EQ(M, M0);
  to_pure(b, M);
  EXPECT_EQ(M, M0);
}

TEST(scf_dtransform, TypeThreeRefused) {
  const std::vector<int32_t> info = {3, 1, 1, 1, 0};
  const int32_t first[1] = {1}, firstcart[1] = {1};
  std::vector<double> T(100);
  EXPECT_EQ(exit_code_of([&] { getpt_(1, 10, 10, info.data(), first, firstcart, T.data()); }), 3);
}
