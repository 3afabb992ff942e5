// Appending shells to the basis arrays (layout in basis.h): one shell at a
// time (setinf_), and the diffuse and polarisation shells of one atom
// (polbas_).
#pragma once

#include <cstdint>

// Appends one shell of type (0 s, 1 sp, 2 d) with n primitives on atom.
// Exponents e[0..n-1] are stored times scale^2; cs, cp, cd are the s, p and d
// coefficient lists (length n; only those the type uses are read, so the
// others may be null); cf is accepted and ignored.  pure is stored as the
// pure mark; for type 1 a nonzero value makes the shell p only (no s
// coefficients).  nshell and nprim are the running counts.  The limits are
// maxorbs words 1 and 2: a shell that would pass either stops the job (codes
// 86 and 87) before anything is written.
void setinf_(int32_t type, int32_t atom, int32_t pure, double scale, int32_t n, const double* e,
             const double* cs, const double* cp, const double* cd, const double* cf, int32_t& nshell,
             int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX);

// Appends the diffuse shell (diffuse level 1 or 2, Z <= 18) and the p
// (npolH, H and He) or d (npolD, Z >= 3) polarisation shells of one atom of
// atomic number z.  Every shell has one primitive of coefficient 1.0; pure is
// the pure mark of the d shells.  npolH / npolD 1, 2, 3 give the exponents t;
// t/2, 2t; t/4, t, 4t of the polarisation table; other values add nothing.
void polbas_(int32_t z, int32_t atom, int32_t diffuse, int32_t npolH, int32_t npolD, int32_t pure,
             int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX);

namespace ov::basis {

// Diffuse sp (H: s) exponent of Z 1-18, 0 for He, Ne, Ar and outside.
double diffuse_exponent(int32_t z);
// Polarisation exponent t of Z 1-54, 0 for the transition metals and outside.
double polarization_exponent(int32_t z);

// The capacity stops shared with the general basis file: the shells already
// stored and the limit (code 86); the primitives asked for (code 87).
[[noreturn]] void stop_shell_overflow(int64_t stored, int64_t limit);
[[noreturn]] void stop_primitive_overflow(int64_t asked);

}  // namespace ov::basis
