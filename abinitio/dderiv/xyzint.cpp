#include "abinitio/dderiv/xyzint.h"

#include <cassert>
#include <cstddef>

namespace {

// One call's inputs and the per-call scalars, formed once before the
// channel loop of the class.
struct Channels {
  double* rys2d;
  const double *PQ, *PB, *PA, *QD, *QC, *Bt;
  double hb, hk, hb2, hk2, hbk;
  int32_t n;
};

#include "abinitio/dderiv/xyzint_classes.inc"

}  // namespace

void xyzint_(double* rys2d, const double* PQ, const double* PB, const double* PA, const double* QD,
             const double* QC, const double* Bt, const double& hk, const double& hb, const int32_t& nch,
             const int32_t& T, const int32_t& iclass) {
  // T follows from the class; the argument is kept for the callers' layout.
  (void)T;
  const Channels c{rys2d, PQ, PB, PA, QD, QC, Bt, hb, hk, hb * hb, hk * hk, hb * hk, nch};
  assert(iclass >= 7 && iclass <= 21 && "xyzint_: a d-shell class 7..21");
  switch (iclass) {
    case 8: class8(c); break;
    case 9: class9(c); break;
    case 10: class10(c); break;
    case 11: class11(c); break;
    case 12: class12(c); break;
    case 13: class13(c); break;
    case 14: class14(c); break;
    case 15: class15(c); break;
    case 16: class16(c); break;
    case 17: class17(c); break;
    case 18: class18(c); break;
    case 19: class19(c); break;
    case 20: class20(c); break;
    case 21: class21(c); break;
    default: class7(c); break;
  }
}
