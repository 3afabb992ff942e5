// Class dispatch of the in-core path: the integral block of one canonical
// shell quartet (A B|C D) from the kernel of its class.
#pragma once

#include <cstdint>

// Computes the block of the canonical quartet (A B|C D) of class iclass
// (1-21, switch_) into block.
//   Per canonical shell X = A, B, C, D: its index (1-based), primitive count,
//   shell_info record and first-function entry (both received, not read), its
//   exponents from the shell's first primitive in EXX and its working
//   coefficient records (exgen_, 4 doubles per primitive) from the same
//   primitive.
//   RA .. RD       centres of the atoms of A .. D (x, y, z bohr)
//   rab .. zc      the quartet's axis-switch frame as frmps_ gives it:
//                  |AB|, |AB|^2, |CD|, |CD|^2, cosine, sine, G (3x3 by
//                  columns), C - A in the local frame; read by the s/sp
//                  kernels, the d kernels work from the centres
//   weight         symmetry weight, multiplies the whole block
//   nt, E          total primitives and the pair-factor matrix (nt x nt)
//   prim_offsets   0-based first primitive of every shell (exgen_)
//   mode           3: every centre shares one y coordinate, so classes 7, 8,
//                  13 and 15-21 go to their planar kernels; any other value
//                  the general kernels.  The mode alone decides.
//   block          out, every element written: classes 1-6 D's component
//                  fastest, classes 7-21 A's component fastest (the d-class
//                  kernels take the shells reversed, D first); unnormalised
//                  cartesian components times the weight.
// The general kernels get the in-core screening values (factors 1.0, pair
// threshold 1e-10, quartet threshold 1e-11) and the coincidence flags of
// their class (A = B, C = D, A = C and B = D, by shell index, -1 true).
void spd2e_(int32_t iclass, int32_t A, int32_t nA, const int32_t* infoA, int32_t firstA, const double* expA,
            const double* coefA, int32_t B, int32_t nB, const int32_t* infoB, int32_t firstB, const double* expB,
            const double* coefB, int32_t C, int32_t nC, const int32_t* infoC, int32_t firstC, const double* expC,
            const double* coefC, int32_t D, int32_t nD, const int32_t* infoD, int32_t firstD, const double* expD,
            const double* coefD, const double* RA, const double* RB, const double* RC, const double* RD, double rab,
            double rab2, double rcd, double rcd2, double cosine, double sine, const double* G, double xc, double yc,
            double zc, double weight, int32_t nt, const double* E, const int32_t* prim_offsets, int32_t mode,
            double* block);

namespace ov::twoint {

// The mode of quartets whose centres share one y coordinate.
inline constexpr int32_t kPlanarMode = 3;
// The mode of every other quartet.
inline constexpr int32_t kGeneralMode = 1;

// Whether class iclass has a planar kernel (7, 8, 13, 15-21).
constexpr bool has_planar_kernel(int32_t iclass) {
  return iclass == 7 || iclass == 8 || iclass == 13 || (iclass >= 15 && iclass <= 21);
}

}  // namespace ov::twoint
