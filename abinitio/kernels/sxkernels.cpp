// The six s/sp class kernels: each names its shells' types and its member
// rules and runs the shared local-frame scheme of spcore.h.
#include "abinitio/kernels/spkernels.h"

#include "abinitio/kernels/spcore.h"

namespace {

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

// Runs class M's kernel on its workspace slot.
template <class M>
void run(ov::kernels::WorkSlot slot, double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  Kernel<M>::run(block, q, work.get<typename Kernel<M>::Work>(slot));
}

}  // namespace

using ov::kernels::QuartetArgs;
using ov::kernels::WorkSlot;
using ov::kernels::Workspace;

void sx0000_(double* block, const QuartetArgs& q, Workspace& work) { run<Ssss>(WorkSlot::sx0000, block, q, work); }

void sx0001_(double* block, const QuartetArgs& q, Workspace& work) { run<SssP>(WorkSlot::sx0001, block, q, work); }

void sx0011_(double* block, const QuartetArgs& q, Workspace& work) { run<SsPP>(WorkSlot::sx0011, block, q, work); }

void sx0101_(double* block, const QuartetArgs& q, Workspace& work) { run<SPsP>(WorkSlot::sx0101, block, q, work); }

void sx0111_(double* block, const QuartetArgs& q, Workspace& work) { run<SPPP>(WorkSlot::sx0111, block, q, work); }

void sx1111_(double* block, const QuartetArgs& q, Workspace& work) { run<PPPP>(WorkSlot::sx1111, block, q, work); }
