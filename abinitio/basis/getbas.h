// Built-in basis sets by name: the name decides the family, the diffuse
// level and the polarisation sets; the family's builder appends the shells,
// then the primitives are normalised, the contractions renormalised and the
// basis functions counted.
#pragma once

#include <cstdint>
#include <string_view>

// name: the basis name as the keyword reader gives it (upper case, taken as
// 15 characters, blank padded or cut).  flags: the PURED (flags[0]) and
// SONLY (flags[1]) option words.  z: the atomic numbers of the natoms atoms.
// The arrays (layout in basis.h) are sized from maxorbs, whose words 1 and 2
// are the shell and primitive limits; the counts start at 0.  Returns the
// complete, normalised basis or stops the job: an invalid name or a diffuse
// set on an atom beyond Ar (exit 1), an atom the family does not cover
// (exit 1), a limit passed (86, 87).
void getbas_(std::string_view name, const int32_t* flags, int32_t natoms, const int32_t* z, int32_t& nshell,
             int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX, int32_t& nbf);
