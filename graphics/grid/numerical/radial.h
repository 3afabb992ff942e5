// Preparation of the radial functions read from the basis file: the pure
// basis functions (later blocks) orthonormalised against the functions
// before them and dropped when almost nothing is left, spline second
// derivatives of every function in use, lmax, and the free-atom tables:
// the density times r^2 and r times the electrostatic potential energy of
// an electron in the free atom (the file's table less r v_xc).
//
// Also the two numerical tools only the preparation uses: Simpson's rule on
// the logarithmic grid and the local-density exchange-correlation routine.
#pragma once

namespace ov::graphics::grid {

// Rejection threshold of a norm after projection.
inline constexpr double kRejectNorm = 0.001;

// Works on every element of dft_tables().B; runs once, after read_basis.
void prepare_radial_functions();

// Integral from 0 to r[npts-1] of f given at points equally spaced in ln r
// with step 1/diadl; the part below r[0] is r0 f0 / x, x being the power of
// r of f near the origin plus 1.  Simpson weights 1, 4, 2, 4, ... (the last
// point keeps its alternating weight).  0 for npts < 1.
double radial_integral(const double* r, const double* f, int npts, double diadl, double x);

// Slater exchange and Hedin-Lundqvist correlation for a spin-unpolarised
// density (bohr^-3): energy per electron and potential, hartree.  Both 0
// for a density of 0 or less.
void lda_xc(double density, double& energy, double& potential);

}  // namespace ov::graphics::grid
