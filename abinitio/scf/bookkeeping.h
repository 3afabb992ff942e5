// Basis and symmetry bookkeeping that every energy, gradient and single-point
// driver runs before the integrals.
//
// The basis bookkeeping itself (shell records, setdim_, get1a_, shlat_,
// gadd_, getg1a_) lives in abinitio/basis/basis_index.h, the symmetry
// tables (getsymi_) in abinitio/symmetry/symmetry_tables.h; both are
// included here.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/symmetry/symmetry_tables.h"

// Shared block: set by a driver once the orthogonalisation per irreducible
// representation has failed, after which no later SCF of the process builds
// symmetry-adapted orbitals.  False when the program starts.
struct OvFormsvBlock {
  bool formsv_failed = false;
};
extern OvFormsvBlock ovformsv;
// Kept for the callers that name it; the initial value is carried by the
// definition of ovformsv.
void init_ovformsv_();

// Nuclear repulsion energy (hartree) of natoms point charges ian at coord
// (3, natoms, bohr); 0 for fewer than two atoms.
double enuc_(const int32_t& natoms, const int32_t* ian, const double* coord);
