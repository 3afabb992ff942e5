// Overlap and kinetic-energy derivatives with respect to the first centre of
// one primitive pair, contracted with the density factors of the shell pair.
#include "abinitio/deriv/onederiv.h"

namespace {

using ov::deriv::cof_index;

constexpr int32_t kPow[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                 {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// cpair slot (0-based) by the kinds (0 s, 1 p, 2 d) of the A and B component.
constexpr int32_t kSlot[3][3] = {{0, 1, 2}, {3, 4, 5}, {-1, -1, 6}};

int32_t kind(int32_t comp) { return comp == 0 ? 0 : (comp < 4 ? 1 : 2); }

// One-dimensional overlap factor: the even moments of the expansion about P.
double overlap_1d(const double* cof, int32_t i, int32_t j, double h) {
  static constexpr double kDfact[4] = {1.0, 1.0, 3.0, 15.0};
  double sum = 0.0, hk = 1.0;
  for (int32_t k = 0; k <= i + j; k += 2, hk *= h) {
    const double c = k == i + j ? 1.0 : cof[cof_index(i, j, k)];
    sum += c * kDfact[k / 2] * hk;
  }
  return sum;
}

}  // namespace

void derst_(double* dsa, double* dta, double rootpi_p, const double* hpow, const double* xcof, const double* ycof,
            const double* zcof, double eab, double a, const double* cpair, const double* wfac, const double* pfac,
            int32_t ityp, int32_t neq) {
  using namespace ov::deriv;
  check_pair_type(ityp, "derst_");
  const int32_t la = pair_l_a(ityp), lb = pair_l_b(ityp);
  const double h = hpow[0];
  const double* cof[3] = {xcof, ycof, zcof};
  // Factors for powers up to la + 3 on A (derivative and kinetic operator).
  double ov[3][6][3];
  for (int32_t u = 0; u < 3; ++u)
    for (int32_t i = 0; i <= la + 3; ++i)
      for (int32_t j = 0; j <= lb; ++j) ov[u][i][j] = overlap_1d(cof[u], i, j, h);
  const double pref = rootpi_p * rootpi_p * rootpi_p * eab;
  auto S = [&](const int32_t* l, const int32_t* m) {
    if (l[0] < 0 || l[1] < 0 || l[2] < 0) return 0.0;
    return pref * ov[0][l[0]][m[0]] * ov[1][l[1]][m[1]] * ov[2][l[2]][m[2]];
  };
  auto T = [&](const int32_t* l, const int32_t* m) {
    if (l[0] < 0 || l[1] < 0 || l[2] < 0) return 0.0;
    const int32_t L = l[0] + l[1] + l[2];
    double t = a * (2 * L + 3) * S(l, m);
    for (int32_t u = 0; u < 3; ++u) {
      int32_t up[3] = {l[0], l[1], l[2]}, dn[3] = {l[0], l[1], l[2]};
      up[u] += 2;
      dn[u] -= 2;
      t -= 2.0 * a * a * S(up, m);
      if (l[u] >= 2) t -= 0.5 * l[u] * (l[u] - 1) * S(dn, m);
    }
    return t;
  };
  const int32_t a0 = la == 0 ? 0 : (la == 1 ? 0 : 4), a1 = la == 0 ? 0 : (la == 1 ? 3 : 9);
  const int32_t b0 = lb == 0 ? 0 : (lb == 1 ? 0 : 4), b1 = lb == 0 ? 0 : (lb == 1 ? 3 : 9);
  const bool same = neq == 0;
  for (int32_t ka = a0; ka <= a1; ++ka)
    for (int32_t kb = (same ? ka : b0); kb <= b1; ++kb) {
      const double c = cpair[kSlot[kind(ka)][kind(kb)]];
      const double w = wfac[kb + 10 * ka] * c, p = pfac[kb + 10 * ka] * c;
      const int32_t* l = kPow[ka];
      const int32_t* m = kPow[kb];
      for (int32_t u = 0; u < 3; ++u) {
        int32_t up[3] = {l[0], l[1], l[2]}, dn[3] = {l[0], l[1], l[2]};
        up[u] += 1;
        dn[u] -= 1;
        dsa[u] += w * (2.0 * a * S(up, m) - l[u] * S(dn, m));
        dta[u] += p * (2.0 * a * T(up, m) - l[u] * T(dn, m));
      }
    }
}
