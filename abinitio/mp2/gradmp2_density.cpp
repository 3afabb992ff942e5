// The relaxed MP2 density and energy-weighted density over MOs, their
// transformation to the gradient basis, and the back-transformation of the
// amplitudes into the two-particle density.
#include <algorithm>

#include "abinitio/matrix/blas.h"
#include "abinitio/mp2/gradmp2.h"
#include "abinitio/mp2/gradmp2_index.h"

using ov::mp2::grad::el;
using ov::mp2::grad::kept;
using ov::mp2::grad::tab;
using ov::mp2::grad::TBlock;

namespace {

int64_t pk(int64_t p, int64_t q) { return p >= q ? p * (p - 1) / 2 + q : q * (q - 1) / 2 + p; }

double sum_products(int64_t n, const double* x, const double* y) {
  double s = 0.0;
  for (int64_t k = 0; k < n; ++k) s += x[k] * y[k];
  return s;
}

// y += a x over n elements.
void axpy(int64_t n, double a, const double* x, double* y) {
  for (int64_t k = 0; k < n; ++k) y[k] += a * x[k];
}

}  // namespace

void formden_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t* IJ, const int32_t* IA,
              const int32_t* D, const double* eps, const int64_t& noo, const int64_t& nvv, const int64_t& nov,
              const int64_t& npo, const int64_t& M, const double* T, double* R, const double* Pvv, const double* Poo,
              const double* z, int32_t* S2i, double* S2, double* S1, double* W, double* P) {
  (void)IJ;
  (void)M;
  const TBlock t{T, npo, IA, N};
  const int64_t n = N;
  auto Pm = [P, n](int32_t p, int32_t q) -> double& { return P[el(p, q, n)]; };
  auto Wm = [W, n](int32_t p, int32_t q) -> double& { return W[el(p, q, n)]; };
  auto d = [D, v](int32_t a, int32_t i) -> int64_t { return D[el(a, i, v)]; };
  std::fill(P, P + n * n, 0.0);
  std::fill(W, W + n * n, 0.0);
  // 1.
  for (int32_t a = 1; a <= v; ++a)
    for (int32_t b = 1; b <= v; ++b) Pm(o + a, o + b) = Pvv[pk(a, b) - 1];
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t j = 1; j <= o; ++j) Pm(i, j) = -Poo[pk(i, j) - 1];
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a) Pm(o + a, i) = z[d(a, i) - 1];
  // 2. Row of T for every ov index.
  for (int32_t k = 1; k <= o; ++k)
    for (int32_t c = 1; c <= v; ++c) S2i[d(c, k) - 1] = tab(IA, N, k, o + c);
  auto gather = [&](int64_t col) {
    for (int64_t kc = 0; kc < nov; ++kc) S1[kc] = T[el(S2i[kc], col, npo)];
  };
  // 3. Virtual block.
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = o + 1; a <= N; ++a) {
      gather(tab(IA, N, i, a));
      for (int32_t b = a; b <= N; ++b) Wm(b, a) += sum_products(nov, R + el(1, d(b - o, i), nov), S1);
    }
  for (int32_t a = o + 1; a <= N; ++a)
    for (int32_t b = a; b <= N; ++b) Wm(b, a) *= 2.0;
  // 4. Occupied-virtual block.
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t j = 1; j <= o; ++j) {
      gather(tab(IA, N, i, j));
      for (int32_t a = o + 1; a <= N; ++a) Wm(a, i) += sum_products(nov, S1, R + el(1, d(a - o, j), nov));
    }
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = o + 1; a <= N; ++a) Wm(a, i) *= 4.0;
  // 5. Occupied block.
  for (int32_t j = 1; j <= o; ++j)
    for (int32_t a = o + 1; a <= N; ++a) {
      gather(tab(IA, N, j, a));
      for (int32_t i = j; i <= o; ++i) Wm(i, j) += sum_products(nov, R + el(1, d(a - o, i), nov), S1);
    }
  for (int32_t j = 1; j <= o; ++j)
    for (int32_t i = j; i <= o; ++i) Wm(i, j) *= 2.0;
  // 6. The orbital energy of the column index.
  for (int32_t p = 1; p <= N; ++p)
    for (int32_t q = p; q <= N; ++q) Wm(q, p) -= eps[p - 1] * Pm(q, p);
  // 7., 8. The response term of the occupied block.
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a) S2[d(a, i) - 1] = Pm(o + a, i);
  for (int32_t j = 1; j <= o; ++j)
    for (int32_t i = j; i <= o; ++i) {
      for (int32_t k = 1; k <= o; ++k)
        for (int32_t a = 1; a <= v; ++a)
          S1[d(a, k) - 1] = 4.0 * t(k, o + a, i, j) - t(j, k, i, o + a) - t(i, k, j, o + a);
      Wm(i, j) -= 0.5 * sum_products(nov, S2, S1);
    }
  // 9. The virtual block of P, off-diagonal elements doubled.
  for (int32_t a = 1; a <= v; ++a)
    for (int32_t b = 1; b <= a; ++b) S2[pk(a, b) - 1] = (a == b ? 1.0 : 2.0) * Pm(o + a, o + b);
  for (int32_t j = 1; j <= o; ++j)
    for (int32_t i = j; i <= o; ++i) {
      for (int32_t a = 1; a <= v; ++a)
        for (int32_t b = 1; b <= a; ++b)
          S1[pk(a, b) - 1] = 4.0 * t(i, j, o + a, o + b) - t(i, o + a, j, o + b) - t(i, o + b, j, o + a);
      Wm(i, j) -= 0.5 * sum_products(nvv, S2, S1);
    }
  // 10. The occupied block of P (already negated).
  for (int32_t k = 1; k <= o; ++k)
    for (int32_t l = 1; l <= k; ++l) S2[pk(k, l) - 1] = (k == l ? 1.0 : 2.0) * Pm(k, l);
  for (int32_t j = 1; j <= o; ++j)
    for (int32_t i = j; i <= o; ++i) {
      for (int32_t k = 1; k <= o; ++k)
        for (int32_t l = 1; l <= k; ++l)
          S1[pk(k, l) - 1] = 4.0 * t(i, j, k, l) - t(std::min(i, k), std::max(i, k), j, l) -
                             t(std::min(i, l), std::max(i, l), j, k);
      Wm(i, j) -= 0.5 * sum_products(noo, S2, S1);
    }
  // 11., 12.
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = o + 1; a <= N; ++a) {
      Pm(a, i) *= 0.5;
      Wm(a, i) *= 0.5;
    }
  for (int32_t p = 1; p <= N; ++p)
    for (int32_t q = p + 1; q <= N; ++q) {
      Pm(p, q) = Pm(q, p);
      Wm(p, q) = Wm(q, p);
    }
  // 13.
  for (int64_t k = 0; k < nov * nov; ++k) R[k] *= -0.5;
}

void onetr_(const int32_t& nc, const int32_t& N, const double* Cc, const double* Ct, double* H, const double* Xin,
            double* Xout) {
  const int64_t n = N, m = nc;
  std::fill(H, H + n * m, 0.0);
  for (int64_t mu = 1; mu <= m; ++mu)
    for (int64_t q = 1; q <= n; ++q) axpy(n, Ct[el(q, mu, n)], Xin + el(1, q, n), H + el(1, mu, n));
  // Xin is consumed: Xout may be the same array.
  std::fill(Xout, Xout + m * m, 0.0);
  for (int64_t mu = 1; mu <= m; ++mu)
    for (int64_t q = 1; q <= n; ++q) axpy(m, H[el(q, mu, n)], Cc + el(1, q, m), Xout + el(1, mu, m));
}

void trnsform_(const int32_t& o, const int32_t& v, const int32_t& N, const int32_t& nc, const int64_t& mc,
               const int64_t& nov, const int32_t* IJc, const int64_t* IOFFc, const int32_t* D, const double* Cc,
               double* Ct, double* G, double* Z, const double* Rt, double* W, double* P, double* X) {
  for (int32_t p = 1; p <= N; ++p)
    for (int32_t mu = 1; mu <= nc; ++mu) Ct[el(p, mu, N)] = Cc[el(mu, p, nc)];
  onetr_(nc, N, Cc, Ct, G, W, W);
  onetr_(nc, N, Cc, Ct, G, P, P);
  backtr_(o, v, nc, mc, nov, IJc, IOFFc, D, Cc, Rt, X, G, Z, Ct);
}

void backtr_(const int32_t& o, const int32_t& v, const int32_t& nc, const int64_t& mc, const int64_t& nov,
             const int32_t* IJc, const int64_t* IOFFc, const int32_t* D, const double* Cc, const double* Rt,
             double* X, double* G, double* Z, double* Ct) {
  auto c = [Cc, nc](int32_t mu, int32_t p) { return Cc[el(mu, p, nc)]; };
  auto d = [D, v](int32_t a, int32_t i) -> int64_t { return D[el(a, i, v)]; };
  // 1. First pair: X (nov x m') column K = IJ'(mu,nu).
  std::fill(X, X + nov * mc, 0.0);
  for (int32_t mu = 1; mu <= nc; ++mu) {
    for (int32_t i = 1; i <= o; ++i) std::fill(Z + el(1, i, mc), Z + el(1, i, mc) + nov, 0.0);
    for (int32_t a = 1; a <= v; ++a) {
      const double cma = c(mu, o + a);
      if (!kept(cma)) continue;
      for (int32_t i = 1; i <= o; ++i) axpy(nov, cma, Rt + el(1, d(a, i), nov), Z + el(1, i, mc));
    }
    for (int32_t nu = 1; nu <= nc; ++nu) {
      const int64_t K = tab(IJc, nc, mu, nu);
      for (int32_t i = 1; i <= o; ++i) {
        const double cni = c(nu, i);
        if (kept(cni)) axpy(nov, cni, Z + el(1, i, mc), X + el(1, K, nov));
      }
    }
  }
  // 2. G (m' x nov) = X^T.
  for (int64_t K = 1; K <= mc; ++K)
    for (int64_t jb = 1; jb <= nov; ++jb) G[el(K, jb, mc)] = X[el(jb, K, nov)];
  // 3. Second pair into the packed upper triangle.
  std::fill(X, X + mc * (mc + 1) / 2, 0.0);
  for (int32_t mu = 1; mu <= nc; ++mu) {
    std::fill(Z, Z + o * mc, 0.0);
    for (int32_t a = 1; a <= v; ++a) {
      const double cma = c(mu, o + a);
      if (!kept(cma)) continue;
      for (int32_t i = 1; i <= o; ++i) axpy(mc, cma, G + el(1, d(a, i), mc), Z + el(1, i, mc));
    }
    for (int32_t nu = 1; nu <= nc; ++nu) {
      const int64_t K = tab(IJc, nc, nu, mu);
      std::fill(Ct, Ct + mc, 0.0);
      for (int32_t i = 1; i <= o; ++i) {
        const double cni = c(nu, i);
        if (kept(cni)) axpy(mc - K + 1, cni, Z + el(K, i, mc), Ct + (K - 1));
      }
      double* row = X + IOFFc[K - 1] - 1;  // row[L] is element (K, L)
      for (int64_t L = K; L <= mc; ++L) row[L] += Ct[L - 1];
    }
  }
  // 4. A diagonal pair received one order only.
  const double two = 2.0;
  const int one = 1;
  for (int32_t mu = 1; mu <= nc; ++mu) {
    const int64_t K = tab(IJc, nc, mu, mu);
    for (int64_t L = 1; L <= K; ++L) X[IOFFc[L - 1] + K - 1] *= 2.0;
    const int cnt = static_cast<int>(mc - K + 1);
    dscal_(&cnt, &two, X + IOFFc[K - 1] + K - 1, &one);
  }
}
