// Two-electron part of the Fock matrix from the in-core supermatrix store.
//
// Pairs p = i(i-1)/2 + j (i >= j) run 1..ntt, ntt = n(n+1)/2.  The store is
// the upper triangle of the symmetric ntt x ntt supermatrix SM, row by row:
// SM(p, q), q >= p, at position p(2 ntt - p + 1)/2 - ntt + q (1-based),
// ntt(ntt+1)/2 values.  For p = (ij), q = (kl):
//   Raffenetti store  SM(p, q) = (ij|kl) - 0.25 [(ik|jl) + (il|jk)];
//   exchange store    SM(p, q) = 0.5 [(ik|jl) + (il|jk)].
// Contracting a row with the pair-weighted density D'(q) (2 D(q) off the
// diagonal, D(q) on it) sums over all ordered (k, l): the Raffenetti store
// gives J(D) - K(D)/2, the exchange store K(D).
//
// The pair index table IA (n x n) serves only to find the diagonal pairs.
// Every matrix over pairs is packed (ntt values).
#pragma once

#include <cstdint>

// G = J(D) - K(D)/2 from the double-precision Raffenetti store.  W: ntt
// doubles of work.  One sequential pass over SM; a row whose density weight
// is at most 1e-10 in magnitude adds only its row sum.
void buildf_(double* G, const double* D, const double* SM, const int32_t& n, const int64_t& ntt,
             const int32_t* IA, double* W);

// The same from the single-precision store, with the weighted density W and
// the accumulator A in single precision (ntt floats each); G = A widened.
void buildfsp_(double* G, const double* D, const float* SM, const int32_t& n, const int64_t& ntt,
               const int32_t* IA, float* W, float* A);

// Unrestricted: G_alpha = J(Pa + Pb) - K(Pa), G_beta = J(Pa + Pb) - K(Pb),
// from the Raffenetti store SMR and the exchange store SMX.  T and W: ntt
// doubles of work each.
void buildfu_(const int32_t& n, const int64_t& ntt, const double* Pa, const double* Pb,
              const double* SMR, const double* SMX, const int32_t* IA, double* T, double* W,
              double* Ga, double* Gb);
