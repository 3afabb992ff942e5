// The direct closed-shell MP2 driver, its work layout (shared with the
// open-shell driver) and its second half.
#include "abinitio/mp2/drmp2.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/matrix/blas.h"
#include "abinitio/twoint/bounds.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::mp2::DirectMp2Request;
using ov::mp2::HalfScratch;

constexpr int64_t kMinFreeWords = 20000;
constexpr int64_t kNormWords = 4519;  // setnorm_'s products
constexpr int32_t kRangeInts = 42;    // first and last position per class

void line(const std::string& text) { ov::out::write_line(text); }

}  // namespace

namespace ov::mp2 {

int64_t half_scratch_words(int32_t ncart, int64_t npaircart) {
  return npaircart + 2 * int64_t{ncart} * ncart + 5 * int64_t{ncart};
}

int64_t direct_mp2_words(int32_t ncart, bool d_shells) {
  const int32_t nclass = d_shells ? ov::intbase::kClassCount : 6;
  const int64_t summed = d_shells ? ov::intbase::kAllComponents : ov::intbase::kSpComponents;
  const int64_t npaircart = int64_t{ncart} * (ncart + 1) / 2;
  const int64_t tables = (d_shells ? kNormWords + kRangeInts / 2 + 1 : 0) + (nclass / 2 + 1) +
                         (ov::twoint::kMaskColumns * summed / 2 + 1);
  return tables + std::max({kMinFreeWords, npaircart, half_scratch_words(ncart, npaircart)});
}

void lay_out_direct_mp2(const DirectMp2Request& r, DirectLayout& L, ov::twoint::IntegralWorkspace& work) {
  const bool d = r.maxtype > 1;
  ov::frame::WorkArray w(r.work, r.free_words);
  QuartetPass& p = L.pass;
  p.basis = r.basis;
  if (d) {
    double* products = w.reals(kNormWords);
    int32_t* ranges = w.ints(kRangeInts);
    setnorm_(products, ranges);
    p.basis.products = products;
    p.basis.ranges = ranges;
  }
  const int32_t nclass = d ? ov::intbase::kClassCount : 6;
  const int32_t summed = d ? ov::intbase::kAllComponents : ov::intbase::kSpComponents;
  int32_t* class_offsets = w.ints(nclass);
  int32_t* masks = w.ints(int64_t{ov::twoint::kMaskColumns} * summed);
  // setup_'s pair weights go to the next free words; nothing here reads
  // them and the queue takes their room afterwards.
  memchk_(w.mark() + r.npaircart, r.free_words);
  double* weights = w.rest();
  setup_(r.ncart, r.nshell, weights, weights, r.shell_pairs, nclass, class_offsets, masks);

  const int64_t nfree = w.left();
  if (nfree < kMinFreeWords) {
    line("");
    line("  Not enough space for efficient direct MP2");
    line("");
    ovexit_(9);
  }
  const int64_t half = nfree / 2;
  const int64_t lq = half * 2 / (int64_t{nclass} * ov::twoint::kMaskColumns);
  const int64_t queue_mark = w.mark();
  int32_t* queue = reinterpret_cast<int32_t*>(w.reals(int64_t{nclass} * lq * 3));
  double* buffer = w.reals(half);

  p.nshell = r.nshell;
  p.ncart = r.ncart;
  p.npaircart = r.npaircart;
  p.q = {static_cast<int32_t>(lq), nclass, L.counts, queue};
  p.largest = d ? ov::intbase::kLargestBlock : 256;
  p.half = half;
  p.buffer = buffer;
  p.P = r.P;
  p.firstcart = r.firstcart;
  p.class_offsets = class_offsets;
  p.masks = masks;
  p.B = r.B;
  p.tau = kDirectMp2Threshold;
  p.work = &work;

  // The second half's scratch over the queue, once a batch's quartets are done.
  w.reset(queue_mark);
  HalfScratch& A = L.half;
  A.A1 = w.reals(r.npaircart);
  A.A2 = w.reals(int64_t{r.ncart} * r.ncart);
  A.A3 = w.reals(int64_t{r.ncart} * r.ncart);
  A.A4 = w.reals(r.ncart);
  A.A5 = w.reals(r.ncart);
  A.A6 = w.reals(r.ncart);
  A.A7 = w.reals(r.ncart);
  A.A8 = w.reals(r.ncart);

  std::fill(r.B, r.B + int64_t{r.nshell} * r.nshell, 0.0);
  intbnd_(p.basis, static_cast<int32_t>(lq), nclass, queue, p.largest, half, buffer, r.shell_pairs, r.B);
}

}  // namespace ov::mp2

void drn3mp2_(int32_t first, int32_t count, int32_t nocc, int32_t nmo, int32_t ncart, const double* eps,
              const double* C, int64_t npaircart, const int32_t* P, const double* S, const HalfScratch& A, double& E) {
  (void)A;  // the quarters below are matrix products on scratch of their own
  using ov::matrix::gemm;
  const int64_t n = ncart, nvirt = nmo - nocc;
  if (nvirt <= 0) return;
  const double* Cv = C + n * nocc;  // the virtual columns
  constexpr int64_t kBlock = 32;    // virtual orbitals a per second-quarter product
  std::vector<double> A1(static_cast<size_t>(npaircart * std::min(kBlock, nvirt))), A2(static_cast<size_t>(n * n)),
      X(static_cast<size_t>(n * nocc)), Z, A8(static_cast<size_t>(nvirt));
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t i = first + k - 1, nj = nocc - i + 1;
    const double* Sk = S + n * npaircart * (k - 1);
    // Z(b, j, a) = (ia|jb) for every virtual a and b and j = i .. nocc:
    // A1(m, a) = sum over nu of C(nu, a) S(nu, m), its square A2(lam, sig),
    // X(lam, j) = sum over sig of A2(lam, sig) C(sig, j), Z = Cv^T X.
    Z.resize(static_cast<size_t>(nvirt * nj * nvirt));
    const auto z = [&](int64_t b, int32_t j, int64_t a) -> double& {
      return Z[static_cast<size_t>((b - nocc - 1) + nvirt * (j - i) + nvirt * nj * (a - nocc - 1))];
    };
    for (int64_t a0 = nocc + 1; a0 <= nmo; a0 += kBlock) {
      const int64_t na = std::min(kBlock, nmo - a0 + 1);
      gemm('T', 'N', npaircart, na, n, 1.0, Sk, n, C + n * (a0 - 1), n, 0.0, A1.data(), npaircart);
      for (int64_t a = a0; a < a0 + na; ++a) {
        const double* a1 = A1.data() + npaircart * (a - a0);
        for (int64_t sg = 0; sg < n; ++sg)
          for (int64_t lm = 0; lm < n; ++lm) A2[lm + n * sg] = a1[P[lm + n * sg] - 1];
        gemm('N', 'N', n, nj, n, 1.0, A2.data(), n, C + n * (i - 1), n, 0.0, X.data(), n);
        gemm('T', 'N', nvirt, nj, n, 1.0, Cv, n, X.data(), n, 0.0, &z(nocc + 1, i, a), nvirt);
      }
    }
    // The pair energies in the order of the loops one element at a time.
    for (int32_t a = nocc + 1; a <= nmo; ++a) {
      const double da = eps[a - 1] - eps[i - 1];
      for (int32_t j = i; j <= nocc; ++j) {
        const double dd = da - eps[j - 1];
        for (int32_t b = a; b <= nmo; ++b) A8[b - a] = 1.0 / (dd + eps[b - 1]);
        const double t = z(a, j, a);
        if (j == i) {
          E -= 0.5 * t * t * A8[0];
          double sum = 0.0;
          for (int32_t b = a + 1; b <= nmo; ++b) {
            const double v = z(b, j, a);
            sum += v * v * A8[b - a];
          }
          E -= sum;
        } else {
          E -= t * t * A8[0];
          double sum = 0.0;
          for (int32_t b = a + 1; b <= nmo; ++b) {
            const double x6 = z(b, j, a), x7 = z(a, j, b);  // (ia|jb), (ib|ja)
            sum += (x6 * x6 + x7 * x7 - x6 * x7) * A8[b - a];
          }
          E -= 2.0 * sum;
        }
      }
    }
  }
}

namespace ov::mp2 {

// The batch size under the memory limit (bytes per orbital given), then the
// store from memgrab_, shrinking by one orbital per refusal; 0 when none.
int32_t take_batch(int32_t want, int64_t bytes_per_orbital, int64_t limit, int64_t words_per_orbital,
                   const char* label, double*& store) {
  int32_t nb = want;
  while (nb >= 1 && bytes_per_orbital * nb > limit) --nb;
  store = nullptr;
  while (nb >= 1) {
    store = memgrab_(words_per_orbital * nb, label, 0);
    if (store) break;
    --nb;
  }
  return nb;
}

void up_to_line(int32_t print, int32_t nb) {
  if (print >= 2) line("  Up to " + fmt::I(nb, 3) + " orbitals will be correlated simultaneously");
}

void batch_line(int32_t print, int32_t first, int32_t last, const char* total, double e) {
  if (print < 3) return;
  line("  Orbitals: " + fmt::I(first, 3) + " -" + fmt::I(last, 3) + " " + total + " MP2 energy contribution: " +
       fmt::F(e, 17, 9));
  ov::out::flush_unit();
}

void banner(int32_t print, const char* kind) {
  if (print < 2) return;
  line("");
  line(std::string("  ") + kind + " Direct MP2 procedure requested");
  line("");
}

}  // namespace ov::mp2

void drmp2_(const DirectMp2Request& r, double& E2, int32_t& status) {
  using namespace ov::mp2;
  banner(r.print, "RHF");
  const int32_t ncorr = r.nalpha - r.ncore;
  auto work = std::make_unique<ov::twoint::IntegralWorkspace>();
  DirectLayout L;
  lay_out_direct_mp2(r, L, *work);
  if (ncorr <= 0) {
    // Every occupied orbital frozen: nothing to correlate, not a shortage.
    E2 = 0.0;
    return;
  }
  const int64_t slab = int64_t{r.ncart} * r.npaircart;
  double* S = nullptr;
  const int32_t nb = take_batch(ncorr, 8 * slab, r.memory_bytes, slab, " DRMP2  ", S);
  if (nb < 1) {
    status = -9;
    return;
  }
  up_to_line(r.print, nb);
  double e = 0.0;
  for (int32_t first = r.ncore + 1; first <= r.nalpha; first += nb) {
    const int32_t count = std::min(nb, r.nalpha - first + 1);
    calcmp2_(L.pass, count, r.Ca + int64_t{r.ncart} * (first - 1), S);
    drn3mp2_(first, count, r.nalpha, r.nmo, r.ncart, r.eps_a, r.Ca, r.npaircart, r.P, S, L.half, e);
    batch_line(r.print, first, first + count - 1, "total", 2.0 * e);
  }
  memjunk_(S, slab * nb);
  E2 = 2.0 * e;
}
