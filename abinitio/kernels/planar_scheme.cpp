/*
 * Turns the shells of a quartet into the numbers a planar kernel sums over. The bra pairs are
 * screened and stored once per call by open_quartet, while ket_pair fills one ket pair at a time.
 * quartet_roots then joins one pair of each kind into per-root weights, variances and
 * displacements. Only x and z enter, so the four centres must share one y.
 */
#include "abinitio/kernels/planar_scheme.h"

#include "abinitio/intbase/rys.h"

namespace ov::kernels::planar_family {

Geometry geometry(const double* R1, const double* R2, const double* R3, const double* R4) {
  Geometry g;
  g.Ax = R1[0];
  g.Az = R1[2];
  g.Bx = R2[0];
  g.Bz = R2[2];
  g.Cx = R3[0];
  g.Cz = R3[2];
  g.Dx = R4[0];
  g.Dz = R4[2];
  g.CDx = g.Cx - g.Dx;
  g.CDz = g.Cz - g.Dz;
  const double abx = g.Ax - g.Bx, abz = g.Az - g.Bz;
  g.r12 = abx * abx + abz * abz;
  g.r34 = g.CDx * g.CDx + g.CDz * g.CDz;
  return g;
}

int build_bra(const ShellArgs& s1, const ShellArgs& s2, const Geometry& g, double factor, int32_t ld,
              const double* M, double limit, int slot2, bool with_ratio, BraPair* out) {
  int n = 0;
  for (int32_t i = 0; i < s1.n; ++i) {
    const double a = s1.exps[i];
    for (int32_t j = 0; j < s2.n; ++j) {
      const double b = s2.exps[j];
      const double p = a + b;
      const double K = a * b * g.r12 / p;
      if (K > limit) continue;
      // n advances only for kept pairs, so the list has no gaps; out needs room for s1.n * s2.n
      // entries, since nothing here checks the bound.
      BraPair& e = out[n++];
      e.K = K;
      e.p = p;
      e.Px = (a * g.Ax + b * g.Bx) / p;
      e.Pz = (a * g.Az + b * g.Bz) / p;
      e.E = s1.c(i, kSlotD) * s2.c(j, slot2) * pair_factor(ld, M, s1, i, s2, j) / p * factor;
      if (with_ratio) {
        assert(s2.c(j, kSlotP) != 0.0 && "an sp primitive carried by its s/p ratio needs a nonzero p coefficient");
        e.ratio = s2.c(j, kSlotS) / s2.c(j, kSlotP);
      } else {
        e.ratio = 1.0;
      }
    }
  }
  return n;
}

Opening open_quartet(const ov::kernels::QuartetArgs& q, BraList& list, double limit, int slot2, bool with_ratio) {
  // The order reverses here: q.D becomes shell 1, so the A fields of the geometry hold q.RD and
  // its D fields hold q.RA.
  Opening o{{q.D.n, q.D.e, q.D.c, q.D.off},
            {q.C.n, q.C.e, q.C.c, q.C.off},
            {q.B.n, q.B.e, q.B.c, q.B.off},
            {q.A.n, q.A.e, q.A.c, q.A.off},
            geometry(q.RD, q.RC, q.RB, q.RA),
            q.ld,
            q.pairs,
            nullptr,
            0};
  // bra points into the storage of list, so list must outlive the Opening, and a later, larger
  // room call may move the pairs.
  o.bra = list.room(static_cast<int64_t>(o.s1.n) * o.s2.n);
  o.nbra = build_bra(o.s1, o.s2, o.g, kTwoPi52 * q.weight, o.ld, o.E, limit, slot2, with_ratio, o.bra);
  return o;
}

bool ket_pair(const ShellArgs& s3, int32_t k, const ShellArgs& s4, int32_t l, const Geometry& g, int32_t ld,
              const double* M, double limit, KetPair& kp) {
  const double c = s3.exps[k], d = s4.exps[l];
  const double q = c + d;
  const double K = c * d * g.r34 / q;
  // A pair exactly at the limit is kept; on false kp is left unwritten.
  if (K > limit) return false;
  kp.c = c;
  kp.d = d;
  kp.K = K;
  kp.q = q;
  kp.Qx = (c * g.Cx + d * g.Dx) / q;
  kp.Qz = (c * g.Cz + d * g.Dz) / q;
  kp.B = pair_factor(ld, M, s3, k, s4, l) / q;
  return true;
}

void quartet_roots(const BraPair& bp, const KetPair& kp, const Geometry& g, double F0, int32_t n, Root* roots) {
  const double p = bp.p, q = kp.q;
  const double rho = p * q / (p + q);
  const double dx = bp.Px - kp.Qx, dz = bp.Pz - kp.Qz;
  // Holds n roots followed by n weights, so n may be at most 5.
  double rw[10];
  ryscal_(rho * (dx * dx + dz * dz), rw, n);
  for (int32_t r = 0; r < n; ++r) {
    const double x = rw[r];
    // Needs x below 1. With p = q = 2 and x = 0.5, rho = 1 and u = 1, giving alpha = beta = 1/3, s
    // = 2/3, D = 3/8 and v1 = v2 = 3/16.
    const double u = rho * x / (1.0 - x);
    const double alpha = 1.0 / (q + u);
    const double beta = u * alpha;
    const double s = q * beta;
    const double D = 1.0 / (p + s);
    Root& o = roots[r];
    o.W = rw[n + r] * F0;
    o.beta = beta;
    o.g = std::sqrt(D);
    o.v1 = 0.5 * D;
    o.c12 = beta * o.v1;
    o.ve = 0.5 * alpha;
    o.v2 = beta * o.c12 + o.ve;
    const double Xx = (p * bp.Px + s * kp.Qx) * D;
    const double Xz = (p * bp.Pz + s * kp.Qz) * D;
    o.x = {Xx - g.Ax,
           Xx - g.Bx,
           beta * (Xx - g.Cx) - alpha * kp.d * g.CDx,
           beta * (Xx - g.Dx) + alpha * kp.c * g.CDx,
           g.Ax - g.Bx,
           g.CDx};
    o.z = {Xz - g.Az,
           Xz - g.Bz,
           beta * (Xz - g.Cz) - alpha * kp.d * g.CDz,
           beta * (Xz - g.Dz) + alpha * kp.c * g.CDz,
           g.Az - g.Bz,
           g.CDz};
  }
}

}  // namespace ov::kernels::planar_family
