// The integral-direct MP2 drivers: the correlated occupied orbitals are
// taken in batches; for each batch every screened quartet is computed afresh
// and transformed at once over the batch's orbitals (calcmp2.h), and the
// second half finishes the transformation orbital by orbital and sums the
// pair energies.  The batch size follows the job's memory limit, so a large
// molecule costs more passes instead of failing.
#pragma once

#include <cstdint>

#include "abinitio/mp2/calcmp2.h"
#include "abinitio/twoint/batch.h"

namespace ov::mp2 {

// What both drivers read.  Orbitals are over the ncart cartesian functions
// (ncart rows, one column per orbital, nmo columns); energies ascend.
struct DirectMp2Request {
  int32_t print = 1;                // print level (option word 49)
  int64_t memory_bytes = 15728640;  // the MEMORY limit in bytes (option word 50)
  int32_t ncore = 0;                // frozen orbitals, the same for both spins
  int32_t nalpha = 0;               // closed shell: doubly occupied orbitals
  int32_t nbeta = 0;                // open shell only
  int32_t nshell = 0, nmo = 0, ncart = 0;
  int64_t npaircart = 0;            // ncart (ncart + 1) / 2
  int32_t maxtype = 0;              // largest shell type (2: d shells present)
  ov::twoint::BatchBasis basis;     // exgen_ tables; ranges and products are set here
  const int32_t* P = nullptr;       // cartesian pair index table (ncart x ncart, getg1a_)
  const int32_t* firstcart = nullptr;
  int32_t* shell_pairs = nullptr;   // nshell x nshell, filled by setup_
  double* B = nullptr;              // nshell x nshell pair bounds, filled here
  const double* Ca = nullptr;       // alpha (closed shell: the) coefficients, ncart x nmo
  const double* Cb = nullptr;       // beta coefficients, open shell only
  const double* eps_a = nullptr;    // nmo each
  const double* eps_b = nullptr;
  double* work = nullptr;           // F free words of scratch
  int64_t free_words = 0;
};

// The second half's scratch: A1 npaircart, A2 and A3 ncart x ncart, A4-A8
// ncart words each (the open-shell half names A6, A7 T and D).
struct HalfScratch {
  double *A1 = nullptr, *A2 = nullptr, *A3 = nullptr, *A4 = nullptr, *A5 = nullptr, *A6 = nullptr, *A7 = nullptr,
         *A8 = nullptr;
};

// Words of the second half's scratch.
int64_t half_scratch_words(int32_t ncart, int64_t npaircart);

// Words of the drivers' work layout at the least: the tables, then the
// larger of the 20000-word floor, setup_'s pair weights and the second
// half's scratch.
int64_t direct_mp2_words(int32_t ncart, bool d_shells);

// The work layout of one driver call: tables, the pass record over the
// queue and buffer, and the second-half scratch laid over the queue.
struct DirectLayout {
  QuartetPass pass;
  HalfScratch half;
  int32_t counts[21] = {};
};

// Lays out the work array of r (normalisation block, class offsets, masks,
// setup_'s pair weights, the free-word test, queue, buffer, scratch) and
// fills the pair bounds; work holds the integral workspace the kernels use.
// Fewer than 20000 free words end the run with code 9.
void lay_out_direct_mp2(const DirectMp2Request& r, DirectLayout& L, ov::twoint::IntegralWorkspace& work);

// The batch size: want orbitals, lowered while bytes_per_orbital x nb passes
// the limit, then lowered by one per memgrab_ refusal (abort flag 0) of
// words_per_orbital x nb words under label; store is the block taken.
// Returns 0 (store null) when not even one orbital fits.
int32_t take_batch(int32_t want, int64_t bytes_per_orbital, int64_t limit, int64_t words_per_orbital,
                   const char* label, double*& store);
// The printed lines of both drivers: the banner (kind "RHF" or "UHF") and
// the "Up to" line at print level 2, a batch's running total at 3 (flushed).
void banner(int32_t print, const char* kind);
void up_to_line(int32_t print, int32_t nb);
void batch_line(int32_t print, int32_t first, int32_t last, const char* total, double e);

}  // namespace ov::mp2

// The closed-shell MP2 correlation energy of r (nalpha doubly occupied).
// status is set to -9 when not even one orbital's store fits the memory
// limit or can be had, E2 then untouched; else left as passed.  With no
// correlated orbital E2 is 0 and no store is taken.
void drmp2_(const ov::mp2::DirectMp2Request& r, double& E2, int32_t& status);

// Adds to E the contributions of the orbitals first .. first+count-1 whose
// half-transformed slabs S holds (slab k for orbital first+k-1).  nocc
// doubly occupied; virtual orbitals nocc+1 .. nmo.
void drn3mp2_(int32_t first, int32_t count, int32_t nocc, int32_t nmo, int32_t ncart, const double* eps,
              const double* C, int64_t npaircart, const int32_t* P, const double* S, const ov::mp2::HalfScratch& A,
              double& E);
