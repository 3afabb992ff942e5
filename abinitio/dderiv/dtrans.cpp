/*
 * Builds the component transformation of a quartet's standard frame from its rotation matrix and
 * applies it to density blocks. gettrns_ fills the five 10 x 10 blocks of trns, and denstr_
 * multiplies one density block by them from both sides, so gettrns_ has to run first for the same
 * frame. Neither keeps state; everything passes through the caller's arrays.
 */
#include "abinitio/dderiv/dtrans.h"

#include <array>

#include "abinitio/intbase/axis_frame.h"

using ov::dderiv::kind_functions;
using ov::dderiv::trns_at;

namespace {
// 1/sqrt(3) as the engine has always held it.
constexpr double kInvSqrt3 = 0.5773502691896248;
// Axis pairs of the d components xx, yy, zz, xy, xz, yz (1-based axes).
constexpr std::array<std::array<int32_t, 2>, 6> kPairs = {{{1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 3}, {2, 3}}};
}  // namespace

void gettrns_(const double* rmat, double* trns) {
  auto R = [rmat](int32_t m, int32_t a) { return rmat[(m - 1) + 3 * (a - 1)]; };
  // D(i, c): lab component i = sum_c D(i, c) standard component c.
  double D[6][6];
  // Lab x_p x_q expands to the sum of R(m, p) R(n, q) x'_m x'_n, and a mixed component collects
  // both orders of m and n. The sqrt(3) carried by xy, xz and yz multiplies mixed-from-squared
  // terms, divides squared-from-mixed ones and cancels between mixed ones. With x = -y' and y =
  // x', lab xy becomes -1 times standard xy.
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t p = kPairs[i][0], q = kPairs[i][1];
    for (int32_t c = 0; c < 6; ++c) {
      const int32_t m = kPairs[c][0], n = kPairs[c][1];
      if (c < 3)
        D[i][c] = R(m, q) * R(m, p) * (i >= 3 ? ov::intbase::kSqrt3 : 1.0);
      else
        D[i][c] = (R(m, q) * R(n, p) + R(n, q) * R(m, p)) * (i < 3 ? kInvSqrt3 : 1.0);
    }
  }
  for (int32_t k = 0; k < ov::dderiv::kTrnsSize; ++k) trns[k] = 0.0;
  // The identity goes in first because the loops below overwrite only the leading parts of blocks
  // 2 to 4.
  for (int32_t b = 1; b <= 5; ++b)
    for (int32_t k = 1; k <= 10; ++k) trns[trns_at(k, k, b)] = 1.0;
  for (int32_t m = 1; m <= 3; ++m)
    for (int32_t a = 1; a <= 3; ++a) {
      trns[trns_at(1 + m, 1 + a, 2)] = R(m, a);
      trns[trns_at(m, a, 4)] = R(m, a);
    }
  // D has the lab component first, trns the standard one, hence the transposed copy.
  for (int32_t r = 1; r <= 6; ++r)
    for (int32_t c = 1; c <= 6; ++c) trns[trns_at(r, c, 3)] = D[c - 1][r - 1];
}

void denstr_(const int32_t& ta, const int32_t& tb, const double* Pin, double* Pout, const double* trns) {
  // Pin and Pout must not overlap: the single-row and single-column cases write Pout while later
  // sums still read Pin.
  const int32_t ka = (ta == 2 || ta == 3) ? ta : 1, kb = (tb == 2 || tb == 3) ? tb : 1;
  const int32_t f1 = kind_functions(ka), f2 = kind_functions(kb);
  // T(i, a) of kind k is trns(i, a, k): row i of the standard component.
  auto T = [trns](int32_t k, int32_t i, int32_t a) { return trns[trns_at(i, a, k)]; };
  auto in = [Pin](int32_t i, int32_t j) { return Pin[(i - 1) + 10 * (j - 1)]; };
  auto out = [Pout](int32_t i, int32_t j) -> double& { return Pout[(i - 1) + 10 * (j - 1)]; };
  if (ka == 1 && kb == 1) {
    out(1, 1) = in(1, 1);
  } else if (ka == 1 && kb == 2) {
    out(1, 1) = in(1, 1);
    for (int32_t j = 2; j <= 4; ++j) {
      double s = 0.0;
      for (int32_t b = 2; b <= 4; ++b) s += in(1, b) * T(2, j, b);
      out(1, j) = s;
    }
  } else if (ka == 2 && kb == 1) {
    out(1, 1) = in(1, 1);
    for (int32_t i = 2; i <= 4; ++i) {
      double s = 0.0;
      for (int32_t a = 2; a <= 4; ++a) s += T(2, i, a) * in(a, 1);
      out(i, 1) = s;
    }
  } else if (ka == 1) {
    // Only kb = 3 arrives here; a d shell has no s element to copy, so the sum starts at 1.
    for (int32_t j = 1; j <= f2; ++j) {
      double s = 0.0;
      for (int32_t b = 1; b <= f2; ++b) s += in(1, b) * T(kb, j, b);
      out(1, j) = s;
    }
  } else if (kb == 1) {
    for (int32_t i = 1; i <= f1; ++i) {
      double s = 0.0;
      for (int32_t a = 1; a <= f1; ++a) s += T(ka, i, a) * in(a, 1);
      out(i, 1) = s;
    }
  } else {
    // S = T1 Pin, then Pout = S T2^T.
    double S[6][6];
    for (int32_t i = 1; i <= f1; ++i)
      for (int32_t b = 1; b <= f2; ++b) {
        double s = 0.0;
        for (int32_t a = 1; a <= f1; ++a) s += T(ka, i, a) * in(a, b);
        S[i - 1][b - 1] = s;
      }
    for (int32_t i = 1; i <= f1; ++i)
      for (int32_t j = 1; j <= f2; ++j) {
        double s = 0.0;
        for (int32_t b = 1; b <= f2; ++b) s += S[i - 1][b - 1] * T(kb, j, b);
        out(i, j) = s;
      }
  }
}
