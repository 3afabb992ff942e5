// The screened quartet loop of the direct Fock build and the scatter of its
// batches into the two-electron matrix.
#include "abinitio/scf/fock_direct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "abinitio/intbase/quartet.h"
#include "abinitio/symmetry/group_search.h"

namespace {

using ov::intbase::kClassCounts;
using ov::intbase::kClassSize;
using ov::intbase::kFirstDClass;
using ov::scf::DirectFock;

// Bra pairs with a bound at or below this cannot matter at any density.
constexpr double kPairCut = 1e-16;

// Component counts of kernel shells 1-4: list order for classes 1-6,
// reversed for the d classes.
constexpr std::array<int32_t, 4> kernel_sizes(int32_t c) {
  const auto& n = kClassCounts[c];
  if (c < kFirstDClass) return n;
  return {n[3], n[2], n[1], n[0]};
}

// Packed position (0-based) of the pair (i, j) from the 1-based table.
struct Pairs {
  const int32_t* t;
  int64_t n;
  int64_t operator()(int32_t i, int32_t j) const { return t[(i - 1) + n * (j - 1)] - 1; }
};

// Walks the block of kernel shells at first[0..3] in storage order:
// f(I, mu, nu, lam, sig) for every integral; n the kernel shells' sizes.
template <class F>
inline void walk_sizes(const std::array<int32_t, 4>& n, const int32_t* first, const double* block, F f) {
  int64_t x = 0;
  for (int32_t a = 0; a < n[0]; ++a)
    for (int32_t b = 0; b < n[1]; ++b)
      for (int32_t c = 0; c < n[2]; ++c)
        for (int32_t d = 0; d < n[3]; ++d) f(block[x++], first[0] + a, first[1] + b, first[2] + c, first[3] + d);
}

template <class F>
void walk_block(int32_t iclass, const int32_t* first, const double* block, F f) {
  walk_sizes(kernel_sizes(iclass), first, block, f);
}

// The same for one class, its sizes known at compile time.
template <int32_t Class, class F>
void walk_class_block(const int32_t* first, const double* block, F f) {
  static constexpr std::array<int32_t, 4> n = kernel_sizes(Class);
  walk_sizes(n, first, block, f);
}

void apply_mask(int32_t iclass, const int32_t* mask, double* block) {
  for (int32_t k = 0; k < kClassSize[iclass]; ++k) block[k] *= mask[k];
}

// Exchange of one coincident integral into G with factor x = x I, P the
// density of the spin: the pair conditions of the coincident scatter, each
// term weighted by W2 of the receiving pair unless the bra and ket are one
// packed pair.
void coincident_exchange(const Pairs& ia, const double* W2, double xI, int32_t mu, int32_t nu, int32_t lam,
                         int32_t sig, bool same_pair, const double* P, double* G) {
  const int64_t ml = ia(mu, lam), ns = ia(nu, sig), ms = ia(mu, sig), nl = ia(nu, lam);
  const auto w = [&](int64_t p) { return same_pair ? 1.0 : W2[p]; };
  G[ml] -= xI * P[ns] * w(ml);
  if (ns != ml) G[ns] -= xI * P[ml] * w(ns);
  if (sig != lam && mu != nu) {
    G[ms] -= xI * P[nl] * w(ms);
    if (ms != nl) G[nl] -= xI * P[ms] * w(nl);
  }
}

// The first cartesian functions of a queued quartet's shells in kernel order.
std::array<int32_t, 4> kernel_firsts(const DirectFock& f, int32_t c, const int32_t* s) {
  const auto fc = [&](int32_t shell) { return f.firstcart[shell - 1]; };
  if (c < kFirstDClass) return {fc(s[0]), fc(s[1]), fc(s[2]), fc(s[3])};
  return {fc(s[3]), fc(s[2]), fc(s[1]), fc(s[0])};
}

// scatter(class, label, firsts, block) for every block of the batch.
template <class Scatter>
void walk_batch(const DirectFock& f, Scatter scatter) {
  ov::twoint::for_each_queued(f.q, [&](int32_t c, const int32_t* s, int64_t offset) {
    const std::array<int32_t, 4> first = kernel_firsts(f, c, s);
    const int32_t label = s[5];
    const int32_t* mask = nullptr;
    if (label != 0) {
      const int32_t column = ov::twoint::mask_column(c, label);
      mask = f.masks + (f.class_offsets[c - 1] - 1) + static_cast<int64_t>(column - 1) * kClassSize[c];
    }
    scatter(c, mask, first.data(), f.buffer + offset);
  });
}

// The unique-quartet loop.  wc, wx: the Coulomb and exchange weights of the
// screening; bounds: the density bounds getint_ receives; scatter() empties
// one computed batch into G.
template <class Scatter>
void quartet_loop(const DirectFock& f, double wc, double wx, double tau, const double* bounds, Scatter scatter) {
  const int32_t ns = f.nshell;
  const auto Q = [&](int32_t i, int32_t j) { return f.Q[(i - 1) + static_cast<int64_t>(ns) * (j - 1)]; };
  const auto D = [&](int32_t i, int32_t j) { return f.D[(i - 1) + static_cast<int64_t>(ns) * (j - 1)]; };
  const auto T = [&](int32_t i, int32_t j) -> int64_t {
    return f.shell_pairs[(i - 1) + static_cast<int64_t>(ns) * (j - 1)];
  };
  const auto img = [&](int32_t s, int32_t o) { return f.shell_map[ov::symmetry::map_at(o, s)]; };
  const bool group = (f.options & 1) != 0;
  const int32_t nops = group ? f.nops : 1;
  // 64-bit: N p + q overflows 32 bits from nshell = 256.
  const int64_t N = static_cast<int64_t>(ns) * ns;
  const auto index = [&](int64_t p, int64_t q) { return std::max(N * p + q, N * q + p); };

  int32_t* counts = f.q.counts;
  std::fill(counts, counts + ov::intbase::kClassCount, 0);
  int64_t total = 0;
  const auto flush = [&] {
    const int32_t options = f.options | ov::twoint::kDensityBounds;
    getint_(options, f.q, f.basis, f.nops, bounds, f.buffer, f.buffer_words, *f.work);
    scatter();
    if (f.counters) ++f.counters->flushes;
    std::fill(counts, counts + ov::intbase::kClassCount, 0);
    total = 0;
  };

  // The largest density weight of any quartet: a quartet whose bound
  // product with it does not pass cannot pass with its own (the rounded
  // products are monotonic in it), so most distant quartets are dropped
  // before their six density weights are looked up.
  double dbound = 0.0;
  for (int64_t p = 0; p < static_cast<int64_t>(ns) * ns; ++p) dbound = std::max({dbound, wc * f.D[p], wx * f.D[p]});

  std::array<int64_t, ov::symmetry::kMaxOps + 1> bra_images{};
  for (int32_t i = 1; i <= ns; ++i)
    for (int32_t j = i; j <= ns; ++j) {
      const double qij = Q(i, j);
      if (qij <= kPairCut) continue;
      const int64_t pij = T(i, j);
      if (group)
        for (int32_t o = 2; o <= nops; ++o) bra_images[o] = T(img(i, o), img(j, o));
      const double dij = wc * D(i, j);
      for (int32_t k = i; k <= ns; ++k) {
        const double dijk = std::max({dij, wx * D(i, k), wx * D(j, k)});
        for (int32_t l = (k == i ? j : k); l <= ns; ++l) {
          const double qijkl = qij * Q(k, l);
          if (!(qijkl * dbound > tau)) continue;
          const double dmax = std::max({dijk, wc * D(k, l), wx * D(i, l), wx * D(j, l)});
          if (!(qijkl * dmax > tau)) continue;
          int32_t stab = 1;
          if (group) {
            const int64_t q0 = index(pij, T(k, l));
            bool carried_elsewhere = false;
            for (int32_t o = nops; o >= 2; --o) {
              const int64_t qo = index(bra_images[o], T(img(k, o), img(l, o)));
              if (qo > q0) {
                carried_elsewhere = true;
                break;
              }
              if (qo == q0) ++stab;
            }
            if (carried_elsewhere) continue;
          }
          int32_t a, b, c, d, cls, code;
          switch_(i, j, k, l, f.basis.shell_info, a, b, c, d, cls, code);
          int32_t label = 0;
          getilbl_(a, b, c, d, cls, label);
          int32_t* slot = f.q.slot(cls, ++counts[cls - 1]);
          slot[0] = a;
          slot[1] = b;
          slot[2] = c;
          slot[3] = d;
          slot[4] = stab;
          slot[5] = label;
          total += kClassSize[cls];
          if (f.counters) ++f.counters->quartets;
          if (total + f.largest >= f.buffer_words || counts[cls - 1] == f.q.capacity) flush();
        }
      }
    }
  if (total > 0) flush();
}

// D'(I, J) = D(I, J) / s over every shell pair; 0 when s is 0.
void scaled_table(const DirectFock& f, double s) {
  const int64_t m = static_cast<int64_t>(f.nshell) * f.nshell;
  for (int64_t k = 0; k < m; ++k) f.Dscaled[k] = s > 0.0 ? f.D[k] / s : 0.0;
}

// The scatter of putfv_ for one class, its shell sizes known at compile
// time so that the loops of the small classes unroll.  Four different
// shells: every integral meets the same six shell-pair sub-blocks, so their
// packed positions and densities are looked up once per block, not six
// times per integral.  G receives the same terms in the same order as one
// integral at a time.
template <int32_t Class>
void scatter_four_shells(int32_t ncart, const int32_t* first, const int32_t* iac, const double* block,
                         const double* P, double* G) {
  const Pairs ia{iac, ncart};
  static constexpr std::array<int32_t, 4> n = kernel_sizes(Class);
  constexpr int32_t na = n[0], nb = n[1], nc = n[2], nd = n[3];
  constexpr int32_t kSub = 36;  // largest sub-block: 6 x 6 (two d shells)
  // Sub-blocks 0 (a, b), 1 (c, d), 2 (a, c), 3 (b, d), 4 (a, d), 5 (b, c).
  int64_t at[6][kSub];
  double pd[6][kSub];
  const int32_t rows[6] = {0, 2, 0, 1, 0, 1}, cols[6] = {1, 3, 2, 3, 3, 2};
  for (int32_t s = 0; s < 6; ++s) {
    const int32_t r = rows[s], c = cols[s];
    for (int32_t u = 0; u < n[r]; ++u)
      for (int32_t v = 0; v < n[c]; ++v) {
        const int64_t k = ia(first[r] + u, first[c] + v);
        at[s][u * n[c] + v] = k;
        pd[s][u * n[c] + v] = P[k];
      }
  }
  // The elements of G on (a, b), (a, c) and (b, c) are held in registers
  // over the loops that only they receive, those on (c, d), (b, d) and
  // (a, d) in local copies over the block: no other term of the block falls
  // on them (the shells differ), so each sees the same operations in turn,
  // and the inner loop runs over contiguous copies instead of scattered
  // positions.
  double g1[kSub], g3[kSub], g4[kSub];
  for (int32_t k = 0; k < nc * nd; ++k) g1[k] = G[at[1][k]];
  for (int32_t k = 0; k < nb * nd; ++k) g3[k] = G[at[3][k]];
  for (int32_t k = 0; k < na * nd; ++k) g4[k] = G[at[4][k]];
  const double* p1 = pd[1];
  const double* p3 = pd[3];
  const double* p4 = pd[4];
  int64_t x = 0;
  for (int32_t a = 0; a < na; ++a)
    for (int32_t b = 0; b < nb; ++b) {
      const int64_t mn = at[0][a * nb + b];
      const double pmn = pd[0][a * nb + b];
      double gmn = G[mn];
      double* g3b = g3 + b * nd;
      double* g4a = g4 + a * nd;
      const double* p3b = p3 + b * nd;
      const double* p4a = p4 + a * nd;
      for (int32_t c = 0; c < nc; ++c) {
        const int64_t ml = at[2][a * nc + c], nl = at[5][b * nc + c];
        const double pml = pd[2][a * nc + c], pnl = pd[5][b * nc + c];
        double gml = G[ml], gnl = G[nl];
        double* g1c = g1 + c * nd;
        const double* p1c = p1 + c * nd;
        const double* I = block + x;
        x += nd;
        for (int32_t d = 0; d < nd; ++d) {
          const double I2 = 2.0 * I[d], Ih = 0.5 * I[d];
          gmn += I2 * p1c[d];
          g1c[d] += I2 * pmn;
          gml -= Ih * p3b[d];
          g3b[d] -= Ih * pml;
          g4a[d] -= Ih * pnl;
          gnl -= Ih * p4a[d];
        }
        G[ml] = gml;
        G[nl] = gnl;
      }
      G[mn] = gmn;
    }
  for (int32_t k = 0; k < nc * nd; ++k) G[at[1][k]] = g1[k];
  for (int32_t k = 0; k < nb * nd; ++k) G[at[3][k]] = g3[k];
  for (int32_t k = 0; k < na * nd; ++k) G[at[4][k]] = g4[k];
}

// The scatter of putf_ for one class, its sizes known at compile time.
template <int32_t Class>
void scatter_coincident(int32_t ncart, const int32_t* first, const int32_t* iac, const double* W1, const double* W2,
                        double* block, const double* P, double r, double* G) {
  const Pairs ia{iac, ncart};
  walk_class_block<Class>(first, block, [&](double I, int32_t mu, int32_t nu, int32_t lam, int32_t sig) {
    if (std::fabs(I) < r) return;
    const int64_t mn = ia(mu, nu), ls = ia(lam, sig);
    G[mn] += I * W1[ls] * P[ls];
    if (ls != mn) G[ls] += I * W1[mn] * P[mn];
    coincident_exchange(ia, W2, 0.5 * I, mu, nu, lam, sig, ls == mn, P, G);
  });
}

// The instantiations of one per-class scatter for classes 1 .. kClassCount,
// indexed by class - 1: entry(<C>) gives the one of class C.
template <class Entry, size_t... C>
constexpr auto class_table(Entry entry, std::index_sequence<C...>) {
  return std::array{entry.template operator()<static_cast<int32_t>(C + 1)>()...};
}
template <class Entry>
constexpr auto class_table(Entry entry) {
  return class_table(entry, std::make_index_sequence<ov::intbase::kClassCount>{});
}

}  // namespace

void calcg2_(const ov::scf::DirectFock& f, const double* dP, double dmax, double tau, double* G) {
  std::fill(G, G + f.nttc, 0.0);
  // A zero change queues nothing (every weight 0) and divides by nothing.
  const double r = dmax > 0.0 ? tau / dmax : 0.0;
  const double s = dmax > 0.0 ? std::sqrt(dmax) : 0.0;
  scaled_table(f, s);
  const double wc = dmax > 0.0 ? 2.0 : 0.0, wx = dmax > 0.0 ? 0.5 : 0.0;
  const double thr[5] = {r, 0.0, 0.0, 0.0, 0.0};
  quartet_loop(f, wc, wx, tau, f.Dscaled, [&] { putfock_(f, dP, thr, G); });
}

void calcg2u_(const ov::scf::DirectFock& f, const double* dPa, const double* dPb, double* dPT, double dsum,
              double tau, double* Ga, double* Gb) {
  std::fill(Ga, Ga + f.nttc, 0.0);
  std::fill(Gb, Gb + f.nttc, 0.0);
  for (int64_t k = 0; k < f.nttc; ++k) dPT[k] = dPa[k] + dPb[k];
  // A zero sum has D = 0 throughout: no quartet passes the strict test.
  const double r = dsum > 0.0 ? tau / dsum : 0.0;
  const double thr[5] = {r, 0.0, 0.0, 0.0, 0.0};
  quartet_loop(f, 1.0, 1.0, tau, f.D, [&] { putfocku_(f, dPa, dPb, dPT, thr, Ga, Gb); });
}

void putfock_(const ov::scf::DirectFock& f, const double* dP, const double* thr, double* G) {
  walk_batch(f, [&](int32_t c, const int32_t* mask, const int32_t* first, double* block) {
    if (mask)
      putf_(f.ncart, first, f.iac, f.W1, f.W2, mask, block, dP, thr, G, c);
    else
      putfv_(f.ncart, first, f.iac, block, dP, thr, G, c);
  });
}

void putfocku_(const ov::scf::DirectFock& f, const double* dPa, const double* dPb, const double* dPT,
               const double* thr, double* Ga, double* Gb) {
  walk_batch(f, [&](int32_t c, const int32_t* mask, const int32_t* first, double* block) {
    if (mask)
      putfu_(f.ncart, first, f.iac, f.W1, f.W2, mask, block, dPa, dPb, dPT, thr, Ga, Gb, c);
    else
      putfvu_(f.ncart, first, f.iac, block, dPa, dPb, dPT, thr, Ga, Gb, c);
  });
}

void putfv_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* block, const double* P,
            const double* /*thr*/, double* G, int32_t iclass) {
  static constexpr auto kScatter = class_table([]<int32_t C>() { return &scatter_four_shells<C>; });
  kScatter[iclass - 1](ncart, first, iac, block, P, G);
}

void putfvu_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* block, const double* Pa,
             const double* Pb, const double* PT, const double* thr, double* Ga, double* Gb, int32_t iclass) {
  const Pairs ia{iac, ncart};
  const double r = thr[0];
  walk_block(iclass, first, block, [&](double I, int32_t mu, int32_t nu, int32_t lam, int32_t sig) {
    if (std::fabs(I) < r) return;
    const int64_t mn = ia(mu, nu), ls = ia(lam, sig), ml = ia(mu, lam), ns = ia(nu, sig), ms = ia(mu, sig),
                  nl = ia(nu, lam);
    Ga[ml] -= I * Pa[ns];
    Ga[ns] -= I * Pa[ml];
    Ga[ms] -= I * Pa[nl];
    Ga[nl] -= I * Pa[ms];
    Gb[ml] -= I * Pb[ns];
    Gb[ns] -= I * Pb[ml];
    Gb[ms] -= I * Pb[nl];
    Gb[nl] -= I * Pb[ms];
    const double jl = 2.0 * I * PT[ls], jm = 2.0 * I * PT[mn];
    Ga[mn] += jl;
    Gb[mn] += jl;
    Ga[ls] += jm;
    Gb[ls] += jm;
  });
}

void putf_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* W1, const double* W2,
           const int32_t* mask, double* block, const double* P, const double* thr, double* G, int32_t iclass) {
  static constexpr auto kScatter = class_table([]<int32_t C>() { return &scatter_coincident<C>; });
  apply_mask(iclass, mask, block);
  kScatter[iclass - 1](ncart, first, iac, W1, W2, block, P, thr[0], G);
}

void putfu_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* W1, const double* W2,
            const int32_t* mask, double* block, const double* Pa, const double* Pb, const double* PT,
            const double* thr, double* Ga, double* Gb, int32_t iclass) {
  apply_mask(iclass, mask, block);
  const Pairs ia{iac, ncart};
  const double r = thr[0];
  walk_block(iclass, first, block, [&](double I, int32_t mu, int32_t nu, int32_t lam, int32_t sig) {
    if (std::fabs(I) < r) return;
    const int64_t mn = ia(mu, nu), ls = ia(lam, sig);
    const double jl = I * W1[ls] * PT[ls], jm = I * W1[mn] * PT[mn];
    Ga[mn] += jl;
    Gb[mn] += jl;
    if (ls != mn) {
      Ga[ls] += jm;
      Gb[ls] += jm;
    }
    coincident_exchange(ia, W2, I, mu, nu, lam, sig, ls == mn, Pa, Ga);
    coincident_exchange(ia, W2, I, mu, nu, lam, sig, ls == mn, Pb, Gb);
  });
}
