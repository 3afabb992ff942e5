// The analytic closed-shell MP2 gradient with every electron correlated:
// gradmp2_'s E2, P', W' and Gamma over the cartesian basis, contracted by the
// Hartree-Fock gradient stage with the SCF's densities.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/primtab.h"

struct ScfSettings;

namespace ov::drivers {

struct JobTables;
class Clock;
struct Seconds;

// Where a stage's time is split for the timing table: at the end of its MP2
// part (gradmp2_ and the store it works on) `mp2` receives clock's lap, so
// the caller's next lap is the derivative pass alone.
struct Mp2TimeSplit {
  Clock* clock = nullptr;
  Seconds* mp2 = nullptr;
};

// After a converged restricted SCF with nocc doubly occupied orbitals
// (a.CMOA, a.EIGA): the MP2 gradient goes to a.gradient and the correlation
// energy is returned.  gradmp2_ works on a copy of the plain store in a
// block X of the work array, sized for X's largest content.  The separable
// term is the Hartree-Fock one of D + P' less that of P' alone (the latter
// joins Gamma), so one derivative pass over every quartet serves; no
// symmetry is used.  Everything is carved from w behind its pointer (at most
// mp2_gradient_words); work short of that ends the job with code 9 before
// anything is written past its end.
//
// In-core model: the Raffenetti store (npair(npair+1)/2 words, offsets:
// npair words) is turned back into plain integrals in place and copied.
double mp2_gradient_stage(const DriverArgs& a, const ov::basis::BasisIndex& bix,
                          const ov::intbase::PrimitiveTables& prim, double* store, int64_t* offsets, int32_t nocc,
                          int32_t partial, ov::frame::WorkArray& w, Mp2TimeSplit split = {});
// Direct and hybrid models, which hold no double-precision store: core2e_
// computes the plain store into X over every quartet, on the tables t of
// the job set-up (the Rys tables built).
double mp2_gradient_stage(const DriverArgs& a, const ScfSettings& set, const JobTables& t, int32_t nocc,
                          int32_t partial, ov::frame::WorkArray& w, Mp2TimeSplit split = {});

// The words mp2_gradient_stage carves behind w's pointer for natoms atoms,
// the shell records, nbf functions and nocc doubly occupied orbitals; fill:
// the store is computed into X (the direct and hybrid models).
int64_t mp2_gradient_words(int32_t natoms, int32_t nshell, const int32_t* shell_info, int32_t nbf, int32_t nocc,
                           bool fill);

// A gradient call whose MP2 word asks for derivatives, analytic (not
// numerical) and over restricted orbitals: the MP2 gradient replaces the
// Hartree-Fock one.
bool analytic_mp2_gradient(const DriverArgs& a, bool uhf);

// Gamma(K, L) -= the closed-shell Hartree-Fock element of P (packed lower
// over n functions, exchange weight 1) for every pair of pairs K <= L, in
// packed_gamma.h's layout.
void subtract_hf_pairs(int32_t n, const double* P, double* gamma);

}  // namespace ov::drivers
