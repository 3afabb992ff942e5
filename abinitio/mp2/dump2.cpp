// The direct open-shell MP2 driver and its second half.
#include "abinitio/mp2/dump2.h"

#include <algorithm>
#include <memory>

#include "utils/alloc.h"

namespace {

using ov::mp2::HalfScratch;

// The pieces of one orbital i's slab shared by the spin cases: A1 and A2 the
// pairs of (ia|lam sig) for the virtual a of C.
struct Slab {
  // S is n rows by npair columns, element (nu, m) standing for (i nu|m) with m a 1-based pair
  // number from P. The counts are 64-bit so that slab offsets do not wrap.
  const double* S;
  int64_t n, npair;
  const int32_t* P;
  int64_t pair(int32_t p, int32_t q) const { return P[(p - 1) + n * (q - 1)]; }

  // Contracts nu with orbital a, giving one value (ia|m) per pair, then spreads the pairs into the
  // full square A2. Both triangles are filled so that contract can run over whole columns for any
  // orbital j.
  void first_pairs(const double* ca, const HalfScratch& A) const {
    for (int64_t m = 1; m <= npair; ++m) {
      const double* sm = S + n * (m - 1);
      double t = 0.0;
      for (int64_t nu = 0; nu < n; ++nu) t += ca[nu] * sm[nu];
      A.A1[m - 1] = t;
    }
    for (int32_t sg = 1; sg <= n; ++sg)
      for (int32_t lm = 1; lm <= n; ++lm) A.A2[(lm - 1) + n * (sg - 1)] = A.A1[pair(lm, sg) - 1];
  }
  // A3(nu, sig) = sum over lam of C(lam, a) S(nu, P(lam, sig)).
  void third_index(const double* ca, const HalfScratch& A) const {
    // This is the exchange partner of A2: a takes the place of lam instead of nu, leaving (i nu|a
    // sig). The result is not symmetric, so it is built as a full square straight from S.
    for (int32_t sg = 1; sg <= n; ++sg) {
      double* a3 = A.A3 + n * (sg - 1);
      std::fill(a3, a3 + n, 0.0);
      for (int32_t lm = 1; lm <= n; ++lm) {
        const double x = ca[lm - 1];
        const double* sl = S + n * (pair(lm, sg) - 1);
        for (int64_t nu = 0; nu < n; ++nu) a3[nu] += x * sl[nu];
      }
    }
  }
};

// out(r) = sum over s of c(s) M(r, s), M n x n by columns.
void contract(int64_t n, const double* M, const double* c, double* out) {
  std::fill(out, out + n, 0.0);
  for (int64_t s = 0; s < n; ++s) {
    const double x = c[s];
    const double* m = M + n * s;
    for (int64_t r = 0; r < n; ++r) out[r] += x * m[r];
  }
}

double dot(int64_t n, const double* x, const double* y) {
  double t = 0.0;
  for (int64_t k = 0; k < n; ++k) t += x[k] * y[k];
  return t;
}

}  // namespace

// Each i needs only its own slab, since j, a and b come in through the coefficients. Batches
// therefore add independent terms to E, and j may lie outside the batch.
void dun3mp2_(int32_t spin_case, int32_t first, int32_t count, int32_t ncore, int32_t nalpha, int32_t nbeta,
              int32_t nmo, int32_t ncart, const double* eps_a, const double* eps_b, const double* Ca,
              const double* Cb, int64_t npaircart, const int32_t* P, const double* Sa, const double* Sb,
              const HalfScratch& A, double& E) {
  const int64_t n = ncart;
  double* T = A.A6;
  double* D = A.A7;
  const bool beta = spin_case == 2;
  const double* C = beta ? Cb : Ca;
  const double* eps = beta ? eps_b : eps_a;
  const int32_t nocc = beta ? nbeta : nalpha;
  const auto col = [&](const double* X, int32_t x) { return X + n * (x - 1); };
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t i = first + k - 1;
    const Slab slab{(beta ? Sb : Sa) + n * npaircart * (k - 1), n, npaircart, P};
    if (spin_case != 3) {
      if (i >= nocc) continue;  // no partner above the last occupied orbital
      // Same-spin terms are antisymmetric in i, j and in a, b, so each pair is taken once with j >
      // i and b > a. That is why a stops at nmo - 1.
      for (int32_t a = nocc + 1; a <= nmo - 1; ++a) {
        const double da = eps[a - 1] - eps[i - 1];
        slab.first_pairs(col(C, a), A);
        slab.third_index(col(C, a), A);
        for (int32_t j = i + 1; j <= nocc; ++j) {
          const double dd = da - eps[j - 1];
          // A4 becomes (ia|sig j) and A5 (i nu|a j); their difference, dotted with orbital b,
          // gives (ia|jb) - (ib|ja).
          contract(n, A.A2, col(C, j), A.A4);
          contract(n, A.A3, col(C, j), A.A5);
          for (int64_t x = 0; x < n; ++x) A.A4[x] -= A.A5[x];
          double sum = 0.0;
          for (int32_t b = a + 1; b <= nmo; ++b) {
            D[b - 1] = 1.0 / (dd + eps[b - 1]);
            T[b - 1] = dot(n, A.A4, col(C, b));
            sum += T[b - 1] * T[b - 1] * D[b - 1];
          }
          E -= sum;
        }
      }
    } else {
      // Opposite spins have no exchange term and no equivalent pairs, so A3 is not needed and j
      // and b run over their full beta ranges.
      for (int32_t a = nalpha + 1; a <= nmo; ++a) {
        const double da = eps_a[a - 1] - eps_a[i - 1];
        slab.first_pairs(col(Ca, a), A);
        for (int32_t j = ncore + 1; j <= nbeta; ++j) {
          const double dd = da - eps_b[j - 1];
          contract(n, A.A2, col(Cb, j), A.A4);
          double sum = 0.0;
          for (int32_t b = nbeta + 1; b <= nmo; ++b) {
            D[b - 1] = 1.0 / (dd + eps_b[b - 1]);
            T[b - 1] = dot(n, A.A4, col(Cb, b));
            sum += T[b - 1] * T[b - 1] * D[b - 1];
          }
          E -= sum;
        }
      }
    }
  }
}

void dump2_(const ov::mp2::DirectMp2Request& r, double& E2, int32_t& status) {
  using namespace ov::mp2;
  banner(r.print, "UHF");
  // The kernels work in this block during every pass, so it must outlive both batch loops.
  auto work = std::make_unique<ov::twoint::IntegralWorkspace>();
  DirectLayout L;
  lay_out_direct_mp2(r, L, *work);
  const int32_t ncorr_b = std::max(r.nbeta - r.ncore, 0);
  // Starting above the core keeps frozen orbitals out of the second loop even when nbeta < ncore.
  // With ncore 1, nbeta 4 and nalpha 6, first2 is 5, two orbitals are alpha-only, and want is
  // max(3, 2) = 3.
  const int32_t first2 = std::max(r.nbeta, r.ncore) + 1;
  const int32_t nalpha_only = std::max(r.nalpha - first2 + 1, 0);
  const int32_t want = std::max(ncorr_b, nalpha_only);
  if (want == 0) {
    E2 = 0.0;
    return;
  }
  const int64_t slab = int64_t{r.ncart} * r.npaircart;
  // A trial block of both stores proves they fit before they are taken.
  double* trial = nullptr;
  // Each orbital needs one slab per spin, hence 2 x slab words or 16 x slab bytes. With ncart 10
  // and 55 pairs a slab is 550 words, so an orbital costs 8800 bytes.
  const int32_t nb = take_batch(want, 16 * slab, r.memory_bytes, 2 * slab, " DUMP2  ", trial);
  if (nb < 1) {
    status = -9;
    return;
  }
  memjunk_(trial, 2 * slab * nb);
  double* Sa = memgrab_(slab * nb, " DUMP2  ", 1);
  double* Sb = memgrab_(slab * nb, " DUMP2  ", 1);
  up_to_line(r.print, nb);

  const auto second_half = [&](int32_t spin_case, int32_t first, int32_t count, double& e) {
    dun3mp2_(spin_case, first, count, r.ncore, r.nalpha, r.nbeta, r.nmo, r.ncart, r.eps_a, r.eps_b, r.Ca, r.Cb,
             r.npaircart, r.P, Sa, Sb, L.half, e);
  };
  const auto cols = [&](const double* C, int32_t first) { return C + int64_t{r.ncart} * (first - 1); };
  double e = 0.0;
  // With ncore 1, nbeta 6 and nb 2 the batches start at 2, 4 and 6, the last holding one orbital.
  for (int32_t first = r.ncore + 1; first <= r.nbeta; first += nb) {
    const int32_t count = std::min(nb, r.nbeta - first + 1);
    // The pass must finish before the second half starts, because the scratch in L.half overlies
    // the pass's queue.
    calcmp2u_(L.pass, count, cols(r.Ca, first), cols(r.Cb, first), Sa, Sb);
    for (int32_t c = 1; c <= 3; ++c) second_half(c, first, count, e);
    batch_line(r.print, first, first + count - 1, "Total", e);
  }
  for (int32_t first = first2; first <= r.nalpha; first += nb) {
    const int32_t count = std::min(nb, r.nalpha - first + 1);
    // Only Sa is refilled here and Sb still holds an earlier batch, so case 2 must not run. Case 3
    // reads Sa alone and pairs these alpha orbitals with every correlated beta one.
    calcmp2_(L.pass, count, cols(r.Ca, first), Sa);
    second_half(1, first, count, e);
    second_half(3, first, count, e);
    batch_line(r.print, first, first + count - 1, "Total", e);
  }
  memjunk_(Sa, slab * nb);
  memjunk_(Sb, slab * nb);
  E2 = e;
}
