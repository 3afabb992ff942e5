// The two-electron matrix of one direct-SCF cycle without stored integrals:
// the unique shell quartets that can change G by more than the cycle's
// tolerance are queued by class, computed in batches by getint_ (batch.h)
// and scattered into G.
//
// Everything runs over the ncart cartesian functions: packed matrices of
// nttc = ncart(ncart+1)/2 values (dP, G, the pair weights), the pair index
// table iac (ncart x ncart, packed position of (i, j)).  Shell-pair tables
// Q (bounds of intbnd_), D (largest |dP| per shell pair, calcdm_) and the
// scratch D' are nshell x nshell doubles by columns.
//
// Screening, per cycle: a bra pair with Q <= 1e-16 is dropped; a quartet
// passes when Q(ij) Q(kl) max(w_c D(ij), w_c D(kl), w_x D(ik), w_x D(jk),
// w_x D(il), w_x D(jl)) > tau strictly, with w_c = 2 and w_x = 0.5 for the
// closed-shell build (Coulomb and exchange weights), all 1 for the open-shell
// one.  With the point group (options bit 0) only the member of an orbit
// with the largest quartet index max(N p + q, N q + p) (N = nshell^2, p and q
// the pair numbers of the shell-pair index table) is computed, with its
// stabiliser count; the caller symmetrises G afterwards.
#pragma once

#include <cstdint>

#include "abinitio/twoint/batch.h"
#include "abinitio/twoint/workspace.h"

namespace ov::scf {

// Test hook: counts of the batches flushed to getint_ and of the quartets
// queued, by the builds whose record names it.
struct DirectFockCounters {
  int64_t flushes = 0;
  int64_t quartets = 0;
};

// What the quartet loop and the scatter read; every array is the caller's.
struct DirectFock {
  int32_t nshell = 0;
  int32_t ncart = 0;
  int64_t nttc = 0;
  int32_t options = 0;                 // bit 0: one quartet per orbit of the point group
  int32_t nops = 1;                    // operations of the group, the identity first
  const int32_t* shell_map = nullptr;  // (48, nshell): image of each shell per operation
  const int32_t* iac = nullptr;        // (ncart, ncart) pair index table
  const int32_t* firstcart = nullptr;  // first cartesian function of each shell
  ov::twoint::QuartetList q;           // the quartet list and its 21 class counts
  ov::twoint::BatchBasis basis;        // what the class kernels read
  int32_t largest = 0;                 // words of the largest block: 256, 1296 with d shells
  int64_t buffer_words = 0;            // the integral buffer, more than largest
  double* buffer = nullptr;
  const int32_t* shell_pairs = nullptr;    // (nshell, nshell) shell-pair index table (setup_)
  const int32_t* class_offsets = nullptr;  // setup_: 1-based start of each class's masks
  const int32_t* masks = nullptr;          // setup_: the coincidence masks
  const double* W1 = nullptr;              // setup_: 1.0 on diagonal pairs, 2.0 off
  const double* W2 = nullptr;              // setup_: 2.0 on diagonal pairs, 1.0 off
  const double* Q = nullptr;
  const double* D = nullptr;
  double* Dscaled = nullptr;  // D' scratch (nshell x nshell)
  ov::twoint::IntegralWorkspace* work = nullptr;  // the kernels' work storage (and test recorder)
  DirectFockCounters* counters = nullptr;         // null but in tests
};

}  // namespace ov::scf

// Closed shell: G = sum over the screened quartets of the contributions to
// J(dP) - K(dP)/2 (nttc values, cleared first).  dmax: the largest element
// of D; tau: the cycle's tolerance.  Integrals of coincident quartets below
// the threshold r = tau/dmax are skipped; with dmax = 0 nothing is queued
// and G = 0.  getint_ receives D/sqrt(dmax) as its density bounds (each
// quartet's kernel screens by the largest of its six shell pairs).
void calcg2_(const ov::scf::DirectFock& f, const double* dP, double dmax, double tau, double* G);

// Open shell: Ga = J(dPa + dPb) - K(dPa), Gb = J(dPa + dPb) - K(dPb); dPT
// (nttc scratch) receives dPa + dPb; dsum the caller's sum of the largest
// elements, r = tau/dsum for every integral.  getint_ receives D itself as
// its density bounds.
void calcg2u_(const ov::scf::DirectFock& f, const double* dPa, const double* dPb, double* dPT, double dsum,
              double tau, double* Ga, double* Gb);

// Scatters one computed batch (the list and counts of f.q, the blocks in
// f.buffer) into G; thr: threshold record, only thr[0] (r) is read.
void putfock_(const ov::scf::DirectFock& f, const double* dP, const double* thr, double* G);
void putfocku_(const ov::scf::DirectFock& f, const double* dPa, const double* dPb, const double* dPT,
               const double* thr, double* Ga, double* Gb);

// One block of class iclass whose kernel shells 1-4 start at the cartesian
// functions first[0..3] (kernel order), sizes from the class.
//   putfv_/putfvu_: four different shells, every integral scattered by all
//   eight permutations (putfv_ ignores thr, putfvu_ skips |I| < thr[0]);
//   putf_/putfu_: coincident shells: the block is first multiplied by the
//   mask column (duplicates become 0), then integrals with |I| >= thr[0]
//   are scattered with the pair weights W1 (Coulomb) and W2 (exchange).
void putfv_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* block, const double* dP,
            const double* thr, double* G, int32_t iclass);
void putfvu_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* block, const double* dPa,
             const double* dPb, const double* dPT, const double* thr, double* Ga, double* Gb, int32_t iclass);
void putf_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* W1, const double* W2,
           const int32_t* mask, double* block, const double* dP, const double* thr, double* G, int32_t iclass);
void putfu_(int32_t ncart, const int32_t* first, const int32_t* iac, const double* W1, const double* W2,
            const int32_t* mask, double* block, const double* dPa, const double* dPb, const double* dPT,
            const double* thr, double* Ga, double* Gb, int32_t iclass);
