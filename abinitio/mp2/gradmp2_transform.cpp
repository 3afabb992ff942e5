// The gradient integral transformation: T, every MO integral with an
// occupied smaller index in its first pair, in one pass over the store.
#include <algorithm>

#include "abinitio/mp2/gradmp2.h"
#include "abinitio/mp2/gradmp2_index.h"

using ov::mp2::grad::el;
using ov::mp2::grad::kept;
using ov::mp2::grad::tab;

namespace {

// Second to fourth quarter and the store step for occupied MO i, once H
// holds (i nu|r): for every j >= i, (ij|kl) over the pairs (k,l) at or after
// (i,j) in row order.  screen: skip nu when |C(nu,j)| <= 1e-8.
void finish_row(int32_t o, int32_t N, int64_t npo, const double* C, int64_t M, const int32_t* IJ,
                const int32_t* IA, int32_t i, const double* H, double* w, double* S, double* Q, double* V, double* T,
                bool screen) {
  for (int32_t j = i; j <= N; ++j) {
    std::fill(w, w + M, 0.0);
    for (int32_t nu = 1; nu <= N; ++nu) {
      const double c = C[el(nu, j, N)];
      if (screen && !kept(c)) continue;
      const double* h = H + el(1, nu, M);
      for (int64_t r = 0; r < M; ++r) w[r] += c * h[r];
    }
    for (int32_t s = 1; s <= N; ++s)
      for (int32_t l = 1; l <= N; ++l) S[el(l, s, N)] = w[tab(IJ, N, l, s) - 1];
    std::fill(Q, Q + int64_t{N} * N, 0.0);
    for (int32_t k = i; k <= N; ++k)
      for (int32_t s = 1; s <= N; ++s) {
        const double c = C[el(s, k, N)];
        for (int32_t l = 1; l <= N; ++l) Q[el(l, k, N)] += S[el(l, s, N)] * c;
      }
    std::fill(V, V + int64_t{N} * N, 0.0);
    for (int32_t k = i; k <= N; ++k)
      for (int32_t l = (k == i ? j : k); l <= N; ++l) {
        double sum = 0.0;
        for (int32_t tau = 1; tau <= N; ++tau) sum += C[el(tau, l, N)] * Q[el(tau, k, N)];
        V[el(l, k, N)] = sum;
      }
    const int64_t r0 = tab(IA, N, i, j);
    for (int32_t k = i; k <= N; ++k)
      for (int32_t l = (k == i ? j : k); l <= N; ++l) {
        const int64_t s = tab(IA, N, k, l);
        T[el(r0, s, npo)] = V[el(l, k, N)];
        if (k <= o) T[el(s, r0, npo)] = V[el(l, k, N)];
      }
  }
}

}  // namespace

void rmp2gtr_(const int32_t& o, const int32_t& N, const int64_t& npo, const double* C, const int64_t& M,
              const double* G, const int32_t* IJ, const int32_t* IA, double* H, double* w, double* S, double* Q,
              double* V, double* T) {
  for (int32_t i = 1; i <= o; ++i) {
    std::fill(H, H + M * N, 0.0);
    for (int32_t nu = 1; nu <= N; ++nu) {
      double* h = H + el(1, nu, M);
      // Four columns of the store at a time, each read along its length.
      int32_t mu = 1;
      for (; mu + 3 <= N; mu += 4) {
        const double c0 = C[el(mu, i, N)], c1 = C[el(mu + 1, i, N)], c2 = C[el(mu + 2, i, N)],
                     c3 = C[el(mu + 3, i, N)];
        const double* g0 = G + el(1, tab(IJ, N, mu, nu), M);
        const double* g1 = G + el(1, tab(IJ, N, mu + 1, nu), M);
        const double* g2 = G + el(1, tab(IJ, N, mu + 2, nu), M);
        const double* g3 = G + el(1, tab(IJ, N, mu + 3, nu), M);
        for (int64_t r = 0; r < M; ++r) h[r] += c0 * g0[r] + c1 * g1[r] + c2 * g2[r] + c3 * g3[r];
      }
      for (; mu <= N; ++mu) {
        const double c = C[el(mu, i, N)];
        const double* g = G + el(1, tab(IJ, N, mu, nu), M);
        for (int64_t r = 0; r < M; ++r) h[r] += c * g[r];
      }
    }
    finish_row(o, N, npo, C, M, IJ, IA, i, H, w, S, Q, V, T, false);
  }
}

void rmp2gtrs_(const int32_t& o, const int32_t& N, const int64_t& npo, const double* C, const int64_t& M,
               const double* G, const int32_t* IJ, const int64_t* IOFF, const int32_t* IA, double* H, double* w,
               double* S, double* Q, double* V, double* T) {
  for (int32_t i = 1; i <= o; ++i) {
    std::fill(H, H + M * N, 0.0);
    for (int32_t mu = 1; mu <= N; ++mu) {
      const double c = C[el(mu, i, N)];
      if (!kept(c)) continue;
      for (int32_t nu = 1; nu <= N; ++nu) {
        const int64_t s = tab(IJ, N, mu, nu);
        double* h = H + el(1, nu, M);
        // Element (r, s): in row r of the triangle for r < s, in row s
        // (contiguous) for r >= s.
        for (int64_t r = 1; r < s; ++r) h[r - 1] += c * G[IOFF[r - 1] + s - 1];
        const double* row = G + IOFF[s - 1] - 1;
        for (int64_t r = s; r <= M; ++r) h[r - 1] += c * row[r];
      }
    }
    finish_row(o, N, npo, C, M, IJ, IA, i, H, w, S, Q, V, T, true);
  }
}
