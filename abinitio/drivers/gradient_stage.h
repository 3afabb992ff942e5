// The gradient stage every driver ends a gradient call with, and the two
// gradient-only drivers built on it.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/packed_gamma.h"
#include "abinitio/intbase/primtab.h"

namespace ov::drivers {

// The orbitals' spins as the gradient reads them.
struct GradientSpins {
  bool uhf = false;
  int32_t nalpha = 0, nbeta = 0;
};

// The gradient of the orbitals in a.CMOA (a.CMOB) into a.gradient: the
// cartesian expansion, the densities P and W (factor 2 restricted, 1 per
// spin unrestricted, the beta W added into the alpha one), "OVEF G" and
// "OVEF GB", grad_.  bix and prim are the call's basis and primitive
// tables; use_sym says the densities are totally symmetric under the
// job's group (the unique operations without the axis-aligned restriction
// are used); partial and the free atoms select the atoms.  Everything is
// carved from w behind its pointer; too little ends the job with code 9
// before anything is written past its end.
// The terms a correlated gradient adds (restricted orbitals only): P' and
// W' (packed over the cartesian basis) join P and W, gamma the two-electron
// factors.
struct CorrelationDensities {
  const double* P = nullptr;
  const double* W = nullptr;
  ov::intbase::PackedGamma gamma{};
};

void gradient_stage(const DriverArgs& a, const ov::basis::BasisIndex& bix, const ov::intbase::PrimitiveTables& prim,
                    const GradientSpins& spins, bool use_sym, int32_t partial, ov::frame::WorkArray& w,
                    const CorrelationDensities* corr = nullptr);

// The words gradient_stage carves behind w's pointer for restricted
// orbitals without symmetry (the correlated gradient's call): natoms atoms,
// the shell records and nbf functions.
int64_t gradient_stage_words(int32_t natoms, int32_t nshell, const int32_t* shell_info, int32_t nbf);

// Shell-record figures the work estimates read: cartesian functions (1, 4,
// 6 per s, sp, d shell), the largest shell type, a pure shell present.
struct ShellCounts {
  int64_t ncart = 0;
  int32_t maxtype = 0;
  bool pure = false;
};
ShellCounts shell_counts(int32_t nshell, const int32_t* shell_info);

}  // namespace ov::drivers

// The gradient of orbitals an energy-only call of any driver has just
// converged at this geometry (a.CMOA, a.CMOB, a.EIGA, a.EIGB): the spins as
// the drivers count them (iopt word 4, the multiplicity), JKRATIO from ropt
// word 48; no SCF, no energy, nothing printed.
void scfgrad_(DriverArgs& a, int32_t partial);

// The gradient of a wave function read from the previous archive, its
// spins given by the reader.
void orvanegrad_(DriverArgs& a, int32_t partial, bool uhf, int32_t nalpha, int32_t nbeta);
