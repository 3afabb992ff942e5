// The screened quartet walk of the direct MP2 and the scatter of each
// computed block into one or two batch stores.
#include "abinitio/mp2/calcmp2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "abinitio/intbase/quartet.h"
#include "utils/alloc.h"

namespace {

using ov::intbase::kClassCounts;
using ov::intbase::kClassSize;
using ov::intbase::kFirstDClass;
using ov::mp2::QuartetPass;
using ov::mp2::SpinBatch;

// Component counts of block positions 1-4: list order for classes 1-6,
// reversed for the d classes.
std::array<int32_t, 4> block_widths(int32_t c) {
  const auto& n = kClassCounts[c];
  if (c < kFirstDClass) return n;
  return {n[3], n[2], n[1], n[0]};
}

// The 1-based pair number P(p, q) and the 0-based store offset of (nu, m, k).
struct StoreIndex {
  const int32_t* P;
  int64_t ncart, slab;
  int64_t pair(int32_t p, int32_t q) const { return P[(p - 1) + ncart * (q - 1)]; }
  int64_t at(int32_t nu, int64_t m) const { return (nu - 1) + ncart * (m - 1); }
};

// f(v, mu, nu, lam, sig) for every integral of the block with |v| >= tau, in
// block order (the last position fastest).
template <class F>
void walk_block(int32_t iclass, const int32_t* o, const double* block, double tau, F f) {
  const auto w = block_widths(iclass);
  int64_t x = 0;
  for (int32_t a = 0; a < w[0]; ++a)
    for (int32_t b = 0; b < w[1]; ++b)
      for (int32_t c = 0; c < w[2]; ++c)
        for (int32_t d = 0; d < w[3]; ++d) {
          const double v = block[x++];
          if (std::fabs(v) >= tau) f(v, o[0] + a, o[1] + b, o[2] + c, o[3] + d);
        }
}

// The coefficients of every spin with the orbital fastest, for the scatter.
template <int Nspin>
struct Transposed {
  std::vector<double> ct[Nspin];
  SpinBatch s[Nspin];
  Transposed(const QuartetPass& p, int32_t nb, const SpinBatch* in) {
    for (int n = 0; n < Nspin; ++n) {
      s[n] = in[n];
      if (in[n].Ct) continue;
      ct[n].resize(static_cast<size_t>(p.ncart * std::max(nb, 1)));
      for (int32_t k = 0; k < nb; ++k)
        for (int64_t mu = 0; mu < p.ncart; ++mu) ct[n][mu * nb + k] = in[n].C[mu + p.ncart * k];
      s[n].Ct = ct[n].data();
    }
  }
};

// The terms of one integral v for every orbital k of the batch: S(row_t,
// m_t, k) += v C(cf_t, k) for the terms t, each its own element.
template <int Terms>
inline void add_terms(const StoreIndex& ix, int32_t nb, const SpinBatch& s, double v, const int32_t (&row)[Terms],
                      const int64_t (&m)[Terms], const int32_t (&cf)[Terms]) {
  double* out[Terms];
  const double* c[Terms];
  for (int t = 0; t < Terms; ++t) {
    out[t] = s.S + ix.at(row[t], m[t]);
    c[t] = s.Ct + static_cast<int64_t>(cf[t] - 1) * nb;
  }
  for (int32_t k = 0; k < nb; ++k)
    for (int t = 0; t < Terms; ++t) out[t][ix.slab * k] += v * c[t][k];
}

// The coincident scatter: the pair conditions keep each term of a quartet
// whose shells coincide from being written twice.  The terms one integral
// writes are distinct elements.
template <int Nspin>
void scatter_coincident(const QuartetPass& p, int32_t nb, const int32_t* o, const int32_t* mask, double* block,
                        int32_t iclass, const SpinBatch* s) {
  for (int32_t k = 0; k < kClassSize[iclass]; ++k) block[k] *= mask[k];
  const StoreIndex ix{p.P, p.ncart, p.ncart * p.npaircart};
  walk_block(iclass, o, block, p.tau, [&](double v, int32_t mu, int32_t nu, int32_t lam, int32_t sig) {
    const int64_t pq = ix.pair(mu, nu), rs = ix.pair(lam, sig);
    for (int n = 0; n < Nspin; ++n) {
      if (lam != sig) add_terms<2>(ix, nb, s[n], v, {lam, sig}, {pq, pq}, {sig, lam});
      else add_terms<1>(ix, nb, s[n], v, {lam}, {pq}, {sig});
      if (rs != pq) {
        if (nu != mu) add_terms<2>(ix, nb, s[n], v, {mu, nu}, {rs, rs}, {nu, mu});
        else add_terms<1>(ix, nb, s[n], v, {mu}, {rs}, {nu});
      }
    }
  });
}

// Four different shells: all four terms of every integral.
template <int Nspin>
void scatter_distinct(const QuartetPass& p, int32_t nb, const int32_t* o, const double* block, int32_t iclass,
                      const SpinBatch* s) {
  const StoreIndex ix{p.P, p.ncart, p.ncart * p.npaircart};
  walk_block(iclass, o, block, p.tau, [&](double v, int32_t mu, int32_t nu, int32_t lam, int32_t sig) {
    const int64_t pq = ix.pair(mu, nu), rs = ix.pair(lam, sig);
    for (int n = 0; n < Nspin; ++n) add_terms<4>(ix, nb, s[n], v, {mu, nu, lam, sig}, {rs, rs, pq, pq}, {nu, mu, sig, lam});
  });
}

// Every block of the computed queue in the order getint_ wrote them.
template <int Nspin>
void transform_queue(const QuartetPass& p, int32_t nb, const SpinBatch* in) {
  const Transposed<Nspin> t(p, nb, in);
  const SpinBatch* s = t.s;
  ov::twoint::for_each_queued(p.q, [&](int32_t c, const int32_t* e, int64_t offset) {
    const auto fc = [&](int32_t shell) { return p.firstcart[shell - 1]; };
    const std::array<int32_t, 4> o = c < kFirstDClass ? std::array<int32_t, 4>{fc(e[0]), fc(e[1]), fc(e[2]), fc(e[3])}
                                                      : std::array<int32_t, 4>{fc(e[3]), fc(e[2]), fc(e[1]), fc(e[0])};
    double* block = p.buffer + offset;
    const int32_t label = e[5];
    if (label == 0) {
      scatter_distinct<Nspin>(p, nb, o.data(), block, c, s);
    } else {
      const int32_t row = ov::twoint::mask_column(c, label);
      const int32_t* mask = p.masks + (p.class_offsets[c - 1] - 1) + static_cast<int64_t>(row - 1) * kClassSize[c];
      scatter_coincident<Nspin>(p, nb, o.data(), mask, block, c, s);
    }
  });
}

// The unique-quartet walk with its pair screens and flushes.
template <int Nspin>
void quartet_walk(const QuartetPass& p, int32_t nb, const SpinBatch* in) {
  const Transposed<Nspin> t(p, nb, in);
  const SpinBatch* s = t.s;
  const int64_t words = p.ncart * p.npaircart * nb;
  for (int n = 0; n < Nspin; ++n) do_bzero_(8 * words, s[n].S);
  const int32_t ns = p.nshell;
  const auto B = [&](int32_t i, int32_t j) { return p.B[(i - 1) + static_cast<int64_t>(ns) * (j - 1)]; };
  int32_t* counts = p.q.counts;
  std::fill(counts, counts + ov::intbase::kClassCount, 0);
  int64_t total = 0;
  const auto flush = [&] {
    getint_(0, p.q, p.basis, 1, p.B, p.buffer, p.half, *p.work);
    transform_queue<Nspin>(p, nb, s);
    std::fill(counts, counts + ov::intbase::kClassCount, 0);
    total = 0;
  };
  for (int32_t i = 1; i <= ns; ++i)
    for (int32_t j = i; j <= ns; ++j) {
      if (B(i, j) < p.tau) continue;
      for (int32_t k = i; k <= ns; ++k)
        for (int32_t l = (k == i ? j : k); l <= ns; ++l) {
          if (B(k, l) < p.tau) continue;
          int32_t a, b, c, d, cls, code;
          switch_(i, j, k, l, p.basis.shell_info, a, b, c, d, cls, code);
          int32_t label = 0;
          getilbl_(a, b, c, d, cls, label);
          int32_t* slot = p.q.slot(cls, ++counts[cls - 1]);
          slot[0] = a;
          slot[1] = b;
          slot[2] = c;
          slot[3] = d;
          slot[4] = 1;  // stabiliser count: no point group here
          slot[5] = label;
          total += kClassSize[cls];
          if (total + p.largest >= p.half || counts[cls - 1] == p.q.capacity) flush();
        }
    }
  if (total > 0) flush();
}

}  // namespace

void calcmp2_(const QuartetPass& p, int32_t nb, const double* C, double* S) {
  const SpinBatch s[1] = {{C, S}};
  quartet_walk<1>(p, nb, s);
}

void calcmp2u_(const QuartetPass& p, int32_t nb, const double* Ca, const double* Cb, double* Sa, double* Sb) {
  const SpinBatch s[2] = {{Ca, Sa}, {Cb, Sb}};
  quartet_walk<2>(p, nb, s);
}

void tran1_(const QuartetPass& p, int32_t nb, const double* C, double* S) {
  const SpinBatch s[1] = {{C, S}};
  transform_queue<1>(p, nb, s);
}

void tran1b_(const QuartetPass& p, int32_t nb, const double* Ca, const double* Cb, double* Sa, double* Sb) {
  const SpinBatch s[2] = {{Ca, Sa}, {Cb, Sb}};
  transform_queue<2>(p, nb, s);
}

void putmp2_(const QuartetPass& p, int32_t nb, const int32_t* o, const int32_t* mask, double* block, int32_t iclass,
             const double* C, double* S) {
  const SpinBatch s[1] = {{C, S}};
  const Transposed<1> t(p, nb, s);
  scatter_coincident<1>(p, nb, o, mask, block, iclass, t.s);
}

void putmp2v_(const QuartetPass& p, int32_t nb, const int32_t* o, const double* block, int32_t iclass,
              const double* C, double* S) {
  const SpinBatch s[1] = {{C, S}};
  const Transposed<1> t(p, nb, s);
  scatter_distinct<1>(p, nb, o, block, iclass, t.s);
}

void putmp2b_(const QuartetPass& p, int32_t nb, const int32_t* o, const int32_t* mask, double* block, int32_t iclass,
              const double* Ca, const double* Cb, double* Sa, double* Sb) {
  const SpinBatch s[2] = {{Ca, Sa}, {Cb, Sb}};
  const Transposed<2> t(p, nb, s);
  scatter_coincident<2>(p, nb, o, mask, block, iclass, t.s);
}

void putmp2vb_(const QuartetPass& p, int32_t nb, const int32_t* o, const double* block, int32_t iclass,
               const double* Ca, const double* Cb, double* Sa, double* Sb) {
  const SpinBatch s[2] = {{Ca, Sa}, {Cb, Sb}};
  const Transposed<2> t(p, nb, s);
  scatter_distinct<2>(p, nb, o, block, iclass, t.s);
}
