// Basis and symmetry bookkeeping that every energy, gradient and single-point
// driver runs before the integrals.
//
// Shell records (shell_info) hold 5 integers per shell, column by column:
// type (0 s, 1 sp, 2 d, 3 the f-like type no basis builder makes), primitive
// count, first primitive, atom (1-based), pure flag.  The shells of one atom
// are contiguous and the atoms follow in order.
//
// All arrays are 1-based in their meaning and passed as pointers to the first
// element; integer tables are 32-bit, column order.
#pragma once

#include <cstdint>

// Operations a symmetry table has room for (the leading dimension of the
// atom and shell maps).
inline constexpr int32_t kMaxSymOps = 48;

// Fields of one shell record.
namespace ov::scf {
struct ShellRecord {
  const int32_t* p;
  int32_t type() const { return p[0]; }
  int32_t nprim() const { return p[1]; }
  int32_t first_prim() const { return p[2]; }
  int32_t atom() const { return p[3]; }
  bool pure() const { return p[4] != 0; }
};
// Record of shell s (1-based).
inline ShellRecord shell(const int32_t* shell_info, int64_t s) { return {shell_info + 5 * (s - 1)}; }
}  // namespace ov::scf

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

// Pair index table IA (n x n): IA(i, j) = IA(j, i) = i(i-1)/2 + j for j <= i;
// lists(k) = row and lists(npair + k) = column of pair k.
void get1a_(const int32_t& n, const int32_t& npair, int32_t* IA, int32_t* lists);
// The same table without the lists.
void getg1a_(const int32_t& n, int32_t* table);

// Functions per shell (1, 4, 6, 10 by type, less 0, 1, 1, 3 with the pure
// flag) into count, running first function (first(1) = 1) into first, and the
// largest shell type.  A type outside 0..3 ends the job with code 3.
void setdim_(const int32_t& nshell, const int32_t* shell_info, int32_t& maxtype, int32_t* first,
             int32_t* count);
// Cartesian size (1, 4, 6 by type, whatever the pure flag) and first
// cartesian function of each shell.  A type outside 0..2 ends the job with
// code 3.
void gadd_(const int32_t& nshell, const int32_t* shell_info, int32_t& ncart, int32_t* firstcart);
// Checks the basis arrays before any table is built from them: every shell
// record names a type 0..2 (else code 3), one or more primitives within the
// nprim exponents, an atom in 1..natoms, and the shells count nbf functions.
// Anything else ends the job with a message naming the shell and code 1.
void chkshl_(const int32_t& natoms, const int32_t& nshell, const int32_t* shell_info, const int32_t& nprim,
             const int32_t& nbf);
// Atom shell table (2, natoms): first shell of each atom and its shell count
// minus one; an atom without shells keeps -1 and its first-shell word is not
// written.
void shlat_(const int32_t& natoms, const int32_t& nshell, const int32_t* shell_info, int32_t* table);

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
