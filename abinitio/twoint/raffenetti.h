// The Raffenetti form of the supermatrix and the exchange pair matrices of
// open-shell jobs (layout: supermatrix.h).
//
// An index set i >= j >= k >= l owns the three integrals a = (ij|kl),
// b = (ik|jl), c = (il|jk); in the Raffenetti form they hold a - (b + c)/4,
// b - (a + c)/4 and c - (a + b)/4, so that one pass over the store gives
// J - K/2 of a density.  Where two or three of them are one element (j = k,
// say) that element receives the same value from each.
//
// Common arguments: nbf, npair = nbf(nbf+1)/2, lists the pair lists
// (2 npair int32), ia the pair index table (nbf x nbf by columns), off the
// pair offsets (npair int64, rebuilt here before use).
#pragma once

#include <cstdint>

// Plain integrals to the Raffenetti form, in place.
void raffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* lists, const int32_t* ia, int64_t* off);

// The same on the single-precision store: each set evaluated in double and
// stored rounded to single precision.
void raffsp_(int32_t nbf, int64_t npair, float* sm, const int32_t* lists, const int32_t* ia, int64_t* off);

// The Raffenetti form back to plain integrals (the inverse map: 1.2 on the
// diagonal, 0.4 off it).
void unraffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* lists, const int32_t* ia, int64_t* off);

// Exchange pair matrix K(P, Q) = ((ik|jl) + (il|jk))/2 for P = p(i, j),
// Q = p(k, l), from the plain packed store sm, packed like it: K(P, Q),
// Q <= P, at off(Q) + P.
void getexs_(int32_t nbf, int64_t npair, const double* sm, double* K, const int32_t* ia, const int32_t* lists,
             int64_t* off);

// The same from the square form X of the plain store (npair x npair by
// columns, pairs u <= v at (u - 1) npair + v; only those are read) into a
// square K, K(P, Q) at (P - 1) npair + Q in both triangles.  Never give it
// the packed store.
void getex_(int32_t nbf, int64_t npair, const double* X, double* K, const int32_t* ia, const int32_t* lists);

namespace ov::twoint {

// raffs_, raffsp_ and unraffs_ with the bound of their working buffer given
// (elements of the store's type; the routines take 3 MiB, more past some 200
// functions).  Whatever the bound, the buffer holds what one value of the
// second index needs.  The results do not depend on it.
void raffenetti_form(int32_t nbf, int64_t npair, double* sm, int64_t* off, int64_t buffer);
void raffenetti_form(int32_t nbf, int64_t npair, float* sm, int64_t* off, int64_t buffer);
void plain_form(int32_t nbf, int64_t npair, double* sm, int64_t* off, int64_t buffer);

}  // namespace ov::twoint
