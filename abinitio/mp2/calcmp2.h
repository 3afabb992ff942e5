// The first quarter of the direct MP2 transformation: every screened unique
// shell quartet of the basis is queued by class, computed a full queue at a
// time by getint_ and scattered at once over a batch of occupied orbitals,
// so that the batch store ends up holding (i nu|lam sig) summed over every
// cartesian function mu.
//
// Batch store S: ncart x npaircart x nb doubles, S(nu, m, k) for the k-th
// orbital of the batch, function nu and cartesian pair m = P(lam, sig); nu
// fastest, then the pair, then the orbital.  Coefficient columns C: ncart x
// nb doubles by columns, column k the k-th orbital of the batch.
#pragma once

#include <cstdint>

#include "abinitio/twoint/batch.h"
#include "abinitio/twoint/workspace.h"

namespace ov::mp2 {

// Pair bounds and single integrals below this are dropped.
inline constexpr double kDirectMp2Threshold = 1.0e-10;

// The tables one pass over the quartets reads: laid out by the drivers
// (drmp2_, dump2_) in their work array, or by a test.
struct QuartetPass {
  int32_t nshell = 0, ncart = 0;
  int64_t npaircart = 0;
  ov::twoint::QuartetList q;            // capacity Lq, nclass 6 or 21, counts 21
  ov::twoint::BatchBasis basis;         // ranges and products set with d shells
  int32_t largest = 0;                  // largest block of the class set (256 or 1296)
  int64_t half = 0;                     // integral buffer words
  double* buffer = nullptr;
  const int32_t* P = nullptr;           // cartesian pair index table, ncart x ncart
  const int32_t* firstcart = nullptr;   // first cartesian function of every shell
  const int32_t* class_offsets = nullptr;  // setup_: 1-based start of each class's masks
  const int32_t* masks = nullptr;          // setup_: 6 rows per class
  const double* B = nullptr;            // pair bounds, nshell x nshell (intbnd_)
  double tau = kDirectMp2Threshold;
  ov::twoint::IntegralWorkspace* work = nullptr;
};

// One spin's coefficient columns and store; Ct, when set, the same
// coefficients with the orbital fastest (Ct[(mu - 1) nb + k]), which the
// scatter reads for every orbital of the batch at once.
struct SpinBatch {
  const double* C = nullptr;
  double* S = nullptr;
  const double* Ct = nullptr;
};

}  // namespace ov::mp2

// Fills S (cleared first) for the nb orbitals of C.
void calcmp2_(const ov::mp2::QuartetPass& p, int32_t nb, const double* C, double* S);
// The same walk into two stores, alpha and beta, in one pass.
void calcmp2u_(const ov::mp2::QuartetPass& p, int32_t nb, const double* Ca, const double* Cb, double* Sa,
               double* Sb);

// Transforms every quartet of one computed queue (p.q's counts, p.buffer).
void tran1_(const ov::mp2::QuartetPass& p, int32_t nb, const double* C, double* S);
void tran1b_(const ov::mp2::QuartetPass& p, int32_t nb, const double* Ca, const double* Cb, double* Sa, double* Sb);

// Scatters one quartet block of class iclass whose block positions 1-4 start
// at the cartesian functions o[0..3].  putmp2_ first multiplies the block by
// its mask row (in place) and serves quartets with coincident shells;
// putmp2v_ serves four different shells and takes no mask.  The b forms
// write the alpha and beta stores.
void putmp2_(const ov::mp2::QuartetPass& p, int32_t nb, const int32_t* o, const int32_t* mask, double* block,
             int32_t iclass, const double* C, double* S);
void putmp2v_(const ov::mp2::QuartetPass& p, int32_t nb, const int32_t* o, const double* block, int32_t iclass,
              const double* C, double* S);
void putmp2b_(const ov::mp2::QuartetPass& p, int32_t nb, const int32_t* o, const int32_t* mask, double* block,
              int32_t iclass, const double* Ca, const double* Cb, double* Sa, double* Sb);
void putmp2vb_(const ov::mp2::QuartetPass& p, int32_t nb, const int32_t* o, const double* block, int32_t iclass,
               const double* Ca, const double* Cb, double* Sa, double* Sb);
