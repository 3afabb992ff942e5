// The planar (dd|dd) kernel: class 21 for quartets whose centres share one y
// coordinate, by five-root Rys quadrature from the x and z coordinates alone.
// Every term of a two-dimensional factor is summed with the Gauss-Hermite
// rule of fewest points that is exact for its degree; the y factors are
// Gaussian moments about the common y taken with the same rules.  Only the
// 656 components of even total y power are formed; the other 640 vanish.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dkernels_dddd.h"
#include "abinitio/kernels/dkernels_factors.h"
#include "abinitio/kernels/planar.h"

namespace {

using namespace ov::dkern;

// 2 pi^(5/2) as the 13-digit decimal this kernel holds.
constexpr double kTwoPi52 = 34.98683665525;
// Pairs and quartets whose exponent argument exceeds this carry a Gaussian
// factor below exp(-30) and are left out.
constexpr double kExponentLimit = 30.0;
constexpr int kRoots = 5;

// Gauss-Hermite rules of 2 to 5 points (weight exp(-z^2), unit total):
// centre weight, positive nodes and node-pair weights.
constexpr double kZ2[1] = {0.707106781186548};
constexpr double kPair2[1] = {1.0};
constexpr double kCentre3 = 0.6666666666666666;
constexpr double kZ3[1] = {1.22474487139159};
constexpr double kPair3[1] = {0.3333333333333333};
constexpr double kZ4[2] = {0.52464762327529, 1.65068012388578};
constexpr double kPair4[2] = {0.908248290463, 0.091751709535};
constexpr double kCentre5 = 0.5333333333333;
constexpr double kZ5[2] = {0.958572464613819, 2.02018287045609};
constexpr double kPair5[2] = {0.444151844007, 0.0225148226552};

struct Product {
  uint16_t pos;
  uint8_t ix, iy, iz;  // iy = 5 m12 + m34, the y powers of the bra and ket pairs
};

// Set 1-7 of an even-y quadruple.  (K, L) comes before (I, J) when K < I, or
// K = I and L < J.
int product_set(int I, int J, int K, int L) {
  const bool before = K < I || (K == I && L < J);
  const bool after = K > I || (K == I && L > J);
  if (J <= I && L <= K) return 1;
  if (J > I && L <= K) return before ? 2 : 3;
  if (J <= I && L > K) return before ? 4 : 5;
  return after ? 7 : 6;
}

// Whether a flag in force makes every member of a set a copy of another.
bool set_skipped(int set, bool fcd, bool fab, bool fabcd) {
  switch (set) {
    case 2: return fcd;
    case 3: return fcd || fabcd;
    case 4: return fab;
    case 5: return fab || fabcd;
    case 6: return fcd || fab;
    case 7: return fcd || fab || fabcd;
    default: return false;
  }
}

// The even-y products formed per root for each flag mask, set by set.
const std::vector<Product>& products(int mask) {
  static const std::array<std::vector<Product>, 8> table = [] {
    std::array<std::vector<Product>, 8> t;
    for (int m = 0; m < 8; ++m) {
      const bool fcd = (m & 1) != 0, fab = (m & 2) != 0, fabcd = (m & 4) != 0;
      for (int set = 1; set <= 7; ++set) {
        if (set_skipped(set, fcd, fab, fabcd)) continue;
        for (int I = 1; I <= 6; ++I)
          for (int J = 1; J <= 6; ++J)
            for (int K = 1; K <= 6; ++K)
              for (int L = 1; L <= 6; ++L) {
                const int* a = kDPow[I - 1];
                const int* b = kDPow[J - 1];
                const int* c = kDPow[K - 1];
                const int* d = kDPow[L - 1];
                const int m12 = a[1] + b[1], m34 = c[1] + d[1];
                if ((m12 + m34) % 2 != 0 || product_set(I, J, K, L) != set) continue;
                t[m].push_back({static_cast<uint16_t>(dddd_pos(I, J, K, L)),
                                static_cast<uint8_t>(factor_index(a[0], b[0], c[0], d[0])),
                                static_cast<uint8_t>(5 * m12 + m34),
                                static_cast<uint8_t>(factor_index(a[2], b[2], c[2], d[2]))});
              }
      }
    }
    assert(t[0].size() == 656 && t[7].size() == 233);
    return t;
  }();
  return table[mask];
}

double ipow(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

struct BraPair {
  double mu, p, Px, Pz, E;
};

// Work storage of this routine alone.
struct Work {
  std::vector<BraPair> bra;
  double quartet[kDdddSize];  // sum over the roots of one primitive quartet
  double ketpair[kDdddSize];  // sum over the bra pairs of one ket pair
  double area[2 * kRoots];    // roots t^2, then weights
  double fx[81], fz[81];      // the z factors carry the root weight
  double fy[25];              // by 5 m12 + m34
  double rule1[9], rule2[9], rule3[9], rule4[9], rule5[9];
};

// y factors: all centres at one y, so they depend only on the y powers m12
// of the bra and m34 of the ket pair (beta the ket coupling, ve the variance
// of the ket deviate, g the scale of the rule nodes).
void y_factors(double beta, double ve, double g, double* fy) {
  const double M[9] = {1.0,
                       0.0,
                       ipow(kZ2[0] * g, 2),
                       0.0,
                       kPair3[0] * ipow(kZ3[0] * g, 4),
                       0.0,
                       kPair4[0] * ipow(kZ4[0] * g, 6) + kPair4[1] * ipow(kZ4[1] * g, 6),
                       0.0,
                       kPair5[0] * ipow(kZ5[0] * g, 8) + kPair5[1] * ipow(kZ5[1] * g, 8)};
  // E[e^0], E[e^2] = 0.5 alpha, E[e^4] = 3.0 (0.5 alpha)^2 with ve = 0.5 alpha.
  const double emom[5] = {1.0, 0.0, ve, 0.0, 3.0 * ve * ve};
  constexpr double kBinom4[5][5] = {
      {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
  for (int m12 = 0; m12 <= 4; ++m12)
    for (int m34 = 0; m34 <= 4; ++m34) {
      double sum = 0.0;
      double bn = 1.0;
      for (int n = 0; n <= m34; ++n, bn *= beta)
        if ((m12 + n) % 2 == 0 && (m34 - n) % 2 == 0) sum += kBinom4[m34][n] * bn * M[m12 + n] * emom[m34 - n];
      fy[5 * m12 + m34] = sum;
    }
}

}  // namespace

void sy2222_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exps1, coef1, n2, exps2, coef2, n3, exps3, coef3, n4, exps4, coef4, R1, R2, R3, R4,
                               weight, ld, E, o1, o2, o3, o4, fcd, fab, fabcd, unused_brafac, unused_ketfac,
                               unused_pairthr, unused_quartthr] = ov::kernels::kernel_order(q);
  Work& w = work.get<Work>(ov::kernels::WorkSlot::sy2222);
  const bool same12 = flag_set(fcd), same34 = flag_set(fab), same_pairs = flag_set(fabcd);
  assert((!same12 || o1 == o2) && "fcd set for two different shells");
  assert((!same34 || o3 == o4) && "fab set for two different shells");
  assert((!same_pairs || (o1 == o3 && o2 == o4)) && "fabcd set for two different shell pairs");
  const int mask = flag_mask(same12, same34, same_pairs);
  const std::vector<Product>& prods = products(mask);
  const std::vector<uint16_t>& unique = unique_positions(mask);

  // Only x (index 0) and z (index 2) of the centres are read.
  std::fill(block, block + kDdddSize, 0.0);
  const double r12x = R1[0] - R2[0], r12z = R1[2] - R2[2];
  const double r34x = R3[0] - R4[0], r34z = R3[2] - R4[2];
  const double r12sq = r12x * r12x + r12z * r12z;
  const double r34sq = r34x * r34x + r34z * r34z;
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
      e.Px = (a * R1[0] + b * R2[0]) / p;
      e.Pz = (a * R1[2] + b * R2[2]) / p;
      e.E = slot(coef1, i, 3) * S * slot(coef2, j, 3) * pair_factor(E, ld, o1 + i, o2 + j) / p;
    }
  }

  const MomentRows rows = {{w.rule1, w.rule1, w.rule2, w.rule2, w.rule3, w.rule3, w.rule4, w.rule4, w.rule5}};
  for (int32_t k = 0; k < n3; ++k) {
    const double c = exps3[k];
    for (int32_t l = 0; l < n4; ++l) {
      const double d = exps4[l];
      const double q = c + d;
      const double nu = c * d * r34sq / q;
      if (nu > kExponentLimit) continue;
      const double Qx = (c * R3[0] + d * R4[0]) / q;
      const double Qz = (c * R3[2] + d * R4[2]) / q;
      const double dx = d * r34x, dz = d * r34z, cx = c * r34x, cz = c * r34z;
      const double F = slot(coef3, k, 3) * slot(coef4, l, 3) * pair_factor(E, ld, o3 + k, o4 + l) / q;
      std::fill(w.ketpair, w.ketpair + kDdddSize, 0.0);

      for (size_t ib = 0; ib < nbra; ++ib) {
        const BraPair& e = bra[ib];
        if (e.mu + nu > kExponentLimit) continue;
        const double p = e.p;
        const double rho = p * q / (p + q);
        const double T = rho * ((e.Px - Qx) * (e.Px - Qx) + (e.Pz - Qz) * (e.Pz - Qz));
        ryscal_(T, w.area, kRoots);
        const double F0 = e.E * F * std::sqrt(1.0 / (p + q));
        std::fill(w.quartet, w.quartet + kDdddSize, 0.0);

        for (int r = 0; r < kRoots; ++r) {
          const double t2 = w.area[r];
          const double u = rho * t2 / (1.0 - t2);
          const double W = w.area[kRoots + r] * F0;
          const double alpha = 1.0 / (q + u);
          const double beta = u * alpha;
          const double s = q * beta;
          const double D = 1.0 / (p + s);
          const double g = std::sqrt(D);
          const double Xx = (p * e.Px + s * Qx) * D;
          const double Xz = (p * e.Pz + s * Qz) * D;
          const double ve = 0.5 * alpha;
          w.rule1[0] = 1.0;
          for (int m = 1; m <= 8; ++m) w.rule1[m] = 0.0;
          rule_moments(0.0, 1, kZ2, kPair2, g, w.rule2);
          rule_moments(kCentre3, 1, kZ3, kPair3, g, w.rule3);
          rule_moments(0.0, 2, kZ4, kPair4, g, w.rule4);
          rule_moments(kCentre5, 2, kZ5, kPair5, g, w.rule5);
          // beta (x - R3') and beta (x - R4') with R3' = R3 + d (R3 - R4)/u,
          // R4' = R4 - c (R3 - R4)/u, written through beta/u = alpha.
          axis_factors<2, 2, 2, 2>(Xx - R1[0], Xx - R2[0], beta, beta * (Xx - R3[0]) - dx * alpha,
                                   beta * (Xx - R4[0]) + cx * alpha, ve, rows, w.fx);
          axis_factors<2, 2, 2, 2>(Xz - R1[2], Xz - R2[2], beta, beta * (Xz - R3[2]) - dz * alpha,
                                   beta * (Xz - R4[2]) + cz * alpha, ve, rows, w.fz);
          y_factors(beta, ve, g, w.fy);
          for (double& z : w.fz) z *= W;
          for (const Product& pr : prods) w.quartet[pr.pos] += w.fx[pr.ix] * w.fy[pr.iy] * w.fz[pr.iz];
        }
        for (uint16_t pos : unique) w.ketpair[pos] += w.quartet[pos];
      }
      for (uint16_t pos : unique) block[pos] += w.ketpair[pos];
    }
  }
  complete_dddd(block, same12, same34, same_pairs);
}
