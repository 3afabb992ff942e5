// Element-data routines of the built-in basis sets: one shell of one element
// by atomic number and shell label, or a scale factor.
//
// The shell routines write the primitives' exponents and s, p, d coefficient
// lists into e, cs, cp, cd (room for kMaxShellPrimitives each) and return the
// number written.  Labels are "1S", "2SP", "3SP", "3D", "4SP", "4D", "5SP"
// (trailing blanks ignored; "3SPD" and "4SPD" read as "3SP" and "4SP").  A
// split-valence shell comes back inner primitives first, outer last (3-21G:
// 2 + 1, 6-31G: 3 + 1); a core shell whole.  Exponents include the scale
// factors, so the factor routines give 1.0 for every shell.
//
// A label or element a routine does not hold stops the job (exit 1) with the
// routine's message: these stops guard against a builder asking for a shell
// its data do not have.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kMaxShellPrimitives = 6;

// STO-3G, Z 1-53.
int32_t esto_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd);
// STO-3G scale factor of shell k (1-6) of Z 1-54: 1.0.  k = 15 gives the
// STO-3G* d exponent (Na, Mg 0.09; Al-Ar 0.39; 0 elsewhere); other k give 0.
double fsto_(int32_t z, int32_t k);
// 3-21G main group: H-Ca, Ga-Sr, In-Xe.
int32_t e321_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd);
// 3-21G transition metals: Sc-Zn, Y-Cd.
int32_t e321tm_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd);
// 6-31G, H-Ar ("1S" of H and He is 3 + 1); 0 and nothing written beyond Ar.
int32_t e631_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd);
// 6-31G scale factor of a shell label: bare, with an apostrophe (inner
// valence) or a double quote (outer valence): 1.0, a bare label being an
// error for H and He; "PS", "PP", "PD": the element's polarisation exponent.
double f631_(int32_t z, std::string_view label);
