// The closed-shell MP2 density correction: built in the MO basis from the
// MO integral block (transform.h), then turned to the AO basis and packed.
// It is a correction: the SCF density is not included.
#pragma once

#include <cstdint>

// The MO-basis correction D (nbf x nbf by columns, cleared here) from M,
// with eps the orbital energies and buf an nbf-word denominator buffer.
// Only the upper triangle carries the result: the virtual-virtual block in
// full, the occupied-occupied block for row <= column, the occupied-virtual
// block at (occupied row, virtual column); frozen rows and columns stay 0.
// C and lists are not read.
void rmp2dens_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const double* C, const int32_t* ia,
               const int32_t* lists, int64_t npair, const double* M, double* buf, double* D);

// out = the lower triangle by rows (npair values, the pair order of lists)
// of C D C^T, D first symmetrised from its upper triangle.  D is
// overwritten with C D C^T; S1 and S2 are nbf x nbf scratch.
void motoao_(int32_t nbf, const double* C, double* D, double* S1, double* S2, int64_t npair, const int32_t* lists,
             double* out);
