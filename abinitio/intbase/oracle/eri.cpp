/*
 * Computes reference two-electron integrals from primitives up to whole bases. A primitive quartet
 * combines the Hermite expansions of its bra and ket pairs with Hermite Coulomb integrals;
 * eri_block sums these with the contraction coefficients, and eri_tensor transforms the blocks to
 * normalised functions and spreads them over the index symmetries. The tensor can then be packed
 * as a supermatrix, and the two sums overloads allow the two storage forms to be compared.
 * Accumulation is in long double, with results rounded to double when stored.
 */
#include "abinitio/intbase/oracle/eri.h"

#include <array>
#include <cmath>

#include "abinitio/intbase/oracle/boys.h"
#include "abinitio/intbase/oracle/hermite.h"

namespace ov::oracle {

namespace {

using md::Coulomb;
using md::Hermite;
using real = long double;
constexpr real kPi = 3.141592653589793238462643383279502884L;

// One primitive quartet with all component powers up to the given maxima.
struct PrimitiveQuartet {
  // Built for the shells' highest powers, so one object serves all components of a shell quartet.
  std::array<std::array<Hermite, 3>, 2> E;  // bra, ket by direction
  Coulomb R;
  real prefactor;

  // Every direction is built to the shell's full angular momentum, since xx puts both powers of a
  // d function into x. la and lb must stay within kHermiteMax, which sizes the coefficient array.
  static std::array<Hermite, 3> pair(int la, int lb, real a, const double* A, real b, const double* B) {
    return {Hermite(la, lb, a, b, A[0], B[0]), Hermite(la, lb, a, b, A[1], B[1]), Hermite(la, lb, a, b, A[2], B[2])};
  }
  static Coulomb coulomb(int L, real a, const double* A, real b, const double* B, real c, const double* C, real d,
                         const double* D) {
    // Each pair of Gaussians merges into one at its weighted centre; the Coulomb part needs just
    // the distance between the two centres and the reduced exponent. With p = q = 2 that exponent
    // is 1.
    const real p = a + b, q = c + d;
    real pq[3];
    for (int x = 0; x < 3; ++x) pq[x] = (a * A[x] + b * B[x]) / p - (c * C[x] + d * D[x]) / q;
    return Coulomb(L, p * q / (p + q), pq);
  }
  PrimitiveQuartet(const int* lmax, real a, const double* A, real b, const double* B, real c, const double* C, real d,
                   const double* D)
      : E{pair(lmax[0], lmax[1], a, A, b, B), pair(lmax[2], lmax[3], c, C, d, D)},
        R(coulomb(lmax[0] + lmax[1] + lmax[2] + lmax[3], a, A, b, B, c, C, d, D)),
        prefactor(2 * std::pow(kPi, 2.5L) / ((a + b) * (c + d) * std::sqrt(a + b + c + d))) {}

  // (ab|cd) for the cartesian powers of the four components (eq. 9.9.33).
  real value(const int* la, const int* lb, const int* lc, const int* ld) const {
    // The powers must not exceed the maxima given to the constructor: entries beyond those were
    // never computed and hold zero.
    const auto& Ex = E[0][0].e[la[0]][lb[0]];
    const auto& Ey = E[0][1].e[la[1]][lb[1]];
    const auto& Ez = E[0][2].e[la[2]][lb[2]];
    const auto& Fx = E[1][0].e[lc[0]][ld[0]];
    const auto& Fy = E[1][1].e[lc[1]][ld[1]];
    const auto& Fz = E[1][2].e[lc[2]][ld[2]];
    real sum = 0;
    for (int t = 0; t <= la[0] + lb[0]; ++t)
      for (int u = 0; u <= la[1] + lb[1]; ++u)
        for (int v = 0; v <= la[2] + lb[2]; ++v) {
          const real bra = Ex[t] * Ey[u] * Ez[v];
          real ket = 0;
          for (int tau = 0; tau <= lc[0] + ld[0]; ++tau)
            for (int nu = 0; nu <= lc[1] + ld[1]; ++nu)
              for (int phi = 0; phi <= lc[2] + ld[2]; ++phi) {
                // The ket's Hermite functions are derivatives with respect to the ket centre,
                // while R is differentiated along bra minus ket centre, so each ket order brings a
                // factor -1: tau = 1, nu = phi = 0 gives -1.
                const real sign = (tau + nu + phi) % 2 ? -1 : 1;
                ket += sign * Fx[tau] * Fy[nu] * Fz[phi] * R(t + tau, u + nu, v + phi);
              }
          sum += bra * ket;
        }
    return prefactor * sum;
  }
};

// Cartesian powers of the components of each shell type, engine order.
constexpr int kPowers[3][6][3] = {
    {{0, 0, 0}},
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}},
};

int max_l(const Shell& s) { return s.type == 0 ? 0 : s.type == 1 ? 1 : 2; }

// Coefficient of primitive k for component comp.
double coefficient(const Shell& s, int k, int comp) {
  // One d coefficient serves all six components, although it normalises just xx, yy and zz;
  // function_rows supplies the missing factor for xy, xz and yz.
  if (s.type == 2) return s.cd[k];
  if (s.type == 1) return comp == 0 ? s.cs[k] : s.cp[k];
  return s.cs[k];
}

// Rows: normalised functions, columns: cartesian components.
std::vector<std::vector<double>> function_rows(const Shell& s) {
  // The self-overlap of xy is a third of that of xx (mean of x^2 y^2 is 1/(4 s^2) against 3/(4
  // s^2)), so the mixed components need sqrt(3).
  const double s3 = 1.73205080756888;
  if (s.type == 0) return {{1}};
  if (s.type == 1) {
    std::vector<std::vector<double>> rows = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Dropping the s row leaves three functions over four components, matching functions() for a
    // p-only shell.
    if (s.pure) rows.erase(rows.begin());
    return rows;
  }
  if (!s.pure)
    return {{1, 0, 0, 0, 0, 0},  {0, 1, 0, 0, 0, 0},  {0, 0, 1, 0, 0, 0},
            {0, 0, 0, s3, 0, 0}, {0, 0, 0, 0, s3, 0}, {0, 0, 0, 0, 0, s3}};
  // Half of sqrt(3) normalises xx - yy: normalised xx and yy overlap by 1/3, so the self-overlap
  // is 0.75 (1 + 1 - 2/3) = 1.
  const double h = 0.86602540378444;
  return {
      {-0.5, -0.5, 1.0, 0, 0, 0}, {h, -h, 0, 0, 0, 0}, {0, 0, 0, s3, 0, 0}, {0, 0, 0, 0, s3, 0}, {0, 0, 0, 0, 0, s3}};
}

}  // namespace

long double primitive_eri(double a, const double* A, const int* la, double b, const double* B, const int* lb, double c,
                          const double* C, const int* lc, double d, const double* D, const int* ld) {
  // The maxima are total powers: la = {1, 1, 0} gives 2. That builds more coefficients than this
  // one integral needs, but value() reads just those of the requested powers.
  const int lmax[4] = {la[0] + la[1] + la[2], lb[0] + lb[1] + lb[2], lc[0] + lc[1] + lc[2], ld[0] + ld[1] + ld[2]};
  const PrimitiveQuartet q(lmax, a, A, b, B, c, C, d, D);
  return q.value(la, lb, lc, ld);
}

std::vector<double> eri_block(const Shell& A, const Shell& B, const Shell& C, const Shell& D, Layout layout) {
  const Shell* s[4] = {&A, &B, &C, &D};
  int n[4], lmax[4];
  for (int q = 0; q < 4; ++q) {
    n[q] = components(*s[q]);
    lmax[q] = max_l(*s[q]);
  }
  const size_t size = static_cast<size_t>(n[0]) * n[1] * n[2] * n[3];
  std::vector<real> acc(size, 0);
  for (size_t ia = 0; ia < A.exps.size(); ++ia)
    for (size_t ib = 0; ib < B.exps.size(); ++ib)
      for (size_t ic = 0; ic < C.exps.size(); ++ic)
        for (size_t id = 0; id < D.exps.size(); ++id) {
          // Built outside the component loops, because the expansions and Coulomb integrals depend
          // on the primitives and not on the component.
          const PrimitiveQuartet pq(lmax, A.exps[ia], A.centre.data(), B.exps[ib], B.centre.data(), C.exps[ic],
                                    C.centre.data(), D.exps[id], D.centre.data());
          size_t e = 0;
          for (int a = 0; a < n[0]; ++a)
            for (int b = 0; b < n[1]; ++b)
              for (int c = 0; c < n[2]; ++c)
                for (int d = 0; d < n[3]; ++d, ++e) {
                  // The cast on the first factor makes the whole product long double.
                  const real w = static_cast<real>(coefficient(A, ia, a)) * coefficient(B, ib, b) *
                                 coefficient(C, ic, c) * coefficient(D, id, d);
                  // Spares the integrals of the empty s component of a p-only shell. The element
                  // counter advances in the loop header, so skipping keeps it in step.
                  if (w == 0) continue;
                  acc[e] +=
                      w * pq.value(kPowers[A.type][a], kPowers[B.type][b], kPowers[C.type][c], kPowers[D.type][d]);
                }
        }
  std::vector<double> out(size);
  size_t e = 0;
  for (int a = 0; a < n[0]; ++a)
    for (int b = 0; b < n[1]; ++b)
      for (int c = 0; c < n[2]; ++c)
        for (int d = 0; d < n[3]; ++d, ++e) {
          // e counts with d fastest. For four sp shells, a = 1 with b = c = d = 0 is element 64 in
          // that order and element 1 with a fastest.
          const size_t at =
              layout == Layout::d_fastest ? e : ((static_cast<size_t>(d) * n[2] + c) * n[1] + b) * n[0] + a;
          out[at] = static_cast<double>(acc[e]);
        }
  return out;
}

Tensor eri_tensor(const std::vector<Shell>& shells) {
  const size_t ns = shells.size();
  // Running offsets of each shell's first function: shells with 1, 4 and 3 functions give 0, 1, 5,
  // 8, and the last entry is the basis size.
  std::vector<int32_t> first(ns + 1, 0);
  for (size_t s = 0; s < ns; ++s) first[s + 1] = first[s] + functions(shells[s]);
  Tensor t;
  t.nbf = first[ns];
  const size_t nb = t.nbf;
  t.v.assign(nb * nb * nb * nb, 0.0);
  std::vector<std::vector<std::vector<double>>> rows(ns);
  for (size_t s = 0; s < ns; ++s) rows[s] = function_rows(shells[s]);

  // Shell quartets i >= j, k >= l, (ij) >= (kl); the others are images.
  for (size_t i = 0; i < ns; ++i)
    for (size_t j = 0; j <= i; ++j)
      for (size_t k = 0; k <= i; ++k)
        for (size_t l = 0; l <= (k == i ? j : k); ++l) {
          // For i = 1, j = 0 the loops visit kl = 00 and 10. The pair 11 is left out there because
          // (11|10) comes up later and fills (10|11) as its image.
          const size_t q[4] = {i, j, k, l};
          const std::vector<double> block = eri_block(shells[i], shells[j], shells[k], shells[l], Layout::d_fastest);
          int nc[4], nf[4];
          for (int x = 0; x < 4; ++x) {
            nc[x] = components(shells[q[x]]);
            nf[x] = functions(shells[q[x]]);
          }
          // Transform one index after another, slowest (A) first; the array
          // keeps D's index fastest throughout.
          std::vector<real> cur(block.begin(), block.end());
          // dims holds function counts for indices already transformed and component counts for
          // the rest, so it must be updated after each pass, before the next outer and inner sizes
          // are formed.
          int dims[4] = {nc[0], nc[1], nc[2], nc[3]};
          for (int x = 0; x < 4; ++x) {
            int outer = 1, inner = 1;
            for (int y = 0; y < x; ++y) outer *= dims[y];
            for (int y = x + 1; y < 4; ++y) inner *= dims[y];
            // The array is viewed as outer x components x inner, and the middle index is replaced.
            // A pure d shell in first place with three s shells goes from 1 x 6 x 1 to 1 x 5 x 1.
            std::vector<real> next(static_cast<size_t>(outer) * nf[x] * inner, 0);
            const auto& m = rows[q[x]];
            for (int o = 0; o < outer; ++o)
              for (int f = 0; f < nf[x]; ++f)
                for (int c = 0; c < nc[x]; ++c) {
                  if (m[f][c] == 0) continue;
                  for (int in = 0; in < inner; ++in)
                    next[(static_cast<size_t>(o) * nf[x] + f) * inner + in] +=
                        m[f][c] * cur[(static_cast<size_t>(o) * nc[x] + c) * inner + in];
                }
            cur.swap(next);
            dims[x] = nf[x];
          }
          size_t e = 0;
          for (int a = 0; a < nf[0]; ++a)
            for (int b = 0; b < nf[1]; ++b)
              for (int c = 0; c < nf[2]; ++c)
                for (int d = 0; d < nf[3]; ++d, ++e) {
                  const size_t g[4] = {first[i] + static_cast<size_t>(a), first[j] + static_cast<size_t>(b),
                                       first[k] + static_cast<size_t>(c), first[l] + static_cast<size_t>(d)};
                  const double v = static_cast<double>(cur[e]);
                  // The eight orders that leave a real integral unchanged: swaps within bra,
                  // within ket, and of bra with ket. When shells coincide an element is assigned
                  // more than once; its images are always written together, so they stay equal to
                  // the last bit.
                  const size_t perms[8][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 3, 2}, {1, 0, 3, 2},
                                              {2, 3, 0, 1}, {3, 2, 0, 1}, {2, 3, 1, 0}, {3, 2, 1, 0}};
                  for (const auto& p : perms) t.v[((g[p[0]] * nb + g[p[1]]) * nb + g[p[2]]) * nb + g[p[3]]] = v;
                }
        }
  return t;
}

namespace {
// Both orders of a pair give one number: (3, 2) and (2, 3) are pair 5.
int64_t pair_index(int64_t i, int64_t j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }
// Start of row p in a packed upper triangle. With npair = 3 the rows start at 0, 2 and 3, so pairs
// (1, 3), (2, 2) and (3, 3) land at positions 2, 3 and 5. The product is even for every p, so the
// division is exact.
int64_t offset(int64_t p, int64_t npair) { return p * (2 * npair - p + 1) / 2 - npair; }
// 0-based position of (ij|kl), functions 1-based.
int64_t position(int64_t i, int64_t j, int64_t k, int64_t l, int64_t npair) {
  // Sorting the two pair numbers sends (ij|kl) and (kl|ij) to the same element.
  const int64_t P = pair_index(i, j), Q = pair_index(k, l);
  const int64_t u = P < Q ? P : Q, v = P < Q ? Q : P;
  return offset(u, npair) + v - 1;
}
}  // namespace

std::vector<double> supermatrix(const Tensor& t) {
  const int64_t n = t.nbf, npair = n * (n + 1) / 2;
  std::vector<double> sm(static_cast<size_t>(npair * (npair + 1) / 2), 0.0);
  // All ket pairs are visited for each bra pair, so off-diagonal elements are written twice. Two
  // functions give 9 visits for 6 elements. This relies on t having the bra-ket symmetry that
  // eri_tensor produces.
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = 1; j <= i; ++j)
      for (int64_t k = 1; k <= n; ++k)
        for (int64_t l = 1; l <= k; ++l)
          sm[static_cast<size_t>(position(i, j, k, l, npair))] =
              t.at(static_cast<int32_t>(i - 1), static_cast<int32_t>(j - 1), static_cast<int32_t>(k - 1),
                   static_cast<int32_t>(l - 1));
  return sm;
}

Sums sums(const Tensor& t) {
  // Runs over full index ranges, without weights for symmetry. A single function with integral g
  // gives J = K = g and F = g^2.
  real J = 0, K = 0, F = 0;
  const int32_t n = t.nbf;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      J += t.at(i, i, j, j);
      K += t.at(i, j, i, j);
      for (int32_t k = 0; k < n; ++k)
        for (int32_t l = 0; l < n; ++l) F += static_cast<real>(t.at(i, j, k, l)) * t.at(i, j, k, l);
    }
  return {static_cast<double>(J), static_cast<double>(K), static_cast<double>(F)};
}

Sums sums(int32_t nbf, const std::vector<double>& sm) {
  const int64_t n = nbf, npair = n * (n + 1) / 2;
  // Looks up any 1-based index order through position(), so a packed element counts once for each
  // of its images and the totals match those of the tensor overload. sm must hold npair (npair +
  // 1) / 2 elements for this nbf, as the lookup does not check bounds.
  const auto value = [&](int64_t i, int64_t j, int64_t k, int64_t l) {
    return static_cast<real>(sm[static_cast<size_t>(position(i, j, k, l, npair))]);
  };
  real J = 0, K = 0, F = 0;
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = 1; j <= n; ++j) {
      J += value(i, i, j, j);
      K += value(i, j, i, j);
      for (int64_t k = 1; k <= n; ++k)
        for (int64_t l = 1; l <= n; ++l) F += value(i, j, k, l) * value(i, j, k, l);
    }
  return {static_cast<double>(J), static_cast<double>(K), static_cast<double>(F)};
}

}  // namespace ov::oracle
