// Basis and symmetry bookkeeping that every energy, gradient and single-point
// driver runs before the integrals.
//
// The basis bookkeeping itself (shell records, setdim_, get1a_, shlat_,
// gadd_, getg1a_) lives in abinitio/basis/basis_index.h, included here.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"

// Operations a symmetry table has room for (the leading dimension of the
// atom and shell maps).
inline constexpr int32_t kMaxSymOps = 48;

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

// Symmetry tables of nops listed operations (at most 48):
//   atom_map_in (48, natoms): image atom of each atom under each operation;
//   op_mat (9, nops): 3 x 3 operation matrices, column order, R(r, c) at
//     3(c-1) + r;
//   atom_map_out (48, natoms): rows 1..nops copied from atom_map_in;
//   shell_map (48, nshell): image shell of each shell (the shells of an atom
//     map in order onto those of its image atom);
//   inverse (nops): position of each operation's inverse in the list;
//   pmat (9, nops): the operation matrices;
//   dmat_cart (36, nops): 6 x 6 column-order matrix for cartesian d shells
//     (xx, yy, zz, xy, xz, yz), the inverse transpose of the image matrix in
//     normalised cartesian functions;
//   dmat_pure (36, nops): 6 x 6 column-order matrix whose leading 5 x 5 block
//     is the orthogonal image matrix of the pure d functions (d0, d(x2-y2),
//     dxy, dxz, dyz); row and column 6 are zero.
// Both d matrices are formed for every operation, so a basis that mixes pure
// and cartesian d shells picks the right one per shell.  scratch holds
// natoms + 1 integers.  Ends the job with code 1 for more than 48 operations,
// an image atom with another shell count, or an operation without inverse,
// and with code 3 for a shell type outside 0..2.
void getsymi_(const int32_t& natoms, const int32_t& nops, const int32_t* atom_map_in,
              const double* op_mat, const int32_t& nshell, const int32_t* shell_info,
              int32_t* atom_map_out, int32_t* shell_map, int32_t* inverse, double* pmat,
              double* dmat_cart, double* dmat_pure, int32_t* scratch);

// Nuclear repulsion energy (hartree) of natoms point charges ian at coord
// (3, natoms, bohr); 0 for fewer than two atoms.
double enuc_(const int32_t& natoms, const int32_t* ian, const double* coord);
