// Slater exponents of the semi-empirical parameter files (MNDO, PM3, AM1 and
// the d variants MNDOD, PM3D in the installation directory), for the guess
// that expands semi-empirical orbitals of a previous archive.
#pragma once

#include <cstdint>

inline constexpr int32_t kSeMaxZ = 110;

// Reads the files of a method into zs, zp, zd (kSeMaxZ doubles each; element
// z at index z - 1): 0 MNDO; 1 PM3; 2 AM1; 3 MNDO then MNDOD; 4 PM3 then PM3D.
// status: 0 or 1 from the last file read, 0 when the code reads nothing.
void get_se_exp_(int32_t method, double* zs, double* zp, double* zd, int32_t& status);

// Reads one parameter file (lines "atnum n", "zs x", "zp x", "zd x"; other
// keys ignored) through its descriptor.  0 success; 1 after a message when
// the file is missing or a line is bad (values stored before it stay).
int readExp(const char* descriptor, double* zs, double* zp, double* zd);

// In place: leading white space removed, lower case, trailing blanks before
// a final line feed removed (the line feed stays).
void make_lower(char* line);

// 1 when some file read in this run gave element z a d exponent, else 0.
int32_t fis_d_(int32_t z);
