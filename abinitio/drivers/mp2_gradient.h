// The analytic closed-shell MP2 gradient with every electron correlated:
// gradmp2_'s E2, P', W' and Gamma over the cartesian basis, contracted by the
// Hartree-Fock gradient stage with the SCF's densities.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/primtab.h"

namespace ov::drivers {

// After a converged restricted SCF with nocc doubly occupied orbitals
// (a.CMOA, a.EIGA): the Raffenetti store (npair(npair+1)/2 words) is turned
// into plain integrals in place (offsets: npair words), the MP2 gradient
// goes to a.gradient and the correlation energy is returned.  The separable
// term is the Hartree-Fock one of D + P' less that of P' alone (the latter
// joins Gamma), so one derivative pass over every quartet serves; no
// symmetry is used.  Work short of the stage's need ends the job with code 9.
double mp2_gradient_stage(const DriverArgs& a, const ov::basis::BasisIndex& bix,
                          const ov::intbase::PrimitiveTables& prim, double* store, int64_t* offsets, int32_t nocc,
                          int32_t partial, ov::frame::WorkArray& w);

// A gradient call whose MP2 word asks for derivatives, analytic (not
// numerical) and over restricted orbitals: the MP2 gradient replaces the
// Hartree-Fock one.
bool analytic_mp2_gradient(const DriverArgs& a, bool uhf);

// Gamma(K, L) -= the closed-shell Hartree-Fock element of P (packed lower
// over n functions, exchange weight 1) for every pair of pairs K <= L, in
// packed_gamma.h's layout.
void subtract_hf_pairs(int32_t n, const double* P, double* gamma);

}  // namespace ov::drivers
