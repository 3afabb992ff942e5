// Gaussian expansions of Slater functions of exponent 1 for the guess
// projection: the shared block `sto6g` and setup3_, which fills it.
#pragma once

// 216 doubles: first the coefficients C, then the exponents E, each
// C(k, n, l) with k the primitive 1-6 (fastest), n the principal quantum
// number 1-6, l 1 s, 2 p, 3 d.  Exponents in bohr^-2 for zeta = 1; a caller
// stores zeta^2 E.  1s-5s, 2p-5p, 3d and 4d have three terms, 6s and 6p six;
// 1p, 2d, 5d and 6d are absent.  Entries setup3_ does not set stay 0.
struct Sto6gBlock {
  double C[3][6][6];  // [l-1][n-1][k-1]
  double E[3][6][6];

  double c(int k, int n, int l) const { return C[l - 1][n - 1][k - 1]; }
  double e(int k, int n, int l) const { return E[l - 1][n - 1][k - 1]; }
  const double* data() const { return &C[0][0][0]; }
};
static_assert(sizeof(Sto6gBlock) == 216 * sizeof(double));

extern Sto6gBlock sto6g;

// Writes the expansions into sto6g; the same values on every call, nothing
// else touched.
void setup3_();
