// The direct closed-shell MP2 driver, its work layout (shared with the
// open-shell driver) and its second half.
#include "abinitio/mp2/drmp2.h"

#include <algorithm>
#include <memory>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/quartet.h"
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
  const int64_t n = ncart;
  const auto c = [&](int32_t mu, int32_t x) { return C[(mu - 1) + n * (x - 1)]; };
  const auto pair = [&](int32_t p, int32_t q) -> int64_t { return P[(p - 1) + n * (q - 1)]; };
  const auto col = [&](int32_t x) { return C + n * (x - 1); };
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t i = first + k - 1;
    const double* Sk = S + n * npaircart * (k - 1);
    const auto s = [&](int32_t nu, int64_t m) { return Sk[(nu - 1) + n * (m - 1)]; };
    for (int32_t a = nocc + 1; a <= nmo; ++a) {
      const double da = eps[a - 1] - eps[i - 1];
      const double* ca = col(a);
      for (int64_t m = 1; m <= npaircart; ++m) {
        double t = 0.0;
        for (int32_t nu = 1; nu <= ncart; ++nu) t += ca[nu - 1] * s(nu, m);
        A.A1[m - 1] = t;
      }
      for (int32_t sg = 1; sg <= ncart; ++sg)
        for (int32_t lm = 1; lm <= ncart; ++lm) A.A2[(lm - 1) + n * (sg - 1)] = A.A1[pair(lm, sg) - 1];
      for (int32_t sg = 1; sg <= ncart; ++sg) {
        double* a3 = A.A3 + n * (sg - 1);
        std::fill(a3, a3 + n, 0.0);
        for (int32_t lm = 1; lm <= ncart; ++lm) {
          const double x = ca[lm - 1];
          const double* sl = Sk + n * (pair(lm, sg) - 1);
          for (int32_t nu = 1; nu <= ncart; ++nu) a3[nu - 1] += x * sl[nu - 1];
        }
      }
      for (int32_t j = i; j <= nocc; ++j) {
        const double dd = da - eps[j - 1];
        const double* cj = col(j);
        for (int32_t lm = 1; lm <= ncart; ++lm) {
          double t = 0.0;
          for (int32_t sg = 1; sg <= ncart; ++sg) t += cj[sg - 1] * A.A2[(lm - 1) + n * (sg - 1)];
          A.A4[lm - 1] = t;
        }
        if (j != i) {
          std::fill(A.A5, A.A5 + n, 0.0);
          for (int32_t sg = 1; sg <= ncart; ++sg) {
            const double x = cj[sg - 1];
            const double* a3 = A.A3 + n * (sg - 1);
            for (int32_t nu = 1; nu <= ncart; ++nu) A.A5[nu - 1] += x * a3[nu - 1];
          }
        }
        for (int32_t b = a; b <= nmo; ++b) A.A8[b - a] = 1.0 / (dd + eps[b - 1]);
        double t = 0.0;
        for (int32_t lm = 1; lm <= ncart; ++lm) t += c(lm, a) * A.A4[lm - 1];
        if (j == i) {
          E -= 0.5 * t * t * A.A8[0];
          double sum = 0.0;
          for (int32_t b = a + 1; b <= nmo; ++b) {
            double v = 0.0;
            for (int32_t lm = 1; lm <= ncart; ++lm) v += A.A4[lm - 1] * c(lm, b);
            sum += v * v * A.A8[b - a];
          }
          E -= sum;
        } else {
          E -= t * t * A.A8[0];
          double sum = 0.0;
          for (int32_t b = a + 1; b <= nmo; ++b) {
            double x6 = 0.0, x7 = 0.0;
            for (int32_t lm = 1; lm <= ncart; ++lm) {
              x6 += A.A4[lm - 1] * c(lm, b);
              x7 += A.A5[lm - 1] * c(lm, b);
            }
            sum += (x6 * x6 + x7 * x7 - x6 * x7) * A.A8[b - a];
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
