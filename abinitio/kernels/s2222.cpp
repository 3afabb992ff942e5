// The general (dd|dd) kernel: class 21 by five-root Rys quadrature in the
// laboratory frame.  Per root the ket electron is integrated out
// analytically, leaving per direction 81 two-dimensional factors over the
// powers (0..2) of the four d functions; terms up to degree 5 take exact
// Gaussian moments, degrees 6-7 the 4-point and degree 8 the 5-point
// Gauss-Hermite rule.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dkernels.h"
#include "abinitio/kernels/dkernels_dddd.h"
#include "abinitio/kernels/dkernels_factors.h"

namespace {

using namespace ov::dkern;

// 2 pi^(5/2) as the 13-digit decimal this kernel holds.
constexpr double kTwoPi52 = 34.98683665525;
// Pairs and quartets whose exponent argument exceeds this carry a Gaussian
// factor below exp(-30) and are left out.
constexpr double kExponentLimit = 30.0;
constexpr int kRoots = 5;

// Gauss-Hermite rules of 4 and 5 points (weight exp(-z^2), unit total):
// positive nodes and the weights of a node pair (twice a node's weight).
constexpr double kZ4[2] = {0.52464762327529, 1.65068012388578};
constexpr double kPair4[2] = {2 * 0.4541241452315, 2 * 0.0458758547675};
constexpr double kZ5[2] = {0.958572464613819, 2.02018287045609};
constexpr double kCentre5 = 0.5333333333333;
constexpr double kPair5[2] = {2 * 0.2220759220035, 2 * 0.0112574113276};

// One product of the root step: block position and the x, y, z factor
// indices of the four components' powers.
struct Product {
  uint16_t pos;
  uint8_t ix, iy, iz;
};

// The products formed per root for each flag mask: every quadruple except
// J > I under fcd, L > K under fab and (K, L) after (I, J) under fabcd.
const std::vector<Product>& products(int mask) {
  static const std::array<std::vector<Product>, 8> table = [] {
    std::array<std::vector<Product>, 8> t;
    for (int m = 0; m < 8; ++m) {
      const bool fcd = (m & 1) != 0, fab = (m & 2) != 0, fabcd = (m & 4) != 0;
      for (int I = 1; I <= 6; ++I)
        for (int J = 1; J <= 6; ++J)
          for (int K = 1; K <= 6; ++K)
            for (int L = 1; L <= 6; ++L) {
              if (fcd && J > I) continue;
              if (fab && L > K) continue;
              if (fabcd && (K > I || (K == I && L > J))) continue;
              const int* a = kDPow[I - 1];
              const int* b = kDPow[J - 1];
              const int* c = kDPow[K - 1];
              const int* d = kDPow[L - 1];
              t[m].push_back({static_cast<uint16_t>(dddd_pos(I, J, K, L)),
                              static_cast<uint8_t>(factor_index(a[0], b[0], c[0], d[0])),
                              static_cast<uint8_t>(factor_index(a[1], b[1], c[1], d[1])),
                              static_cast<uint8_t>(factor_index(a[2], b[2], c[2], d[2]))});
            }
    }
    return t;
  }();
  return table[mask];
}

struct BraPair {
  double mu, p, P[3], E;
};

// Work storage of this routine alone.
struct Work {
  std::vector<BraPair> bra;
  double quartet[kDdddSize];  // sum over the roots of one primitive quartet
  double ketpair[kDdddSize];  // sum over the bra pairs of one ket pair
  double area[2 * kRoots];    // roots t^2, then weights
  double factors[3][81];      // x, y, z; the z factors carry the root weight
  double exact[9], rule4[9], rule5[9];
};

}  // namespace

void s2222_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exps1, coef1, n2, exps2, coef2, n3, exps3, coef3, n4, exps4, coef4, R1, R2, R3, R4,
                               weight, ld, E, o1, o2, o3, o4, fcd, fab, fabcd, unused_brafac, unused_ketfac,
                               unused_pairthr, unused_quartthr] = ov::kernels::kernel_order(q);
  Work& w = work.get<Work>(ov::kernels::WorkSlot::s2222);
  const bool same12 = flag_set(fcd), same34 = flag_set(fab), same_pairs = flag_set(fabcd);
  assert((!same12 || o1 == o2) && "fcd set for two different shells");
  assert((!same34 || o3 == o4) && "fab set for two different shells");
  assert((!same_pairs || (o1 == o3 && o2 == o4)) && "fabcd set for two different shell pairs");
  const int mask = flag_mask(same12, same34, same_pairs);
  const std::vector<Product>& prods = products(mask);
  const std::vector<uint16_t>& unique = unique_positions(mask);

  std::fill(block, block + kDdddSize, 0.0);
  double r34[3];
  double r12sq = 0.0, r34sq = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double d12 = R1[a] - R2[a];
    r34[a] = R3[a] - R4[a];
    r12sq += d12 * d12;
    r34sq += r34[a] * r34[a];
  }
  const double S = kTwoPi52 * weight;

  BraPair* bra = at_least(w.bra, static_cast<size_t>(std::max(n1, 0)) * static_cast<size_t>(std::max(n2, 0)));
  size_t nbra = 0;
  for (int32_t i = 0; i < n1; ++i) {
    const double a = exps1[i];
    for (int32_t j = 0; j < n2; ++j) {
      const double b = exps2[j];
      const double p = a + b;
      const double mu = a * b * r12sq / p;
      if (mu > kExponentLimit) continue;
      BraPair& e = bra[nbra++];
      e.mu = mu;
      e.p = p;
      for (int x = 0; x < 3; ++x) e.P[x] = (a * R1[x] + b * R2[x]) / p;
      e.E = slot(coef1, i, 3) * S * slot(coef2, j, 3) * pair_factor(E, ld, o1 + i, o2 + j) / p;
    }
  }

  const MomentRows rows = {{w.exact, w.exact, w.exact, w.exact, w.exact, w.exact, w.rule4, w.rule4, w.rule5}};
  for (int32_t k = 0; k < n3; ++k) {
    const double c = exps3[k];
    for (int32_t l = 0; l < n4; ++l) {
      const double d = exps4[l];
      const double q = c + d;
      const double nu = c * d * r34sq / q;
      if (nu > kExponentLimit) continue;
      double Q[3], dr34[3], cr34[3];
      for (int x = 0; x < 3; ++x) {
        Q[x] = (c * R3[x] + d * R4[x]) / q;
        dr34[x] = d * r34[x];
        cr34[x] = c * r34[x];
      }
      const double F = slot(coef3, k, 3) * slot(coef4, l, 3) * pair_factor(E, ld, o3 + k, o4 + l) / q;
      std::fill(w.ketpair, w.ketpair + kDdddSize, 0.0);

      for (size_t ib = 0; ib < nbra; ++ib) {
        const BraPair& e = bra[ib];
        if (e.mu + nu > kExponentLimit) continue;
        const double p = e.p;
        const double rho = p * q / (p + q);
        double pq2 = 0.0;
        for (int x = 0; x < 3; ++x) pq2 += (e.P[x] - Q[x]) * (e.P[x] - Q[x]);
        const double Pi = e.E * F * std::sqrt(1.0 / (p + q));
        ryscal_(rho * pq2, w.area, kRoots);
        std::fill(w.quartet, w.quartet + kDdddSize, 0.0);

        for (int r = 0; r < kRoots; ++r) {
          const double t2 = w.area[r];
          const double u = rho * t2 / (1.0 - t2);
          const double W = Pi * w.area[kRoots + r];
          const double f = u / (q + u);
          const double pp = p + q * f;
          const double Vx = 1.0 / (2.0 * pp);
          const double sigma = std::sqrt(1.0 / pp);
          const double Vs = 1.0 / (2.0 * (q + u));
          // The shifted ket centres R3' = R3 + d (R3 - R4)/u and
          // R4' = R4 - c (R3 - R4)/u enter only as f (x - R3') and
          // f (x - R4'); f/u = 1/(q + u) keeps them finite for small roots.
          const double inv = 1.0 / (q + u);
          exact_moments(Vx, w.exact);
          rule_moments(0.0, 2, kZ4, kPair4, sigma, w.rule4);
          rule_moments(kCentre5, 2, kZ5, kPair5, sigma, w.rule5);
          for (int x = 0; x < 3; ++x) {
            const double G = (p * e.P[x] + q * f * Q[x]) / pp;
            axis_factors<2, 2, 2, 2>(G - R1[x], G - R2[x], f, f * (G - R3[x]) - dr34[x] * inv,
                                     f * (G - R4[x]) + cr34[x] * inv, Vs, rows, w.factors[x]);
          }
          for (double& z : w.factors[2]) z *= W;
          const double* fx = w.factors[0];
          const double* fy = w.factors[1];
          const double* fz = w.factors[2];
          for (const Product& pr : prods) w.quartet[pr.pos] += fx[pr.ix] * fy[pr.iy] * fz[pr.iz];
        }
        for (uint16_t pos : unique) w.ketpair[pos] += w.quartet[pos];
      }
      for (uint16_t pos : unique) block[pos] += w.ketpair[pos];
    }
  }
  complete_dddd(block, same12, same34, same_pairs);
}
