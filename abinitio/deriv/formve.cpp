// Contraction of the (LL|LL) blocks with three or four p functions: E and
// the V terms of one block into the 25-entry vsum (entry (r, q) at r + 5q;
// (0, 0) is E, (t, q) for t = 1..3 the t component of V at shell position q).
#include "abinitio/deriv/spderiv.h"

namespace {

// Every component quartet of the block whose only s position is spos (-1:
// none) adds to E (when spos >= 0) and to the V of its p positions, each
// paired with the integral of the block with that position lowered to s.
void add_block(const double* vint, const double* dfac, double* vsum, double w, int32_t spos) {
  double e = 0.0, v[4][3] = {};
  const int32_t shift[4] = {64, 16, 4, 1};
  for (int32_t n = 0; n < 256; ++n) {
    int32_t cc[4];
    bool in_block = true;
    for (int32_t x = 0; x < 4; ++x) {
      cc[x] = (n / shift[x]) % 4;
      in_block = in_block && ((cc[x] == 0) == (x == spos));
    }
    if (!in_block) continue;
    if (spos >= 0) e += dfac[n] * vint[n];
    for (int32_t x = 0; x < 4; ++x)
      if (cc[x] > 0) v[x][cc[x] - 1] += dfac[n] * vint[n - shift[x] * cc[x]];
  }
  if (spos >= 0) vsum[0] += w * e;
  for (int32_t x = 0; x < 4; ++x) {
    if (x == spos) continue;
    for (int32_t t = 0; t < 3; ++t) vsum[(t + 1) + 5 * (x + 1)] += w * v[x][t];
  }
}

}  // namespace

void formve1_(const double* vint, const double* dfac, double* vsum, const double& wblk) {
  add_block(vint, dfac, vsum, wblk, 3);
}
void formve2_(const double* vint, const double* dfac, double* vsum, const double& wblk) {
  add_block(vint, dfac, vsum, wblk, 2);
}
void formve3_(const double* vint, const double* dfac, double* vsum, const double& wblk) {
  add_block(vint, dfac, vsum, wblk, 0);
}
void formve4_(const double* vint, const double* dfac, double* vsum, const double& wblk) {
  add_block(vint, dfac, vsum, wblk, 1);
}
void formve5_(const double* vint, const double* dfac, double* vsum, const double& wblk) {
  add_block(vint, dfac, vsum, wblk, -1);
}
