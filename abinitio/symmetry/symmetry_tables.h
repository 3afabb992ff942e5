// The symmetry tables of one driver call: the operations the integrals and
// the SCF use with their atom and shell maps, inverses, p and d matrices
// (getsymi_), and the symmetry-adapted orbitals with their blocks
// (symorb_), filled by the stage symmetry_tables.  The maps hold kMaxOps
// (group_search.h) rows per atom or shell.
#pragma once

#include <cstdint>

#include "abinitio/frame/workarray.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symorb.h"

namespace ov::symmetry {

struct SymmetryTables {
  int32_t nunique = 1;      // operations the integrals and the SCF use
  int32_t* umap = nullptr;  // their atom map (48, natoms)
  double* uops = nullptr;   // their matrices, 48 slots of 9
  int32_t* amap = nullptr;  // getsymi_ outputs (48 slots per atom / shell / operation)
  int32_t* smap = nullptr;
  int32_t* inverse = nullptr;
  double* pmat = nullptr;
  double* dmat = nullptr;  // Cartesian d matrices of the operations, then the pure ones
  int32_t* scratch = nullptr;
  // Symmetry-adapted orbitals: U (nbf x nbf) with its blocks.
  bool sao = false;
  double* U = nullptr;
  int32_t nrep = 1;
  int32_t cnt[kMaxSymBlocks] = {};
  int32_t deg[kMaxSymBlocks] = {};

  // The pure d matrices of the nunique operations.
  double* dmat_pure() const { return dmat + 36 * int64_t{nunique}; }
};

// What the stage reads: the job's point group and operations, the shells
// with their function bookkeeping (basis_index.h), and the two switches the
// driver decides.
struct SymmetryRequest {
  bool use_sym = false;        // symmetry in use
  bool restrict_diag = false;  // only the operations with diagonal matrices (ABELIAN)
  bool formsv_failed = false;  // a blocked orthogonalisation failed earlier in the job
  const char* group = "C1 ";   // point-group family, 3 characters
  int32_t axis_order = 1;
  int32_t natoms = 0;
  int32_t nops = 1;                     // listed operations, the identity first
  const int32_t* atom_map = nullptr;    // (48, natoms)
  const double* op_mat = nullptr;       // 48 slots of 9
  int32_t nshell = 0;
  int32_t nbf = 0;
  const int32_t* shell_info = nullptr;  // (5, nshell)
  int32_t maxtype = 0;
  const int32_t* first = nullptr;       // first function of every shell
  const int32_t* count = nullptr;       // functions of every shell
};

// The tables of request r carved from w: with symmetry the unique operations
// (unqops_), the character table (chtabl_) and, unless FORMSV failed before
// or the table is missing, the symmetry-adapted orbitals (symorb_ over every
// listed operation); without, the identity alone.  The operation tables end
// up those of the unique operations.
SymmetryTables symmetry_tables(const SymmetryRequest& r, ov::frame::WorkArray& w);

// The identity as the only operation: the tables of a run without symmetry.
void identity_operation(SymmetryTables& t, int32_t natoms);

// getsymi_ over nops listed operations into t; the pure d matrices follow
// the Cartesian ones of the same operations, as the SCF reads them.
void operation_tables(SymmetryTables& t, int32_t natoms, int32_t nshell, const int32_t* shell_info, int32_t nops,
                      const int32_t* map, const double* ops);

}  // namespace ov::symmetry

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
