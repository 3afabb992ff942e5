// Builders of the four built-in families.  Each walks the atoms in list order
// and appends every atom's shells to the basis arrays (basis.h) through
// setinf_ and polbas_: core, valence, then the diffuse and polarisation
// shells the basis name asks for.  Nothing is normalised here (getbas_ does
// it afterwards).  The counts start at 0.
//
// Settings, from the basis name (getbas_): npolD and npolH the numbers of d
// and p polarisation sets, diffuse the diffuse level 0-2, pure_d the pure
// mark of the d shells that follow it, sonly the SONLY option word; 3-21G
// also takes the "(*)" flag.  An atom the family does not cover stops the
// job with the builder's message (exit 1).
#pragma once

#include <cstdint>

// STO-3G, Z 1-53.  Its d shells are always pure; npolD adds one d shell to
// Na-Ar; sonly makes the outer sp shell of Sc-Zn and Y-Cd an s shell.
void bsto_(int32_t npolD, int32_t npolH, int32_t diffuse, int32_t pure_d, int32_t sonly, int32_t natoms,
           const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX);

// 3-21G, Z 1, 3-9, 11-54.
void b321_(int32_t npolD, int32_t npolH, int32_t diffuse, int32_t pure_d, int32_t sonly, int32_t star_paren,
           int32_t natoms, const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX,
           double* CXX);

// 6-31G, Z 1, 3-9, 11-18.
void b631_(int32_t npolD, int32_t npolH, int32_t diffuse, int32_t pure_d, int32_t sonly, int32_t natoms,
           const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX);

// 6-311G, Z 1-18 and 31-36.  Its d shells are always pure.
void b6311_(int32_t npolD, int32_t npolH, int32_t diffuse, int32_t pure_d, int32_t sonly, int32_t natoms,
            const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX);
