// The integral-direct open-shell (UMP2) driver: batches of occupied orbitals
// whose first-quarter integrals are transformed with the alpha and beta
// coefficients in one pass over the quartets (calcmp2u_), then the
// alpha-only orbitals of the open shells with one spin (calcmp2_).
#pragma once

#include <cstdint>

#include "abinitio/mp2/drmp2.h"

// The UMP2 correlation energy of r (nalpha >= nbeta, Cb and eps_b set).
// The first loop takes the correlated beta-occupied orbitals ncore+1 ..
// nbeta with both spins; the second the alpha orbitals max(nbeta, ncore)+1
// .. nalpha with alpha only, so a system without a correlated beta orbital
// (triplet H2) still gets its alpha-alpha terms.  The batch size is bounded
// by the longer of the two loops.  status -9 as for drmp2_.
void dump2_(const ov::mp2::DirectMp2Request& r, double& E2, int32_t& status);

// Adds one spin case's contribution for the batch orbitals first ..
// first+count-1 to E: 1 alpha-alpha (from Sa), 2 beta-beta (from Sb), 3
// alpha-beta (i, a alpha from Sa; j, b beta).  Scratch: A1-A5, T (A6), D (A7).
void dun3mp2_(int32_t spin_case, int32_t first, int32_t count, int32_t ncore, int32_t nalpha, int32_t nbeta,
              int32_t nmo, int32_t ncart, const double* eps_a, const double* eps_b, const double* Ca,
              const double* Cb, int64_t npaircart, const int32_t* P, const double* Sa, const double* Sb,
              const ov::mp2::HalfScratch& A, double& E);
