// Symmetrisation of a packed skeleton matrix over the operations of the
// point group, F_sym = (1/nops) sum_g D(g) F D(g)^T, shell pair by shell pair.
//
// The integral and Fock builds that exploit symmetry compute one shell pair
// of every set of equivalent pairs (the one with the largest (hi, lo), hi >=
// lo its shell numbers), weighted by the size of the set; the other pairs are
// left 0.  symgcl_ sums the rotated images into that representative and then
// writes one rotated copy to every other pair of the set.
//
// Tables, as the SCF bookkeeping (getsymi_) writes them:
//   map     shell map, leading dimension 48: map[(s-1) 48 + g-1] is the shell
//           onto which operation g carries shell s (operation 1 the identity)
//   iop     iop[g-1] = the position of the inverse of operation g
//   Rp      9 doubles per operation, column order: the p image rule
//           new_k = sum_m Rp(k, m, g) old_m
//   Rd_cart, Rd_pure  36 doubles per operation each, 6 x 6 in column order:
//           the rule for Cartesian d shells (6 functions) and, in the leading
//           5 x 5 block, for pure d shells (5 functions).  Each shell's own
//           function count picks the table, so pure and Cartesian d shells
//           may be mixed in one basis.
//   first, nfn  first basis function (1-based) and function count of every
//           shell: 1 s, 3 p, 4 sp (s then x, y, z), 5 pure d, 6 Cartesian d
// Packed matrices are the lower triangle row by row (order n); IA is the
// n x n pair index table of packed positions (1-based).
#pragma once

#include <cstdint>

// F (packed, in: skeleton, out: symmetrised); W packed work of n(n+1)/2.
// nops 1 ... 48.  Refused with a message and exit code 1 before anything is
// written: nops outside 1 ... 48, a shell count other than 1, 3, 4, 5, 6, a
// shell image outside 1 ... nshell or with another function count, an
// inverse outside 1 ... nops.
void symgcl_(double* F, double* W, const int32_t& n, const int32_t* IA, const int32_t& nshell,
             const int32_t& nops, const int32_t* map, const int32_t* iop, const double* Rp,
             const double* Rd_cart, const double* Rd_pure, const int32_t* first, const int32_t* nfn);

// Moves the block of rows i0 ... i0+ni-1 and columns j0 ... j0+nj-1 between
// the packed P (order n) and the block buffer B (ni x nj, column order):
// mode 0 gathers (B from P), 1 stores (P from B), 2 adds (B into P).  With
// i0 = j0 (a shell with itself) only elements r >= c are moved, and a gather
// also fills B(c, r), so B comes back complete and symmetric.
void trnsfr_(double* P, double* B, const int32_t& i0, const int32_t& j0, const int32_t& ni,
             const int32_t& nj, const int32_t& mode, const int32_t* IA, const int32_t& n);

// B <- D(nr, g) B D(nc, g)^T for the nr x nc block B (leading dimension nr)
// of a shell of nr functions with one of nc: D(1) = 1, D(3) = Rp(g),
// D(4) = 1 (+) Rp(g), D(5) = leading 5 x 5 of Rd_pure(g), D(6) = Rd_cart(g).
// The columns are transformed first, then the rows.
void rtr_(double* B, const int32_t& nr, const int32_t& nc, const int32_t& g, const double* Rp,
          const double* Rd_cart, const double* Rd_pure);

// B = A^T: A is nr x nc (leading dimension nr), B nc x nr (leading dimension
// nc), nr, nc <= 6.  A and B may be the same array.
void rvrst_(const double* A, double* B, const int32_t& nr, const int32_t& nc);
