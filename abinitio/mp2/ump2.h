// Open-shell (UHF) MP2 energies and the second-order density correction,
// one spin case per call: 1 alpha-alpha, 2 beta-beta, 3 alpha-beta.
//
// Arguments as in trnsab.h; EIGA and EIGB are the alpha and beta orbital
// energies (nbf each).  The same-spin cases use antisymmetrised integrals
// A(ij,ab) = (ia|jb) - (ib|ja) over i < j, a < b; the alpha-beta case the
// plain (ia|jb) over all four indices.  Every denominator is a sum of
// virtual minus occupied energies of the same spin, which the caller
// guarantees to be positive.
#pragma once

#include <cstdint>

// The energy E (zero or negative) of the spin case from its ov integral
// block T (ump2etr_).  ia and npair are not read.  Any other case: E = 0.
void ump2e_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* EIGA, const double* EIGB,
            const int32_t* ia, int64_t npair, const double* T, double& E);

// The same from the npair x npair block V of the spin: the same-spin block
// of fulltr_ over that spin's orbitals, or the alpha-beta block W of
// trnsab_ (alpha pair rows, beta pair columns).
void un4mp2_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* EIGA, const double* EIGB,
             const int32_t* ia, int64_t npair, const double* V, double& E);

// The second-order correction of the alpha (Pa) and beta (Pb) densities in
// the MO basis (nbf x nbf by columns) from V as for un4mp2_; W must come
// from range mode 2.  Called for cases 1, 2, 3 in this order: case 1 clears
// Pa, case 2 clears Pb, case 3 adds to both and mirrors the upper triangle
// onto the lower.  Frozen-core rows and columns stay zero; the reference
// occupation is not included.  lists (the pair lists) is not read.  Any
// other case leaves Pa and Pb alone.
void ump2dens_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* EIGA,
               const double* EIGB, const int32_t* ia, const int32_t* lists, int64_t npair, const double* V, double* Pa,
               double* Pb);
