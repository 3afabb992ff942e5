// DIIS extrapolation of the SCF Fock matrix from the last ten Fock matrices
// and their error vectors.
//
// Packed matrices (ntt = n(n+1)/2 values): F, P, S, F_ext.  The step counter
// k starts at 1 in an SCF run and every call advances it; step k stores into
// slot s(k) = k mod 10 (10 for a multiple of 10) of the Fock and error
// stores (10 slots of ntt doubles, 2 ntt for the unrestricted routine: alpha
// then beta).  The error vector is the lower triangle of S P F - F P S,
// column by column: E(1,1), E(2,1), .., E(n,1), E(2,2), .., E(n,n).
//
// B is the 11 x 11 DIIS matrix (column order): row and column 1 the
// constraint (B(1,1) = 0, -1 elsewhere), rows and columns 2..11 the stored
// vectors oldest first, B(r, c) = 2 x (dot product of their error vectors),
// which is the full-matrix inner product because E is antisymmetric.
//
// work: 4 n x n doubles.  err: the largest absolute element of the newest
// error vector.
//
// Returns true when F_ext is the extrapolation.  When the DIIS system is
// singular (for example two identical error vectors), F_ext is the current F
// and the result is false; nothing is printed, k still advances, and the run
// goes on.
#pragma once

#include <cstdint>

bool dodiis_(const double* F, double* Fstore, int32_t& k, const int32_t& n, const double* P,
             const double* S, double* work, double* Estore, double* B, double* Fext, double& err,
             const int64_t& ntt);

// Unrestricted: one coefficient set for both spins; error vector (E_alpha,
// E_beta) over 2 ntt values.  B is the caller's DIIS matrix (11 x 11), as for
// dodiis_, kept over the cycles of one SCF.
bool dodiisu_(const double* Fa, const double* Fb, double* Fstore, int32_t& k, const int32_t& n, const double* Pa,
              const double* Pb, const double* S, double* work, double* Estore, double* B, double* Fext_a,
              double* Fext_b, double& err, const int64_t& ntt);

// Largest |A(i)| over i = 1..m; 0.0 when m <= 0.
double damax_(const int64_t& m, const double* A);
