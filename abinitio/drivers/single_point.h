// The energy at one geometry: an SCF energy, no gradient, in core or
// direct, for the finite-difference gradient of the constrained optimisers.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/twoint/incore_store.h"

// Its argument list as one record; the arrays are the caller's, as those of
// DriverArgs (driver.h).
struct OvegArgs {
  int32_t natoms = 0;            //  1 atoms
  const int32_t* ian = nullptr;  //  2 atomic numbers (natoms)
  const double* coord = nullptr; //  3 coordinates (3, natoms), bohr
  // 4-9: the job's basis.  Only read: each shell's own pure mark says what
  // its d functions are.
  ov::basis::BasisView basis;
  ov::symmetry::PointGroup point_group;  // 10-15, only read
  int32_t charge = 0;                    // 16
  int32_t mult = 1;                      // 17
  // 18, 19: the option words, only read.  Besides the drivers' words: the
  // MP2 request (kOptMp2), the memory model (kOptModel: 0 in core, any
  // other value direct) and the SCF's convergence test and threshold as the
  // caller left them (kOptConvSet, kRoptConv).
  const int32_t* iopt = nullptr;
  const double* ropt = nullptr;
  double* work = nullptr;  // 20 work array of 8-byte words
  int64_t work_size = 0;   // 21 its length
  // 22 out: E(HF) and E(MP2) = E(HF) + the correlation energy; E(MP2) is
  // left as it was without an MP2 request.
  double energy[2] = {0.0, 0.0};
  double* EIGA = nullptr;  // 23 alpha (or restricted) orbital energies (nbf)
  double* CMOA = nullptr;  // 24 alpha coefficients (nbf, nbf)
  double* EIGB = nullptr;  // 25 beta orbital energies (unrestricted only)
  double* CMOB = nullptr;  // 26 beta coefficients (unrestricted only)
  // 27, 28 out: the MP2 densities (alpha or total, beta) of npair values
  // each when the request asks for them, or null.
  double* mp2_density_a = nullptr;
  double* mp2_density_b = nullptr;
  double* onee_scr = nullptr;  // 29 one-electron scratch (onee_scratch_words)
  int64_t onee_scr_words = 0;
  // 30 out: 0; -29 when the SCF did not converge; a negative MP2 status
  // (too little memory for MP2) replaces it.
  int32_t status = 0;
  // In and out: the job's blocked orthogonalisation has failed (as
  // DriverArgs::formsv_failed).
  bool formsv_failed = false;
};

// The SCF energy of the job at its geometry into energy[0], and with an
// MP2 request E(MP2) into energy[1].  The heap blocks are labelled "OVEG
// ...".  A failed SCF still returns, with status -29 and its energy, after
// the MP2 it asks for; MP2 runs in core (mp2_step.h), status -1 when its
// work is short.  Ends the job with code 1 for an impossible electron split
// or an MP2 request of an open shell or the direct model (not available
// yet), 9 for too little work space, 66 for a numerically linearly
// dependent basis.
void oveg_(OvegArgs& o);
// The same with the in-core supermatrix filled by fill_store (the tests'
// filler over fixture integrals; core2e_ otherwise).
void oveg_(OvegArgs& o, ov::twoint::StoreFiller fill_store);
