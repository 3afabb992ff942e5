/*
 * Turns one canonical shell quartet into a kernel call for the in-core path. incore_quartet
 * gathers pointers into the caller's tables, the screening values and the coincidence flags into a
 * record. spd2e_ then picks the planar or general kernel from the record's class and mode, counts
 * the call and lets that kernel fill the block. The record copies no primitive data, so the tables
 * and the frame must outlive the spd2e_ call.
 */
#include "abinitio/twoint/dispatch.h"

#include <cassert>

#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dkernels.h"
#include "abinitio/kernels/planar.h"
#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/spkernels.h"
#include "abinitio/twoint/trace.h"

namespace {

void record(const ov::twoint::ClassQuartet& q, bool planar, ov::twoint::trace::Recorder* r) {
  // Without a recorder nothing is counted.
  if (!r) return;
  (planar ? r->planar : r->general)[q.iclass] += 1;
  // The quartet list keeps call order and grows by one entry per call, so it is filled only on
  // request.
  if (r->keep_quartets) r->quartets.push_back({q.iclass, q.A, q.B, q.C, q.D, q.mode, planar});
}

}  // namespace

namespace ov::twoint {

ClassQuartet incore_quartet(const ShellTables& t, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D,
                            int32_t mode, const ov::kernels::AxisFrame* frame, double weight) {
  ClassQuartet q;
  q.iclass = iclass;
  q.A = A, q.B = B, q.C = C, q.D = D;
  q.mode = mode;
  ov::kernels::QuartetArgs& a = q.args;
  const auto shell = [&](int32_t s) -> ov::kernels::ShellArg {
    // Word 3 is the 1-based first primitive; a value of 5 gives p = 4, and the shell's
    // coefficients then start at double 16.
    const int32_t p = t.word(s, 3) - 1;
    return {t.word(s, 2), t.EXX + p, t.coef + 4 * p, t.prim_offsets[s - 1]};
  };
  a.A = shell(A), a.B = shell(B), a.C = shell(C), a.D = shell(D);
  a.RA = t.centre(A), a.RB = t.centre(B), a.RC = t.centre(C), a.RD = t.centre(D);
  a.frame = frame;
  a.weight = weight;
  a.ld = t.nt;
  a.pairs = t.E;
  a.f_ab = 1.0;
  a.f_cd = 1.0;
  a.tau = kIncorePairThreshold;
  a.tau2 = kIncoreQuartetThreshold;
  // The flags compare shell indices, not centres or exponents: (1 1|1 2) sets only same_ab, (1 2|1
  // 2) only same_abcd.
  a.same_ab = A == B;
  a.same_cd = C == D;
  a.same_abcd = A == C && B == D;
  return q;
}

}  // namespace ov::twoint

void spd2e_(const ov::twoint::ClassQuartet& q, double* block, ov::twoint::IntegralWorkspace& work) {
  assert(q.iclass >= 1 && q.iclass <= ov::intbase::kClassCount && "spd2e_: quartet class outside 1-21");
  // Planar mode alone is not enough: class 9 in mode 3 still takes, and is counted under, its
  // general kernel.
  const bool planar = q.mode == ov::twoint::kPlanarMode && ov::twoint::has_planar_kernel(q.iclass);
  record(q, planar, work.recorder);
  const ov::kernels::QuartetArgs& a = q.args;
  ov::kernels::Workspace& w = work.kernels;

  // These cases must match has_planar_kernel; a class accepted there but lacking a case here would
  // drop to the general switch while already counted as planar.
  if (planar) {
    switch (q.iclass) {
      case 7:
        return sy2000_(block, a, w);
      case 8:
        return sy2100_(block, a, w);
      case 13:
        return sy2200_(block, a, w);
      case 15:
        return sy2020_(block, a, w);
      case 16:
        return sy2120_(block, a, w);
      case 17:
        return sy2211_(block, a, w);
      case 18:
        return sy2121_(block, a, w);
      case 19:
        return sy2220_(block, a, w);
      case 20:
        return sy2221_(block, a, w);
      case 21:
        return sy2222_(block, a, w);
    }
  }
  switch (q.iclass) {
    case 1:
      return sx0000_(block, a, w);
    case 2:
      return sx0001_(block, a, w);
    case 3:
      return sx0011_(block, a, w);
    case 4:
      return sx0101_(block, a, w);
    case 5:
      return sx0111_(block, a, w);
    case 6:
      return sx1111_(block, a, w);
    case 7:
      return sx2000_(block, a, w);
    case 8:
      return sx2100_(block, a, w);
    case 9:
      return sx2010_(block, a, w);
    case 10:
      return sx2110_(block, a, w);
    case 11:
      return sx2011_(block, a, w);
    case 12:
      return sx2111_(block, a, w);
    case 13:
      return sx2200_(block, a, w);
    case 14:
      return sx2210_(block, a, w);
    case 15:
      return sx2020_(block, a, w);
    case 16:
      return sx2120_(block, a, w);
    case 17:
      return sx2211_(block, a, w);
    case 18:
      return sx2121_(block, a, w);
    case 19:
      return sx2220_(block, a, w);
    case 20:
      return sx2221_(block, a, w);
    case 21:
      return s2222_(block, a, w);
  }
}
