// The direct MP2 step of the energy drivers, shared by the direct and
// hybrid energy drivers and the energy at one geometry on every model but
// in-core: after a converged SCF, the orbitals over the cartesian basis
// (expmos_), the shell-pair table and bound matrix, then drmp2_ (closed
// shell) or dump2_ (open shell) on the free tail of the work array.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/mp2_step.h"
#include "abinitio/intbase/primtab.h"

namespace ov::drivers {

// What the step reads besides the job: the occupied counts of the SCF
// (closed shell: nalpha doubly occupied), the basis index and primitive
// tables of the job, the cartesian side of the basis (gadd_'s first
// functions, getg1a_'s ncart x ncart pair table) and the free words behind
// work.
struct DirectMp2StepInput {
  bool unrestricted = false;
  int32_t nalpha = 0, nbeta = 0;
  const ov::basis::BasisIndex* bix = nullptr;
  const ov::intbase::PrimitiveTables* prim = nullptr;
  int32_t ncart = 0;
  const int32_t* firstcart = nullptr;
  const int32_t* iac = nullptr;
  double* work = nullptr;
  int64_t words = 0;
};

// Words the step needs at the least: its own arrays and those of the
// direct MP2 driver with its 20000-word floor (memest_ plans with it).
int64_t direct_mp2_step_words(int32_t nshell, int32_t nbf, int32_t ncart, bool d_shells, bool unrestricted);

// The correlation energy (negative) and the MP2 status: -9 when not even
// one orbital's store fits the MEMORY limit, after the "Not enough memory"
// error line (the energy is then 0); else 0.  Frozen core from ncore_ over
// the job's atoms, 0 when iopt[kOptMp2Window] is set; print level
// iopt[kOptPrint], limit memory_limit_bytes (the MEMORY keyword's bytes).
Mp2StepOutcome direct_mp2_step(const DriverArgs& a, const DirectMp2StepInput& in);

// Before the SCF of a job whose MP2 runs direct: whether the MEMORY limit
// (memory_limit_bytes) holds the batch store of one correlated orbital
// (8 ncart npaircart bytes, twice that for an open shell).  When it does
// not, the "Not enough memory" error lines and a line with the MEMORY value
// that runs the job are written and the job is to end with code 9, before
// its SCF; nothing to correlate counts as fitting (the step itself decides).
bool direct_mp2_fits(const DriverArgs& a, bool unrestricted, int32_t nalpha, int32_t nbeta, int32_t ncart);

}  // namespace ov::drivers
