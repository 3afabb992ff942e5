// The six s/sp class kernels: each names its shells' types and its member
// rules and runs the shared local-frame scheme of spcore.h.
#include "abinitio/kernels/spkernels.h"

#include "abinitio/kernels/spcore.h"

namespace {

using ov::kernels::sp::Args;
using ov::kernels::sp::Kernel;

// Defaults; each class overrides what differs.
struct Member {
  static constexpr bool divide = false;     // pair tests value > tau / f
  static constexpr bool triangle = false;   // bra over its triangle when A = B
  static constexpr bool quartet = false;    // per primitive quartet test
  static constexpr bool planar = false;     // |n_y| <= 1e-12 drops odd-y components
  static constexpr double rho_shift = 0.0;  // added to rho
  static constexpr bool shortcuts = false;  // A = B and C = D formula sets
};

struct Ssss : Member {
  static constexpr int la = 0, lb = 0, lc = 0, ld = 0;
  static constexpr bool divide = true;
};
struct SssP : Member {
  static constexpr int la = 0, lb = 0, lc = 0, ld = 1;
  static constexpr bool divide = true, triangle = true;
};
struct SsPP : Member {
  static constexpr int la = 0, lb = 0, lc = 1, ld = 1;
  static constexpr bool triangle = true, planar = true;
  // Keeps 1/rho finite when Q sits on the AB axis (the single-precision 1e-20).
  static constexpr double rho_shift = static_cast<double>(1e-20f);
};
struct SPsP : Member {
  static constexpr int la = 0, lb = 1, lc = 0, ld = 1;
  static constexpr bool planar = true;
};
struct SPPP : Member {
  static constexpr int la = 0, lb = 1, lc = 1, ld = 1;
  static constexpr bool quartet = true, planar = true;
};
struct PPPP : Member {
  static constexpr int la = 1, lb = 1, lc = 1, ld = 1;
  static constexpr bool quartet = true, planar = true, shortcuts = true;
};

Args pack(double* block, int32_t nA, const double* eA, const double* cA, int32_t nB, const double* eB, const double* cB,
          int32_t nC, const double* eC, const double* cC, int32_t nD, const double* eD, const double* cD, double rab,
          double rab2, double rcd, double rcd2, double cosg, double sing, const double* G, double xc, double yc,
          double zc, double weight, int32_t ld, const double* K, int32_t oA, int32_t oB, int32_t oC, int32_t oD,
          double fab, double fcd, double tau, double tau2, bool same_ab) {
  Args a;
  a.block = block;
  a.A = {nA, eA, cA, oA};
  a.B = {nB, eB, cB, oB};
  a.C = {nC, eC, cC, oC};
  a.D = {nD, eD, cD, oD};
  a.rab = rab;
  a.rab2 = rab2;
  a.rcd = rcd;
  a.rcd2 = rcd2;
  a.cosg = cosg;
  a.sing = sing;
  a.G = G;
  a.xc = xc;
  a.yc = yc;
  a.zc = zc;
  a.weight = weight;
  a.ld = ld;
  a.K = K;
  a.fab = fab;
  a.fcd = fcd;
  a.tau = tau;
  a.tau2 = tau2;
  a.same_ab = same_ab;
  return a;
}

}  // namespace

#define OV_SX_PARAMS                                                                                              \
  double *block, int32_t nA, const double *eA, const double *cA, int32_t nB, const double *eB, const double *cB,  \
      int32_t nC, const double *eC, const double *cC, int32_t nD, const double *eD, const double *cD, double rab, \
      double rab2, double rcd, double rcd2, double cosg, double sing, const double *G, double xc, double yc,      \
      double zc, double weight, int32_t ld, const double *K, int32_t oA, int32_t oB, int32_t oC, int32_t oD,      \
      double fab, double fcd, double tau, double tau2
#define OV_SX_ARGS                                                                                                    \
  block, nA, eA, cA, nB, eB, cB, nC, eC, cC, nD, eD, cD, rab, rab2, rcd, rcd2, cosg, sing, G, xc, yc, zc, weight, ld, \
      K, oA, oB, oC, oD, fab, fcd, tau, tau2

void sx0000_(OV_SX_PARAMS) { Kernel<Ssss>::run(pack(OV_SX_ARGS, false)); }

void sx0001_(OV_SX_PARAMS, int32_t same_ab) { Kernel<SssP>::run(pack(OV_SX_ARGS, (same_ab & 1) != 0)); }

void sx0011_(OV_SX_PARAMS, int32_t same_ab) { Kernel<SsPP>::run(pack(OV_SX_ARGS, (same_ab & 1) != 0)); }

void sx0101_(OV_SX_PARAMS) { Kernel<SPsP>::run(pack(OV_SX_ARGS, false)); }

void sx0111_(OV_SX_PARAMS) { Kernel<SPPP>::run(pack(OV_SX_ARGS, false)); }

void sx1111_(OV_SX_PARAMS) { Kernel<PPPP>::run(pack(OV_SX_ARGS, false)); }

#undef OV_SX_PARAMS
#undef OV_SX_ARGS
