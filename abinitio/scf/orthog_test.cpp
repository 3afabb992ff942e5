/*
 * Checks formsv_ on overlap matrices constructed backwards from chosen eigenvalues, so that the
 * exact X is known beforehand. build makes the blocks, the transformation U, the packed overlap
 * and the expected result; run supplies work arrays and returns the flag. One test compares X and
 * its defining property, the other brackets the threshold for linear dependence. Fixed seeds keep
 * the matrices reproducible.
 */
#include "abinitio/scf/orthog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Square = std::vector<double>;  // column order

// Random orthogonal matrix of order n: Gram-Schmidt on random columns.
Square random_orthogonal(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Square q(n * n);
  for (auto& v : q) v = u(rng);
  for (int j = 0; j < n; ++j) {
    // The second pass removes the components along earlier columns that rounding leaves after the
    // first.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < j; ++i) {
        double d = 0;
        for (int r = 0; r < n; ++r) d += q[r + n * i] * q[r + n * j];
        for (int r = 0; r < n; ++r) q[r + n * j] -= d * q[r + n * i];
      }
    double nrm = 0;
    for (int r = 0; r < n; ++r) nrm += q[r + n * j] * q[r + n * j];
    nrm = std::sqrt(nrm);
    for (int r = 0; r < n; ++r) q[r + n * j] /= nrm;
  }
  return q;
}

Square multiply(int n, const Square& A, const Square& B, bool transpose_a = false) {
  Square C(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i)
        C[i + n * j] += (transpose_a ? A[k + n * i] : A[i + n * k]) * B[k + n * j];
  return C;
}

// Overlap S = U blockdiag(A_k) U^T from blocks A_k = V_k diag(lambda_k) V_k^T
// with known eigen decomposition, and the expected X = U blockdiag(A_k^-1/2).
struct Case {
  int n;
  std::vector<int32_t> c1, c2;
  std::vector<double> packed_S;
  Square U, S, X_expected;
};

// eigenvalues holds one list per non-empty representation, while c1 and c2 also count the empty
// ones. The order n is the sum of the products, for example 5 + 0 + 4 + 3 = 12.
Case build(const std::vector<std::vector<double>>& eigenvalues, std::vector<int32_t> c1,
           std::vector<int32_t> c2, unsigned seed) {
  std::mt19937 rng(seed);
  Case c;
  c.c1 = std::move(c1);
  c.c2 = std::move(c2);
  c.n = 0;
  for (size_t k = 0; k < c.c1.size(); ++k) c.n += c.c1[k] * c.c2[k];
  const int n = c.n;
  Square blocks(n * n, 0.0), inv_half(n * n, 0.0);
  int o = 0;
  size_t next = 0;
  for (size_t k = 0; k < c.c1.size(); ++k) {
    const int w = c.c1[k] * c.c2[k];
    if (w == 0) continue;
    // next moves on only for a non-empty block, so it can lag behind k.
    const auto& lam = eigenvalues[next++];
    const Square V = random_orthogonal(w, rng);
    for (int p = 0; p < w; ++p)
      for (int q = 0; q < w; ++q) {
        double a = 0, b = 0;
        for (int m = 0; m < w; ++m) {
          a += V[p + w * m] * lam[m] * V[q + w * m];
          b += V[p + w * m] / std::sqrt(lam[m]) * V[q + w * m];
        }
        blocks[(o + p) + n * (o + q)] = a;
        inv_half[(o + p) + n * (o + q)] = b;
      }
    o += w;
  }
  c.U = random_orthogonal(n, rng);
  const Square UB = multiply(n, c.U, blocks);
  c.S.assign(n * n, 0.0);
  // Multiplies by U^T from the right, which multiply does not offer.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) c.S[i + n * j] += UB[i + n * k] * c.U[j + n * k];
  // Averaging the two triangles removes their rounding difference. The loop order appends row by
  // row, as the packed format needs.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) c.packed_S.push_back(0.5 * (c.S[i + n * j] + c.S[j + n * i]));
  c.X_expected = multiply(n, c.U, inv_half);
  return c;
}

int32_t run(const Case& c, Square& X) {
  const int n = c.n;
  Square W1(n * n), W2(n * n);
  std::vector<double> E(n);
  // X and flag start at -1, so a flag that was never set matches neither expected value and stale
  // elements of X spoil the comparison.
  X.assign(n * n, -1.0);
  int32_t flag = -1;
  formsv_(n, c.packed_S.data(), W1.data(), W2.data(), E.data(), static_cast<int32_t>(c.c1.size()),
          c.c1.data(), c.c2.data(), c.U.data(), X.data(), flag);
  return flag;
}

}  // namespace

TEST(scf_formsv, LoewdinPerRepresentation) {
  // Representations of sizes 5, 0, 4, 3 (c1 c2 = 5 1, 0 1, 2 2, 3 1).
  const Case c = build({{0.55, 0.8, 1.0, 1.4, 2.1}, {0.3, 0.9, 1.2, 1.7}, {0.6, 1.1, 1.9}},
                       {5, 0, 2, 3}, {1, 1, 2, 1}, 2024);
  Square X;
  EXPECT_EQ(run(c, X), 0);
  const int n = c.n;
  // The symmetric inverse square root of a positive definite block is unique, whatever signs or
  // order its eigenvectors have, so X can be compared element by element.
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(X[k], c.X_expected[k], 1e-11) << k;
  // X^T S X = 1.  Applying e^-1/2 twice would give A^-1 in place of A^-1/2
  // and fail both checks.
  const Square XtSX = multiply(n, X, multiply(n, c.S, X), true);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(XtSX[i + n * j], i == j ? 1.0 : 0.0, 1e-11);
}

TEST(scf_formsv, LinearDependenceFlag) {
  struct Row {
    double small;  // smallest eigenvalue of the last block; the largest is 1
    int32_t flag;
  };
  // The limit is a ratio of 1e-12, and the rows lie a factor of ten to either side. Rounding
  // errors near 1e-16 in the eigenvalues cannot carry either row across it.
  for (const Row r : {Row{1e-13, 1}, Row{1e-11, 0}}) {
    // Sizes 2, 0, 4: the dependent block comes after a sound one.
    const Case c = build({{0.7, 1.3}, {r.small, 0.4, 0.7, 1.0}}, {2, 0, 2}, {1, 1, 2}, 77);
    Square X;
    EXPECT_EQ(run(c, X), r.flag) << r.small;
  }
}
