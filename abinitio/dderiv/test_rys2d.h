// Test support: a generic builder of one primitive quartet's two-dimensional
// Rys integrals by the raising rule over power tuples (i, j, k, l),
//
//   I(n + 1_s) = C_s I(n) + sum_t n_t B(s, t) I(n - 1_t),
//
// B10 between two bra shells, B01 between two ket shells, B00 across, with
// the shifts C_s and I(0) given; powers up to 3 per shell, one order above a
// d shell.  Also the Rys quantities of a primitive quartet at one root.
#pragma once

#include <array>
#include <cmath>

namespace ov::dderiv::testing {

inline constexpr int kMaxPower = 3;

// One primitive quartet: exponents and centres of shells i, j, k, l (bohr).
struct Primitive {
  std::array<double, 4> alpha{};
  std::array<std::array<double, 3>, 4> centre{};
};

// The Rys quantities of a primitive quartet at root t2 (= t^2), one
// coordinate's shifts by axis.
struct RysTerms {
  double zeta = 0, eta = 0, rho = 0;
  std::array<double, 3> P{}, Q{};
  double B10 = 0, B01 = 0, B00 = 0;
  std::array<std::array<double, 3>, 4> C{};  // C[s][axis]
};

inline RysTerms rys_terms(const Primitive& q, double t2) {
  RysTerms r;
  const auto& a = q.alpha;
  r.zeta = a[0] + a[1];
  r.eta = a[2] + a[3];
  const double s = r.zeta + r.eta;
  r.rho = r.zeta * r.eta / s;
  for (int c = 0; c < 3; ++c) {
    r.P[c] = (a[0] * q.centre[0][c] + a[1] * q.centre[1][c]) / r.zeta;
    r.Q[c] = (a[2] * q.centre[2][c] + a[3] * q.centre[3][c]) / r.eta;
  }
  r.B10 = (1 - r.eta * t2 / s) / (2 * r.zeta);
  r.B01 = (1 - r.zeta * t2 / s) / (2 * r.eta);
  r.B00 = t2 / (2 * s);
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 2; ++b) r.C[b][c] = (r.P[c] - q.centre[b][c]) + r.eta * t2 / s * (r.Q[c] - r.P[c]);
    for (int k = 2; k < 4; ++k) r.C[k][c] = (r.Q[c] - q.centre[k][c]) + r.zeta * t2 / s * (r.P[c] - r.Q[c]);
  }
  return r;
}

// I over powers 0..kMaxPower of each shell for one coordinate and root.
class Rys2d {
 public:
  // C: the four shifts; B10, B01, B00; I0 the all-zero value.
  Rys2d(const std::array<double, 4>& C, double B10, double B01, double B00, double I0) {
    const double B[4][4] = {{B10, B10, B00, B00}, {B10, B10, B00, B00}, {B00, B00, B01, B01}, {B00, B00, B01, B01}};
    constexpr int n = kMaxPower + 1;
    for (int idx = 0; idx < n * n * n * n; ++idx) {
      std::array<int, 4> p{idx / (n * n * n), idx / (n * n) % n, idx / n % n, idx % n};
      if (idx == 0) {
        v_[0] = I0;
        continue;
      }
      int s = 0;
      while (p[s] == 0) ++s;
      // Raise shell s from the tuple with its power one lower.
      std::array<int, 4> m = p;
      --m[s];
      double val = C[s] * at(m);
      for (int t = 0; t < 4; ++t)
        if (m[t] > 0) {
          std::array<int, 4> l = m;
          --l[t];
          val += m[t] * B[s][t] * at(l);
        }
      v_[idx] = val;
    }
  }
  double at(const std::array<int, 4>& p) const {
    constexpr int n = kMaxPower + 1;
    return v_[((p[0] * n + p[1]) * n + p[2]) * n + p[3]];
  }

 private:
  std::array<double, (kMaxPower + 1) * (kMaxPower + 1) * (kMaxPower + 1) * (kMaxPower + 1)> v_{};
};

}  // namespace ov::dderiv::testing
