// d-class kernels of the axis-switch frame: sx2010_ (d s|sp s), sx2110_
// (d sp|sp s), sx2011_ (d s|sp sp) and sx2111_ (d sp|sp sp).
//
// frmps_ gives the local frame of the quartet: origin R1, z' along R1 -> R2,
// the ket line parallel to the x'z' plane.  Every bra centre then lies on the
// z' axis.  Each ket pair is handled in the frame turned about z' so that its
// centre Qc lies in the x''z'' plane (x'' along n, the direction of Qc from
// the axis): there the bra electron is integrated out analytically per Rys
// root, the ket powers are taken about Qc, and the remaining polynomials are
// averaged in closed form.  The ket pair's sums are then turned back to the
// local frame, their ket p powers moved from Qc to their own centres, and
// added to the block, which is rotated to the laboratory frame at the end.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dkernels.h"
#include "abinitio/kernels/dkernels_factors.h"

namespace {

using namespace ov::dkern;

// Per-class constants.  kBraSp: kernel shell 2 is sp; kKetSp4: kernel shell 4
// is sp (kernel shell 3 always is).  kDSlot: the slot the d coefficient is
// read from.  kBoundFromSlots: an sp shell's screening bound max(|c_s|, |c_p|)
// formed from slots 1 and 2 instead of read from slot 4 (the same value).
// kFrame: threshold of rho_c and of |n_y|; kTurnAtThreshold: |n_y| equal to it
// still turns.  kAllAtOnce: the roots of every quartet of the call in one
// batch (else one batch per ket pair).  kQuartetTest: 0 none, 1 the estimate
// times sqrt(1/(p+q)), 2 times 1/(p+q).
template <int Class>
struct Traits;

template <>
struct Traits<9> {
  static constexpr bool kBraSp = false, kKetSp4 = false;
  static constexpr int kRoots = 2, kDSlot = 1, kQuartetTest = 0;
  static constexpr bool kBoundFromSlots = true, kTurnAtThreshold = true, kAllAtOnce = true;
  static constexpr double kTwoPi52 = static_cast<double>(34.98683547973633f);
  static constexpr double kFrame = static_cast<double>(1.000000013351432e-10f);
};
template <>
struct Traits<10> {
  static constexpr bool kBraSp = true, kKetSp4 = false;
  static constexpr int kRoots = 3, kDSlot = 3, kQuartetTest = 0;
  static constexpr bool kBoundFromSlots = false, kTurnAtThreshold = false, kAllAtOnce = true;
  static constexpr double kTwoPi52 = static_cast<double>(34.98683547973633f);
  static constexpr double kFrame = static_cast<double>(1.000000013351432e-10f);
};
template <>
struct Traits<11> {
  static constexpr bool kBraSp = false, kKetSp4 = true;
  static constexpr int kRoots = 3, kDSlot = 3, kQuartetTest = 1;
  static constexpr bool kBoundFromSlots = false, kTurnAtThreshold = false, kAllAtOnce = false;
  static constexpr double kTwoPi52 = static_cast<double>(34.98683547973633f);
  static constexpr double kFrame = static_cast<double>(9.999999960041972e-13f);
};
template <>
struct Traits<12> {
  static constexpr bool kBraSp = true, kKetSp4 = true;
  static constexpr int kRoots = 3, kDSlot = 3, kQuartetTest = 2;
  static constexpr bool kBoundFromSlots = false, kTurnAtThreshold = false, kAllAtOnce = false;
  static constexpr double kTwoPi52 = 34.98683665525;
  static constexpr double kFrame = 1e-12;
};

struct BraPair {
  double p, Pz;
  double e1r, e2r;  // exponent of shell 1, of shell 2, times |R1R2|
  double G;         // prefactor; with an sp shell 2 times its p coefficient
  double bound;     // |prefactor| (times max(|c_s|, |c_p|) for an sp shell 2)
  double ratio;     // sp shell 2: c_s / c_p
};

// How a ket pair's sums reach the local frame.
enum class Turn { rotate, none, half };

struct KetPair {
  double q;
  double Qx, Qz, rhoc;     // centre in the local frame (its y' is y3) and its distance from z'
  double nx, ny;           // direction of Qc from the z' axis
  double d3x, d3z;         // Qc - R3 in x', z'
  double d4x, d4z;         // Qc - R4 in x', z'
  double pref;             // E/q times the p coefficient of each sp shell and the s coefficient
  double eq;               // |E/q|
  double ratio3, ratio4;   // c_s / c_p of kernel shells 3 and 4
  double product_bound;    // largest |c c'| over the s and p coefficients of the two ket sp shells
  Turn turn;
};

struct Quartet {
  int32_t bra, ket;
  double f;
};

// Shape of the sums and of the block: (d, shell 2, shell 3, shell 4), shell 4
// fastest.
template <int Class>
struct Shape {
  static constexpr int kB = Traits<Class>::kBraSp ? 4 : 1;
  static constexpr int kK4 = Traits<Class>::kKetSp4 ? 4 : 1;
  static constexpr int kSize = 6 * kB * 4 * kK4;
  static constexpr int kFactors = 2 * (kK4 > 1 ? 2 : 1) * 3 * (kB > 1 ? 2 : 1);
  static constexpr int index(int d, int b, int c3, int c4) { return ((d * kB + b) * 4 + c3) * kK4 + c4; }
  // The component indices of element e, the inverse of index.
  struct Element {
    int d, b, c3, c4;
  };
  static constexpr Element element(int e) { return {e / (4 * kK4 * kB), (e / (4 * kK4)) % kB, (e / kK4) % 4, e % kK4}; }
};

// Factor indices (per direction) of every element: the powers of the ket p
// about Qc (shell 3, shell 4), of the d and of the bra p, laid out as
// axis_factors<1, N4, 2, NB> lays out its table.
template <int Class>
constexpr std::array<uint8_t, 3> element_factors(int e) {
  using S = Shape<Class>;
  constexpr int n4 = S::kK4 > 1 ? 2 : 1, nb = S::kB > 1 ? 2 : 1;
  const auto [d, b, c3, c4] = S::element(e);
  std::array<uint8_t, 3> idx{};
  for (int x = 0; x < 3; ++x) {
    const int a3 = kSpPow[c3][x];
    const int a4 = S::kK4 > 1 ? kSpPow[c4][x] : 0;
    const int ad = kDPow[d][x];
    const int ab = S::kB > 1 ? kSpPow[b][x] : 0;
    idx[x] = static_cast<uint8_t>(((a3 * n4 + a4) * 3 + ad) * nb + ab);
  }
  return idx;
}

// Total power of y of an element (all four components).
template <int Class>
constexpr int y_power(int e) {
  using S = Shape<Class>;
  const auto [d, b, c3, c4] = S::element(e);
  return kSpPow[c3][1] + (S::kK4 > 1 ? kSpPow[c4][1] : 0) + kDPow[d][1] + (S::kB > 1 ? kSpPow[b][1] : 0);
}

// Whether an element's weight is the bra's s one.
template <int Class>
constexpr bool bra_s(int e) {
  return Traits<Class>::kBraSp && Shape<Class>::element(e).b == 0;
}

// In the turned frame every centre lies in the x''z'' plane, so the y factor
// of an element of odd total y power is exactly zero and its sum stays +0:
// only the others are accumulated.  Their weight times x and y factors is
// formed once per distinct (weight, x, y) triple and shared.
// The tables hold Live elements and Pairs pairs: built first with room for
// every element, to count them, then at the counted sizes.
template <int Class, int Live, int Pairs>
struct LiveTable {
  int live = 0, pairs = 0;
  std::array<uint16_t, Live> element{};
  std::array<uint8_t, Live> pair{}, z{};
  std::array<uint8_t, Pairs> x{}, y{};
  std::array<bool, Pairs> s{};
  constexpr LiveTable() {
    for (int e = 0; e < Shape<Class>::kSize; ++e) {
      if (y_power<Class>(e) % 2 != 0) continue;
      const auto ix = element_factors<Class>(e);
      const bool bs = bra_s<Class>(e);
      int j = 0;
      while (j < pairs && !(x[j] == ix[0] && y[j] == ix[1] && s[j] == bs)) ++j;
      if (j == pairs) {
        x[j] = ix[0];
        y[j] = ix[1];
        s[j] = bs;
        ++pairs;
      }
      element[live] = static_cast<uint16_t>(e);
      pair[live] = static_cast<uint8_t>(j);
      z[live] = ix[2];
      ++live;
    }
  }
};

template <int Class>
inline constexpr LiveTable<Class, Shape<Class>::kSize, Shape<Class>::kSize> kLiveCounted{};

template <int Class>
struct LiveElements : LiveTable<Class, kLiveCounted<Class>.live, kLiveCounted<Class>.pairs> {
  static constexpr int kLive = kLiveCounted<Class>.live, kPairs = kLiveCounted<Class>.pairs;
};

template <int Class>
inline constexpr LiveElements<Class> kLiveOf{};

// The products of every pair and root: weight times x and y factors, in the
// order of one expression.  Unrolled over the compile-time tables.
template <int Class, size_t... J>
inline void pair_products(const double* W, const double* Ws, const double (*fac)[3][Shape<Class>::kFactors],
                          double (*wxy)[LiveElements<Class>::kPairs], std::index_sequence<J...>) {
  constexpr const LiveElements<Class>& t = kLiveOf<Class>;
  for (int r = 0; r < Traits<Class>::kRoots; ++r)
    ((wxy[r][J] = (t.s[J] ? Ws[r] : W[r]) * fac[r][0][t.x[J]] * fac[r][1][t.y[J]]), ...);
}

// sums(e) += wxy z for every live element, the roots in turn: each element
// receives its terms in root order, as one root at a time would add them.
template <int Class, size_t I>
inline void add_element(double* sums, const double (*fac)[3][Shape<Class>::kFactors],
                        const double (*wxy)[LiveElements<Class>::kPairs]) {
  constexpr const LiveElements<Class>& t = kLiveOf<Class>;
  double v = sums[t.element[I]];
  for (int r = 0; r < Traits<Class>::kRoots; ++r) v += wxy[r][t.pair[I]] * fac[r][2][t.z[I]];
  sums[t.element[I]] = v;
}
template <int Class, size_t... I>
inline void add_live(double* sums, const double (*fac)[3][Shape<Class>::kFactors],
                     const double (*wxy)[LiveElements<Class>::kPairs], std::index_sequence<I...>) {
  (add_element<Class, I>(sums, fac, wxy), ...);
}

// Extents of the sums and of the block, last fastest, and the stride and
// count of the outer blocks of one index: compile-time, so the index loops
// below unroll.
template <int Class>
inline constexpr int kExt[4] = {6, Shape<Class>::kB, 4, Shape<Class>::kK4};
template <int Class, int Axis>
constexpr int stride_of() {
  int stride = 1;
  for (int a = 3; a > Axis; --a) stride *= kExt<Class>[a];
  return stride;
}
template <int Class, int Axis>
constexpr int outer_of() {
  int outer = 1;
  for (int a = 0; a < Axis; ++a) outer *= kExt<Class>[a];
  return outer;
}

// out_j = sum_i R(i, j) in_i along index Axis of the sums' shape, for the N
// components first .. first + N - 1 of that index; R is N x N by columns.
template <int Class, int Axis, int N>
void transform_index(double* t, int first, const double* R) {
  constexpr int stride = stride_of<Class, Axis>(), outer = outer_of<Class, Axis>(), extent = kExt<Class>[Axis];
  for (int o = 0; o < outer; ++o) {
    double* block = t + static_cast<size_t>(o) * extent * stride + static_cast<size_t>(first) * stride;
    for (int s = 0; s < stride; ++s) {
      double* base = block + s;
      double in[N];
      for (int i = 0; i < N; ++i) in[i] = base[i * stride];
      for (int j = 0; j < N; ++j) {
        double v = 0.0;
        for (int i = 0; i < N; ++i) v += R[i + N * j] * in[i];
        base[j * stride] = v;
      }
    }
  }
}

// Every index turned: the d index with D6 (ptod_ of R), the x, y, z of each
// sp index with R.
template <int Class>
void transform_indices(double* t, const double* D6, const double* R) {
  using S = Shape<Class>;
  transform_index<Class, 0, 6>(t, 0, D6);
  if constexpr (S::kB > 1) transform_index<Class, 1, 3>(t, 1, R);
  transform_index<Class, 2, 3>(t, 1, R);
  if constexpr (S::kK4 > 1) transform_index<Class, 3, 3>(t, 1, R);
}

// t(.., p, ..) += delta_p t(.., s, ..) along one sp index: powers about Qc
// moved to the shell's own centre, (x2 - R) = (x2 - Qc) + (Qc - R).
template <int Class, int Axis>
void shift_index(double* t, const double* delta) {
  constexpr int stride = stride_of<Class, Axis>(), outer = outer_of<Class, Axis>();
  for (int o = 0; o < outer; ++o)
    for (int s = 0; s < stride; ++s) {
      double* base = t + static_cast<size_t>(o) * 4 * stride + s;
      for (int m = 1; m <= 3; ++m) base[m * stride] += delta[m - 1] * base[0];
    }
}

// Multiplies the s component of one sp index by c_s / c_p.
template <int Class, int Axis>
void scale_s(double* t, double ratio) {
  constexpr int stride = stride_of<Class, Axis>(), outer = outer_of<Class, Axis>();
  for (int o = 0; o < outer; ++o)
    for (int s = 0; s < stride; ++s) t[static_cast<size_t>(o) * 4 * stride + s] *= ratio;
}

template <int Class>
struct Work {
  std::vector<BraPair> bra;
  std::vector<KetPair> ket;
  std::vector<Quartet> quartets;
  std::vector<double> T, roots;
  double sums[Shape<Class>::kSize];
};

// Adds the Rys roots of one primitive quartet to the ket pair's sums, in the
// ket pair's turned frame: P = (0, 0, Pz), Qc = (rho_c, 0, Qz), R1 at the
// origin, R2 at (0, 0, rab).
template <int Class>
void accumulate(const BraPair& b, const KetPair& k, double rab, double f, const double* rw, double* sums) {
  using Tr = Traits<Class>;
  using S = Shape<Class>;
  constexpr int N4 = S::kK4 > 1 ? 1 : 0, NB = S::kB > 1 ? 1 : 0;
  using L = LiveElements<Class>;
  const double p = b.p, q = k.q;
  const double rho = p * q / (p + q);
  double mom[9];
  const MomentRows rows = {{mom, mom, mom, mom, mom, mom, mom, mom, mom}};
  double fac[Tr::kRoots][3][S::kFactors];
  double W[Tr::kRoots], Ws[Tr::kRoots];
  for (int r = 0; r < Tr::kRoots; ++r) {
    const double u = rw[r];
    const double s = rho * u / (1.0 - u);
    // Given the ket coordinate x2, the bra one is normal about
    // (p P + s x2)/(p + s) with variance 1/(2(p + s)); x2 itself is normal
    // with exponent q + B about X2.
    const double B = p * s / (p + s);
    const double alpha = q + B;
    const double X2x = q * k.rhoc / alpha;
    const double X2z = (q * k.Qz + B * b.Pz) / alpha;
    const double ips = 1.0 / (p + s);
    const double Fb = s * ips;
    const double ve = 0.5 * ips;
    exact_moments(0.5 / alpha, mom);
    // Bra factors (x1 - R) = Fb y + gamma + e with y = x2 - X2:
    // gamma = (p (P - R) + s (X2 - R))/(p + s).
    const double gx = s * X2x * ips;
    axis_factors<1, N4, 2, NB>(X2x - k.rhoc, X2x - k.rhoc, Fb, gx, gx, ve, rows, fac[r][0]);
    axis_factors_centred<1, N4, 2, NB>(Fb, ve, rows, fac[r][1]);
    axis_factors<1, N4, 2, NB>(X2z - k.Qz, X2z - k.Qz, Fb, (b.e2r + s * X2z) * ips, (s * (X2z - rab) - b.e1r) * ips,
                               ve, rows, fac[r][2]);
    W[r] = f * rw[Tr::kRoots + r];
    Ws[r] = Tr::kBraSp ? W[r] * b.ratio : W[r];
  }
  double wxy[Tr::kRoots][L::kPairs];
  pair_products<Class>(W, Ws, fac, wxy, std::make_index_sequence<L::kPairs>{});
  add_live<Class>(sums, fac, wxy, std::make_index_sequence<L::kLive>{});
}

// Turns a ket pair's sums to the local frame, moves its ket p powers from Qc
// to R3 (and R4), applies the s/p ratios and adds them to the block.
template <int Class>
void finish_ket_pair(const KetPair& k, double* sums, double* block) {
  using S = Shape<Class>;
  if (k.turn == Turn::rotate) {
    // Rows of Gn: the turned axes n, z' x n, z' in local coordinates.
    const double Gn[9] = {k.nx, -k.ny, 0.0, k.ny, k.nx, 0.0, 0.0, 0.0, 1.0};
    double D6[36];
    ptod_(Gn, D6);
    transform_indices<Class>(sums, D6, Gn);
  } else if (k.turn == Turn::half) {
    // x'' = -x', y'' = -y': d xz, yz and p x, y change sign.
    static constexpr double kD[6] = {1, 1, 1, 1, -1, -1};
    static constexpr double kP[4] = {1, -1, -1, 1};
    for (int d = 0; d < 6; ++d)
      for (int b = 0; b < S::kB; ++b)
        for (int c3 = 0; c3 < 4; ++c3)
          for (int c4 = 0; c4 < S::kK4; ++c4)
            sums[S::index(d, b, c3, c4)] *=
                kD[d] * (S::kB > 1 ? kP[b] : 1.0) * kP[c3] * (S::kK4 > 1 ? kP[c4] : 1.0);
  }
  const double d3[3] = {k.d3x, 0.0, k.d3z};
  shift_index<Class, 2>(sums, d3);
  if constexpr (S::kK4 > 1) {
    const double d4[3] = {k.d4x, 0.0, k.d4z};
    shift_index<Class, 3>(sums, d4);
  }
  scale_s<Class, 2>(sums, k.ratio3);
  if constexpr (S::kK4 > 1) scale_s<Class, 3>(sums, k.ratio4);
  for (int e = 0; e < S::kSize; ++e) block[e] += sums[e];
}

template <int Class>
void axis_kernel(double* block, const ov::kernels::QuartetArgs& q, Work<Class>& w, double quartthr) {
  [[maybe_unused]] const auto [n1, exps1, coef1, n2, exps2, coef2, n3, exps3, coef3, n4, exps4, coef4, R1, R2, R3, R4,
                               weight, ld, E, o1, o2, o3, o4, unused_fcd, unused_fab, unused_fabcd, brafac, ketfac,
                               pairthr, unused_quartthr] = ov::kernels::kernel_order(q);
  using Tr = Traits<Class>;
  using S = Shape<Class>;
  constexpr int nr = Tr::kRoots;

  double rab, rab2, rcd, rcd2, cosine, sine, G[9], x3, y3, z3;
  frmps_(R1, R2, R3, R4, rab, rab2, rcd, rcd2, cosine, sine, G, x3, y3, z3);
  double D6[36];
  ptod_(G, D6);
  // R4 in the local frame; its y' is y3 since the ket line lies parallel to
  // the x'z' plane.  frmps_ sets |y3| <= 1e-4 to 0, which would move a ket
  // lying just off the plane of the bra axis by up to 1e-4 bohr (errors of
  // 1e-5 in the block); the unsnapped value is taken instead, and a ket in
  // the plane still takes the turn-free path through the |n_y| test.
  double x4 = 0.0, z4 = 0.0;
  y3 = 0.0;
  for (int a = 0; a < 3; ++a) {
    x4 += G[3 * a] * (R4[a] - R1[a]);
    y3 += G[3 * a + 1] * (R3[a] - R1[a]);
    z4 += G[3 * a + 2] * (R4[a] - R1[a]);
  }
  const double M = std::max(brafac, ketfac);
  const double K = weight * Tr::kTwoPi52;
  std::fill(block, block + S::kSize, 0.0);

  const auto sp_bound = [](const double* coef, int32_t i) {
    return Tr::kBoundFromSlots ? std::max(std::fabs(slot(coef, i, 1)), std::fabs(slot(coef, i, 2)))
                               : slot(coef, i, 4);
  };

  // Bra pairs: P on the z' axis.
  BraPair* bra = at_least(w.bra, static_cast<size_t>(std::max(n1, 0)) * static_cast<size_t>(std::max(n2, 0)));
  int32_t nbra = 0;
  for (int32_t i = 0; i < n1; ++i)
    for (int32_t j = 0; j < n2; ++j) {
      const double a = exps1[i], b = exps2[j];
      const double p = a + b;
      BraPair e{};
      if constexpr (Tr::kBraSp) {
        const double g = slot(coef1, i, Tr::kDSlot) * K * pair_factor(E, ld, o1 + i, o2 + j) / p;
        const double bound = std::fabs(g) * sp_bound(coef2, j);
        if (!(bound * brafac > pairthr)) continue;
        const double kp = slot(coef2, j, 2);
        assert(kp != 0.0 && "sp primitive without a p coefficient");
        e.G = g * kp;
        e.bound = bound;
        e.ratio = slot(coef2, j, 1) / kp;
      } else {
        const double g = slot(coef1, i, Tr::kDSlot) * K * slot(coef2, j, 1) * pair_factor(E, ld, o1 + i, o2 + j) / p;
        if (!(std::fabs(g) * brafac > pairthr)) continue;
        e.G = g;
        e.bound = std::fabs(g);
        e.ratio = 1.0;
      }
      e.p = p;
      e.Pz = b * rab / p;
      e.e1r = a * rab;
      e.e2r = b * rab;
      bra[nbra++] = e;
    }

  // Ket pairs.
  const size_t nk_max = static_cast<size_t>(std::max(n3, 0)) * static_cast<size_t>(std::max(n4, 0));
  KetPair* ket = at_least(w.ket, Tr::kAllAtOnce ? nk_max : 1);
  Quartet* quartets = at_least(w.quartets, static_cast<size_t>(nbra) * (Tr::kAllAtOnce ? nk_max : 1));
  double* T = at_least(w.T, static_cast<size_t>(nbra) * (Tr::kAllAtOnce ? nk_max : 1));
  int32_t nket = 0, nquart = 0;

  const auto run_ket_pairs = [&](int32_t first_quartet, int32_t count) {
    double* roots = at_least(w.roots, static_cast<size_t>(std::max(count, 1)) * 2 * nr);
    rys_(count, T + first_quartet, roots, nr);
    int32_t current = -1;
    for (int32_t m = 0; m < count; ++m) {
      const Quartet& qt = quartets[first_quartet + m];
      if (qt.ket != current) {
        if (current >= 0) finish_ket_pair<Class>(ket[current], w.sums, block);
        current = qt.ket;
        std::fill(w.sums, w.sums + S::kSize, 0.0);
      }
      accumulate<Class>(bra[qt.bra], ket[qt.ket], rab, qt.f, roots + static_cast<size_t>(m) * 2 * nr, w.sums);
    }
    if (current >= 0) finish_ket_pair<Class>(ket[current], w.sums, block);
  };

  for (int32_t k = 0; k < n3; ++k)
    for (int32_t l = 0; l < n4; ++l) {
      const double c = exps3[k], d = exps4[l];
      const double q = c + d;
      const double eq = pair_factor(E, ld, o3 + k, o4 + l) / q;
      const double kp3 = slot(coef3, k, 2);
      double bound = std::fabs(eq) * sp_bound(coef3, k);
      double kp4 = 1.0, ks4 = 1.0;
      if constexpr (Tr::kKetSp4) {
        ks4 = slot(coef4, l, 1);
        kp4 = slot(coef4, l, 2);
        bound *= sp_bound(coef4, l);
      } else {
        ks4 = kp4 = slot(coef4, l, 1);
        bound *= std::fabs(kp4);
      }
      if (!(bound * ketfac > pairthr)) continue;
      assert(kp3 != 0.0 && (!Tr::kKetSp4 || kp4 != 0.0) && "sp primitive without a p coefficient");
      const int32_t slot_k = Tr::kAllAtOnce ? nket : 0;
      KetPair& kp = ket[slot_k];
      const double ks3 = slot(coef3, k, 1);
      kp.q = q;
      kp.Qx = (c * x3 + d * x4) / q;
      kp.Qz = (c * z3 + d * z4) / q;
      kp.rhoc = std::sqrt(kp.Qx * kp.Qx + y3 * y3);
      if (kp.rhoc > Tr::kFrame) {
        kp.nx = kp.Qx / kp.rhoc;
        kp.ny = y3 / kp.rhoc;
      } else {
        kp.nx = 1.0;
        kp.ny = 0.0;
      }
      const bool turn = Tr::kTurnAtThreshold ? std::fabs(kp.ny) >= Tr::kFrame : std::fabs(kp.ny) > Tr::kFrame;
      kp.turn = turn ? Turn::rotate : (kp.nx > 0.0 ? Turn::none : Turn::half);
      kp.d3x = kp.Qx - x3;
      kp.d3z = kp.Qz - z3;
      kp.d4x = kp.Qx - x4;
      kp.d4z = kp.Qz - z4;
      kp.pref = eq * kp3 * kp4;
      kp.eq = std::fabs(eq);
      kp.ratio3 = ks3 / kp3;
      kp.ratio4 = Tr::kKetSp4 ? ks4 / kp4 : 1.0;
      kp.product_bound = std::max(std::max(std::fabs(ks3 * ks4), std::fabs(ks3 * kp4)),
                                  std::max(std::fabs(kp3 * ks4), std::fabs(kp3 * kp4)));

      const int32_t first = Tr::kAllAtOnce ? nquart : 0;
      int32_t count = 0;
      for (int32_t ib = 0; ib < nbra; ++ib) {
        const BraPair& e = bra[ib];
        const double p = e.p;
        if constexpr (Tr::kQuartetTest != 0) {
          const double scale = Tr::kQuartetTest == 1 ? std::sqrt(1.0 / (p + q)) : 1.0 / (p + q);
          if (!(e.bound * kp.eq * kp.product_bound * M * scale > quartthr)) continue;
        }
        const double dz = kp.Qz - e.Pz;
        T[first + count] = p * q / (p + q) * (dz * dz + kp.rhoc * kp.rhoc);
        quartets[first + count] = {ib, slot_k, e.G * kp.pref * std::sqrt(1.0 / (p + q))};
        ++count;
      }
      if (Tr::kAllAtOnce) {
        ++nket;
        nquart += count;
      } else if (count > 0) {
        run_ket_pairs(0, count);
      }
    }
  if (Tr::kAllAtOnce && nquart > 0) run_ket_pairs(0, nquart);

  // Local frame to laboratory frame: the d index with D6, each sp index's
  // x, y, z with G.
  transform_indices<Class>(block, D6, G);
}

}  // namespace

using ov::kernels::QuartetArgs;
using ov::kernels::WorkSlot;
using ov::kernels::Workspace;

// Classes 9 and 10 screen pairs only.
void sx2010_(double* block, const QuartetArgs& q, Workspace& work) {
  axis_kernel<9>(block, q, work.get<Work<9>>(WorkSlot::sx2010), 0.0);
}

void sx2110_(double* block, const QuartetArgs& q, Workspace& work) {
  axis_kernel<10>(block, q, work.get<Work<10>>(WorkSlot::sx2110), 0.0);
}

void sx2011_(double* block, const QuartetArgs& q, Workspace& work) {
  axis_kernel<11>(block, q, work.get<Work<11>>(WorkSlot::sx2011), q.tau2);
}

void sx2111_(double* block, const QuartetArgs& q, Workspace& work) {
  axis_kernel<12>(block, q, work.get<Work<12>>(WorkSlot::sx2111), q.tau2);
}
