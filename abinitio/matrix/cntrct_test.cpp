#include "abinitio/matrix/cntrct.h"

#include <gtest/gtest.h>

#include <vector>

TEST(cntrct, LowerTriangleRowByRow) {
  // S(i, j) = 10 i + j, column order; the upper triangle must not be read, so
  // it holds values that would show up.
  const int32_t n = 3;
  double S[9];
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) S[(i - 1) + (j - 1) * n] = i >= j ? 10 * i + j : -1.0;
  double P[6] = {};
  cntrct_(n, S, P);
  const double want[6] = {11, 21, 22, 31, 32, 33};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(P[k], want[k]) << k;
}

TEST(cntrct, OrderOneAndZero) {
  const double S[1] = {4.5};
  double P[2] = {0.0, 7.0};
  cntrct_(1, S, P);
  EXPECT_EQ(P[0], 4.5);
  EXPECT_EQ(P[1], 7.0);  // nothing written past n(n+1)/2
  cntrct_(0, S, P);
  EXPECT_EQ(P[0], 4.5);
}
