// The open-shell (UHF) transformations of the in-core store: the alpha-beta
// MO integral block of the density path and the ov integral blocks of the
// energy-only path, one spin case at a time.
//
// Common arguments: ncore frozen orbitals (both spins), na and nb occupied
// alpha and beta orbitals, nbf functions (= orbitals), CA and CB the alpha
// and beta MO coefficients (nbf x nbf by columns, column p = orbital p),
// npair = nbf(nbf+1)/2, ia the pair index table (nbf x nbf, both
// triangles).  Stores (supermatrix.h): the square store holds the plain
// (P|Q) as an npair x npair matrix by columns, the packed store its upper
// triangle by rows with off the npair row offsets that the packed routines
// fill themselves.  The packed routines skip coefficients of magnitude 1e-8
// or less in the first two quarters; the square ones skip nothing.
//
// Scratch, overwritten: H npair x nbf, h npair, Q nbf x nbf, g nbf, f nbf.
//
// Combined index of one spin: (ia) = (i - ncore - 1) nv + (a - nocc), with
// nv = nbf - nocc; NA and NB the numbers of alpha and beta (ia).
#pragma once

#include <cstdint>

// Alpha-beta block W (npair x npair by columns): W(pair(i,j), pair(k,l)) =
// (ij|kl), i <= j alpha, k <= l beta, for ncore < i <= ilast and k > ncore;
// ilast = na in range mode 1, nbf otherwise (the density path uses 2: it
// reads alpha virtual-virtual rows).  Nothing else of W is written; nothing
// at all when ilast <= ncore.
void trnsab_(int32_t range, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
             int64_t npair, const double* G, const int32_t* ia, double* H, double* h, double* Q, double* g, double* f,
             double* W);
void trnsabs_(int32_t range, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
              int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* h, double* Q,
              double* g, double* f, double* W);

// ov integral block T of one spin case.  Case 1 (alpha-alpha) and 2
// (beta-beta): the upper triangle by rows of the N x N matrix of (ia|jb),
// (ia|jb) at offN((ia)) + (jb) for (jb) >= (ia), offN(P) = P(2N - P + 1)/2 -
// N, N(N+1)/2 words.  Case 3 (alpha-beta): (ia|jb) at ((ia) - 1) NB + (jb),
// alpha (ia), beta (jb), NA NB words.  Any other case writes nothing; so
// does an empty occupied window of the first spin.
void ump2etr_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
              int64_t npair, const double* G, const int32_t* ia, double* H, double* h, double* Q, double* g,
              double* T);
void ump2etrs_(int32_t spin, int32_t ncore, int32_t na, int32_t nb, int32_t nbf, const double* CA, const double* CB,
               int64_t npair, const double* G, const int32_t* ia, int64_t* off, double* H, double* h, double* Q,
               double* g, double* T);
