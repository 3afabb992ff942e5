#include "abinitio/scf/diis.h"

#include <algorithm>
#include <cmath>

#include "abinitio/matrix/inverse.h"
#include "abinitio/matrix/kernels.h"

using ov::mat::Sq;

namespace {

constexpr int32_t kSlots = 10;
constexpr int32_t kOrder = kSlots + 1;  // stored vectors plus the constraint row

// Slot (1..10) of the vector of step v.
int32_t slot_of(int64_t v) {
  const int32_t s = static_cast<int32_t>(v % kSlots);
  return s == 0 ? kSlots : s;
}

// Lower triangle of S P F - F P S, column by column, into e (ntt values).
void error_vector(const int32_t& n, const double* F, const double* P, const double* S,
                  double* work, double* e) {
  const int64_t nn = static_cast<int64_t>(n) * n;
  double* W1 = work;
  double* W2 = work + nn;
  double* W3 = work + 2 * nn;
  double* W4 = work + 3 * nn;
  expand_(n, P, W1);
  expand_(n, S, W2);
  sqmply_(n, W3, W1, W2);   // P S
  expand_(n, F, W1);
  sqmply_(n, W4, W1, W3);   // F P S
  tsqmply_(n, W2, W3, W1);  // (P S)^T F = S P F
  const Sq spf{W2, n};
  const Sq fps{W4, n};
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = j; i <= n; ++i) *e++ = spf(i, j) - fps(i, j);
}

double dot(int64_t len, const double* a, const double* b) {
  double s = 0.0;
  for (int64_t i = 0; i < len; ++i) s += a[i] * b[i];
  return s;
}

// Brings B up to date for step k (error vectors of len values) and solves the
// DIIS system.  On success c[0 .. m-2] are the coefficients of the stored
// vectors in chronological order and the result is m - 1; 0 when singular.
int32_t solve(double* B, int32_t k, const double* Estore, int64_t len, double* c) {
  const int32_t m = std::min(k + 1, kOrder);
  const int32_t s = slot_of(k);
  const double* enew = Estore + (s - 1) * len;
  auto eslot = [&](int32_t slot) { return Estore + (slot - 1) * len; };
  const Sq b{B, kOrder};

  b(1, 1) = 0.0;
  if (k <= kSlots) {
    b(k + 1, 1) = -1.0;
    for (int32_t col = 2; col <= k + 1; ++col) b(k + 1, col) = 2.0 * dot(len, eslot(col - 1), enew);
  } else {
    // Drop the oldest vector: the lower triangle of rows and columns 3..11
    // moves up and left by one (each read precedes the write over it).
    for (int32_t col = 2; col <= kOrder - 1; ++col)
      for (int32_t r = col; r <= kOrder - 1; ++r) b(r, col) = b(r + 1, col + 1);
    for (int32_t col = 2; col <= kOrder; ++col)
      b(kOrder, col) = 2.0 * dot(len, eslot(slot_of(int64_t{k} - kOrder + col)), enew);
  }
  for (int32_t col = 1; col < m; ++col)
    for (int32_t r = col; r <= m; ++r) b(col, r) = b(r, col);

  double A[kOrder * kOrder];
  const Sq a{A, m};
  for (int32_t col = 1; col <= m; ++col)
    for (int32_t r = 1; r <= m; ++r) a(r, col) = b(r, col);
  double done = 0.0;
  int32_t L[kOrder], M[kOrder];
  minv_(A, m, done, L, M);
  if (done == 0.0) return 0;
  // [lambda, c] = A^-1 [-1, 0, .., 0].
  for (int32_t i = 1; i < m; ++i) c[i - 1] = -a(i + 1, 1);
  return m - 1;
}

// Slot of the i-th stored vector in chronological order at step k.
int32_t chronological_slot(int32_t i, int32_t k) {
  return k <= kSlots ? i : ((i + k % kSlots - 1) % kSlots) + 1;
}

// F_ext = sum of c_i times the stored Fock matrices (len values each).
void combine(const double* c, int32_t nvec, int32_t k, const double* Fstore, int64_t len,
             int64_t offset, int64_t count, double* Fext) {
  for (int64_t p = 0; p < count; ++p) Fext[p] = 0.0;
  for (int32_t i = 1; i <= nvec; ++i) {
    const double* f = Fstore + (chronological_slot(i, k) - 1) * len + offset;
    const double ci = c[i - 1];
    for (int64_t p = 0; p < count; ++p) Fext[p] += ci * f[p];
  }
}

}  // namespace

bool dodiis_(const double* F, double* Fstore, int32_t& k, const int32_t& n, const double* P,
             const double* S, double* work, double* Estore, double* B, double* Fext, double& err,
             const int64_t& ntt) {
  const int32_t s = slot_of(k);
  std::copy(F, F + ntt, Fstore + (s - 1) * ntt);
  double* e = Estore + (s - 1) * ntt;
  error_vector(n, F, P, S, work, e);
  err = damax_(ntt, e);

  double c[kSlots];
  const int32_t nvec = solve(B, k, Estore, ntt, c);
  if (nvec > 0)
    combine(c, nvec, k, Fstore, ntt, 0, ntt, Fext);
  else
    std::copy(F, F + ntt, Fext);
  ++k;
  return nvec > 0;
}

bool dodiisu_(const double* Fa, const double* Fb, double* Fstore, int32_t& k, const int32_t& n, const double* Pa,
              const double* Pb, const double* S, double* work, double* Estore, double* B, double* Fext_a,
              double* Fext_b, double& err, const int64_t& ntt) {
  const int64_t len = 2 * ntt;
  const int32_t s = slot_of(k);
  double* f = Fstore + (s - 1) * len;
  std::copy(Fa, Fa + ntt, f);
  std::copy(Fb, Fb + ntt, f + ntt);
  double* e = Estore + (s - 1) * len;
  error_vector(n, Fa, Pa, S, work, e);
  error_vector(n, Fb, Pb, S, work, e + ntt);
  err = damax_(len, e);

  double c[kSlots];
  const int32_t nvec = solve(B, k, Estore, len, c);
  if (nvec > 0) {
    combine(c, nvec, k, Fstore, len, 0, ntt, Fext_a);
    combine(c, nvec, k, Fstore, len, ntt, ntt, Fext_b);
  } else {
    std::copy(Fa, Fa + ntt, Fext_a);
    std::copy(Fb, Fb + ntt, Fext_b);
  }
  ++k;
  return nvec > 0;
}

double damax_(const int64_t& m, const double* A) {
  double big = 0.0;
  for (int64_t i = 0; i < m; ++i) big = std::max(big, std::abs(A[i]));
  return big;
}
