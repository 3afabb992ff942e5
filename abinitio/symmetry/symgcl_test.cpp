#include "abinitio/symmetry/symgcl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "abinitio/matrix/kernels.h"
#include "abinitio/symmetry/symorb_test_support.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

using ov::mat::packed_at;
using symorb_testing::Tables;

std::vector<int32_t> pair_table(int32_t n) {
  std::vector<int32_t> t(static_cast<size_t>(n) * n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j)
      t[(i - 1) + static_cast<size_t>(n) * (j - 1)] = static_cast<int32_t>(ov::mat::packed_pos(i, j));
  return t;
}

// Portable uniform numbers in [-1, 1) from the raw mt19937 stream.
struct Uniform {
  std::mt19937 gen;
  explicit Uniform(unsigned seed) : gen(seed) {}
  double operator()() { return 2.0 * (gen() / 4294967296.0) - 1.0; }
};

std::vector<double> symgcl(const Tables& t, std::vector<double> F) {
  std::vector<double> W(F.size(), 0.0);
  const std::vector<int32_t> ia = pair_table(t.nbf);
  symgcl_(F.data(), W.data(), t.nbf, ia.data(), t.nshell, t.nops, t.map.data(), t.iop.data(), t.Rp.data(),
          t.Rd_cart.data(), t.Rd_pure.data(), t.first.data(), t.nfn.data());
  return F;
}

// The slow reference: (1/h) sum_g P_g^T A P_g of a full random symmetric A,
// with the dense operation matrices; packed.
std::vector<double> invariant_matrix(const Tables& t, unsigned seed) {
  const int32_t n = t.nbf;
  Uniform rnd(seed);
  std::vector<double> A(static_cast<size_t>(n) * n), avg(A.size(), 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) A[i + n * j] = A[j + n * i] = rnd();
  for (int32_t g = 1; g <= t.nops; ++g) {
    const std::vector<double> P = symorb_testing::operation_matrix(t, g);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (int32_t k = 0; k < n; ++k)
          for (int32_t l = 0; l < n; ++l) s += P[k + n * i] * A[k + n * l] * P[l + n * j];
        avg[i + n * j] += s / t.nops;
      }
  }
  std::vector<double> packed(static_cast<size_t>(ov::mat::packed_size(n)));
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) packed[packed_at(i, j)] = avg[(i - 1) + n * (j - 1)];
  return packed;
}

// The skeleton an integral build leaves: the pair with the largest (hi, lo)
// of every set of equivalent shell pairs, times the size of the set.
std::vector<double> skeleton(const Tables& t, const std::vector<double>& full) {
  std::vector<double> sk(full.size(), 0.0);
  for (int32_t i = 1; i <= t.nshell; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      std::vector<std::pair<int32_t, int32_t>> set;
      for (int32_t g = 1; g <= t.nops; ++g) {
        const int32_t a = t.image(g, i), b = t.image(g, j);
        set.emplace_back(std::max(a, b), std::min(a, b));
      }
      std::sort(set.begin(), set.end());
      set.erase(std::unique(set.begin(), set.end()), set.end());
      if (set.back() != std::make_pair(i, j)) continue;
      for (int32_t p = t.first[i - 1]; p < t.first[i - 1] + t.nfn[i - 1]; ++p)
        for (int32_t q = t.first[j - 1]; q < t.first[j - 1] + t.nfn[j - 1] && q <= p; ++q)
          sk[packed_at(p, q)] = static_cast<double>(set.size()) * full[packed_at(p, q)];
    }
  return sk;
}

TEST(Symgcl, SkeletonAveragesToTheInvariantMatrix) {
  // Water with an sp shell on each H and a Cartesian and a pure d shell on O
  // (C2v, diagonal operations); ammonia with s and sp shells (C3v, threefold
  // rotations mixing px and py), and a C3v orbit of six atoms, whose pairs
  // are reached by one operation each, rotations included.
  struct Case {
    const char* name;
    symorb_testing::Molecule mol;
  };
  symorb_testing::Molecule w = symorb_testing::water({1, 4, 6, 5});
  w.shells = {{1, 4, 6, 5}, {1, 4}, {1, 4}};
  const Case cases[] = {{"water", w},
                        {"ammonia", symorb_testing::ammonia()},
                        {"six around N", symorb_testing::six_around_nitrogen()}};
  for (const Case& c : cases) {
    const Tables t = symorb_testing::build(c.mol);
    ASSERT_EQ(t.nops, c.mol.z.size() == 3 ? 4 : 6) << c.name;
    ASSERT_EQ(static_cast<int32_t>(t.iop.size()), t.nops) << c.name;
    const std::vector<double> full = invariant_matrix(t, 3);
    const std::vector<double> sk = skeleton(t, full);
    ASSERT_NE(sk, full) << c.name;  // some pairs were left to the symmetrisation
    const std::vector<double> from_skeleton = symgcl(t, sk);
    const std::vector<double> from_full = symgcl(t, full);
    for (size_t k = 0; k < full.size(); ++k) {
      EXPECT_NEAR(from_skeleton[k], full[k], 1e-14) << c.name << " " << k;
      EXPECT_NEAR(from_full[k], full[k], 1e-14) << c.name << " " << k;
    }
  }
}

TEST(Symgcl, IdentityAloneCopiesTheMatrix) {
  Tables t = symorb_testing::build(symorb_testing::water({1, 4, 6}));
  t.nops = 1;
  std::vector<double> F(static_cast<size_t>(ov::mat::packed_size(t.nbf)));
  Uniform rnd(9);
  for (double& x : F) x = rnd();
  EXPECT_EQ(symgcl(t, F), F);
}

TEST(Symgcl, TransposeInPlace) {
  // A 2 x 5 block (leading dimension 2) becomes its 5 x 2 transpose.
  std::vector<double> b = {11, 21, 12, 22, 13, 23, 14, 24, 15, 25};
  rvrst_(b.data(), b.data(), 2, 5);
  EXPECT_EQ(b, (std::vector<double>{11, 12, 13, 14, 15, 21, 22, 23, 24, 25}));
}

TEST(Symgcl, DiagonalShellBlockMovesOnlyItsLowerTriangle) {
  // Shell of 3 functions starting at function 2 of a 5-function matrix.
  const int32_t n = 5;
  const std::vector<int32_t> ia = pair_table(n);
  std::vector<double> P(15);
  for (size_t k = 0; k < P.size(); ++k) P[k] = static_cast<double>(k + 1);
  double B[9];
  trnsfr_(P.data(), B, 2, 2, 3, 3, 0, ia.data(), n);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(B[(r - 1) + 3 * (c - 1)], P[packed_at(r + 1, c + 1)]) << r << c;
  for (double& x : B) x = -1.0;
  std::vector<double> Q = P;
  trnsfr_(Q.data(), B, 2, 2, 3, 3, 2, ia.data(), n);  // add: each pair once
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const bool inside = i >= 2 && i <= 4 && j >= 2 && j <= 4;
      EXPECT_EQ(Q[packed_at(i, j)], P[packed_at(i, j)] - (inside ? 1.0 : 0.0)) << i << j;
    }
}

TEST(Symgcl, TablesThatWouldOverrunAreRefused) {
  const Tables good = symorb_testing::build(symorb_testing::water());
  struct Case {
    const char* name;
    std::function<void(Tables&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"49 operations", [](Tables& t) { t.nops = 49; }, "symmetry operations"},
      {"shell of 7 functions", [](Tables& t) { t.nfn[1] = 7; }, "has   7 functions"},
      {"image outside the shells", [](Tables& t) { t.map[48 * 3 + 1] = 5; }, "onto shell    5"},
      {"inverse outside the list", [](Tables& t) { t.iop[2] = 0; }, "inverse"},
  };
  for (const Case& c : cases) {
    Tables t = good;
    c.spoil(t);
    const std::vector<double> F(static_cast<size_t>(ov::mat::packed_size(t.nbf)), 1.0);
    std::vector<double> G = F;
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    int32_t code = -1;
    try {
      G = symgcl(t, F);
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    ov::out::flush_unit();
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_NE(out.text().find("***ERROR*** SYMGCL"), std::string::npos) << c.name;
    EXPECT_NE(out.text().find(c.message), std::string::npos) << c.name << "\n" << out.text();
  }
}

}  // namespace
