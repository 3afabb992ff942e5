/*
 * Accumulates amplitude-times-integral products over orbital energy denominators into an MO-basis
 * matrix, then carries that matrix to the AO basis as a packed triangle. rmp2dens_ makes two
 * sweeps, one over occupied pairs and one over virtual pairs, and both add into the same D.
 * motoao_ takes that D afterwards, and the MO values are gone once it returns. Orbital numbers
 * count from 1 throughout.
 */
#include "abinitio/mp2/density.h"

#include <algorithm>

#include "abinitio/matrix/kernels.h"
#include "abinitio/mp2/mp2_index.h"

using namespace ov::mp2;

void rmp2dens_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const double* /*C*/, const int32_t* ia,
               const int32_t* /*lists*/, int64_t npair, const double* M, double* buf, double* D) {
  std::fill(D, D + int64_t{nbf} * nbf, 0.0);
  // (pq|rs) from M; every quartet read has an active occupied index.
  auto g = [&](int32_t p, int32_t q, int32_t r, int32_t s) {
    return M[at(pair(ia, nbf, p, q), pair(ia, nbf, r, s), npair)];
  };
  auto e = [eps](int32_t p) { return eps[p - 1]; };
  auto d = [&](int32_t r, int32_t c) -> double& { return D[at(r, c, nbf)]; };

  // Virtual-virtual and occupied-virtual (through the occupied sums) terms.
  for (int32_t a = nocc + 1; a <= nbf; ++a)
    for (int32_t i = ncore + 1; i <= nocc; ++i)
      for (int32_t j = ncore + 1; j <= i; ++j)
        for (int32_t b = nocc + 1; b <= nbf; ++b) {
          // Only j <= i is visited, so the A and B terms below stand for both orders of the pair.
          // At j == i the two terms are equal, and 0.5 + 0.5 counts that pair once.
          const double Z = (j == i ? 0.5 : 1.0) / (e(a) + e(b) - e(i) - e(j));
          const double iajb = g(i, a, j, b), ibja = g(i, b, j, a);
          const double A = Z * (2.0 * iajb - ibja), B = Z * (2.0 * ibja - iajb);
          for (int32_t c = nocc + 1; c <= nbf; ++c) buf[c - 1] = 1.0 / (e(b) + e(c) - e(i) - e(j));
          for (int32_t c = nocc + 1; c <= nbf; ++c) d(c, a) += (B * g(i, b, j, c) + A * g(j, b, i, c)) * buf[c - 1];
          // Reusing buf is fine because the virtual sum is finished. The minus sign gives this
          // occupied sum the opposite sign to the virtual one.
          for (int32_t k = ncore + 1; k <= nocc; ++k) buf[k - 1] = -1.0 / (e(a) - e(k));
          for (int32_t k = ncore + 1; k <= nocc; ++k) d(k, a) += (B * g(i, b, k, j) + A * g(j, b, k, i)) * buf[k - 1];
        }
  // Occupied-virtual (through the virtual sums) and occupied-occupied terms.
  for (int32_t i = ncore + 1; i <= nocc; ++i)
    for (int32_t a = nocc + 1; a <= nbf; ++a)
      for (int32_t b = a; b <= nbf; ++b)
        for (int32_t j = ncore + 1; j <= nocc; ++j) {
          const double Z = (b == a ? 0.5 : 1.0) / (e(a) + e(b) - e(i) - e(j));
          const double iajb = g(i, a, j, b), ibja = g(i, b, j, a);
          const double A = Z * (2.0 * iajb - ibja), B = Z * (2.0 * ibja - iajb);
          for (int32_t c = nocc + 1; c <= nbf; ++c) buf[c - 1] = 1.0 / (e(c) - e(i));
          for (int32_t c = nocc + 1; c <= nbf; ++c) d(i, c) += (B * g(j, a, c, b) + A * g(j, b, c, a)) * buf[c - 1];
          // Stopping at k = i fills only rows up to the column; motoao_ mirrors the rest.
          for (int32_t k = ncore + 1; k <= i; ++k) buf[k - 1] = -1.0 / (e(a) + e(b) - e(j) - e(k));
          for (int32_t k = ncore + 1; k <= i; ++k) d(k, i) += (B * g(j, a, k, b) + A * g(j, b, k, a)) * buf[k - 1];
        }
  for (int64_t p = 0; p < int64_t{nbf} * nbf; ++p) D[p] *= 2.0;
}

void motoao_(int32_t nbf, const double* C, double* D, double* S1, double* S2, int64_t npair, const int32_t* lists,
             double* out) {
  for (int32_t j = 1; j <= nbf; ++j)
    for (int32_t i = 1; i < j; ++i) D[at(j, i, nbf)] = D[at(i, j, nbf)];
  for (int32_t j = 1; j <= nbf; ++j)
    for (int32_t i = 1; i <= nbf; ++i) S2[at(i, j, nbf)] = C[at(j, i, nbf)];
  // S2 holds C transposed, so S1 = D C^T here and the next product leaves C D C^T in D.
  sqmply_(nbf, S1, D, S2);
  sqmply_(nbf, D, C, S1);
  // Row numbers fill the first npair entries of lists and column numbers the next npair: with
  // npair = 3, k = 2 reads lists[1] and lists[4].
  for (int64_t k = 1; k <= npair; ++k) out[k - 1] = D[at(lists[k - 1], lists[npair + k - 1], nbf)];
}
