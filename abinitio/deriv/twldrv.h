// The s/sp two-electron gradient driver: every canonical quartet of s and sp
// shells, its factor, canonical order and class, the screens before the
// kernel, and the kernel's block added to the four atoms' gradient.
#pragma once

#include <cstdint>

#include "abinitio/deriv/spderiv.h"
#include "abinitio/intbase/packed_gamma.h"

namespace ov::deriv {

// The driver's arguments, in the order the gradient routine has always
// passed them.  Logical words are tested on bit 0.
struct TwoElectronDerivArgs {
  int32_t open_shell = 0;            // 1: fillopen_ with D (alpha) and Db (beta)
  int32_t natoms = 0;                // 2: not read
  const double* coords = nullptr;    // 3: 3 per atom, bohr
  int32_t nshell = 0;                // 4
  const int32_t* shell_info = nullptr;  // 5: 5 per shell: type, primitives, first primitive, atom, pure
  const double* EXX = nullptr;       // 6
  const double* cwork = nullptr;     // 7: 4 per primitive (exgen_)
  const int32_t* first_bf = nullptr;  // 8: first basis function of every shell, 1-based
  int32_t symmetry = 0;              // 9: one quartet per orbit
  int32_t nop = 1;                   // 10: operations, the identity first (at most 48)
  const int32_t* shell_map = nullptr;  // 11: 48 x nshell, image of shell s under op
  const double* D = nullptr;         // 12: total (closed) or alpha (open) density, nbf x nbf
  const double* Db = nullptr;        // 13: beta density (open shell only)
  const double* ftab = nullptr;      // 14: eftgen_
  double* grad = nullptr;            // 15: 3 x natoms, added to
  const double* unused = nullptr;    // 16: not read
  int32_t nbf = 0;                   // 17
  const double* kpair = nullptr;     // 18: nprim x nprim
  int32_t nprim = 0;                 // 19
  const int32_t* pair_index = nullptr;  // 20: nshell x nshell, a(a-1)/2 + b for a >= b
  int32_t selection_mode = 0;        // 21: 1 skips quartets of unflagged atoms only
  const int32_t* selected = nullptr;  // 22: per-atom flags
  double xfac = 1.0;                 // 23: exchange scale
  DerivWork* work = nullptr;         // working storage; null: the driver's own
  // Not of the list: an optional non-separable Gamma over the function pairs
  // (packed_gamma.h), added to every closed- or open-shell factor with the
  // quartet's permutational factor.
  ov::intbase::PackedGamma gamma{};
};

// The combined index of two shell-pair indices with N2 = nshell^2, in 64 bits
// (it reaches about nshell^4 / 2).
int64_t symmetry_key(int64_t p, int64_t q, int64_t nshell);

// The planar kernels' test: every pairwise difference of the y coordinates
// of the four atoms (1-based) at most 1e-5 bohr.
bool planar_quartet(const double* coords, const int32_t* atoms);

}  // namespace ov::deriv

// Adds the s/sp two-electron gradient terms to args.grad.  A non-finite
// coordinate or more than 48 operations end the job (code 1) before anything
// is written.
void twldrv_(const ov::deriv::TwoElectronDerivArgs& args);
