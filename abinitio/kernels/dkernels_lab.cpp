// d-class kernels of the laboratory frame: sx2000_ (d s|s s), sx2100_
// (d sp|s s) and sx2020_ (d s|d s).  The bra primitive pairs are screened and
// listed once per call; the ket pairs are formed on the fly and meet the whole
// list.  Per Rys root the ket electron is integrated out analytically and the
// remaining polynomial in the bra coordinate is averaged in closed form
// (sx2000_, sx2100_) or by 2- and 3-point Gauss-Hermite rules (sx2020_).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <vector>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dkernels.h"
#include "abinitio/kernels/dkernels_factors.h"

namespace {

using namespace ov::dkern;

// 2 pi^(5/2) as the single-precision value these kernels have always held
// (not 34.986836655249725): results agree with exact integrals to ~1e-7.
constexpr double kTwoPi52 = static_cast<double>(34.98683547973633f);

// Gauss-Hermite nodes and weights of sx2020_, single-precision values of
// 1/sqrt(2), sqrt(3/2), 2/3 and 1/6 widened to double.
constexpr double kNode2 = static_cast<double>(0.7071067690849304f);
constexpr double kNode3 = static_cast<double>(1.2247449159622192f);
constexpr double kWeight3Centre = static_cast<double>(0.6666666865348816f);
constexpr double kWeight3Outer = static_cast<double>(0.1666666716337204f);

// Two doubles as one value, one lane per Rys root.
typedef double Two __attribute__((vector_size(16)));

struct BraPair {
  double p, P[3];
  double G;      // prefactor; with an sp shell 2 times its p coefficient
  double Gmax;   // sp shell 2: the prefactor times max(|c_s|, |c_p|), for screening
  double ratio;  // sp shell 2: c_s / c_p
};

inline size_t pair_count(int32_t n, int32_t m) {
  return static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(std::max(m, 0));
}

// Ket pair of two s-type shells (s, or d read from its slot): q, centre and
// prefactor; false when the pair fails the strict pair test.
inline bool ket_pair(double c, double d, double k3, double k4, double e34, const double* R3, const double* R4,
                     double ketfac, double pairthr, double& q, double* Qc, double& Q) {
  q = c + d;
  Q = k3 * k4 * e34 / q;
  if (!(std::fabs(Q) * ketfac > pairthr)) return false;
  for (int x = 0; x < 3; ++x) Qc[x] = (c * R3[x] + d * R4[x]) / q;
  return true;
}

// Bra pairs of two s-type shells (s, or d read from its slot) that pass the
// strict pair test; returns the list and its length in nbra.
inline BraPair* s_type_bra_pairs(std::vector<BraPair>& list, const ov::kernels::QuartetArgs& q, int slot1, int slot2,
                                 double K, size_t& nbra) {
  [[maybe_unused]] const auto [n1, exps1, coef1, n2, exps2, coef2, n3, exps3, coef3, n4, exps4, coef4, R1, R2, R3, R4,
                               weight, ld, E, o1, o2, o3, o4, fcd, fab, fabcd, brafac, ketfac, pairthr, quartthr] =
      ov::kernels::kernel_order(q);
  BraPair* bra = at_least(list, pair_count(n1, n2));
  nbra = 0;
  for (int32_t i = 0; i < n1; ++i)
    for (int32_t j = 0; j < n2; ++j) {
      const double a = exps1[i], b = exps2[j];
      const double p = a + b;
      const double G = slot(coef1, i, slot1) * K * slot(coef2, j, slot2) * pair_factor(E, ld, o1 + i, o2 + j) / p;
      if (!(std::fabs(G) * brafac > pairthr)) continue;
      BraPair& e = bra[nbra++];
      e.p = p;
      for (int x = 0; x < 3; ++x) e.P[x] = (a * R1[x] + b * R2[x]) / p;
      e.G = G;
    }
  return bra;
}

}  // namespace

void sx2000_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exps1, coef1, n2, exps2, coef2, n3, exps3, coef3, n4, exps4, coef4, R1, R2, R3, R4,
                               weight, ld, E, o1, o2, o3, o4, unused_fcd, unused_fab, unused_fabcd, brafac, ketfac,
                               pairthr, quartthr] = ov::kernels::kernel_order(q);
  std::vector<BraPair>& list = work.get<std::vector<BraPair>>(ov::kernels::WorkSlot::sx2000);
  double area[4];
  const double M = std::max(brafac, ketfac);
  const double K = weight * kTwoPi52;
  std::fill(block, block + 6, 0.0);

  size_t nbra = 0;
  BraPair* bra = s_type_bra_pairs(list, q, 1, 1, K, nbra);

  for (int32_t k = 0; k < n3; ++k)
    for (int32_t l = 0; l < n4; ++l) {
      double q, Qc[3], Q;
      if (!ket_pair(exps3[k], exps4[l], slot(coef3, k, 1), slot(coef4, l, 1),
                    pair_factor(E, ld, o3 + k, o4 + l), R3, R4, ketfac, pairthr, q, Qc, Q))
        continue;
      for (size_t ib = 0; ib < nbra; ++ib) {
        const BraPair& e = bra[ib];
        const double p = e.p;
        const double f = e.G * Q * std::sqrt(1.0 / (p + q));
        if (!(std::fabs(f) * M > quartthr)) continue;
        const double rho = p * q / (p + q);
        double pq2 = 0.0;
        for (int x = 0; x < 3; ++x) pq2 += (e.P[x] - Qc[x]) * (e.P[x] - Qc[x]);
        ryscal_(rho * pq2, area, 2);
        double g[2][3], W[2], H = 0.0;
        for (int r = 0; r < 2; ++r) {
          const double u = area[r];
          const double s = rho * u / (1.0 - u);
          const double B = s * q / (s + q);
          const double alpha = p + B;
          for (int x = 0; x < 3; ++x) g[r][x] = (p * e.P[x] + B * Qc[x]) / alpha - R1[x];
          W[r] = f * area[2 + r];
          H += W[r] / alpha;
        }
        // Each squared power also takes the variance 1/(2 alpha) of its root.
        H *= 0.5;
        for (int x = 0; x < 3; ++x) block[x] += W[0] * g[0][x] * g[0][x] + W[1] * g[1][x] * g[1][x] + H;
        block[3] += W[0] * g[0][0] * g[0][1] + W[1] * g[1][0] * g[1][1];
        block[4] += W[0] * g[0][0] * g[0][2] + W[1] * g[1][0] * g[1][2];
        block[5] += W[0] * g[0][1] * g[0][2] + W[1] * g[1][1] * g[1][2];
      }
    }
}

void sx2100_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exps1, coef1, n2, exps2, coef2, n3, exps3, coef3, n4, exps4, coef4, R1, R2, R3, R4,
                               weight, ld, E, o1, o2, o3, o4, unused_fcd, unused_fab, unused_fabcd, brafac, ketfac,
                               pairthr, quartthr] = ov::kernels::kernel_order(q);
  std::vector<BraPair>& list = work.get<std::vector<BraPair>>(ov::kernels::WorkSlot::sx2100);
  double area[4];
  const double M = std::max(brafac, ketfac);
  const double K = weight * kTwoPi52;
  std::fill(block, block + 24, 0.0);

  BraPair* bra = at_least(list, pair_count(n1, n2));
  size_t nbra = 0;
  for (int32_t i = 0; i < n1; ++i)
    for (int32_t j = 0; j < n2; ++j) {
      const double a = exps1[i], b = exps2[j];
      const double p = a + b;
      const double G = slot(coef1, i, 3) * K * pair_factor(E, ld, o1 + i, o2 + j) / p;
      const double ks = slot(coef2, j, 1), kp = slot(coef2, j, 2);
      const double kmax = std::max(std::fabs(ks), std::fabs(kp));
      if (!(std::fabs(G) * kmax * brafac > pairthr)) continue;
      assert(kp != 0.0 && "sp primitive without a p coefficient");
      BraPair& e = bra[nbra++];
      e.p = p;
      for (int x = 0; x < 3; ++x) e.P[x] = (a * R1[x] + b * R2[x]) / p;
      e.G = G * kp;
      e.Gmax = G * kmax;
      e.ratio = ks / kp;
    }

  for (int32_t k = 0; k < n3; ++k)
    for (int32_t l = 0; l < n4; ++l) {
      double q, Qc[3], Q;
      if (!ket_pair(exps3[k], exps4[l], slot(coef3, k, 1), slot(coef4, l, 1),
                    pair_factor(E, ld, o3 + k, o4 + l), R3, R4, ketfac, pairthr, q, Qc, Q))
        continue;
      for (size_t ib = 0; ib < nbra; ++ib) {
        const BraPair& e = bra[ib];
        const double p = e.p;
        const double root = std::sqrt(1.0 / (p + q));
        if (!(std::fabs(e.Gmax * Q * root) * M > quartthr)) continue;
        const double f = e.G * Q * root;
        const double rho = p * q / (p + q);
        double pq2 = 0.0;
        for (int x = 0; x < 3; ++x) pq2 += (e.P[x] - Qc[x]) * (e.P[x] - Qc[x]);
        ryscal_(rho * pq2, area, 2);
        // Both roots at once, lane = root: each lane performs the
        // operations of its root, and every element receives root 0's
        // product, then root 1's, as when the roots went one after the other.
        const Two u = {area[0], area[1]};
        const Two s = rho * u / (1.0 - u);
        const Two B = s * q / (s + q);
        const Two alpha = p + B;
        const Two v = 0.5 / alpha;
        // Moments <(x1 - R1)^m (x1 - R2)^n> of the bra coordinate, m <= 2, n <= 1.
        Two mom[3][3][2];
        for (int x = 0; x < 3; ++x) {
          const Two X = (p * e.P[x] + B * Qc[x]) / alpha;
          const Two a = X - R1[x], b = X - R2[x];
          mom[x][0][0] = Two{1.0, 1.0};
          mom[x][1][0] = a;
          mom[x][2][0] = a * a + v;
          mom[x][0][1] = b;
          mom[x][1][1] = a * b + v;
          mom[x][2][1] = a * a * b + (2.0 * a + b) * v;
        }
        const Two W = f * Two{area[2], area[3]};
        const Two Ws = W * e.ratio;
        for (int c = 0; c < 6; ++c) {
          const int* d = kDPow[c];
          double* out = block + 4 * c;
          const Two s0 = Ws * mom[0][d[0]][0] * mom[1][d[1]][0] * mom[2][d[2]][0];
          out[0] += s0[0];
          out[0] += s0[1];
          for (int m = 1; m < 4; ++m) {
            const int* t = kSpPow[m];
            const Two pm = W * mom[0][d[0]][t[0]] * mom[1][d[1]][t[1]] * mom[2][d[2]][t[2]];
            out[m] += pm[0];
            out[m] += pm[1];
          }
        }
      }
    }
}

void sx2020_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exps1, coef1, n2, exps2, coef2, n3, exps3, coef3, n4, exps4, coef4, R1, R2, R3, R4,
                               weight, ld, E, o1, o2, o3, o4, unused_fcd, unused_fab, fabcd, brafac, ketfac, pairthr,
                               quartthr] = ov::kernels::kernel_order(q);
  std::vector<BraPair>& list = work.get<std::vector<BraPair>>(ov::kernels::WorkSlot::sx2020);
  // Copies of the (A B|A B) shortcut, 1-based: element (j, i) into (i, j), j > i.
  static constexpr int kSource[15] = {7, 13, 19, 25, 31, 14, 20, 26, 32, 21, 27, 33, 28, 34, 35};
  static constexpr int kTarget[15] = {2, 3, 4, 5, 6, 9, 10, 11, 12, 16, 17, 18, 23, 24, 30};
  const bool same_pairs = flag_set(fabcd);
  assert((!same_pairs || (o1 == o3 && o2 == o4)) && "fabcd set for two different shell pairs");
  double area[6];
  const double M = std::max(brafac, ketfac);
  const double K = weight * kTwoPi52;
  std::fill(block, block + 36, 0.0);

  size_t nbra = 0;
  BraPair* bra = s_type_bra_pairs(list, q, 3, 1, K, nbra);

  for (int32_t k = 0; k < n3; ++k)
    for (int32_t l = 0; l < n4; ++l) {
      const double e4 = exps4[l];
      double q, Qc[3], Q;
      if (!ket_pair(exps3[k], e4, slot(coef3, k, 3), slot(coef4, l, 1), pair_factor(E, ld, o3 + k, o4 + l), R3,
                    R4, ketfac, pairthr, q, Qc, Q))
        continue;
      for (size_t ib = 0; ib < nbra; ++ib) {
        const BraPair& e = bra[ib];
        const double p = e.p;
        const double f = e.G * Q * std::sqrt(1.0 / (p + q));
        if (!(std::fabs(f) * M > quartthr)) continue;
        const double rho = p * q / (p + q);
        double pq2 = 0.0;
        for (int x = 0; x < 3; ++x) pq2 += (e.P[x] - Qc[x]) * (e.P[x] - Qc[x]);
        ryscal_(rho * pq2, area, 3);
        for (int r = 0; r < 3; ++r) {
          const double u = area[r];
          const double s = rho * u / (1.0 - u);
          const double B = s * q / (s + q);
          const double alpha = p + B;
          const double F = s / (s + q);
          const double vc = 0.5 / (q + s);  // variance of the ket coordinate given the bra one
          const double h = kNode2 / std::sqrt(alpha);
          const double h3 = kNode3 / std::sqrt(alpha);
          // I[x][a][c]: average of (x1 - R1)^a times the ket factor of power c,
          // (x2 - R3) -> F (x1 - C) and (x2 - R3)^2 -> F^2 (x1 - C)^2 + vc.
          double I[3][3][3];
          for (int x = 0; x < 3; ++x) {
            const double X = (p * e.P[x] + B * Qc[x]) / alpha;
            const double C = R3[x] + e4 * (R3[x] - R4[x]) / s;
            const double a0 = X - R1[x], c0 = X - C;
            const double ap = a0 + h, am = a0 - h, cp = c0 + h, cm = c0 - h;
            const double a2 = a0 * a0 + h * h;
            const double a3p = a0 + h3, a3m = a0 - h3, c3p = c0 + h3, c3m = c0 - h3;
            double(&t)[3][3] = I[x];
            t[0][0] = 1.0;
            t[1][0] = a0;
            t[2][0] = a2;
            t[0][1] = F * c0;
            t[1][1] = F * (a0 * c0 + h * h);
            t[2][1] = F * 0.5 * (ap * ap * cp + am * am * cm);
            t[0][2] = F * F * (c0 * c0 + h * h) + vc;
            t[1][2] = F * F * 0.5 * (ap * cp * cp + am * cm * cm) + vc * a0;
            t[2][2] = F * F *
                          (kWeight3Centre * a0 * a0 * c0 * c0 +
                           kWeight3Outer * (a3p * a3p * c3p * c3p + a3m * a3m * c3m * c3m)) +
                      vc * a2;
          }
          const double W = f * area[3 + r];
          // One unrolled instance per flag, so that every power is a
          // constant and each factor is read from its fixed place.
          const auto add = [&](auto same) {
#pragma GCC unroll 6
            for (int i = 0; i < 6; ++i) {
              const int* di = kDPow[i];
              const int jmax = decltype(same)::value ? i + 1 : 6;
#pragma GCC unroll 6
              for (int j = 0; j < jmax; ++j) {
                const int* dj = kDPow[j];
                block[j + 6 * i] += W * I[0][di[0]][dj[0]] * I[1][di[1]][dj[1]] * I[2][di[2]][dj[2]];
              }
            }
          };
          if (same_pairs)
            add(std::true_type{});
          else
            add(std::false_type{});
        }
      }
    }
  if (same_pairs)
    for (int c = 0; c < 15; ++c) block[kTarget[c] - 1] = block[kSource[c] - 1];
}
