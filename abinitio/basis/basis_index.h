// The basis as every layer reads it (a view of the basis arrays and the named
// words of one shell record) and the function bookkeeping every energy,
// gradient and single-point driver builds before the integrals: first
// function and function count of every shell, the pair index table with its
// lists, the shells of every atom.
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

#include "abinitio/frame/workarray.h"

namespace ov::basis {

// Fields of one shell record.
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

// The basis arrays of a job as the integral and SCF code read them (layout:
// basis.h); the arrays are the caller's.
struct BasisView {
  int32_t nshell = 0;
  int32_t nprim = 0;  // primitives in EXX and CXX
  int32_t nbf = 0;
  const int32_t* shell_info = nullptr;  // (5, nshell)
  const double* EXX = nullptr;          // nprim
  const double* CXX = nullptr;          // (4, nprim)

  ShellRecord shell(int64_t s) const { return ov::basis::shell(shell_info, s); }
  // Some d shell carries the pure mark.
  bool pure_d() const;
  // The sum of the shells' primitive counts.
  int32_t shell_primitives() const;
  int64_t npair() const { return int64_t{nbf} * (nbf + 1) / 2; }
};

// The function bookkeeping of one basis, in the caller's storage.
struct BasisIndex {
  int32_t maxtype = 0;             // largest shell type
  int32_t* first = nullptr;        // first function of every shell (nshell)
  int32_t* count = nullptr;        // functions of every shell (nshell)
  int32_t* ia = nullptr;           // pair index table (nbf, nbf)
  int32_t* lists = nullptr;        // rows, then columns, of the pairs (2 npair)
  int32_t* atom_shells = nullptr;  // (2, natoms): first shell, count - 1
};

// The bookkeeping of basis b over natoms atoms, carved from w in this order:
// first, count, ia, lists, atom_shells.  Too little work ends the job with
// code 9; a shell type outside 0..3 with code 3.
BasisIndex basis_index(const BasisView& b, int32_t natoms, ov::frame::WorkArray& w);

// The working coefficient table of the integral codes (4 per primitive) from
// CXX: slot 1 s + d coefficient, 2 p, 3 d, 4 max(|slot 1|, |slot 2|).
void working_coefficients(int32_t nprim, const double* CXX, double* coef);

}  // namespace ov::basis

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
