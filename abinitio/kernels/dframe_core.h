// Shared arithmetic of the d-class Rys kernels of dframe.h: component powers
// and block layouts, the bra pair list, the per-root parameters and the
// one-dimensional factors, and the accumulation of a root's products.
//
// Rys quadrature in the conditional form used throughout: for one root t^2
// the two electrons' coordinates in one direction are Gaussian, x1 = R + y and
// x2 = (1 - f) Q + f x1 + z with y ~ N(0, sigma^2), z ~ N(0, tau) independent,
// so the one-dimensional factor of powers (nA, nB, nC, nD) is
//   I = E[(y + XA)^nA (y + XB)^nB (z + f (y + XC))^nC (z + f (y + XD))^nD],
// with omega = rho t^2 / (1 - t^2), g = 1 / (q + omega), f = omega g,
// q' = q f, h = 1 / (p + q'), R = h (p P + q' Q), sigma^2 = h / 2, tau = g / 2,
// XA = R - A, XB = R - B, XC = R - C - (delta / omega)(C - D) and
// XD = R - D + (gamma / omega)(C - D).  The integral of a primitive quartet
// is then sum_r W_r pref Ix Iy Iz, pref = 2 pi^(5/2) K_AB K_CD / (p q sqrt(p + q))
// times the coefficients.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace ov::kernels::dframe {

// 2 pi^(5/2), the prefactor of every two-electron integral.
inline constexpr double kTwoPi52 = 34.98683665525;

// Most primitive pairs the fixed bra list holds (two 6-primitive shells);
// longer contractions use a list that grows on first need.
inline constexpr size_t kFixedPairs = 36;

// Shell kinds and their cartesian components in block order:
// s; sp s, x, y, z; d xx, yy, zz, xy, xz, yz.
enum Kind : int { kS = 0, kSp = 1, kD = 2 };

constexpr int components(int kind) { return kind == kS ? 1 : kind == kSp ? 4 : 6; }

// Power of component c of a shell of the kind in direction dir (0 x, 1 y, 2 z).
constexpr int power(int kind, int c, int dir) {
  constexpr int sp[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr int d[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  return kind == kS ? 0 : kind == kSp ? sp[c][dir] : d[c][dir];
}

// One-dimensional factors of one direction are kept in tables of 54, entry
// nA + 3 nB + 9 nC + 27 nD for the powers of kernel shells 1-4 (nA, nB, nC up
// to 2, nD up to 1); entry 0 is 1.
inline constexpr int kFactors = 54;
constexpr int factor_index(int nA, int nB, int nC, int nD) { return nA + 3 * nB + 9 * nC + 27 * nD; }

// One product of a block: its position and the factor entries of x, y, z.
struct Term {
  int32_t pos;
  int16_t ix, iy, iz;
};

// Block of the kernel shells of kinds K1..K4: (i j|k l), components 0-based,
// at l + N4 (k + N3 (j + N2 i)), shell 4 fastest.
template <int K1, int K2, int K3, int K4>
struct Layout {
  static constexpr int n1 = components(K1), n2 = components(K2), n3 = components(K3), n4 = components(K4);
  static constexpr int size = n1 * n2 * n3 * n4;
  static constexpr int pos(int i, int j, int k, int l) { return l + n4 * (k + n3 * (j + n2 * i)); }
  static constexpr int16_t index(int i, int j, int k, int l, int dir) {
    return static_cast<int16_t>(
        factor_index(power(K1, i, dir), power(K2, j, dir), power(K3, k, dir), power(K4, l, dir)));
  }
};

// The products of the positions a predicate on (i, j, k, l) selects, in block
// order.
template <size_t N>
struct Terms {
  std::array<Term, N> t{};
  int n = 0;
};

template <class L, class Keep>
constexpr Terms<L::size> select_terms(Keep keep) {
  Terms<L::size> out;
  for (int i = 0; i < L::n1; ++i)
    for (int j = 0; j < L::n2; ++j)
      for (int k = 0; k < L::n3; ++k)
        for (int l = 0; l < L::n4; ++l)
          if (keep(i, j, k, l))
            out.t[out.n++] = {L::pos(i, j, k, l), L::index(i, j, k, l, 0), L::index(i, j, k, l, 1),
                              L::index(i, j, k, l, 2)};
  return out;
}

// Copies that complete a block computed for one half: destination position
// receives the source position.
struct Copy {
  int32_t dst, src;
};
template <size_t N>
struct Copies {
  std::array<Copy, N> c{};
  int n = 0;
};

// For every (i, j, k, l) the predicate selects, copy from the position of
// mirror(i, j, k, l) (which writes the mirrored indices back into its
// arguments).
template <class L, class Keep, class Mirror>
constexpr Copies<L::size> select_copies(Keep keep, Mirror mirror) {
  Copies<L::size> out;
  for (int i = 0; i < L::n1; ++i)
    for (int j = 0; j < L::n2; ++j)
      for (int k = 0; k < L::n3; ++k)
        for (int l = 0; l < L::n4; ++l)
          if (keep(i, j, k, l)) {
            int a = i, b = j, c = k, d = l;
            mirror(a, b, c, d);
            out.c[out.n++] = {L::pos(i, j, k, l), L::pos(a, b, c, d)};
          }
  return out;
}

template <size_t N>
inline void apply_copies(double* block, const Copies<N>& copies) {
  for (int m = 0; m < copies.n; ++m) block[copies.c[m].dst] = block[copies.c[m].src];
}

// acc(pos) += x(ix) y(iy) zw(iz) for every term; zw carries the root's weight.
template <size_t N>
inline void accumulate(double* acc, const Terms<N>& terms, const double* x, const double* y, const double* zw) {
  for (int m = 0; m < terms.n; ++m) {
    const Term& t = terms.t[m];
    acc[t.pos] += x[t.ix] * y[t.iy] * zw[t.iz];
  }
}

// The quartet's centres and their differences.  Pair centres and
// displacements are formed from differences, so that coinciding centres give
// displacements of exactly 0 wherever the quartet lies.
struct Centres {
  Centres(const double* a, const double* b, const double* c, const double* d);
  double AB[3], AC[3], AD[3];  // A - B, A - C, A - D
  double BA[3], DC[3];         // B - A, D - C
};

// A surviving bra primitive pair: exponent sum, P - A, the s/p ratio of an
// sp shell 2 (1 otherwise), prefactor and screening estimate.
struct BraPair {
  double p;
  double PA[3];
  double ratio;
  double pref;
  double est;
};

// The bra pair list of one kernel: the fixed 36 entries, or a list sized
// from the two contraction lengths once they exceed it.
class BraPairs {
 public:
  BraPair* room(size_t n) {
    if (n <= kFixedPairs) return m_fixed.data();
    if (m_grown.size() < n) m_grown.resize(n);
    return m_grown.data();
  }

 private:
  std::array<BraPair, kFixedPairs> m_fixed{};
  std::vector<BraPair> m_grown;
};

// A surviving ket primitive pair: exponent sum, Q - C and the vectors
// gamma (C - D) and delta (C - D).
struct KetPair {
  double q;
  double QC[3];
  double gCD[3], dCD[3];
};

// |P - Q|^2 of a primitive quartet: P - Q = (P - A) - (Q - C) + (A - C).
inline double distance2(const BraPair& b, const KetPair& k, const Centres& c) {
  double s = 0.0;
  for (int x = 0; x < 3; ++x) {
    const double d = b.PA[x] - k.QC[x] + c.AC[x];
    s += d * d;
  }
  return s;
}

// Position of entry (I, J), 0-based primitive numbers, of the primitive-pair
// table with leading dimension ld.
inline int64_t pair_at(int32_t ld, int64_t I, int64_t J) { return I + static_cast<int64_t>(ld) * J; }

// The ket primitive pair of primitives gamma on C and delta on D.
KetPair ket_pair(double gamma, double delta, const Centres& c);

// The bra primitive pair of primitives alpha on A and beta on B, without its
// coefficients.
void bra_centre(double alpha, double beta, const Centres& c, BraPair& e);

// Bra pre-pass of a d-d bra (kernel shells 1 and 2 both d): prefactor
// b = SK c_d(1) c_d(2) K/p, kept when |b| B_bra > t_pair; shell 1 outer,
// shell 2 inner.  Returns the number of pairs written to out (room for
// n1 n2).
int dd_bra_pairs(int32_t n1, const double* exp1, const double* coef1, int32_t n2, const double* exp2,
                 const double* coef2, const Centres& c, double SK, int32_t ld, const double* pairs, int32_t off1,
                 int32_t off2, double bound_bra, double t_pair, BraPair* out);

// Large-T roots and weights of the 4-root rule (T > 0): t_r^2 = x_r / T and
// W_r = w_r (pi / (4T))^(1/2), x_r the squared positive roots of H8 and w_r
// their Gauss-Hermite weights scaled to sum 1; layout as ryscal_.
void asymptotic_roots4(double T, double* rw);

namespace detail {

// Two doubles handled as one value: two directions of a root, or one
// direction of two roots, go through the arithmetic together, lane by
// lane, each lane taking exactly the operations a scalar pass takes.
typedef double Pair __attribute__((vector_size(16)));
// The same for reading and writing two adjacent table entries in place.
typedef double LanePair __attribute__((vector_size(16), may_alias));

}  // namespace detail

// Parameters of one root (V double) or of two roots, lane = root (V Pair):
// f, the variances of y and z, sqrt(h) and the four displacements per
// direction.
template <class V>
struct RootParamsOf {
  V f, var_y, var_z, sqrt_h;
  V XA[3], XB[3], XC[3], XD[3];
};
using RootParams = RootParamsOf<double>;

// The parameters of the root(s) t2 (a double, or a Pair of two roots').
template <class V>
inline void root_params_of(V t2, double rho, const BraPair& bra, const KetPair& ket, const Centres& c,
                           RootParamsOf<V>& r) {
  const V omega = rho * t2 / (1.0 - t2);
  const V g = 1.0 / (ket.q + omega);
  r.f = omega * g;
  const V qf = ket.q * r.f;
  const V h = 1.0 / (bra.p + qf);
  r.var_y = 0.5 * h;
  r.var_z = 0.5 * g;
  if constexpr (std::is_same_v<V, double>)
    r.sqrt_h = std::sqrt(h);
  else
    r.sqrt_h = V{std::sqrt(h[0]), std::sqrt(h[1])};
  const V inv_omega = 1.0 / omega;
  for (int x = 0; x < 3; ++x) {
    // R - A = h (p (P - A) + q' (Q - A)), Q - A = (Q - C) - (A - C).
    const V RA = h * (bra.p * bra.PA[x] + qf * (ket.QC[x] - c.AC[x]));
    r.XA[x] = RA;
    r.XB[x] = RA + c.AB[x];
    r.XC[x] = RA + c.AC[x] - ket.dCD[x] * inv_omega;
    r.XD[x] = RA + c.AD[x] + ket.gCD[x] * inv_omega;
  }
}

void root_params(double t2, double rho, const BraPair& bra, const KetPair& ket, const Centres& c, RootParams& r);

namespace detail {

template <class V>
inline V splat(double x) {
  if constexpr (std::is_same_v<V, double>)
    return x;
  else
    return V{x, x};
}

// A root's scalar S (double, or a Pair of two roots' values) as a V.
template <class V, class S>
inline V widen(S x) {
  if constexpr (std::is_same_v<V, S>)
    return x;
  else
    return splat<V>(x);
}

// Four-point Gauss-Hermite rule for a centred normal of variance h/2:
// nodes +-u_m sqrt(h), weights w_m (summing to 1 over the four nodes); exact
// for polynomials up to degree 7.
inline constexpr double kGhNode1 = 0.5246476232752904, kGhNode2 = 1.6506801238857847;
inline constexpr double kGhWeight1 = 0.4541241452319315, kGhWeight2 = 0.045875854768068464;

template <class V>
inline V ipow(V x, int n) {
  return n == 0 ? splat<V>(1.0) : n == 1 ? x : x * ipow(x, n - 1);
}

template <class V, class S>
inline V linear_product(S y, V a, V b, V c, V d, int nA, int nB, int nC, int nD) {
  return ipow<V>(y + a, nA) * ipow<V>(y + b, nB) * ipow<V>(y + c, nC) * ipow<V>(y + d, nD);
}

// E[(y + a)^nA (y + b)^nB (y + c)^nC (y + d)^nD] by the four-point rule, the
// +-node pairs summed first so that an odd polynomial gives exactly 0.
template <class V, class S>
inline V gauss_hermite(S sqrt_h, V a, V b, V c, V d, int nA, int nB, int nC, int nD) {
  const S y1 = kGhNode1 * sqrt_h, y2 = kGhNode2 * sqrt_h;
  const V s1 = linear_product(y1, a, b, c, d, nA, nB, nC, nD) + linear_product(-y1, a, b, c, d, nA, nB, nC, nD);
  const V s2 = linear_product(y2, a, b, c, d, nA, nB, nC, nD) + linear_product(-y2, a, b, c, d, nA, nB, nC, nD);
  return kGhWeight1 * s1 + kGhWeight2 * s2;
}

// sum += term, or sum = term for the first term (set tells which).
template <class V>
inline void add_or_start(V& sum, bool& set, V term) {
  if (set) {
    sum += term;
  } else {
    sum = term;
    set = true;
  }
}

// One-dimensional factors I(nA, nB, nC, nD) for nA <= NA, nB <= NB,
// nC <= NC, nD <= ND (NA, NB, NC <= 2, ND <= 1) of the displacements a, b,
// c, d (V double: one direction of one root; V Pair: two directions of one
// root or one direction of two roots, one per lane), handed to
// store(factor_index, value).  The root's f, tau = var_z, var_y and
// sqrt_h come as S: double for one root, Pair for two (then V is Pair).
//
// The z expectation is taken in closed form, leaving polynomials in y whose
// expectations use E[y^2] = sigma^2, E[y^4] = 3 sigma^4 and vanishing odd
// moments.  The z-free terms f^(nC+nD) prod (y + X)^n of degree 6 and 7 go
// through the four-point Gauss-Hermite rule, which is exact for them.
template <class V, class S, int NA, int NB, int NC, int ND, class Store>
inline void factor_values(S f, S tau, S var_y, S sqrt_h, V a, V b, V c, V d, Store store) {
  static_assert(NA <= 2 && NB <= 2 && NC <= 2 && ND <= 1);
  const S mu[6] = {splat<S>(1.0), splat<S>(0.0), var_y, splat<S>(0.0), 3.0 * var_y * var_y, splat<S>(0.0)};
  const V one = splat<V>(1.0), zero = splat<V>(0.0);

  // (y + a)^k and (y + b)^l as coefficients of 1, y, y^2.
  const V pa[3][3] = {{one, zero, zero}, {a, one, zero}, {a * a, 2.0 * a, one}};
  const V pb[3][3] = {{one, zero, zero}, {b, one, zero}, {b * b, 2.0 * b, one}};

  // M[k][l][j] = E[(y + a)^k (y + b)^l y^j] for k + l + j <= 5.  The loops
  // have compile-time bounds; unrolled, the compiler drops the zero terms
  // (this runs twice per root of every primitive quartet).
  constexpr int J = NC + ND;
  V M[NA + 1][NB + 1][J + 1];
#pragma GCC unroll 3
  for (int k = 0; k <= NA; ++k)
#pragma GCC unroll 3
    for (int l = 0; l <= NB; ++l) {
      // Each sum here and below starts from its first term rather than
      // from +0, and the products with the odd moments (exactly 0) are left
      // out.  Neither changes a value other than the sign of a zero: a
      // signed zero added to a nonzero value leaves it as it is.  A table
      // entry that differs in the sign of its zero gives zero products, and
      // those leave the accumulators (which start at +0 and so never hold
      // -0) as they are.
      V ab[5] = {zero, zero, zero, zero, zero};
      bool ab_set[5] = {false, false, false, false, false};
      for (int u = 0; u <= k; ++u)
        for (int v = 0; v <= l; ++v) add_or_start(ab[u + v], ab_set[u + v], pa[k][u] * pb[l][v]);
#pragma GCC unroll 4
      for (int j = 0; j <= J; ++j) {
        V e = zero;
        bool e_set = false;
        if (k + l + j <= 5)
          for (int u = 0; u <= k + l && u + j <= 5; ++u)
            if ((u + j) % 2 == 0) add_or_start(e, e_set, ab[u] * mu[u + j]);
        M[k][l][j] = e;
      }
    }

#pragma GCC unroll 2
  for (int nD = 0; nD <= ND; ++nD)
#pragma GCC unroll 3
    for (int nC = 0; nC <= NC; ++nC) {
      // z-free part f^(nC+nD) (y + c)^nC (y + d)^nD and the part carrying
      // tau, both as coefficients of powers of y.
      V zf[4] = {zero, zero, zero, zero}, zt[2] = {zero, zero};
      const int m = nC + nD;
      switch (3 * nD + nC) {
        case 0:
          zf[0] = one;
          break;
        case 1:
          zf[0] = f * c;
          zf[1] = widen<V>(f);
          break;
        case 3:
          zf[0] = f * d;
          zf[1] = widen<V>(f);
          break;
        case 2:
          zf[0] = f * f * c * c;
          zf[1] = 2.0 * f * f * c;
          zf[2] = widen<V>(f * f);
          zt[0] = widen<V>(tau);
          break;
        case 4:
          zf[0] = f * f * c * d;
          zf[1] = f * f * (c + d);
          zf[2] = widen<V>(f * f);
          zt[0] = widen<V>(tau);
          break;
        default:  // nC = 2, nD = 1
          zf[0] = f * f * f * c * c * d;
          zf[1] = f * f * f * (c * c + 2.0 * c * d);
          zf[2] = f * f * f * (2.0 * c + d);
          zf[3] = widen<V>(f * f * f);
          zt[0] = tau * f * (2.0 * c + d);
          zt[1] = widen<V>(3.0 * tau * f);
          break;
      }
#pragma GCC unroll 3
      for (int l = 0; l <= NB; ++l)
#pragma GCC unroll 3
        for (int k = 0; k <= NA; ++k) {
          V v;
          if (k + l + m <= 5) {
            v = zf[0] * M[k][l][0];
            for (int j = 1; j <= m; ++j) v += zf[j] * M[k][l][j];
          } else {
            v = ipow<S>(f, m) * gauss_hermite<V, S>(sqrt_h, a, b, c, d, k, l, nC, nD);
          }
          // For m = 2 the second term is absent rather than an added +0,
          // which could only turn a -0 into +0, and a zero factor adds
          // nothing to a sum that never holds -0.
          if (m == 3)
            v += zt[0] * M[k][l][0] + zt[1] * M[k][l][1];
          else if (m == 2)
            v += zt[0] * M[k][l][0];
          store(factor_index(k, l, nC, nD), v);
        }
    }
}

}  // namespace detail

// The factor tables of all roots of one primitive quartet, interleaved:
// entry n of root r at 4 n + r (three or four roots; with three the last
// lane is never read).  Two roots' products of one term are then one
// multiply of two lanes.
struct RootSet {
  alignas(16) double x[4 * kFactors] = {}, y[4 * kFactors] = {}, zw[4 * kFactors] = {};
};

// The terms with their factor entries scaled to the interleaved tables.
template <size_t N>
constexpr Terms<N> interleaved(const Terms<N>& in) {
  Terms<N> out = in;
  for (int m = 0; m < out.n; ++m) {
    out.t[m].ix = static_cast<int16_t>(4 * in.t[m].ix);
    out.t[m].iy = static_cast<int16_t>(4 * in.t[m].iy);
    out.t[m].iz = static_cast<int16_t>(4 * in.t[m].iz);
  }
  return out;
}

template <class L, class Keep>
constexpr Terms<L::size> select_interleaved(Keep keep) {
  return interleaved(select_terms<L>(keep));
}

// The factor tables of the R = 3 or 4 roots of one primitive quartet
// (roots and weights rw as ryscal_ lays them out) into s, entries at
// factor_index (others left as they are), the z tables multiplied by the
// weights rw[R + r] * pref.  x and y of each root go through one pass of
// two lanes, z of roots 0 and 1 and of roots 2 and 3 through one pass each
// (a lone third root's z through a scalar pass), the weight applied at the
// store; every entry takes the operations of the scalar pass of its root
// and direction.
template <int R, int NA, int NB, int NC, int ND>
inline void quartet_tables(const double* rw, double pref, double rho, const BraPair& bra, const KetPair& ket,
                           const Centres& c, RootSet& s) {
  static_assert(R == 3 || R == 4);
  using detail::Pair;
  // Roots 0 and 1, and 2 and 3, two to a pass; a third root alone.
  for (int r = 0; r + 1 < R; r += 2) {
    RootParamsOf<Pair> rp;
    root_params_of(Pair{rw[r], rw[r + 1]}, rho, bra, ket, c, rp);
    for (int lane = 0; lane < 2; ++lane) {
      const int root = r + lane;
      detail::factor_values<Pair, double, NA, NB, NC, ND>(
          rp.f[lane], rp.var_z[lane], rp.var_y[lane], rp.sqrt_h[lane], Pair{rp.XA[0][lane], rp.XA[1][lane]},
          Pair{rp.XB[0][lane], rp.XB[1][lane]}, Pair{rp.XC[0][lane], rp.XC[1][lane]},
          Pair{rp.XD[0][lane], rp.XD[1][lane]}, [&s, root](int i, Pair v) {
            s.x[4 * i + root] = v[0];
            s.y[4 * i + root] = v[1];
          });
    }
    const Pair weight = {rw[R + r] * pref, rw[R + r + 1] * pref};
    detail::factor_values<Pair, Pair, NA, NB, NC, ND>(
        rp.f, rp.var_z, rp.var_y, rp.sqrt_h, rp.XA[2], rp.XB[2], rp.XC[2], rp.XD[2],
        [&s, r, weight](int i, Pair v) { *reinterpret_cast<detail::LanePair*>(s.zw + 4 * i + r) = v * weight; });
  }
  if constexpr (R == 3) {
    RootParams p;
    root_params(rw[2], rho, bra, ket, c, p);
    detail::factor_values<Pair, double, NA, NB, NC, ND>(
        p.f, p.var_z, p.var_y, p.sqrt_h, Pair{p.XA[0], p.XA[1]}, Pair{p.XB[0], p.XB[1]}, Pair{p.XC[0], p.XC[1]},
        Pair{p.XD[0], p.XD[1]}, [&s](int i, Pair v) {
          s.x[4 * i + 2] = v[0];
          s.y[4 * i + 2] = v[1];
        });
    const double weight = rw[5] * pref;
    detail::factor_values<double, double, NA, NB, NC, ND>(
        p.f, p.var_z, p.var_y, p.sqrt_h, p.XA[2], p.XB[2], p.XC[2], p.XD[2],
        [&s, weight](int i, double v) { s.zw[4 * i + 2] = v * weight; });
  }
}

namespace detail {

// Products x y zw of roots (first, first + 1) at the interleaved entries of
// term t in the tables x, y, z (a RootSet's, or displaced within them).
[[gnu::always_inline]] inline Pair two_products(const double* x, const double* y, const double* z, const Term& t,
                                                int first) {
  const LanePair a = *reinterpret_cast<const LanePair*>(x + t.ix + first);
  const LanePair b = *reinterpret_cast<const LanePair*>(y + t.iy + first);
  const LanePair c = *reinterpret_cast<const LanePair*>(z + t.iz + first);
  return a * b * c;
}

// v += the R = 3 or 4 roots' products (x y) zw of term t, each times scale
// when Scaled, one addition at a time in root order.
template <int R, bool Scaled>
[[gnu::always_inline]] inline void add_roots(double& v, const double* x, const double* y, const double* z,
                                             const Term& t, double scale) {
  static_assert(R == 3 || R == 4);
  Pair p = two_products(x, y, z, t, 0);
  if constexpr (Scaled) p = scale * p;
  v += p[0];
  v += p[1];
  if constexpr (R == 4) {
    Pair p2 = two_products(x, y, z, t, 2);
    if constexpr (Scaled) p2 = scale * p2;
    v += p2[0];
    v += p2[1];
  } else {
    // Root 2 alone; the offset of its lane stays out of the index sums.
    const double* x2 = x + 2;
    const double* y2 = y + 2;
    const double* z2 = z + 2;
    if constexpr (Scaled)
      v += scale * (x2[t.ix] * y2[t.iy] * z2[t.iz]);
    else
      v += x2[t.ix] * y2[t.iy] * z2[t.iz];
  }
}

template <int R, bool Scaled>
[[gnu::always_inline]] inline void add_roots(double& v, const RootSet& s, const Term& t, double scale) {
  add_roots<R, Scaled>(v, s.x, s.y, s.zw, t, scale);
}

template <int R, bool Scaled>
[[gnu::always_inline]] inline void add_term(double* acc, const RootSet& s, const Term& t, double scale) {
  double v = acc[t.pos];
  add_roots<R, Scaled>(v, s, t, scale);
  acc[t.pos] = v;
}

}  // namespace detail

// accumulate for the R = 3 or 4 roots of one primitive quartet at once,
// terms from interleaved(): each position receives its roots' products
// (x y) zw, times scale when Scaled, one addition at a time in root order,
// as R calls of accumulate would add them (the positions of one list are
// distinct), and is read and written once; only the multiplies of two roots
// share an instruction.
template <int R, bool Scaled = false, size_t N>
inline void accumulate_set(double* acc, const Terms<N>& terms, const RootSet& s, double scale = 1.0) {
  for (int m = 0; m < terms.n; ++m) detail::add_term<R, Scaled>(acc, s, terms.t[m], scale);
}

namespace detail {

template <int R, bool Scaled, const auto& terms, size_t... M>
[[gnu::always_inline]] inline void add_terms(double* acc, const RootSet& s, double scale, std::index_sequence<M...>) {
  (add_term<R, Scaled>(acc, s, terms.t[M], scale), ...);
}

}  // namespace detail

// accumulate_set for a term list known at compile time, walked fully
// unrolled: every position and factor entry becomes a constant offset.  The
// additions and their order at each position are accumulate_set's.  For
// short lists only (the code grows with the list).
template <int R, const auto& terms, bool Scaled = false>
inline void accumulate_fixed(double* acc, const RootSet& s, double scale = 1.0) {
  detail::add_terms<R, Scaled, terms>(acc, s, scale, std::make_index_sequence<static_cast<size_t>(terms.n)>{});
}

// block(m) += acc(m) for m < Size, the positions of an sp shell 4's s
// component (m % 4 == 0) taking ratio * acc(m): written by runs of four so
// that the loop has no per-element choice.
template <int Size>
inline void add_sp4(double* block, const double* acc, double ratio) {
  static_assert(Size % 4 == 0);
  for (int m = 0; m < Size; m += 4) {
    block[m] += ratio * acc[m];
    block[m + 1] += acc[m + 1];
    block[m + 2] += acc[m + 2];
    block[m + 3] += acc[m + 3];
  }
}

// A term list whose terms come in runs of four: the components s, x, y, z
// of an sp shell 4 at consecutive positions, the x, y, z members one power
// of shell 4 (factor entry + 27) above the s member in their direction.
// Only the s members are kept; n is -1 when the list does not have that
// form.
template <size_t N>
struct Runs {
  std::array<Term, N> base{};
  int n = 0;
};

// Runs of an interleaved() list.
template <size_t N>
constexpr Runs<N> sp4_runs(const Terms<N>& in) {
  constexpr int kStep = 4 * factor_index(0, 0, 0, 1);
  Runs<N> out;
  if (in.n % 4 != 0) return {{}, -1};
  for (int m = 0; m < in.n; m += 4) {
    const Term& t = in.t[m];
    for (int l = 1; l < 4; ++l) {
      const Term& u = in.t[m + l];
      if (u.pos != t.pos + l || u.ix != t.ix + (l == 1 ? kStep : 0) || u.iy != t.iy + (l == 2 ? kStep : 0) ||
          u.iz != t.iz + (l == 3 ? kStep : 0))
        return {{}, -1};
    }
    out.base[out.n++] = t;
  }
  return out;
}

// accumulate_set over the runs of a list: the same additions at each
// position, in the same order; the four members of a run share the loads
// of their run's entry and reach their tables through constant
// displacements.
template <int R, bool Scaled = false, size_t N>
inline void accumulate_runs(double* acc, const Runs<N>& runs, const RootSet& s, double scale = 1.0) {
  constexpr int kStep = 4 * factor_index(0, 0, 0, 1);
  for (int m = 0; m < runs.n; ++m) {
    const Term& t = runs.base[m];
    double* a = acc + t.pos;
    double v0 = a[0], v1 = a[1], v2 = a[2], v3 = a[3];
    detail::add_roots<R, Scaled>(v0, s.x, s.y, s.zw, t, scale);
    detail::add_roots<R, Scaled>(v1, s.x + kStep, s.y, s.zw, t, scale);
    detail::add_roots<R, Scaled>(v2, s.x, s.y + kStep, s.zw, t, scale);
    detail::add_roots<R, Scaled>(v3, s.x, s.y, s.zw + kStep, t, scale);
    a[0] = v0;
    a[1] = v1;
    a[2] = v2;
    a[3] = v3;
  }
}

}  // namespace ov::kernels::dframe
