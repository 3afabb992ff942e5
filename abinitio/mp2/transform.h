// The closed-shell four-index transformation of the in-core store, and the
// MP2 energy from its MO integral block.
//
// Common arguments: ncore frozen orbitals, nocc occupied orbitals (ncore+1
// .. nocc active), nbf functions, C the MO coefficients (nbf x nbf, column
// p = orbital p), npair = nbf(nbf+1)/2, ia the pair index table (nbf x nbf,
// both triangles).  Stores (supermatrix.h): the square store is the npair x
// npair matrix of plain (P|Q) by columns; the packed store its upper
// triangle by rows, npair(npair+1)/2 values, with off the npair row offsets
// that the packed routines fill themselves.
//
// Scratch: T npair x nbf, U npair, V nbf x nbf, W nbf, Z nbf.  Output: the
// MO integral block M, npair x npair by columns, M(pair(i,j), pair(a,b)) =
// M(pair(a,b), pair(i,j)) = (ij|ab) for every quartet whose smallest index
// i is an active occupied orbital; other elements are left as they were.
#pragma once

#include <cstdint>

// The square store; no coefficient is screened.  selector 1: the first index
// runs over the active occupied orbitals (the only selector used).
void fulltr_(int32_t selector, int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair,
             const double* G, const int32_t* ia, double* T, double* U, double* V, double* W, double* Z, double* M);

// The packed store; coefficients of magnitude 1e-8 or less are skipped in
// the first two quarters.
void fulltrs_(int32_t selector, int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair,
              const double* G, const int32_t* ia, int64_t* off, double* T, double* U, double* V, double* W, double* Z,
              double* M);

// The closed-shell MP2 correlation energy E (negative) from M, eps the
// orbital energies (nbf): -sum over active i, j and virtual a, b of
// (ia|jb)(2(ia|jb) - (ib|ja)) / (eps(a) + eps(b) - eps(i) - eps(j)).
void rn4mp2_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const int32_t* ia, int64_t npair,
             const double* M, double& E);
