#include "abinitio/mp2/gradmp2.h"

#include <algorithm>
#include <cassert>

#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/cntrct.h"
#include "abinitio/mp2/gradmp2_index.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/alloc.h"
#include "utils/output.h"

using ov::mp2::grad::el;
using ov::mp2::grad::TBlock;

namespace {

// Sizes of one call, all 64-bit so that no product wraps.
struct Dims {
  int64_t N, o, v, M, nc, mc, noo, nvv, nov, npo;
  Dims(int32_t nocc, int32_t nbf, int32_t ncart)
      : N(nbf), o(nocc), v(nbf - nocc), M(N * (N + 1) / 2), nc(ncart), mc(nc * (nc + 1) / 2), noo(o * (o + 1) / 2),
        nvv(v * (v + 1) / 2), nov(o * v), npo(noo + nov) {}
};

// Word offsets of every region of the five stages; a region of c integers
// takes c/ip + 1 words.
struct Regions {
  int64_t ia, w, p, r, d, t, h, pv, s, m3;         // stage A
  int64_t pvv, poo, l, sb;                         // stage B
  int64_t cw, cp, ce, cf, cs, cs1, cr, end_c;      // stage C
  int64_t d1, d2, end_d;                           // stage D
  int64_t g, z, ct, end_e;                         // stage E
  int64_t end_a, end_b;
};

Regions carve(const Dims& d) {
  const int64_t ip = iperf_();
  const int64_t m = ov::mp2::kCphfVectors;
  Regions g{};
  int64_t at = 0;
  auto take = [&at](int64_t words) {
    const int64_t start = at;
    at += words;
    return start;
  };
  g.ia = take(d.N * d.N / ip + 1);
  g.w = take(d.nc * d.nc);
  g.p = take(d.nc * d.nc);
  g.r = take(d.nov * d.nov);
  g.d = take(d.N * d.N / ip + 1);
  g.t = take(d.npo * d.M);
  g.h = take(d.N * d.M);
  g.pv = take(d.M);
  g.m3 = take(3 * d.N * d.N);
  g.end_a = at;
  at = g.h;
  g.pvv = take(d.nvv);
  g.poo = take(d.noo);
  g.l = take(d.nov);
  g.sb = take(d.M);
  g.end_b = at;
  at = g.sb;
  g.cw = take(d.nov);
  g.cp = take(d.nov);
  g.ce = take(m * d.nov);
  g.cf = take(m * d.nov);
  g.cs = take(m * m);
  g.cs1 = take(m * m);
  g.cr = take(std::max<int64_t>(d.nov, 2 * m + 1));
  g.end_c = at;
  at = g.sb;
  g.d1 = take(d.M);
  g.d2 = take(d.M);
  g.end_d = at;
  at = g.t;
  g.g = take(std::max(d.nov * d.mc, d.N * d.nc));
  g.z = take(d.o * d.mc);
  g.ct = take(std::max(d.nc * d.N, d.mc));
  g.end_e = at;
  return g;
}

}  // namespace

namespace ov::mp2 {

GradMp2Layout gradmp2_layout(int32_t store_kind, int32_t nocc, int32_t nbf, int32_t ncart) {
  const Dims d(nocc, nbf, ncart);
  const Regions g = carve(d);
  GradMp2Layout l;
  l.stage[0] = g.end_a;
  l.stage[1] = g.end_b;
  l.stage[2] = g.end_c;
  l.stage[3] = g.end_d;
  l.stage[4] = g.end_e;
  const int64_t store = store_kind == 0 ? d.M * d.M : d.M * (d.M + 1) / 2;
  l.x_need = std::max({store, d.nov * std::max({d.nov, d.nvv, d.noo}), d.nov * d.mc, d.mc * (d.mc + 1) / 2});
  return l;
}

}  // namespace ov::mp2

void get3a_(const int32_t& n, int32_t* IA) {
  int32_t k = 0;
  for (int32_t p = 1; p <= n; ++p)
    for (int32_t q = p; q <= n; ++q) {
      ++k;
      IA[el(p, q, n)] = k;
      IA[el(q, p, n)] = k;
    }
}

void rmp2eg_(const int32_t& o, const int32_t& N, const double* eps, const int32_t* IA, const int64_t& npo,
             const int64_t& M, const double* T, double& E2) {
  (void)M;
  const TBlock t{T, npo, IA, N};
  double e = 0.0;
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = o + 1; a <= N; ++a)
      for (int32_t j = i; j <= o; ++j)
        for (int32_t b = a; b <= N; ++b) {
          const double den = eps[a - 1] + eps[b - 1] - eps[i - 1] - eps[j - 1];
          const double x = t(i, a, j, b);
          if (i == j && b == a) {
            e -= 0.5 * x * x / den;
          } else if (i == j || b == a) {
            // i = j, b > a: (ia|ib); i < j, b = a: (ia|ja).  Both single terms.
            e -= x * x / den;
          } else {
            const double y = t(i, b, j, a);
            e -= 2.0 * (x * x + y * y - x * y) / den;
          }
        }
  E2 = 2.0 * e;
}

void gradmp2_(ov::mp2::GradMp2Args& a) {
  assert(a.nocc >= 1 && a.nocc <= a.nbf && a.ncart >= a.nbf && "gradmp2_: orbital counts");
  const Dims d(a.nocc, a.nbf, a.ncart);
  const int32_t o = a.nocc, N = a.nbf, v = N - o, nc = a.ncart;
  const int32_t nov32 = o * v;
  const ov::mp2::GradMp2Layout need = ov::mp2::gradmp2_layout(a.store_kind, o, N, nc);
  const Regions g = carve(d);
  // Every need is checked before the first write, so a short array ends the
  // job with nothing written; the stages then repeat their own checks.
  memchk_(need.x_need, a.x_words);
  int64_t high = 0;
  for (int64_t s : need.stage) high = std::max(high, s);
  memchk_(high, a.work_words);
  double* w = a.work;
  auto ints = [w](int64_t at) { return reinterpret_cast<int32_t*>(w + at); };

  // Stage A: row offsets of the packed store, IA, the transformation, E2.
  int64_t mark = 0;
  memchk_(g.end_a, a.work_words);
  mark = std::max(mark, g.end_a);
  ov::twoint::set_pair_offsets(d.M, a.ioff);
  int32_t* IA = ints(g.ia);
  int32_t* D = ints(g.d);
  get3a_(N, IA);
  double* T = w + g.t;
  double* S3 = w + g.m3;
  if (a.store_kind == 0)
    rmp2gtr_(o, N, d.npo, a.C, d.M, a.X, a.ij, IA, w + g.h, w + g.pv, S3, S3 + d.N * d.N, S3 + 2 * d.N * d.N, T);
  else
    rmp2gtrs_(o, N, d.npo, a.C, d.M, a.X, a.ij, a.ioff, IA, w + g.h, w + g.pv, S3, S3 + d.N * d.N,
              S3 + 2 * d.N * d.N, T);
  rmp2eg_(o, N, a.eps, IA, d.npo, d.M, T, a.e2);

  // Stage B: amplitudes, unrelaxed blocks, Lagrangian, scaled Hessian.
  memchk_(g.end_b, a.work_words);
  mark = std::max(mark, g.end_b);
  double* R = w + g.r;
  double* L = w + g.l;
  forml_(o, v, N, IA, a.ij, D, d.nvv, d.nov, d.noo, d.M, d.npo, T, a.eps, a.X, w + g.sb, R, w + g.pvv, w + g.poo, L);
  forma_(o, v, N, IA, D, d.M, d.npo, d.nov, T, a.eps, w + g.sb, L, a.X);

  // Stage C: the CPHF solution z in place of L.
  memchk_(g.end_c, a.work_words);
  mark = std::max(mark, g.end_c);
  cphf_(nov32, ov::mp2::kCphfVectors, ov::mp2::kCphfThreshold, a.X, L, w + g.cw, w + g.cp, w + g.ce, w + g.cf,
        w + g.cs, w + g.cs1, w + g.cr);

  // Stage D: P and W over MOs, R scaled for Gamma.
  memchk_(g.end_d, a.work_words);
  mark = std::max(mark, g.end_d);
  formden_(o, v, N, a.ij, IA, D, a.eps, d.noo, d.nvv, d.nov, d.npo, d.M, T, R, w + g.pvv, w + g.poo, L,
           ints(g.d2), w + g.d2, w + g.d1, w + g.w, w + g.p);

  // Stage E: over the gradient basis.
  ov::twoint::set_pair_offsets(d.mc, a.ioff);
  memchk_(g.end_e, a.work_words);
  mark = std::max(mark, g.end_e);
  trnsform_(o, v, N, nc, d.mc, d.nov, a.ijc, a.ioff, D, a.Cc, w + g.ct, w + g.g, w + g.z, R, w + g.w, w + g.p, a.X);
  cntrct_(nc, w + g.w, a.W);
  cntrct_(nc, w + g.p, a.P);

  a.status = mark;
  if (a.print > 0) QVGenericStdout("  Full MP2 gradient density matrices computed\n");
}
