// McMurchie-Davidson pieces of the integral oracle shared by its two- and
// one-electron integrals: the Hermite expansion coefficients of a primitive
// pair and the Hermite Coulomb integrals (Helgaker, Jorgensen, Olsen,
// Molecular Electronic-Structure Theory, 2000, sec. 9.5 and 9.9), long
// double.  Test use only.
#pragma once

#include <cmath>
#include <vector>

#include "abinitio/intbase/oracle/boys.h"

namespace ov::oracle::md {

using real = long double;
// Highest power per direction: d (2) plus the two raised by the kinetic
// operator.
constexpr int kHermiteMax = 4;

// Hermite expansion coefficients E^{ij}_t of one cartesian direction for
// i <= imax, j <= jmax (Helgaker et al. eq. 9.5.6-9.5.7); E^{00}_0 carries
// the Gaussian product factor exp(-mu X_AB^2).
struct Hermite {
  real e[kHermiteMax + 1][kHermiteMax + 1][2 * kHermiteMax + 2] = {};
  Hermite(int imax, int jmax, real a, real b, real xa, real xb) {
    const real p = a + b, xp = (a * xa + b * xb) / p;
    const real xpa = xp - xa, xpb = xp - xb, half = 1 / (2 * p);
    const real xab = xa - xb;
    e[0][0][0] = std::exp(-a * b / p * xab * xab);
    for (int i = 0; i <= imax; ++i) {
      if (i > 0)
        for (int t = 0; t <= i; ++t)
          e[i][0][t] = (t > 0 ? half * e[i - 1][0][t - 1] : 0) + xpa * e[i - 1][0][t] + (t + 1) * e[i - 1][0][t + 1];
      for (int j = 1; j <= jmax; ++j)
        for (int t = 0; t <= i + j; ++t)
          e[i][j][t] = (t > 0 ? half * e[i][j - 1][t - 1] : 0) + xpb * e[i][j - 1][t] + (t + 1) * e[i][j - 1][t + 1];
    }
  }
};

// Hermite Coulomb integrals R_{tuv} = R^0_{tuv}(alpha, PQ) for t + u + v <= L
// from R^n_{000} = (-2 alpha)^n F_n(alpha |PQ|^2) (eq. 9.9.18-9.9.20).
class Coulomb {
 public:
  Coulomb(int L, real alpha, const real* pq) : m_n(L + 1), m_aux(static_cast<size_t>(m_n) * m_n * m_n * m_n) {
    const real T = alpha * (pq[0] * pq[0] + pq[1] * pq[1] + pq[2] * pq[2]);
    real scale = 1;
    for (int n = 0; n <= L; ++n) {
      aux(n, 0, 0, 0) = scale * boys(n, T);
      scale *= -2 * alpha;
    }
    for (int N = 1; N <= L; ++N)
      for (int n = 0; n <= L - N; ++n)
        for (int t = 0; t <= N; ++t)
          for (int u = 0; u <= N - t; ++u) {
            const int v = N - t - u;
            real r;
            if (t > 0)
              r = (t > 1 ? (t - 1) * aux(n + 1, t - 2, u, v) : 0) + pq[0] * aux(n + 1, t - 1, u, v);
            else if (u > 0)
              r = (u > 1 ? (u - 1) * aux(n + 1, t, u - 2, v) : 0) + pq[1] * aux(n + 1, t, u - 1, v);
            else
              r = (v > 1 ? (v - 1) * aux(n + 1, t, u, v - 2) : 0) + pq[2] * aux(n + 1, t, u, v - 1);
            aux(n, t, u, v) = r;
          }
  }
  real operator()(int t, int u, int v) const { return m_aux[index(0, t, u, v)]; }

 private:
  size_t index(int n, int t, int u, int v) const { return ((static_cast<size_t>(n) * m_n + t) * m_n + u) * m_n + v; }
  real& aux(int n, int t, int u, int v) { return m_aux[index(n, t, u, v)]; }
  int m_n;
  std::vector<real> m_aux;
};

}  // namespace ov::oracle::md
