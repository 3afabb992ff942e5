// The relaxed MP2 density and energy-weighted density over MOs, their
// transformation to the gradient basis, and the back-transformation of the
// amplitudes into the two-particle density.
#include <algorithm>
#include <vector>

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
  // Columns of T for the ov rows kc: gathered into nov-long vectors.
  auto gather = [&](int64_t col, double* out) {
    for (int64_t kc = 0; kc < nov; ++kc) out[kc] = T[el(S2i[kc], col, npo)];
  };
  // R by orbital: the v columns D(1..v, i) of orbital i follow one another.
  const auto Ri = [&](int32_t i) { return R + el(1, d(1, i), nov); };
  std::vector<double> Sx(static_cast<size_t>(nov * std::max(v, o)));
  // 3. Virtual block: W(o+b, o+a) += sum over i, kc of R(kc, ib) (kc|ia).
  for (int32_t i = 1; i <= o; ++i) {
    for (int32_t a = 1; a <= v; ++a) gather(tab(IA, N, i, o + a), Sx.data() + nov * (a - 1));
    ov::matrix::gemm('T', 'N', v, v, nov, 1.0, Ri(i), nov, Sx.data(), nov, 1.0, W + el(o + 1, o + 1, n), n);
  }
  for (int32_t a = o + 1; a <= N; ++a)
    for (int32_t b = a; b <= N; ++b) Wm(b, a) *= 2.0;
  // 4. Occupied-virtual block: W(o+a, i) += sum over j, kc of (kc|ij) R(kc, ja).
  for (int32_t j = 1; j <= o; ++j) {
    for (int32_t i = 1; i <= o; ++i) gather(tab(IA, N, i, j), Sx.data() + nov * (i - 1));
    ov::matrix::gemm('T', 'N', v, o, nov, 1.0, Ri(j), nov, Sx.data(), nov, 1.0, W + el(o + 1, 1, n), n);
  }
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = o + 1; a <= N; ++a) Wm(a, i) *= 4.0;
  // 5. Occupied block: W(i, j) += sum over a, kc of R(kc, ia) (kc|ja), i >= j;
  // R as an (nov v) x o matrix, one column per orbital.
  for (int32_t j = 1; j <= o; ++j) {
    for (int32_t a = 1; a <= v; ++a) gather(tab(IA, N, j, o + a), Sx.data() + nov * (a - 1));
    const int32_t ni = o - j + 1;
    ov::matrix::gemm('T', 'N', ni, 1, nov * v, 1.0, Ri(j), nov * v, Sx.data(), nov * v, 1.0, W + el(j, j, n), n);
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
  (void)D;  // D(a, i) = (i - 1) v + a: each orbital i's columns follow one another.
  (void)Z;
  (void)Ct;
  using ov::matrix::gemm;
  const int64_t n = nc, vv = v, oo = o;
  // The screened coefficients by orbital: Cv(a, mu) = C'(mu, o+a) and
  // Co(i, nu) = C'(nu, i), magnitudes of 1e-8 or less as 0 (their terms
  // are the ones the loops one element at a time skip).
  std::vector<double> Cv(static_cast<size_t>(vv * n)), Co(static_cast<size_t>(oo * n));
  for (int64_t mu = 1; mu <= n; ++mu) {
    for (int64_t a = 1; a <= vv; ++a) {
      const double x = Cc[el(mu, o + a, nc)];
      Cv[el(a, mu, vv)] = kept(x) ? x : 0.0;
    }
    for (int64_t i = 1; i <= oo; ++i) {
      const double x = Cc[el(mu, i, nc)];
      Co[el(i, mu, oo)] = kept(x) ? x : 0.0;
    }
  }
  // Gradient functions mu whose half-transformed blocks Zmu (rows x o, one
  // per mu) are formed by one product per occupied orbital.
  constexpr int64_t kMuBlock = 8;
  const auto half_block = [&](const double* src, int64_t rows, int64_t mu0, int64_t nmu, std::vector<double>& Zb) {
    // Zb(r, i, mu) = sum over a of src(r, (i-1)v + a) C'(mu, o+a).
    Zb.resize(static_cast<size_t>(rows * oo * nmu));
    for (int64_t i = 1; i <= oo; ++i)
      gemm('N', 'N', rows, nmu, vv, 1.0, src + rows * vv * (i - 1), rows, Cv.data() + vv * (mu0 - 1), vv, 0.0,
           Zb.data() + rows * (i - 1), rows * oo);
  };
  std::vector<double> Zb, Y;
  // 1. First pair: X (nov x m'), column K = IJ'(mu, nu) gets sum over i, a
  // of C'(nu, i) C'(mu, o+a) R~(:, ia) from both orders of an off-diagonal
  // pair, one term for a diagonal one.
  std::fill(X, X + nov * mc, 0.0);
  Y.resize(static_cast<size_t>(nov * n));
  for (int64_t mu0 = 1; mu0 <= n; mu0 += kMuBlock) {
    const int64_t nmu = std::min(kMuBlock, n - mu0 + 1);
    half_block(Rt, nov, mu0, nmu, Zb);
    for (int64_t mu = mu0; mu < mu0 + nmu; ++mu) {
      gemm('N', 'N', nov, n, oo, 1.0, Zb.data() + nov * oo * (mu - mu0), nov, Co.data(), oo, 0.0, Y.data(), nov);
      for (int32_t nu = 1; nu <= nc; ++nu) {
        const double* y = Y.data() + nov * (nu - 1);
        double* x = X + el(1, tab(IJc, nc, static_cast<int32_t>(mu), nu), nov);
        for (int64_t k = 0; k < nov; ++k) x[k] += y[k];
      }
    }
  }
  // 2. G (m' x nov) = X^T, in tiles.
  constexpr int64_t kTile = 64;
  for (int64_t K0 = 1; K0 <= mc; K0 += kTile)
    for (int64_t j0 = 1; j0 <= nov; j0 += kTile)
      for (int64_t K = K0; K < std::min(mc + 1, K0 + kTile); ++K)
        for (int64_t jb = j0; jb < std::min(nov + 1, j0 + kTile); ++jb) G[el(K, jb, mc)] = X[el(jb, K, nov)];
  // 3. Second pair into the packed upper triangle: element (K, L), L >= K,
  // with K = IJ'(nu, mu), gets sum over i of C'(nu, i) Zmu(L, i).  For a
  // given mu the rows K of its nu come at or after IJ'(1, mu) for nu <= mu
  // and at or after IJ'(nu, mu) for the first nu of a block past mu.
  std::fill(X, X + mc * (mc + 1) / 2, 0.0);
  constexpr int64_t kNuBlock = 32;
  Y.resize(static_cast<size_t>(mc * kNuBlock));
  for (int64_t mu0 = 1; mu0 <= n; mu0 += kMuBlock) {
    const int64_t nmu = std::min(kMuBlock, n - mu0 + 1);
    half_block(G, mc, mu0, nmu, Zb);
    for (int64_t mu = mu0; mu < mu0 + nmu; ++mu) {
      const double* Zmu = Zb.data() + mc * oo * (mu - mu0);
      for (int64_t nu0 = 1; nu0 <= n;) {
        const int64_t nu1 = nu0 <= mu ? std::min(mu, nu0 + kNuBlock - 1) : std::min(n, nu0 + kNuBlock - 1);
        const int64_t nnu = nu1 - nu0 + 1;
        int64_t first = mc;  // the smallest K of the block
        for (int64_t nu = nu0; nu <= nu1; ++nu)
          first = std::min<int64_t>(first, tab(IJc, nc, static_cast<int32_t>(nu), static_cast<int32_t>(mu)));
        const int64_t rows = mc - first + 1;
        gemm('N', 'N', rows, nnu, oo, 1.0, Zmu + (first - 1), mc, Co.data() + oo * (nu0 - 1), oo, 0.0, Y.data(), rows);
        for (int64_t nu = nu0; nu <= nu1; ++nu) {
          const int64_t K = tab(IJc, nc, static_cast<int32_t>(nu), static_cast<int32_t>(mu));
          const double* y = Y.data() + rows * (nu - nu0) - first;  // y[L] for L >= first
          double* row = X + IOFFc[K - 1] - 1;                       // row[L] is element (K, L)
          for (int64_t L = K; L <= mc; ++L) row[L] += y[L];
        }
        nu0 = nu1 + 1;
      }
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
