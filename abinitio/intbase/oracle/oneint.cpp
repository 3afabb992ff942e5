/*
 * Fills the overlap, kinetic, attraction and moment matrices by summing over ordered shell pairs,
 * primitive pairs and cartesian components. For a primitive pair, one Hermite expansion per axis
 * supplies the one-dimensional factors, and the three-dimensional integrals are products of them.
 * Attraction instead contracts the three expansions with a Coulomb table per charge. The
 * arithmetic runs in long double and is rounded to double as a contribution is added. Mirror
 * elements are computed separately, so symmetry is a result of the arithmetic and not imposed.
 */
#include "abinitio/intbase/oracle/oneint.h"

#include <array>
#include <cmath>

#include "abinitio/intbase/oracle/hermite.h"

namespace ov::oracle {

namespace {

using md::real;
constexpr real kPi = 3.141592653589793238462643383279502884L;

// Powers of the cartesian components by their index within a shell.
std::vector<std::array<int, 3>> powers(const Shell& s) {
  if (s.type == 0) return {{0, 0, 0}};
  if (s.type == 1) return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
}

// Coefficient of primitive k for a component of L = l_x + l_y + l_z.
real coefficient(const Shell& s, size_t k, int L, bool offaxis) {
  if (L == 0) return s.cs[k];
  if (L == 1) return s.cp[k];
  // The self-overlap of xy is a third of that of xx at the same exponent, so the factor, about the
  // root of 3, gives both the same norm under one stored coefficient.
  return s.cd[k] * (offaxis ? 1.73205080756888L : 1.0L);
}

}  // namespace

OneElectron one_electron(const std::vector<Shell>& shells, const std::vector<double>& charges,
                         const std::vector<double>& coords) {
  OneElectron out;
  std::vector<int32_t> first;
  for (const Shell& s : shells) {
    // Row of the shell's first component, taken before n grows: shells s, sp, d give 0, 1, 5 and a
    // final n of 11.
    first.push_back(out.n);
    out.n += components(s);
  }
  const size_t nn = static_cast<size_t>(out.n) * out.n;
  out.S.assign(nn, 0.0);
  out.T.assign(nn, 0.0);
  out.V.assign(nn, 0.0);
  out.Mx.assign(nn, 0.0);
  out.My.assign(nn, 0.0);
  out.Mz.assign(nn, 0.0);
  const size_t natoms = charges.size();
  for (size_t sa = 0; sa < shells.size(); ++sa)
    for (size_t sb = 0; sb < shells.size(); ++sb) {
      const Shell &A = shells[sa], &B = shells[sb];
      const auto pa = powers(A), pb = powers(B);
      for (size_t i = 0; i < A.exps.size(); ++i)
        for (size_t j = 0; j < B.exps.size(); ++j) {
          const real a = A.exps[i], b = B.exps[j], p = a + b;
          std::array<md::Hermite, 3> E = {md::Hermite(2, md::kHermiteMax, a, b, A.centre[0], B.centre[0]),
                                          md::Hermite(2, md::kHermiteMax, a, b, A.centre[1], B.centre[1]),
                                          md::Hermite(2, md::kHermiteMax, a, b, A.centre[2], B.centre[2])};
          // The line integral of the lowest Hermite Gaussian. Higher ones integrate to zero, which
          // is why the overlap reads entry 0 alone.
          const real root = std::sqrt(kPi / p);
          // One-dimensional overlaps (eq. 9.3.11) and kinetic factors (9.3.40).
          auto s1 = [&](int d, int l, int m) { return m < 0 ? 0.0L : E[static_cast<size_t>(d)].e[l][m][0] * root; };
          // One-dimensional first moments about the origin.
          auto x1 = [&](int d, int l, int m) {
            const real xp = (a * A.centre[static_cast<size_t>(d)] + b * B.centre[static_cast<size_t>(d)]) / p;
            const auto& e = E[static_cast<size_t>(d)].e[l][m];
            return (e[1] + xp * e[0]) * root;
          };
          // Minus half the second derivative acts on the right-hand Gaussian, so a d function (m =
          // 2) needs table entries up to power 4 on that side. For m = 0 this is -2 b^2 s(l, 2) +
          // b s(l, 0): the last term has a zero factor, and s1 returns 0 for the negative power
          // instead of indexing the table.
          auto t1 = [&](int d, int l, int m) {
            return -2 * b * b * s1(d, l, m + 2) + b * (2 * m + 1) * s1(d, l, m) - 0.5L * m * (m - 1) * s1(d, l, m - 2);
          };
          std::vector<md::Coulomb> R;
          for (size_t c = 0; c < natoms; ++c) {
            real pc[3];
            for (int d = 0; d < 3; ++d) pc[d] = (a * A.centre[d] + b * B.centre[d]) / p - coords[3 * c + d];
            // Order 4 covers the largest t + u + w, reached by two d functions. The table depends
            // on p and P - C but not on the components, so it is built once before their loops.
            R.emplace_back(4, p, pc);
          }
          for (size_t ka = 0; ka < pa.size(); ++ka)
            for (size_t kb = 0; kb < pb.size(); ++kb) {
              const auto &l = pa[ka], &m = pb[kb];
              const real ca = coefficient(A, i, l[0] + l[1] + l[2], A.type == 2 && ka >= 3);
              const real cb = coefficient(B, j, m[0] + m[1] + m[2], B.type == 2 && kb >= 3);
              const real c = ca * cb;
              // A p shell with an empty s, for example, has zero coefficients here, and skipping
              // them leaves its s rows and columns at 0.
              if (c == 0) continue;
              const real sx = s1(0, l[0], m[0]), sy = s1(1, l[1], m[1]), sz = s1(2, l[2], m[2]);
              const real tt = t1(0, l[0], m[0]) * sy * sz + sx * t1(1, l[1], m[1]) * sz + sx * sy * t1(2, l[2], m[2]);
              real v = 0;
              for (size_t n = 0; n < natoms; ++n) {
                real sum = 0;
                for (int t = 0; t <= l[0] + m[0]; ++t)
                  for (int u = 0; u <= l[1] + m[1]; ++u)
                    for (int w = 0; w <= l[2] + m[2]; ++w)
                      sum += E[0].e[l[0]][m[0]][t] * E[1].e[l[1]][m[1]][u] * E[2].e[l[2]][m[2]][w] * R[n](t, u, w);
                v -= charges[n] * 2 * kPi / p * sum;
              }
              const size_t at = static_cast<size_t>(first[sa] + static_cast<int32_t>(ka)) * out.n +
                                static_cast<size_t>(first[sb] + static_cast<int32_t>(kb));
              out.S[at] += static_cast<double>(c * sx * sy * sz);
              out.T[at] += static_cast<double>(c * tt);
              out.V[at] += static_cast<double>(c * v);
              out.Mx[at] += static_cast<double>(c * x1(0, l[0], m[0]) * sy * sz);
              out.My[at] += static_cast<double>(c * sx * x1(1, l[1], m[1]) * sz);
              out.Mz[at] += static_cast<double>(c * sx * sy * x1(2, l[2], m[2]));
            }
        }
    }
  return out;
}

}  // namespace ov::oracle
