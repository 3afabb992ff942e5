/*
 * Sums the UHF MP2 energy and density corrections of one spin case from MO integrals. The two
 * energy entry points share the same loops and differ only in the lambda that fetches (ia|jb),
 * either from the compact ov block or from the full pair block. The density entry point
 * accumulates over three calls: the same-spin cases clear their matrix and fill its upper
 * triangle, then the alpha-beta case adds to both matrices and mirrors them, so it has to come
 * last.
 */
#include "abinitio/mp2/ump2.h"

#include <algorithm>

#include "abinitio/mp2/gradmp2_index.h"
#include "abinitio/mp2/mp2_index.h"

using ov::mp2::at;
using ov::mp2::triangle_offset;

namespace {

// (pq|rs) of an npair x npair block: rows pair(p, q), columns pair(r, s);
// the gradient's reader of its MO blocks serves (leading dimension npair).
using Block = ov::mp2::grad::TBlock;

// Orbital window of one spin.
struct Spin {
  int32_t nocc;
  const double* eps;
  double e(int32_t p) const { return eps[p - 1]; }
};

// -sum over i < j, a < b of A(ij,ab)^2 / D(ij,ab), i outermost, then a, j, b;
// x(i, a, j, b) gives (ia|jb) for i < j.
template <class Integral>
double same_spin_energy(int32_t ncore, int32_t nbf, const Spin& s, Integral x) {
  double E = 0.0;
  // The upper limits leave room for j > i and b > a. With fewer than two active occupied or two
  // virtual orbitals no term exists and E stays zero.
  for (int32_t i = ncore + 1; i <= s.nocc - 1; ++i)
    for (int32_t a = s.nocc + 1; a <= nbf - 1; ++a)
      for (int32_t j = i + 1; j <= s.nocc; ++j)
        for (int32_t b = a + 1; b <= nbf; ++b) {
          // Exchanging a and b only flips the sign of A, so summing over ordered pairs counts each
          // square once without a factor.
          const double A = x(i, a, j, b) - x(i, b, j, a);
          E -= A * A / (s.e(a) + s.e(b) - s.e(i) - s.e(j));
        }
  return E;
}

// -sum over beta j, b and alpha i, a of (ia|jb)^2 / D, in this nesting.
template <class Integral>
double opposite_spin_energy(int32_t ncore, int32_t nbf, const Spin& al, const Spin& be, Integral x) {
  double E = 0.0;
  for (int32_t j = ncore + 1; j <= be.nocc; ++j)
    for (int32_t b = be.nocc + 1; b <= nbf; ++b)
      for (int32_t i = ncore + 1; i <= al.nocc; ++i)
        for (int32_t a = al.nocc + 1; a <= nbf; ++a) {
          // Electrons of different spin have no exchange partner, so the plain integral is squared
          // and all i, j, a, b are summed.
          const double t = x(i, a, j, b);
          E -= t * t / (al.e(a) + be.e(b) - al.e(i) - be.e(j));
        }
  return E;
}

// Same-spin contributions to P (nbf x nbf), which is cleared first; only
// elements with row <= column are written.
void same_spin_density(int32_t ncore, int32_t nbf, const Spin& s, const Block& V, double* P) {
  // Clearing happens even when the occupied window is empty, so the alpha-beta case can add to P
  // afterwards.
  std::fill(P, P + int64_t{nbf} * nbf, 0.0);
  const int32_t no = s.nocc;
  // (jb|ai) - (ja|bi), which is zero for i = j or a = b; the loops below therefore need not skip
  // those terms.
  auto A = [&](int32_t i, int32_t j, int32_t a, int32_t b) { return V(j, b, a, i) - V(j, a, b, i); };
  auto D = [&](int32_t i, int32_t j, int32_t a, int32_t b) { return s.e(a) + s.e(b) - s.e(i) - s.e(j); };
  // Occupied block and the occupied-virtual terms of the virtual pairs.
  for (int32_t i = ncore + 1; i <= no; ++i)
    for (int32_t a = no + 1; a <= nbf - 1; ++a)
      for (int32_t b = a + 1; b <= nbf; ++b)
        for (int32_t j = ncore + 1; j <= no; ++j) {
          const double u = A(i, j, a, b) / D(i, j, a, b);
          // Starting k at j keeps row <= column; the lower triangle is filled only by the
          // alpha-beta case.
          for (int32_t k = j; k <= no; ++k) P[at(j, k, nbf)] -= u * A(i, k, a, b) / D(i, k, a, b);
          // The bracket is A(i,c,a,b) with its sign reversed, so this subtraction adds to P, as
          // the alpha-beta counterpart does with +=.
          for (int32_t c = no + 1; c <= nbf; ++c)
            P[at(j, c, nbf)] -= u * (V(c, a, b, i) - V(c, b, a, i)) / (s.e(c) - s.e(j));
        }
  // Virtual block and the occupied-virtual terms of the occupied pairs.
  for (int32_t a = no + 1; a <= nbf; ++a)
    for (int32_t i = ncore + 1; i <= no - 1; ++i)
      for (int32_t j = i + 1; j <= no; ++j)
        for (int32_t b = no + 1; b <= nbf; ++b) {
          const double u = A(i, j, a, b) / D(i, j, a, b);
          for (int32_t c = b; c <= nbf; ++c) P[at(b, c, nbf)] += u * A(i, j, a, c) / D(i, j, a, c);
          // Again the bracket is a negated A, here with b replaced by the occupied k, so += lowers
          // P like the -= of the alpha-beta virtual sweeps.
          for (int32_t k = ncore + 1; k <= no; ++k)
            P[at(k, b, nbf)] += u * (V(k, i, j, a) - V(i, a, k, j)) / (s.e(b) - s.e(k));
        }
}

// Alpha-beta contributions to Pa and Pb from W (alpha pair first), then
// both mirrored.
void opposite_spin_density(int32_t ncore, int32_t nbf, const Spin& al, const Spin& be, const Block& W, double* Pa,
                           double* Pb) {
  const int32_t na = al.nocc, nb = be.nocc;
  auto d = [&](int32_t i, int32_t a, int32_t j, int32_t b) { return al.e(a) + be.e(b) - al.e(i) - be.e(j); };
  for (int32_t j = ncore + 1; j <= nb; ++j)
    for (int32_t a = na + 1; a <= nbf; ++a)
      for (int32_t b = nb + 1; b <= nbf; ++b)
        for (int32_t i = ncore + 1; i <= na; ++i) {
          const double u = W(i, a, b, j) / d(i, a, j, b);
          for (int32_t k = i; k <= na; ++k) Pa[at(i, k, nbf)] -= u * W(k, a, b, j) / d(k, a, j, b);
          // W(c,a,b,j) has a virtual-virtual alpha pair as its row. Range mode 1 of the
          // transformation stops at i = na and never writes such rows, which is why W must come
          // from mode 2.
          for (int32_t c = na + 1; c <= nbf; ++c) Pa[at(i, c, nbf)] += u * W(c, a, b, j) / (al.e(c) - al.e(i));
        }
  for (int32_t i = ncore + 1; i <= na; ++i)
    for (int32_t a = na + 1; a <= nbf; ++a)
      for (int32_t b = nb + 1; b <= nbf; ++b)
        for (int32_t j = ncore + 1; j <= nb; ++j) {
          const double u = W(i, a, b, j) / d(i, a, j, b);
          for (int32_t k = j; k <= nb; ++k) Pb[at(j, k, nbf)] -= u * W(i, a, k, b) / d(i, a, k, b);
          for (int32_t c = nb + 1; c <= nbf; ++c) Pb[at(j, c, nbf)] += u * W(i, a, c, b) / (be.e(c) - be.e(j));
        }
  // The two virtual sweeps reuse the amplitude u, but now extend a or b to a second virtual c, and
  // replace it by an occupied k for the occupied-virtual elements.
  for (int32_t b = nb + 1; b <= nbf; ++b)
    for (int32_t i = ncore + 1; i <= na; ++i)
      for (int32_t j = ncore + 1; j <= nb; ++j)
        for (int32_t a = na + 1; a <= nbf; ++a) {
          const double u = W(i, a, b, j) / d(i, a, j, b);
          for (int32_t c = a; c <= nbf; ++c) Pa[at(a, c, nbf)] += u * W(c, i, j, b) / d(i, c, j, b);
          for (int32_t k = ncore + 1; k <= na; ++k) Pa[at(k, a, nbf)] -= u * W(k, i, j, b) / (al.e(a) - al.e(k));
        }
  for (int32_t a = na + 1; a <= nbf; ++a)
    for (int32_t i = ncore + 1; i <= na; ++i)
      for (int32_t j = ncore + 1; j <= nb; ++j)
        for (int32_t b = nb + 1; b <= nbf; ++b) {
          const double u = W(i, a, b, j) / d(i, a, j, b);
          for (int32_t c = b; c <= nbf; ++c) Pb[at(b, c, nbf)] += u * W(i, a, c, j) / d(i, a, j, c);
          for (int32_t k = ncore + 1; k <= nb; ++k) Pb[at(k, b, nbf)] -= u * W(i, a, k, j) / (be.e(b) - be.e(k));
        }
  // This also runs when one spin has no active occupied orbitals and the sweeps above add nothing,
  // because the same-spin cases left only upper triangles.
  for (int32_t l = 1; l <= nbf; ++l)
    for (int32_t r = l; r <= nbf; ++r) {
      Pa[at(r, l, nbf)] = Pa[at(l, r, nbf)];
      Pb[at(r, l, nbf)] = Pb[at(l, r, nbf)];
    }
}

}  // namespace

void ump2e_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* EIGA, const double* EIGB,
            const int32_t* /*ia*/, int64_t /*npair*/, const double* T, double& E) {
  E = 0.0;
  const Spin al{na, EIGA}, be{nb, EIGB};
  if (spin == 1 || spin == 2) {
    const Spin& s = spin == 1 ? al : be;
    const int64_t nv = nbf - s.nocc, N = int64_t{s.nocc - ncore} * nv;
    // One-based (ia): with ncore = 1, nocc = 5 and nbf = 21, nv is 16 and i = 3, a = 7 gives 16 +
    // 2 = 18.
    auto ov = [&](int32_t i, int32_t a) { return (i - ncore - 1) * nv + (a - s.nocc); };
    // (ia|jb) at offN((ia)) + (jb); i < j puts it in the stored triangle.
    E = same_spin_energy(ncore, nbf, s, [&](int32_t i, int32_t a, int32_t j, int32_t b) {
      // Since i < j, ov(i, a) < ov(j, b) whatever a and b are, so the element lies in the stored
      // upper triangle even for the exchanged integral.
      const int64_t P = ov(i, a);
      return T[triangle_offset(P, N) + ov(j, b) - 1];
    });
  } else if (spin == 3) {
    const int64_t nva = nbf - na, nvb = nbf - nb, NB = int64_t{nb - ncore} * nvb;
    E = opposite_spin_energy(ncore, nbf, al, be, [&](int32_t i, int32_t a, int32_t j, int32_t b) {
      // Rows are alpha, NB words each. For ncore = 1, na = 5, nb = 4, nbf = 21, NB is 51; i = 3, a
      // = 7 is row 18 and j = 3, b = 6 is column 19, so the index is 17 x 51 + 18 = 885.
      return T[((i - ncore - 1) * nva + (a - na) - 1) * NB + (j - ncore - 1) * nvb + (b - nb) - 1];
    });
  }
}

void un4mp2_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* EIGA, const double* EIGB,
             const int32_t* ia, int64_t npair, const double* V, double& E) {
  E = 0.0;
  const Spin al{na, EIGA}, be{nb, EIGB};
  const Block X{V, npair, ia, nbf};
  if (spin == 1 || spin == 2) {
    // (bj|ai) equals (ia|jb) because both pairs have the same spin and the block is stored
    // symmetrically.
    E = same_spin_energy(ncore, nbf, spin == 1 ? al : be,
                         [&](int32_t i, int32_t a, int32_t j, int32_t b) { return X(b, j, a, i); });
  } else if (spin == 3) {
    // The alpha pair has to come first here, since rows of W are alpha and columns beta. Its
    // smaller index i is occupied, so range mode 1 is enough for the energy.
    E = opposite_spin_energy(ncore, nbf, al, be,
                             [&](int32_t i, int32_t a, int32_t j, int32_t b) { return X(a, i, b, j); });
  }
}

void ump2dens_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* EIGA,
               const double* EIGB, const int32_t* ia, const int32_t* /*lists*/, int64_t npair, const double* V,
               double* Pa, double* Pb) {
  const Spin al{na, EIGA}, be{nb, EIGB};
  const Block X{V, npair, ia, nbf};
  // V must be the block of the spin named by the case; each same-spin case touches only its own
  // density.
  if (spin == 1) same_spin_density(ncore, nbf, al, X, Pa);
  if (spin == 2) same_spin_density(ncore, nbf, be, X, Pb);
  if (spin == 3) opposite_spin_density(ncore, nbf, al, be, X, Pa, Pb);
}
