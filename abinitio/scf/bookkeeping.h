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

// Nuclear repulsion energy (hartree) of natoms point charges ian at coord
// (3, natoms, bohr); 0 for fewer than two atoms.
double enuc_(const int32_t& natoms, const int32_t* ian, const double* coord);
