// Class dispatch of the in-core path: the integral block of one canonical
// shell quartet (A B|C D) from the kernel of its class.
#pragma once

#include <cstdint>

#include "abinitio/kernels/quartet_args.h"
#include "abinitio/twoint/workspace.h"

namespace ov::twoint {

// The mode of quartets whose centres share one y coordinate.
inline constexpr int32_t kPlanarMode = 3;
// The mode of every other quartet.
inline constexpr int32_t kGeneralMode = 1;

// Whether class iclass has a planar kernel (7, 8, 13, 15-21).
constexpr bool has_planar_kernel(int32_t iclass) {
  return iclass == 7 || iclass == 8 || iclass == 13 || (iclass >= 15 && iclass <= 21);
}

// Screening of the in-core path: every integral of the basis is wanted, so
// the pair factors are 1 and the thresholds sit below the store's precision.
inline constexpr double kIncorePairThreshold = 1e-10;
inline constexpr double kIncoreQuartetThreshold = 1e-11;

// What the quartet loops read of the basis and the primitive tables to build
// a quartet's record.
struct ShellTables {
  const int32_t* shell_info = nullptr;    // 5 int32 per shell
  const double* coords = nullptr;         // 3 doubles per atom, bohr
  const double* EXX = nullptr;            // exponents
  const double* coef = nullptr;           // working coefficient records (exgen_)
  const int32_t* prim_offsets = nullptr;  // 0-based first primitive per shell
  int32_t nt = 0;                         // total primitives
  const double* E = nullptr;              // pair-factor matrix, nt x nt

  // Word w (1-5) of shell s's record.
  int32_t word(int32_t s, int w) const { return shell_info[5 * (s - 1) + (w - 1)]; }
  const double* atom_centre(int32_t a) const { return coords + 3 * (a - 1); }
  const double* centre(int32_t s) const { return atom_centre(word(s, 4)); }
};

// One canonical quartet (A B|C D) as spd2e_ receives it: its class (1-21,
// switch_), its shells (1-based), its mode and the kernels' record.
//   mode   3: every centre shares one y coordinate, so classes 7, 8, 13 and
//          15-21 go to their planar kernels; any other value the general
//          kernels.  The mode alone decides.
struct ClassQuartet {
  int32_t iclass = 0;
  int32_t A = 0, B = 0, C = 0, D = 0;
  int32_t mode = kGeneralMode;
  ov::kernels::QuartetArgs args;
};

// The in-core record of the canonical quartet (A B|C D): the shells and
// centres from the tables, the frame (the s/sp kernels read it; the caller
// keeps it alive), the weight, the in-core screening values and the
// coincidence flags (A = B, C = D, A = C and B = D, by shell index).
ClassQuartet incore_quartet(const ShellTables& t, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D,
                            int32_t mode, const ov::kernels::AxisFrame* frame, double weight);

}  // namespace ov::twoint

// Computes the block of the quartet q from the kernel of its class into
// block, every element written: classes 1-6 D's component fastest, classes
// 7-21 A's component fastest (the d-class kernels take the shells reversed,
// D first); unnormalised cartesian components times the weight.  The
// kernels keep their work storage in work, whose recorder, if any, counts
// the call.
void spd2e_(const ov::twoint::ClassQuartet& q, double* block, ov::twoint::IntegralWorkspace& work);
