#include "abinitio/basis/sto6g.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }
}  // namespace

TEST(MinimalBasisExpansions, ValuesAndLayout) {
  setup3_();
  EXPECT_EQ(sto6g.e(1, 1, 1), 2.227660584);
  EXPECT_EQ(sto6g.c(3, 1, 1), 0.4446345422);
  // The block is C then E, k fastest, then n, then l.
  const double* w = sto6g.data();
  EXPECT_EQ(w[0], 0.1543289673);                           // C(1,1,s)
  EXPECT_EQ(w[108], 2.227660584);                          // E(1,1,s)
  EXPECT_EQ(w[108 + 0 + 6 * 2 + 36 * 2], 0.5229112225);    // E(1,3,d)
  EXPECT_EQ(w[1 + 6 * 1 + 36 * 1], 0.5661708862);          // C(2,2,p)

  // STO-3G hydrogen of psi4's sto-3g.gbs (Debian psi4 1:1.3.2+dfsg-5) is the
  // 1s fit scaled by zeta = 1.24: an independent check of the fit.  The file
  // gives 8 decimals, so the products agree to half a unit of the last one.
  const double h[3] = {3.42525091, 0.62391373, 0.16885540};
  const double hc[3] = {0.15432897, 0.53532814, 0.44463454};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(sto6g.e(k, 1, 1) * 1.24 * 1.24, h[k - 1], 5e-9) << k;
    EXPECT_LT(rel(sto6g.c(k, 1, 1), hc[k - 1]), 1e-7) << k;
  }
}

TEST(MinimalBasisExpansions, AbsentFunctionsAndTermCounts) {
  setup3_();
  setup3_();  // a second call changes nothing
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(sto6g.e(k, 1, 2), 0.0);
    EXPECT_EQ(sto6g.c(k, 1, 2), 0.0);
    for (int n : {1, 2, 5, 6}) {
      EXPECT_EQ(sto6g.e(k, n, 3), 0.0) << n;
      EXPECT_EQ(sto6g.c(k, n, 3), 0.0) << n;
    }
  }
  // Three terms for 1s-5s, 2p-5p, 3d, 4d; six for 6s and 6p.
  struct Fn {
    int n, l, terms;
  };
  for (const Fn f : {Fn{1, 1, 3}, Fn{2, 1, 3}, Fn{3, 1, 3}, Fn{4, 1, 3}, Fn{5, 1, 3}, Fn{6, 1, 6}, Fn{2, 2, 3},
                     Fn{3, 2, 3}, Fn{4, 2, 3}, Fn{5, 2, 3}, Fn{6, 2, 6}, Fn{3, 3, 3}, Fn{4, 3, 3}})
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(sto6g.e(k, f.n, f.l) != 0.0, k <= f.terms) << f.n << " " << f.l << " " << k;
      EXPECT_EQ(sto6g.c(k, f.n, f.l) != 0.0, k <= f.terms) << f.n << " " << f.l << " " << k;
    }
  EXPECT_EQ(sto6g.e(6, 6, 1), 0.01886067216);
  EXPECT_EQ(sto6g.c(6, 6, 2), 0.1091534212);
}
