// Shared arithmetic of the planar kernels of planar_family.h: block layouts
// and component lists built from rules, the bra pair list, ket pairs, the
// per-root quantities and the one-dimensional factors of a root.
//
// Rys quadrature in the form these kernels use.  For a primitive quartet
// with exponents a, b (bra, centres A, B) and c, d (ket, centres C, D),
// p = a + b, q = c + d, rho = p q / (p + q), and a root x_r = t_r^2 with
// weight w_r of ryscal_ at T = rho |P - Q|^2:
//   u = rho x_r / (1 - x_r), alpha = 1 / (q + u), beta = u alpha,
//   s = q beta, D_r = 1 / (p + s), X = (p P + s Q) D_r,
//   C' = C + d (C - D) / u, D' = D - c (C - D) / u.
// One direction's factor of powers t1..t4 is the Gaussian expectation
//   I = E[(x - A)^t1 (x - B)^t2 (beta (x - C') + e)^t3 (beta (x - D') + e)^t4]
// with x ~ N(X, D_r / 2) and e ~ N(0, alpha / 2) independent; the primitive
// quartet's integral is sum_r w_r F0 Ix Iy Iz with
// F0 = E_ab E_cd (p + q)^(-1/2).  In y every centre offset is 0 (the centres
// share one y), so the y factors are moments about 0.
//
// With y = x - X the four factors are y + a, y + b, Y2 + c, Y2 + d, where
// Y2 = beta y + e, a = X - A, b = X - B, c = beta (X - C') and
// d = beta (X - D'); the kernels form c and d without dividing by u:
// c = beta (X - C) - alpha d (C - D), d = beta (X - D) + alpha c (C - D).
#pragma once

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

#include "abinitio/kernels/quartet_args.h"
#include "abinitio/kernels/workspace.h"

namespace ov::kernels::planar_family {

// 2 pi^(5/2) as the family holds it: the single-precision value widened.
inline constexpr double kTwoPi52 = static_cast<double>(34.98683547973633f);

// Screening limit on the exponent arguments K of pairs and quartets:
// contributions below e^-30 of the largest are not worth a root evaluation.
inline constexpr double kLimit = 30.0;

// Four-point Gauss-Hermite rule (weight exp(-z^2), weights per sign
// normalised to a unit total), as single-precision values widened; the
// exact nodes are 0.524647623275290 and 1.650680123885785.
inline constexpr double kGh4Node1 = static_cast<double>(0.52464759349823f);
inline constexpr double kGh4Node2 = static_cast<double>(1.6506800651550293f);
inline constexpr double kGh4Weight1 = static_cast<double>(0.4541241526603699f);
inline constexpr double kGh4Weight2 = static_cast<double>(0.045875854790210724f);
// The same rule's two-sign weights for the y^6 moment about 0.
inline constexpr double kGh4Pair1 = static_cast<double>(0.9082483053207397f);
inline constexpr double kGh4Pair2 = static_cast<double>(0.09175170958042145f);

// Shell kinds (the digits of a kernel name) and their cartesian components
// in block order: s; sp s, x, y, z; d xx, yy, zz, xy, xz, yz.
enum Kind : int { kS = 0, kSp = 1, kD = 2 };

constexpr int components(int kind) { return kind == kS ? 1 : kind == kSp ? 4 : 6; }

// Highest power of one direction among a shell's components.
constexpr int max_power(int kind) { return kind == kS ? 0 : kind == kSp ? 1 : 2; }

// Power of component c (0-based) of a shell of the kind in direction dir
// (0 x, 1 y, 2 z).
constexpr int power(int kind, int c, int dir) {
  constexpr int sp[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr int d[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  return kind == kS ? 0 : kind == kSp ? sp[c][dir] : d[c][dir];
}

// Slots of a working coefficient record (exgen_), 0-based: s (+ d), p, d.
inline constexpr int kSlotS = 0, kSlotP = 1, kSlotD = 2;

// One kernel shell as the members read it.
struct ShellArgs {
  int32_t n;
  const double* exps;
  const double* coef;
  int32_t off;
  double c(int32_t i, int slot) const { return coef[4 * static_cast<int64_t>(i) + slot]; }
};

// Entry (off_i + i, off_j + j) of the pair-factor matrix, 0-based within the
// shells, in 64-bit arithmetic.
inline double pair_factor(int32_t ld, const double* M, const ShellArgs& si, int32_t i, const ShellArgs& sj,
                          int32_t j) {
  return M[static_cast<int64_t>(si.off) + i + static_cast<int64_t>(ld) * (static_cast<int64_t>(sj.off) + j)];
}

// The x and z of the four centres (y is never read) and the ket difference.
struct Geometry {
  double Ax, Az, Bx, Bz, Cx, Cz, Dx, Dz;
  double CDx, CDz;  // C - D
  double r12, r34;  // |AB|^2, |CD|^2 in x and z
};
Geometry geometry(const double* R1, const double* R2, const double* R3, const double* R4);

// A retained bra primitive pair: exponent argument, exponent sum, product
// centre, prefactor E_ab (with 2 pi^(5/2) and the symmetry weight) and, when
// kernel shell 2 is sp, the ratio c_s/c_p of its primitive (1 otherwise).
struct BraPair {
  double K, p, Px, Pz, E, ratio;
};

// The bra pair list of one kernel: room for n1 n2 pairs, grown on first need
// (36 pairs are reserved, so the usual call allocates nothing).
class BraList {
 public:
  BraList() { m_pairs.reserve(36); }
  BraPair* room(int64_t n) {
    if (static_cast<int64_t>(m_pairs.size()) < n) m_pairs.resize(static_cast<size_t>(n));
    return m_pairs.data();
  }

 private:
  std::vector<BraPair> m_pairs;
};

// The work storage of a member that sums in block-sized buffers: its bra
// list and Buffers buffers of Size words.
template <int Size, int Buffers>
struct BufferedWork {
  BraList list;
  double buffer[Buffers][Size];
};

// Builds the bra list of kernel shells 1 (d, outer) and 2 (inner): pairs with
// K_ab above limit are dropped; E_ab = c_d(i) c2(j) M / p x factor with c2
// read from slot2 of shell 2.  with_ratio stores c_s/c_p of shell 2 (its p
// coefficient must then be nonzero).  Returns the number of pairs written.
int build_bra(const ShellArgs& s1, const ShellArgs& s2, const Geometry& g, double factor, int32_t ld,
              const double* M, double limit, int slot2, bool with_ratio, BraPair* out);

// What every member starts from: its shells in kernel order (1 = canonical
// D .. 4 = A), their geometry, the pair table and the bra list of shells 1
// and 2 built in the member's own list (build_bra with 2 pi^(5/2) times the
// weight; limit, slot2 and with_ratio as there).
struct Opening {
  ShellArgs s1, s2, s3, s4;
  Geometry g;
  int32_t ld;
  const double* E;
  BraPair* bra;
  int nbra;
};
Opening open_quartet(const ov::kernels::QuartetArgs& q, BraList& list, double limit, int slot2, bool with_ratio);

// A retained ket primitive pair: exponents, exponent argument, exponent sum,
// product centre and M / q (the coefficients are the member's business).
struct KetPair {
  double c, d, K, q, Qx, Qz, B;
};

// The ket pair of primitive k of kernel shell 3 and l of kernel shell 4;
// false when its K_cd is above limit.
bool ket_pair(const ShellArgs& s3, int32_t k, const ShellArgs& s4, int32_t l, const Geometry& g, int32_t ld,
              const double* M, double limit, KetPair& kp);

// One direction (x or z) of a root: the four displacements a, b, c, d and
// the centre differences A - B and C - D.
struct Direction {
  double a, b, c, d, AB, CD;
};

// The quantities of one root of one primitive quartet: weight W_r = w_r F0,
// the variance v1 = D_r / 2 of y, its covariance beta v1 with Y2, the
// variance v2 = beta^2 v1 + ve of Y2 with ve = alpha / 2 the variance of e,
// beta, g = sqrt(D_r), and the x and z directions.
struct Root {
  double W, v1, c12, v2, ve, beta, g;
  Direction x, z;
};

// The roots of one quartet: T and F0 from the pair data, ryscal_ with n
// roots, then the quantities of each root into roots[0..n-1].
void quartet_roots(const BraPair& bp, const KetPair& kp, const Geometry& g, double F0, int32_t n, Root* roots);

// ---- one-dimensional factor tables ---------------------------------------

// Factor tables hold entry t1 + 3 t2 + 9 t3 + 27 t4 for the powers of kernel
// shells 1-4 in one direction (each at most 2).
inline constexpr int kTable = 81;
constexpr int factor_index(int t1, int t2, int t3, int t4) { return t1 + 3 * (t2 + 3 * (t3 + 3 * t4)); }

// A direction factor whose total power reaches 6 (a polynomial of degree 6
// or 7 in the electron-1 coordinate) takes its e-free part from the
// four-point Gauss-Hermite rule; every other part is in closed form.
inline constexpr int kGhDegree = 6;

inline double pow6(double x) {
  const double x2 = x * x;
  return x2 * x2 * x2;
}

namespace detail {

// E[y^k] for y ~ N(0, v): 1, 0, v, 0, 3v^2, 0, 15v^3, 0.
inline double moment(int k, double v) {
  switch (k) {
    case 0: return 1.0;
    case 2: return v;
    case 4: return 3.0 * v * v;
    case 6: return 15.0 * v * v * v;
    default: return 0.0;
  }
}

// (y + a)^t1 (y + b)^t2 (beta y + c)^t3 (beta y + d)^t4 at y.
inline double linear_product(double y, const Direction& r, double beta, int t1, int t2, int t3, int t4) {
  double f = 1.0;
  for (int i = 0; i < t1; ++i) f *= y + r.a;
  for (int i = 0; i < t2; ++i) f *= y + r.b;
  for (int i = 0; i < t3; ++i) f *= beta * y + r.c;
  for (int i = 0; i < t4; ++i) f *= beta * y + r.d;
  return f;
}

// The e-free part of a direction factor, four-point rule minus closed form:
// the correction that turns the closed-form factor into the rule's one.
inline double gh4_correction(const Direction& r, double v1, double beta, double g, int t1, int t2, int t3, int t4) {
  // Coefficients of the e-free polynomial in y (degree <= 8).
  double poly[9] = {1.0, 0, 0, 0, 0, 0, 0, 0, 0};
  int deg = 0;
  auto times = [&](double slope, double shift) {
    for (int k = deg + 1; k >= 1; --k) poly[k] = poly[k] * shift + poly[k - 1] * slope;
    poly[0] *= shift;
    ++deg;
  };
  for (int i = 0; i < t1; ++i) times(1.0, r.a);
  for (int i = 0; i < t2; ++i) times(1.0, r.b);
  for (int i = 0; i < t3; ++i) times(beta, r.c);
  for (int i = 0; i < t4; ++i) times(beta, r.d);
  double closed = 0.0;
  for (int k = 0; k <= deg; k += 2) closed += poly[k] * moment(k, v1);
  const double y1 = kGh4Node1 * g, y2 = kGh4Node2 * g;
  const double rule = kGh4Weight1 * linear_product(y1, r, beta, t1, t2, t3, t4) +
                      kGh4Weight1 * linear_product(-y1, r, beta, t1, t2, t3, t4) +
                      kGh4Weight2 * linear_product(y2, r, beta, t1, t2, t3, t4) +
                      kGh4Weight2 * linear_product(-y2, r, beta, t1, t2, t3, t4);
  return rule - closed;
}

}  // namespace detail

// Factors of one direction (x or z) for t1 <= M1, t2 <= M2, t3 <= M3,
// t4 <= M4 into I at factor_index; other entries are left alone.
//
// G(n, m) = E[(y + a)^n (Y2 + c)^m] by the recurrences of a bivariate normal
// (Stein's lemma):
//   G(n + 1, 0) = a G(n, 0) + n v1 G(n - 1, 0),
//   G(n, m + 1) = c G(n, m) + m v2 G(n, m - 1) + n c12 G(n - 1, m),
// then the transfers y + b = (y + a) + (A - B) and Y2 + d = (Y2 + c) + (C - D).
template <int M1, int M2, int M3, int M4>
inline void direction_table(const Direction& r, const Root& root, double* I) {
  constexpr int NB = M1 + M2, NK = M3 + M4;
  double G[NB + 1][NK + 1];
  G[0][0] = 1.0;
  for (int n = 1; n <= NB; ++n) G[n][0] = r.a * G[n - 1][0] + (n >= 2 ? (n - 1) * root.v1 * G[n - 2][0] : 0.0);
  for (int m = 1; m <= NK; ++m)
    for (int n = 0; n <= NB; ++n) {
      double v = r.c * G[n][m - 1];
      if (m >= 2) v += (m - 1) * root.v2 * G[n][m - 2];
      if (n >= 1) v += n * root.c12 * G[n - 1][m - 1];
      G[n][m] = v;
    }
  // Bra transfer: Wb[t2][n][m] = E[(y + a)^n (y + b)^t2 (Y2 + c)^m].
  double Wb[M2 + 1][NB + 1][NK + 1];
  for (int n = 0; n <= NB; ++n)
    for (int m = 0; m <= NK; ++m) Wb[0][n][m] = G[n][m];
  for (int t2 = 1; t2 <= M2; ++t2)
    for (int n = 0; n <= NB - t2; ++n)
      for (int m = 0; m <= NK; ++m) Wb[t2][n][m] = Wb[t2 - 1][n + 1][m] + r.AB * Wb[t2 - 1][n][m];
  // Ket transfer for each bra pair of powers.
  for (int t2 = 0; t2 <= M2; ++t2)
    for (int t1 = 0; t1 <= M1; ++t1) {
      double Wk[M4 + 1][NK + 1];
      for (int m = 0; m <= NK; ++m) Wk[0][m] = Wb[t2][t1][m];
      for (int t4 = 1; t4 <= M4; ++t4)
        for (int m = 0; m <= NK - t4; ++m) Wk[t4][m] = Wk[t4 - 1][m + 1] + r.CD * Wk[t4 - 1][m];
      for (int t4 = 0; t4 <= M4; ++t4)
        for (int t3 = 0; t3 <= M3; ++t3) {
          double v = Wk[t4][t3];
          if (t1 + t2 + t3 + t4 >= kGhDegree) v += detail::gh4_correction(r, root.v1, root.beta, root.g, t1, t2, t3, t4);
          I[factor_index(t1, t2, t3, t4)] = v;
        }
    }
}

// Factors of the y direction, where every offset is 0: E[y^n Y2^m] with
// n = t1 + t2, m = t3 + t4, both parities alike (the other entries are never
// read).  A total power of 6 takes the e-free part beta^m E[y^6] from the
// four-point rule, 0.9082483053207397 (0.52464759349823 g)^6 +
// 0.09175170958042145 (1.6506800651550293 g)^6.
template <int M1, int M2, int M3, int M4>
inline void y_table(const Root& root, double* I) {
  constexpr int NB = M1 + M2, NK = M3 + M4;
  double G[NB + 1][NK + 1];
  G[0][0] = 1.0;
  for (int n = 1; n <= NB; ++n) G[n][0] = n >= 2 ? (n - 1) * root.v1 * G[n - 2][0] : 0.0;
  for (int m = 1; m <= NK; ++m)
    for (int n = 0; n <= NB; ++n) {
      double v = 0.0;
      if (m >= 2) v += (m - 1) * root.v2 * G[n][m - 2];
      if (n >= 1) v += n * root.c12 * G[n - 1][m - 1];
      G[n][m] = v;
    }
  double y6 = 0.0;
  if constexpr (NB + NK >= kGhDegree) {
    const double v1 = root.v1;
    y6 = kGh4Pair1 * pow6(kGh4Node1 * root.g) + kGh4Pair2 * pow6(kGh4Node2 * root.g) - 15.0 * v1 * v1 * v1;
  }
  for (int t4 = 0; t4 <= M4; ++t4)
    for (int t3 = 0; t3 <= M3; ++t3)
      for (int t2 = 0; t2 <= M2; ++t2)
        for (int t1 = 0; t1 <= M1; ++t1) {
          double v = G[t1 + t2][t3 + t4];
          if (t1 + t2 + t3 + t4 >= kGhDegree) v += std::pow(root.beta, t3 + t4) * y6;
          I[factor_index(t1, t2, t3, t4)] = v;
        }
}

// The three factor tables of one root.
struct Tables {
  double x[kTable], y[kTable], z[kTable];
};

template <int K1, int K2, int K3, int K4>
inline void root_tables(const Root& root, Tables& t) {
  constexpr int M1 = max_power(K1), M2 = max_power(K2), M3 = max_power(K3), M4 = max_power(K4);
  direction_table<M1, M2, M3, M4>(root.x, root, t.x);
  y_table<M1, M2, M3, M4>(root, t.y);
  direction_table<M1, M2, M3, M4>(root.z, root, t.z);
}

// ---- block layouts and component lists ------------------------------------

// Block of kernel shells of kinds K1..K4: (i1 i2|i3 i4), components 0-based,
// at i4 + n4 (i3 + n3 (i2 + n2 i1)), kernel shell 4 fastest.
template <int K1, int K2, int K3, int K4>
struct Layout {
  static constexpr int n1 = components(K1), n2 = components(K2), n3 = components(K3), n4 = components(K4);
  static constexpr int size = n1 * n2 * n3 * n4;
  static constexpr int pos(int i1, int i2, int i3, int i4) { return i4 + n4 * (i3 + n3 * (i2 + n2 * i1)); }
  static constexpr int index(int i1, int i2, int i3, int i4, int dir) {
    return factor_index(power(K1, i1, dir), power(K2, i2, dir), power(K3, i3, dir), power(K4, i4, dir));
  }
  static constexpr bool even_y(int i1, int i2, int i3, int i4) { return index(i1, i2, i3, i4, 1) % 2 == 0; }
};

// One computed component: block position and the factor entries of x, y, z.
struct Term {
  int16_t pos;
  uint8_t ix, iy, iz;
};

// The computed components (even total y power) in G groups, each group in
// ascending block order, group g at [start[g], start[g + 1]).
template <int N, int G>
struct TermList {
  std::array<Term, N> t{};
  std::array<int, G + 1> start{};
};

// group(i1, i2, i3, i4) gives the group (0 .. G-1) of a computed component.
template <class L, int G, class Group>
constexpr TermList<L::size, G> make_terms(Group group) {
  TermList<L::size, G> out;
  int n = 0;
  for (int g = 0; g < G; ++g) {
    out.start[g] = n;
    for (int i1 = 0; i1 < L::n1; ++i1)
      for (int i2 = 0; i2 < L::n2; ++i2)
        for (int i3 = 0; i3 < L::n3; ++i3)
          for (int i4 = 0; i4 < L::n4; ++i4)
            if (L::even_y(i1, i2, i3, i4) && group(i1, i2, i3, i4) == g)
              out.t[n++] = {static_cast<int16_t>(L::pos(i1, i2, i3, i4)),
                            static_cast<uint8_t>(L::index(i1, i2, i3, i4, 0)),
                            static_cast<uint8_t>(L::index(i1, i2, i3, i4, 1)),
                            static_cast<uint8_t>(L::index(i1, i2, i3, i4, 2))};
  }
  out.start[G] = n;
  return out;
}

// Block positions of the computed components a predicate selects, in groups
// as make_terms.
template <int N, int G>
struct PositionList {
  std::array<int16_t, N> pos{};
  std::array<int, G + 1> start{};
};

template <class L, int G, class Select, class Group>
constexpr PositionList<L::size, G> make_positions(Select select, Group group) {
  PositionList<L::size, G> out;
  int n = 0;
  for (int g = 0; g < G; ++g) {
    out.start[g] = n;
    for (int i1 = 0; i1 < L::n1; ++i1)
      for (int i2 = 0; i2 < L::n2; ++i2)
        for (int i3 = 0; i3 < L::n3; ++i3)
          for (int i4 = 0; i4 < L::n4; ++i4)
            if (L::even_y(i1, i2, i3, i4) && select(i1, i2, i3, i4) && group(i1, i2, i3, i4) == g)
              out.pos[n++] = static_cast<int16_t>(L::pos(i1, i2, i3, i4));
  }
  out.start[G] = n;
  return out;
}

// Copies that complete a block computed for one half: block(target) :=
// block(source), one row for every computed component the predicate selects
// as a source, its target given by mirror (which rewrites the indices).
struct Copy {
  int16_t target, source;
};
template <int N>
struct CopyList {
  std::array<Copy, N> c{};
  int n = 0;
};

template <class L, class Select, class Mirror>
constexpr CopyList<L::size> make_copies(Select select, Mirror mirror) {
  CopyList<L::size> out;
  for (int i1 = 0; i1 < L::n1; ++i1)
    for (int i2 = 0; i2 < L::n2; ++i2)
      for (int i3 = 0; i3 < L::n3; ++i3)
        for (int i4 = 0; i4 < L::n4; ++i4)
          if (L::even_y(i1, i2, i3, i4) && select(i1, i2, i3, i4)) {
            int j1 = i1, j2 = i2, j3 = i3, j4 = i4;
            mirror(j1, j2, j3, j4);
            out.c[out.n++] = {static_cast<int16_t>(L::pos(j1, j2, j3, j4)),
                              static_cast<int16_t>(L::pos(i1, i2, i3, i4))};
          }
  return out;
}

template <int N>
inline void apply_copies(double* block, const CopyList<N>& copies) {
  for (int m = 0; m < copies.n; ++m) block[copies.c[m].target] = block[copies.c[m].source];
}

// acc(pos) += W Ix Iy Iz for the terms [begin, end) of a list.
template <int N, int G>
inline void accumulate(double* acc, const TermList<N, G>& terms, int begin, int end, const Tables& t, double W) {
  for (int m = begin; m < end; ++m) {
    const Term& e = terms.t[m];
    acc[e.pos] += W * t.x[e.ix] * t.y[e.iy] * t.z[e.iz];
  }
}

// buf(pos) *= r for the positions [begin, end) of a list.
template <int N, int G>
inline void scale(double* buf, const PositionList<N, G>& list, int begin, int end, double r) {
  for (int m = begin; m < end; ++m) buf[list.pos[m]] *= r;
}

// buf(pos) := 0 over the terms [begin, end).
template <int N, int G>
inline void clear(double* buf, const TermList<N, G>& terms, int begin, int end) {
  for (int m = begin; m < end; ++m) buf[terms.t[m].pos] = 0.0;
}

// dst(pos) += src(pos) over the terms [begin, end).
template <int N, int G>
inline void add(double* dst, const double* src, const TermList<N, G>& terms, int begin, int end) {
  for (int m = begin; m < end; ++m) dst[terms.t[m].pos] += src[terms.t[m].pos];
}

// ---- the ket loop of the members without work buffers -------------------

// For every retained ket pair (E_cd from slot3 of kernel shell 3 and slot4
// of kernel shell 4) and every bra pair that passes the quartet test, the
// NR roots of the quartet add W_r Ix Iy Iz straight into the block for the
// terms [0, end); the terms from ratio_begin on take W_r times the bra
// pair's ratio (the s entries of an sp kernel shell 2).
template <int K1, int K2, int K3, int K4, int NR, int N, int G>
void direct_ket_loop(double* block, const ShellArgs& s3, int slot3, const ShellArgs& s4, int slot4,
                     const BraPair* bra, int nbra, const Geometry& g, int32_t ld, const double* M,
                     const TermList<N, G>& terms, int ratio_begin, int end) {
  Root roots[NR];
  Tables t;
  for (int32_t k = 0; k < s3.n; ++k)
    for (int32_t l = 0; l < s4.n; ++l) {
      KetPair kp;
      if (!ket_pair(s3, k, s4, l, g, ld, M, kLimit, kp)) continue;
      const double Ecd = s3.c(k, slot3) * s4.c(l, slot4) * kp.B;
      for (int b = 0; b < nbra; ++b) {
        const BraPair& bp = bra[b];
        if (bp.K + kp.K > kLimit) continue;
        const double F0 = bp.E * Ecd * std::sqrt(1.0 / (bp.p + kp.q));
        quartet_roots(bp, kp, g, F0, NR, roots);
        for (int r = 0; r < NR; ++r) {
          root_tables<K1, K2, K3, K4>(roots[r], t);
          accumulate(block, terms, 0, ratio_begin, t, roots[r].W);
          if (ratio_begin < end) accumulate(block, terms, ratio_begin, end, t, roots[r].W * bp.ratio);
        }
      }
    }
}

}  // namespace ov::kernels::planar_family
