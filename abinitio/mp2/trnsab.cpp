#include "abinitio/mp2/trnsab.h"

#include <algorithm>

#include "abinitio/twoint/supermatrix.h"

namespace {

using ov::twoint::pair_of;

// Coefficients at most this in magnitude are skipped on the packed store:
// their terms lie below the accuracy of the integrals.
constexpr double kScreen = 1.0e-8;

bool screened(double c) { return c <= kScreen && c >= -kScreen; }

// 0-based element (r, c), 1-based, of a column-major matrix.
int64_t at(int64_t r, int64_t c, int64_t ld) { return (c - 1) * ld + (r - 1); }

// The store and the orbital sizes every quarter step reads; packed when off
// is set.
struct Store {
  const double* G;
  int64_t npair;
  const int64_t* off;
  int32_t nbf;
  const int32_t* ia;
  bool packed() const { return off != nullptr; }
  int64_t pair(int32_t p, int32_t q) const { return pair_of(ia, nbf, p, q); }
};

// H(P, n) = sum over m of (P|pair(m, n)) C(m, i).  Square store: four store
// columns per sweep over P, then the last nbf mod 4 one at a time.  Packed
// store: the coefficient outer, screened, each column pair(m, n) read along
// its row of the triangle above P and down its column below.
void first_quarter(const Store& s, const double* C, int32_t i, double* H) {
  const int32_t nbf = s.nbf;
  const int64_t np = s.npair;
  std::fill(H, H + np * nbf, 0.0);
  const double* c = C + int64_t{i - 1} * nbf;
  if (!s.packed()) {
    const int32_t m4 = nbf - nbf % 4;
    for (int32_t n = 1; n <= nbf; ++n) {
      double* t = H + int64_t{n - 1} * np;
      auto col = [&](int32_t m) { return s.G + (s.pair(m, n) - 1) * np; };
      for (int32_t m = 1; m <= m4; m += 4) {
        const double c0 = c[m - 1], c1 = c[m], c2 = c[m + 1], c3 = c[m + 2];
        const double *g0 = col(m), *g1 = col(m + 1), *g2 = col(m + 2), *g3 = col(m + 3);
        for (int64_t P = 0; P < np; ++P) t[P] += g0[P] * c0 + g1[P] * c1 + g2[P] * c2 + g3[P] * c3;
      }
      for (int32_t m = m4 + 1; m <= nbf; ++m) {
        const double cm = c[m - 1];
        const double* g0 = col(m);
        for (int64_t P = 0; P < np; ++P) t[P] += g0[P] * cm;
      }
    }
    return;
  }
  for (int32_t m = 1; m <= nbf; ++m) {
    const double cm = c[m - 1];
    if (screened(cm)) continue;
    for (int32_t n = 1; n <= nbf; ++n) {
      const int64_t R = s.pair(m, n);
      double* t = H + int64_t{n - 1} * np;
      for (int64_t P = 1; P < R; ++P) t[P - 1] += cm * s.G[s.off[P - 1] + R - 1];
      const double* row = s.G + s.off[R - 1] - 1;
      for (int64_t P = R; P <= np; ++P) t[P - 1] += cm * row[P];
    }
  }
}

// h(P) = sum over n of H(P, n) C(n, j) (screened on the packed store), then
// Q(k, l) = h(pair(k, l)) in both triangles.
void second_quarter(const Store& s, const double* C, int32_t j, const double* H, double* h, double* Q) {
  const int32_t nbf = s.nbf;
  const int64_t np = s.npair;
  std::fill(h, h + np, 0.0);
  const double* c = C + int64_t{j - 1} * nbf;
  for (int32_t n = 1; n <= nbf; ++n) {
    const double cn = c[n - 1];
    if (s.packed() && screened(cn)) continue;
    const double* t = H + int64_t{n - 1} * np;
    for (int64_t P = 0; P < np; ++P) h[P] += cn * t[P];
  }
  for (int32_t l = 1; l <= nbf; ++l)
    for (int32_t k = 1; k <= nbf; ++k) Q[at(k, l, nbf)] = h[s.pair(k, l) - 1];
}

// g(k) = sum over l of Q(k, l) C(l, p); no screen.
void third_quarter(int32_t nbf, const double* C, int32_t p, const double* Q, double* g) {
  std::fill(g, g + nbf, 0.0);
  const double* c = C + int64_t{p - 1} * nbf;
  for (int32_t l = 1; l <= nbf; ++l) {
    const double cl = c[l - 1];
    const double* q = Q + int64_t{l - 1} * nbf;
    for (int32_t k = 0; k < nbf; ++k) g[k] += q[k] * cl;
  }
}

// sum over k of g(k) C(k, b); no screen.
double fourth_quarter(int32_t nbf, const double* C, int32_t b, const double* g) {
  const double* c = C + int64_t{b - 1} * nbf;
  double z = 0.0;
  for (int32_t k = 0; k < nbf; ++k) z += g[k] * c[k];
  return z;
}

void alpha_beta_block(const Store& s, int32_t range, int32_t ncore, int32_t na, const double* CA, const double* CB,
                      double* H, double* h, double* Q, double* g, double* f, double* W) {
  const int32_t nbf = s.nbf;
  const int32_t ilast = range == 1 ? na : nbf;
  if (ilast - ncore < 1) return;
  for (int32_t i = ncore + 1; i <= ilast; ++i) {
    first_quarter(s, CA, i, H);
    for (int32_t j = i; j <= nbf; ++j) {
      const int64_t r = s.pair(i, j);
      second_quarter(s, CA, j, H, h, Q);
      for (int32_t k = ncore + 1; k <= nbf; ++k) {
        third_quarter(nbf, CB, k, Q, g);
        for (int32_t l = k; l <= nbf; ++l) f[l - 1] = fourth_quarter(nbf, CB, l, g);
        for (int32_t l = k; l <= nbf; ++l) W[at(r, s.pair(l, k), s.npair)] = f[l - 1];
      }
    }
  }
}

void ov_block(const Store& s, int32_t spin, int32_t ncore, int32_t na, int32_t nb, const double* CA, const double* CB,
              double* H, double* h, double* Q, double* g, double* T) {
  if (spin < 1 || spin > 3) return;
  const int32_t nbf = s.nbf;
  const bool same = spin != 3;
  const double* C1 = spin == 2 ? CB : CA;
  const double* C2 = spin == 1 ? CA : CB;
  const int32_t occ1 = spin == 2 ? nb : na, occ2 = spin == 1 ? na : nb;
  const int64_t vir1 = nbf - occ1, vir2 = nbf - occ2;
  if (occ1 - ncore < 1) return;
  const int64_t N = int64_t{occ1 - ncore} * vir1;    // same spin: order of the triangle
  const int64_t NB = int64_t{nb - ncore} * (nbf - nb);  // alpha-beta: row length
  for (int32_t i = ncore + 1; i <= occ1; ++i) {
    first_quarter(s, C1, i, H);
    for (int32_t a = occ1 + 1; a <= nbf; ++a) {
      const int64_t P = (i - ncore - 1) * vir1 + (a - occ1);
      const int64_t base = same ? P * (2 * N - P + 1) / 2 - N : (P - 1) * NB;
      second_quarter(s, C1, a, H, h, Q);
      for (int32_t j = same ? i : ncore + 1; j <= occ2; ++j) {
        third_quarter(nbf, C2, j, Q, g);
        const int64_t row = base + (j - ncore - 1) * vir2 - occ2;  // + b: 1-based position
        for (int32_t b = same && j == i ? a : occ2 + 1; b <= nbf; ++b) T[row + b - 1] = fourth_quarter(nbf, C2, b, g);
      }
    }
  }
}

}  // namespace

void trnsab_(int32_t range, int32_t ncore, int32_t na, int32_t /*nb*/, int32_t nbf, const double* CA, const double* CB,
             int64_t npair, const double* G, const int32_t* ia, double* H, double* h, double* Q, double* g, double* f,
             double* W) {
  alpha_beta_block({G, npair, nullptr, nbf, ia}, range, ncore, na, CA, CB, H, h, Q, g, f, W);
}

void trnsabs_(int32_t range, int32_t ncore, int32_t na, int32_t /*nb*/, int32_t nbf, const double* CA,
              const double* CB, int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* h,
              double* Q, double* g, double* f, double* W) {
  ov::twoint::set_pair_offsets(npair, off);
  alpha_beta_block({G, npair, off, nbf, ia}, range, ncore, na, CA, CB, H, h, Q, g, f, W);
}

void ump2etr_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
              int64_t npair, const double* G, const int32_t* ia, double* H, double* h, double* Q, double* g,
              double* T) {
  ov_block({G, npair, nullptr, nbf, ia}, spin, ncore, na, nb, CA, CB, H, h, Q, g, T);
}

void ump2etrs_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
               int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* h, double* Q,
               double* g, double* T) {
  ov::twoint::set_pair_offsets(npair, off);
  ov_block({G, npair, off, nbf, ia}, spin, ncore, na, nb, CA, CB, H, h, Q, g, T);
}
