// The closed-shell energy-only transformation: the in-core store straight to
// the exchange integrals (ia|jb), i, j active occupied and a, b virtual,
// and the MP2 energy from them.  No npair x npair block is formed.
//
// Arguments as in transform.h; in addition nvirt = nbf - nocc, nact = nocc -
// ncore, nov = nact nvirt.  K is the upper triangle by rows of the
// symmetric nov x nov matrix of (ia|jb), nov(nov+1)/2 values, with the
// combined index ia = (i - ncore - 1) nvirt + (a - nocc); only the elements
// with i < j, or i = j and a <= b, are written.  Both variants skip
// coefficients of magnitude 1e-8 or less in the first two quarters.
#pragma once

#include <cstdint>

// From the square store.
void rmp2etr_(int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair, const double* G,
              const int32_t* ia, double* T, double* U, double* V, double* W, double* K);

// From the packed store, with its row offsets off (npair, filled here).
void rmp2etrs_(int32_t ncore, int32_t nocc, int32_t nbf, const double* C, int64_t npair, const double* G,
               const int32_t* ia, int64_t* off, double* T, double* U, double* V, double* W, double* K);

// The closed-shell MP2 correlation energy E from K (the sum of rn4mp2_).
void rmp2e_(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps, const double* K, double& E);
