// The totally symmetric density of the skeleton Fock builds.
//
// A Fock matrix built from the symmetry-unique integrals and then averaged
// over the group (symgcl_) is the Fock matrix of the density only when that
// density is totally symmetric.  Aufbau can break that: when the occupied
// orbitals take some but not all partners of a degenerate set (blocks solved
// whole or split into one-dimensional blocks), the density has
// non-symmetric parts and the skeleton build returns a matrix that belongs
// to no density at all.  symden_ is the step every SCF loop runs on each
// density just before its skeleton Fock build.
//
// Densities transform contragrediently to the Fock and overlap matrices:
// where symgcl_ averages D(g) F D(g)^T with the image rule D(g) of the basis
// functions, a density is averaged with D(g^-1)^T, which differs from D(g)
// for the Cartesian d functions (their image matrices are not orthogonal
// under threefold and sixfold operations).
//
// Tables as symgcl_ reads them (symgcl.h): shell map, inverse list, p
// matrices, the Cartesian d matrices of the nops operations followed by the
// pure ones (dmat, 72 nops doubles), first function and count of every
// shell.  Packed matrices as everywhere in the SCF.
#pragma once

#include <cstdint>

// Largest |element| by which a density may differ from its group average
// and still count as totally symmetric.  Densities of wholly occupied
// degenerate sets came back from the average within 4e-7 in the early
// cycles and within 4e-9 once converged (measured on allene, methane,
// silane, ammonia, phosphine, borane and benzene in 6-31G*, Cartesian and
// pure), while a cut through a degenerate set moves elements by whole
// fractions of an electron (3.0 to 3.4 in allene's second cycle).  1e-5
// sits well between the two, so that every density that was symmetric
// before is handed on bit for bit.
inline constexpr double kDensitySymmetryTol = 1.0e-5;

// Replaces the packed density P (order n) by its group average when it
// differs from it by more than kDensitySymmetryTol and returns true; leaves
// P untouched and returns false otherwise (always with nops = 1).  T and W
// are packed work of n(n+1)/2 doubles each.
bool symden_(double* P, double* T, double* W, const int32_t& n, const int32_t* IA, const int32_t& nshell,
             const int32_t& nops, const int32_t* shell_map, const int32_t* inverse, const double* pmat,
             const double* dmat, const int32_t* first, const int32_t* nfn);

// The same test without the replacement: true when P is not totally
// symmetric.  P is not changed.
bool asymden_(const double* P, double* T, double* W, const int32_t& n, const int32_t* IA, const int32_t& nshell,
              const int32_t& nops, const int32_t* shell_map, const int32_t* inverse, const double* pmat,
              const double* dmat, const int32_t* first, const int32_t* nfn);
