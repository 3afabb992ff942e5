// Test support: harmonic frequencies of a Cartesian Hessian, as psi4 1.3.2
// reports them, for the checks of the numerical Hessian (the engine itself
// prints no frequencies).  Masses are those of each element's most abundant
// isotope, H to Xe (isotope_masses.h, from NIST's SRD 144 table as psi4
// takes it: H 1.00782503223, C 12, O 15.99491461957 amu ...); the
// translations and rotations about the centre of mass are projected out of
// the mass-weighted matrix, and psi4's constants (CODATA 2014 through
// qcelemental 0.25: N_A, the hartree in joule, c, the bohr in Angstrom)
// turn eigenvalues into cm^-1.
#pragma once

#include <cstdint>
#include <vector>

namespace ov::opt::testing {

// The 3N - 6 frequencies (3N - 5 for a linear molecule) in ascending order,
// cm^-1; an imaginary frequency is negative.  xyz (3, N) bohr; H n x n,
// column order, hartree/bohr^2.  An element beyond Xe (Z 54) is refused
// with an exception.
std::vector<double> harmonic_frequencies(int32_t natoms, const int32_t* Z, const double* xyz, const double* H);

}  // namespace ov::opt::testing
