// The in-core MP2 step of the energy drivers, shared by the in-core energy
// driver and the energy at one geometry: after a converged SCF over the
// in-core store, the frozen-core count, the store back to plain integrals
// and the in-core MP2 driver on the free tail of the work array.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/driver.h"

namespace ov::drivers {

// What the step reads besides the job: the occupied counts of the SCF
// (closed shell: nalpha doubly occupied, nbeta 0, unrestricted flag
// clear), the pair index table and lists of bix, the Raffenetti store
// (npair(npair+1)/2 words; turned into plain integrals in place), the
// npair-word offset area that unraffs_ and the packed readers fill, and the
// free words behind `work`.
struct Mp2StepInput {
  bool unrestricted = false;
  int32_t nalpha = 0, nbeta = 0;
  const ov::basis::BasisIndex* bix = nullptr;
  double* store = nullptr;
  int64_t* offsets = nullptr;
  double* work = nullptr;
  int64_t words = 0;
};

// The correlation energy (negative) and the MP2 status: -1 when the work
// is short, after drvmp2_'s message and the "Not enough memory" error
// line (the energy is then 0); else the words used.
struct Mp2StepOutcome {
  double ecorr = 0.0;
  int64_t status = 0;
};

// The caller's report of an MP2 that did not fit: an empty line, the
// "Not enough memory" error line and an empty line.
void mp2_shortage_lines();

// MP2 mode iopt[kOptMp2], print level iopt[kOptPrint]; frozen core from
// ncore_ over the job's atoms, 0 when iopt[kOptMp2Window] is set.  In mode
// 2 the density corrections go to dens_a (and dens_b), npair words each.
Mp2StepOutcome incore_mp2_step(const DriverArgs& a, const Mp2StepInput& in, double* dens_a, double* dens_b);

}  // namespace ov::drivers
