// Householder-QR eigen solver for real symmetric matrices: reduction to
// tridiagonal form with the reflections accumulated into Q, implicit QR with
// plane rotations and Wilkinson shifts (shifts accumulated in tau, the
// diagonal kept relative to it), then an ascending bubble sort that carries
// the eigenvector columns along.
#include <cmath>
#include <cstdint>
#include <utility>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "utils/alloc.h"

SsqeigScratch ssqeig_scratch;

namespace {

using ov::mat::Sq;

constexpr int32_t kDiagonalizationFailure = 93;
// A Wilkinson shift converges in two or three sweeps; without a cap a matrix
// that never converges would hang the job.
constexpr int kMaxSweepsPerEigenvalue = 50;
constexpr int64_t kIntsPerWord = 2;

// 1-based view of a vector.
template <class T>
struct Vec {
  T* p;
  T& operator()(int64_t i) const { return p[i - 1]; }
};
template <class T>
Vec(T*) -> Vec<T>;

int64_t int_words(int64_t n) { return (n + kIntsPerWord - 1) / kIntsPerWord; }

void release_scratch() {
  SsqeigScratch& s = ssqeig_scratch;
  const int64_t c = s.capacity;
  if (c <= 0) return;
  memjunk_(s.e, c);
  memjunk_(s.d, c);
  memjunk_(s.e2, c);
  memjunk_(s.u, c);
  memjunk_(s.perm_sorted, int_words(c));
  memjunk_(s.perm_column, int_words(c));
  memjunk_(s.perm_holder, int_words(c));
  s = SsqeigScratch{};
}

int32_t* grab_ints(int64_t n) { return reinterpret_cast<int32_t*>(memgrab_(int_words(n), "SSQEIG", 1)); }

bool lower_triangle_finite(int64_t n, const Sq<double>& a) {
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = j; i <= n; ++i)
      if (!std::isfinite(a(i, j))) return false;
  return true;
}

// Step 1: A's lower triangle becomes the Householder vectors (below the
// diagonal of columns 1 .. n-2); d and e the tridiagonal.  e doubles as p and
// q of each step at indices k+1 .. n.
void householder(int64_t n, const Sq<double>& a, const Vec<double>& e, const Vec<double>& d,
                 const Vec<double>& e2, const Vec<double>& u) {
  d(1) = a(1, 1);
  for (int64_t k = 1; k <= n - 2; ++k) {
    double x = a(k + 1, k);
    double sigma = 0.0;
    for (int64_t i = k + 2; i <= n; ++i) sigma += a(i, k) * a(i, k);
    a(k + 1, k) = 0.0;
    if (sigma > 0.0) {
      sigma += x * x;
      const double s = x >= 0.0 ? 1.0 : -1.0;
      const double r = std::sqrt(sigma);
      double gamma = s / (2.0 * r);
      u(k + 1) = std::sqrt(gamma * x + 0.5);
      a(k + 1, k) = u(k + 1);
      gamma /= u(k + 1);
      for (int64_t i = k + 2; i <= n; ++i) {
        u(i) = gamma * a(i, k);
        a(i, k) = u(i);
      }
      x = -s * r;

      // p = A u over the trailing block, read from the lower triangle.
      const Vec<double>& p = e;
      for (int64_t j = k + 1; j <= n; ++j) {
        double sum = 0.0;
        for (int64_t i = k + 1; i <= n; ++i) sum += (j >= i ? a(j, i) : a(i, j)) * u(i);
        p(j) = sum;
      }
      double K = 0.0;
      for (int64_t j = k + 1; j <= n; ++j) K += u(j) * p(j);
      const Vec<double>& q = e;
      for (int64_t j = k + 1; j <= n; ++j) q(j) = p(j) - K * u(j);
      for (int64_t j = k + 1; j <= n; ++j)
        for (int64_t i = j; i <= n; ++i) a(i, j) -= 2.0 * (u(i) * q(j) + q(i) * u(j));
    }
    e(k) = x;
    e2(k) = x * x;
    d(k + 1) = a(k + 1, k + 1);
  }
  if (n >= 2) {
    e(n - 1) = a(n, n - 1);
    e2(n - 1) = e(n - 1) * e(n - 1);
    d(n) = a(n, n);
  }
  e2(n) = 0.0;
}

// Step 2: A becomes Q = H1 H2 ... H(n-2), applied from the last reflection on.
void accumulate(int64_t n, const Sq<double>& a) {
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= j; ++i) a(i, j) = i == j ? 1.0 : 0.0;
  for (int64_t l = n - 1; l >= 2; --l) {
    const int64_t k = l - 1;  // the reflection of step k lies in column k
    for (int64_t c = l + 1; c <= n; ++c) {
      double t = 0.0;
      for (int64_t i = l; i <= n; ++i) t += a(i, c) * a(i, k);
      t *= 2.0;
      for (int64_t i = l; i <= n; ++i) a(i, c) -= t * a(i, k);
    }
    const double ul = a(l, k);
    for (int64_t i = l; i <= n; ++i) a(i, l) = -2.0 * ul * a(i, k);
    a(l, l) += 1.0;
  }
  for (int64_t i = 2; i <= n; ++i) a(i, 1) = 0.0;
}

// Step 3: eigenvalues into E(1..n) in the order they converge; the rotations
// are applied to the columns of A.
void shifted_qr(int64_t n, const Sq<double>& a, const Vec<double>& E, const Vec<double>& e,
                const Vec<double>& d, const Vec<double>& e2) {
  double tau = 0.0;
  e(n) = 0.0;
  e2(n) = 0.0;
  for (int64_t m = n - 1; m >= 1; --m) {
    int sweeps = 0;
    // Written so that a NaN (from squares that overflow) counts as not
    // converged and reaches the cap instead of passing as an eigenvalue.
    while (!(e2(m) <= 1e-18)) {
      if (++sweeps > kMaxSweepsPerEigenvalue) ovexit_(kDiagonalizationFailure);
      const double b = (d(m) + d(m + 1)) / 2.0;
      const double h0 = (d(m) - d(m + 1)) / 2.0;
      const double rho = std::sqrt(h0 * h0 + e2(m));
      const double l1 = b + rho;
      const double l2 = b - rho;
      const double mu = std::fabs(d(m + 1) - l1) >= std::fabs(d(m + 1) - l2) ? l2 : l1;
      tau += mu;

      double c = 1.0;
      double g = d(1) - mu;
      double P = g * g + e2(1);
      double p = std::sqrt(P);
      double h = g;
      for (int64_t i = 1; i <= m; ++i) {
        const double c0 = c;
        double s = 0.0;
        double s2 = 0.0;
        // A rotation needs p > 0; only an exact zero is skipped, so small
        // matrices and near-degenerate pairs are still rotated.
        if (P == 0.0) {
          c = 1.0;
        } else {
          s = e(i) / p;
          s2 = e2(i) / P;
          c = h / p;
          double* ci = &a(1, i);
          double* cj = &a(1, i + 1);
          for (int64_t r = 0; r < n; ++r) {
            const double x = ci[r];
            const double y = cj[r];
            ci[r] = c * x + s * y;
            cj[r] = c * y - s * x;
          }
        }
        const double f = d(i + 1) - mu;
        const double t = (g + f) * s2;
        d(i) = g + t;
        g = f - t;
        h = f * c - s * c0 * e(i);
        if (i == m) {
          e(m) = h * s;
          e2(m) = h * h * s2;
        } else {
          P = h * h + e2(i + 1);
          p = std::sqrt(P);
          e(i) = p * s;
          e2(i) = P * s2;
        }
      }
      d(m + 1) = g;
    }
    E(m + 1) = tau + d(m + 1);
    e(m) = 0.0;
    e2(m) = 0.0;
  }
  E(1) = tau + d(1);
}

// Step 4: ascending order; ties keep the order the iteration produced.
void sort_columns(int64_t n, const Sq<double>& a, const Vec<double>& E, const Vec<int32_t>& from,
                  const Vec<int32_t>& column_of, const Vec<int32_t>& holder) {
  for (int64_t i = 1; i <= n; ++i) {
    from(i) = static_cast<int32_t>(i);       // sorted position -> unsorted position
    column_of(i) = static_cast<int32_t>(i);  // unsorted position -> column holding it
    holder(i) = static_cast<int32_t>(i);     // column -> unsorted position it holds
  }
  for (int64_t m = n - 1; m >= 1; --m)
    for (int64_t i = 1; i <= m; ++i)
      if (E(i + 1) < E(i)) {
        std::swap(E(i), E(i + 1));
        std::swap(from(i), from(i + 1));
      }
  for (int64_t j = 1; j <= n - 1; ++j) {
    const int32_t want = from(j);
    const int64_t c = column_of(want);
    if (c == j) continue;
    double* cj = &a(1, j);
    double* cc = &a(1, c);
    for (int64_t r = 0; r < n; ++r) std::swap(cj[r], cc[r]);
    const int32_t displaced = holder(j);
    column_of(displaced) = static_cast<int32_t>(c);
    holder(c) = displaced;
    column_of(want) = static_cast<int32_t>(j);
    holder(j) = want;
  }
}

}  // namespace

void ssqeig_ab0_(const int64_t& n) {
  release_scratch();
  if (n <= 0) return;
  SsqeigScratch s;
  s.e = memgrab_(n, "SSQEIG", 1);
  s.d = memgrab_(n, "SSQEIG", 1);
  s.e2 = memgrab_(n, "SSQEIG", 1);
  s.u = memgrab_(n, "SSQEIG", 1);
  s.perm_sorted = grab_ints(n);
  s.perm_column = grab_ints(n);
  s.perm_holder = grab_ints(n);
  s.capacity = n;
  ssqeig_scratch = s;
}

void ssqeig_ab_(const int32_t& n, double* A, double* E) {
  if (n <= 0) return;
  if (n > ssqeig_scratch.capacity) ssqeig_ab0_(static_cast<int64_t>(n));
  const SsqeigScratch& s = ssqeig_scratch;
  ssqeig_ab1_(n, A, E, s.e, s.d, s.e2, s.perm_sorted, s.perm_column, s.perm_holder, s.u);
}

void ssqeig_ab1_(const int32_t& n, double* A, double* E, double* e, double* d, double* e2,
                 int32_t* perm_sorted, int32_t* perm_column, int32_t* perm_holder, double* u) {
  if (n <= 0) return;
  const Sq a{A, n};
  // A NaN or infinity would keep the off-diagonal above the limit for ever.
  if (!lower_triangle_finite(n, a)) ovexit_(kDiagonalizationFailure);
  const Vec ev{E};
  const Vec ee{e};
  const Vec dd{d};
  const Vec ee2{e2};
  householder(n, a, ee, dd, ee2, Vec{u});
  accumulate(n, a);
  shifted_qr(n, a, ev, ee, dd, ee2);
  sort_columns(n, a, ev, Vec{perm_sorted}, Vec{perm_column}, Vec{perm_holder});
}
