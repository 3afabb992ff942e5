// The one-electron matrices of a driver call: overlap and core Hamiltonian
// over the whole basis (a symmetry skeleton made whole), carved from the
// driver's work array together with the orthogonaliser's room.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/symmetry/symmetry_tables.h"

namespace ov::basis {

// Regions of npair + 1 words (X: nbf^2 + 1), carved in the order H, X,
// Scopy, S.  S lies last, so that the caller may hand its words back (to
// mark_S) once the orthogonaliser no longer needs them.
struct OneElectronMatrices {
  double* H = nullptr;      // core Hamiltonian, packed
  double* X = nullptr;      // room for the orthogonaliser (nbf x nbf), not written here
  double* Scopy = nullptr;  // the overlap, packed, kept
  double* S = nullptr;      // the overlap, packed, the orthogonaliser's to overwrite
  int64_t mark_S = 0;       // the work mark before S
};

// S and H of basis b over the atoms ian at coord (bohr) by oneint_; with
// skeleton set, over the symmetry-unique shell pairs of sym, made whole by
// symgcl_.  coef: the working coefficients (exgen_); onee_scr: the
// one-electron scratch of onee_scratch_words(natoms) words.
OneElectronMatrices one_electron_matrices(const BasisView& b, const BasisIndex& x,
                                          const ov::symmetry::SymmetryTables& sym, bool skeleton, int32_t natoms,
                                          const int32_t* ian, const double* coord, const double* coef,
                                          double* onee_scr, ov::frame::WorkArray& w);

}  // namespace ov::basis
