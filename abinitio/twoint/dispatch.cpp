#include "abinitio/twoint/dispatch.h"

#include <cassert>

#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dkernels.h"
#include "abinitio/kernels/planar.h"
#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/spkernels.h"
#include "abinitio/twoint/trace.h"

namespace {

// Screening of the in-core path: every integral of the basis is wanted, so
// the pair factors are 1 and the thresholds sit below the store's precision.
constexpr double kBraFactor = 1.0;
constexpr double kKetFactor = 1.0;
constexpr double kPairThreshold = 1e-10;
constexpr double kQuartetThreshold = 1e-11;

// The kernels' logical values: true -1, tested on the lowest bit.
constexpr int32_t logical(bool b) { return b ? -1 : 0; }

void record(int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D, int32_t mode, bool planar) {
  ov::twoint::trace::Recorder* r = ov::twoint::trace::active();
  if (!r) return;
  (planar ? r->planar : r->general)[iclass] += 1;
  if (r->keep_quartets) r->quartets.push_back({iclass, A, B, C, D, mode, planar});
}

}  // namespace

void spd2e_(int32_t iclass, int32_t A, int32_t nA, const int32_t* /*infoA*/, int32_t /*firstA*/, const double* expA,
            const double* coefA, int32_t B, int32_t nB, const int32_t* /*infoB*/, int32_t /*firstB*/,
            const double* expB, const double* coefB, int32_t C, int32_t nC, const int32_t* /*infoC*/,
            int32_t /*firstC*/, const double* expC, const double* coefC, int32_t D, int32_t nD,
            const int32_t* /*infoD*/, int32_t /*firstD*/, const double* expD, const double* coefD, const double* RA,
            const double* RB, const double* RC, const double* RD, double rab, double rab2, double rcd, double rcd2,
            double cosine, double sine, const double* G, double xc, double yc, double zc, double weight, int32_t nt,
            const double* E, const int32_t* prim_offsets, int32_t mode, double* block) {
  assert(iclass >= 1 && iclass <= ov::intbase::kClassCount && "spd2e_: quartet class outside 1-21");
  const int32_t fab = logical(A == B), fcd = logical(C == D), fabcd = logical(A == C && B == D);
  const int32_t oA = prim_offsets[A - 1], oB = prim_offsets[B - 1], oC = prim_offsets[C - 1], oD = prim_offsets[D - 1];
  const bool planar = mode == ov::twoint::kPlanarMode && ov::twoint::has_planar_kernel(iclass);
  record(iclass, A, B, C, D, mode, planar);

  // s/sp classes: canonical order, the frame of the loops.
  const auto sp = [&](auto kernel, auto... flags) {
    kernel(block, nA, expA, coefA, nB, expB, coefB, nC, expC, coefC, nD, expD, coefD, rab, rab2, rcd, rcd2, cosine,
           sine, G, xc, yc, zc, weight, nt, E, oA, oB, oC, oD, kBraFactor, kKetFactor, kPairThreshold,
           kQuartetThreshold, flags...);
  };
  // d classes: the shells reversed (kernel shell 1 = D), centres instead of
  // the frame; tail holds the class's flags and screening values, if any.
  const auto d = [&](auto kernel, auto... tail) {
    kernel(block, nD, expD, coefD, nC, expC, coefC, nB, expB, coefB, nA, expA, coefA, RD, RC, RB, RA, weight, nt, E, oD,
           oC, oB, oA, tail...);
  };

  if (planar) {
    switch (iclass) {
      case 7:
        return d(sy2000_);
      case 8:
        return d(sy2100_);
      case 13:
        return d(sy2200_, fcd);
      case 15:
        return d(sy2020_, fabcd);
      case 16:
        return d(sy2120_);
      case 17:
        return d(sy2211_, fcd, fab);
      case 18:
        return d(sy2121_, fabcd);
      case 19:
        return d(sy2220_, fcd);
      case 20:
        return d(sy2221_, fcd);
      case 21:
        return d(sy2222_, fcd, fab, fabcd);
    }
  }
  switch (iclass) {
    case 1:
      return sp(sx0000_);
    case 2:
      return sp(sx0001_, fab);
    case 3:
      return sp(sx0011_, fab);
    case 4:
      return sp(sx0101_);
    case 5:
      return sp(sx0111_);
    case 6:
      return sp(sx1111_);
    case 7:
      return d(sx2000_, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 8:
      return d(sx2100_, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    // Classes 9 and 10 screen pairs only.
    case 9:
      return d(sx2010_, kBraFactor, kKetFactor, kPairThreshold);
    case 10:
      return d(sx2110_, kBraFactor, kKetFactor, kPairThreshold);
    case 11:
      return d(sx2011_, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 12:
      return d(sx2111_, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 13:
      return d(sx2200_, fcd, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 14:
      return d(sx2210_, fcd, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 15:
      return d(sx2020_, fabcd, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 16:
      return d(sx2120_, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 17:
      return d(sx2211_, fcd, fab, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 18:
      return d(sx2121_, fabcd, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 19:
      return d(sx2220_, fcd, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 20:
      return d(sx2221_, fcd, kBraFactor, kKetFactor, kPairThreshold, kQuartetThreshold);
    case 21:
      return d(s2222_, fcd, fab, fabcd);
  }
}
