// Symmetric (Loewdin) orthogonalisation per irreducible representation.
#pragma once

#include <cstdint>

#include "abinitio/frame/workarray.h"
#include "abinitio/symmetry/symmetry_tables.h"

// X (n x n, column order) such that X^T S X = 1, built block by block in the
// symmetry-adapted basis: with U (n x n) the symmetry-adapting matrix, whose
// columns are grouped by representation, and w(k) = c1(k) c2(k) the size of
// representation k, X = U blockdiag(B_k^(-1/2)), B_k the overlap block of
// representation k in U^T S U.  The columns of X stay grouped by
// representation, as the blocked eigensolver needs.
//   S: packed overlap matrix (n(n+1)/2), not changed; U not changed;
//   W1, W2: n x n work; E: n work;
//   flag: 0 on success, 1 when some block's smallest eigenvalue is below
//     1e-12 times its largest (numerical linear dependence); X is then
//     incomplete and must not be used.
// A representation without functions is skipped.
void formsv_(const int32_t& n, const double* S, double* W1, double* W2, double* E,
             const int32_t& nrep, const int32_t* c1, const int32_t* c2, const double* U, double* X,
             int32_t& flag);

namespace ov::scf {

// The orthogonaliser X of a driver call from the packed overlap S (which
// the whole-basis path overwrites): per irreducible representation when
// sym has symmetry-adapted orbitals, over the whole basis by formv_ when it
// has none or when the blocks turn out numerically singular.  That failure
// sets formsv_failed (no later call of the job tries the blocks), drops the
// blocks from sym and, at print level 2 or more, prints instability_text
// (the energy drivers' "Numerical instability in FORMSV" by default).  Its
// work (2 nbf^2 + nbf + 2 words) is carved from w and left carved.  A basis
// linearly dependent as a whole ends the job with code 66.
void orthogonalise(int32_t nbf, double* S, double* X, ov::symmetry::SymmetryTables& sym, bool& formsv_failed,
                   int32_t print, ov::frame::WorkArray& w,
                   const char* instability_text = "Numerical instability in FORMSV");

}  // namespace ov::scf
