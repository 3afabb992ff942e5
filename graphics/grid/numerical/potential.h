// Electrostatic potential of a numerical-basis molecule at lists of points,
// in kcal/mol (the energy of a unit positive charge).
//
// The potential is the sum over atoms of the free atom's spherical potential
// (the element's table, radial.h) and a multipole correction: the back end
// that wrote the archive split the molecular charge into atom-centred radial
// components of each (l, m) of the atom's expansion (setup.h) and stored them
// in the archive's POTENTIAL section; a radial Poisson integration turns each
// into its potential.  The section is read and integrated once per process,
// on the first call.
//
// POTENTIAL section (text, free format): the keyword line "POTENTIAL", a line
// "second-set-flag atom-count", then per atom "ncomp npts nused", npts grid
// reals and ncomp x npts component reals.  The first nused grid points must
// lie on the mapping R(j) = (alpha t^4 + 0.0002)/(t^3 + 1.5),
// t = sqrt(x/(1 - x)), x = j/nused, within 1e-8 bohr.  Every number must be
// there; npts >= 2, 2 <= nused <= npts and ncomp >= 0.  Components up to
// l = 4 are used; an atom storing fewer than its expansion gets zeros for the
// rest, one storing more has the extra ones dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/grid/elpot.h"

namespace ov::graphics::grid {

// One atom's Poisson grid: the first nused points of its section grid.
struct PoissonGrid {
  int count = 0;           // nused
  std::vector<double> J;   // dr/dj of the mapping at point j (J[0] = 0)
  // The points, then at index count their reciprocal spacings.
  std::vector<double> points;
};

// One atom's expansion components on its Poisson grid.
struct ExpansionArrays {
  int count = 0;  // the atom's components (its range of the expansion table)
  int first = 0;  // number of its first component
  // Per component 2 x nused reals: values at the grid points, then their
  // spline second derivatives.  Density: r^2 times the radial charge
  // component; potential: r times its potential.
  std::vector<double> density, potential;
};

// The 22 arguments of elpot_on_points; only atom_count, atom_xyz,
// point_count, px, py, pz, values and potential_kind are read.  values is
// overwritten with the potential in kcal/mol; a point within 1e-10 bohr of a
// nucleus gets the missing value.  Kinds above 3 end the run with
// "Sorry, only elpot is available to DFT with DN(*) basis.\n" (code 1); an
// archive that cannot be opened with "  Unable to find DFT archive\n"
// (code 2); section failures as tpotlsp says.
void dft_elpot(const int32_t* atom_count, const int32_t* nuclear_charges, const float* atom_xyz,
               const int32_t* basis_count, const int32_t* shell_count, const int32_t* shells,
               const float* exponents, const float* coefficients, elpot_workspace* workspace,
               const int64_t* workspace_size, const float* density, const float* charge_scale,
               const int32_t* point_count, const float* px, const float* py, const float* pz, float* values,
               const int32_t* semiempirical_code, const int32_t* potential_kind, const float* mo_coefficients,
               const float* orbital_energies, const int32_t* occupied_count);

// Makes one PoissonGrid and one ExpansionArrays per atom (count and first
// from the expansion table) for a word beginning with 'A' or 'a'; nothing
// when they exist.
void aspace(const char* word);
// Reads the POTENTIAL section: finds the keyword ("tpotlsp: keyword
// POTENTIAL not found in archive file"), checks the atom count and the counts
// ("in reading POTENTIAL 1"), checks the grids against the mapping (the
// "tpotlio: ..." line and code 1 with the reason "Internal DFT error; archive
// inconsistent\n"), and fills the Poisson grids and the density components.
void tpotlsp(FILE* stream);
// Fills the potential components from the density components.
void poisson();

// Kind 3: count reals ("%le") into a double array; kind 1: count ints ("%d")
// into an int32_t array.  Returns count (0 for count 0); a number missing or
// another kind ends the run with "in reading archive".
int read_reals(void* array, int count, int kind, FILE* stream);
// The n-point Gauss-Legendre rule on [a, b].
void gauss_legendre(double a, double b, double* abscissas, double* weights, int n);
// x^n by repeated multiplication or division; 1 for n = 0; x = 0 ends the run
// with "x=0 in npow".
double npow(double x, int n);

// The mapping's alpha for nused points: 2.7 below 20, 2.2 above 60,
// 2.7 - 0.0125 (nused - 20) between.
double potential_grid_alpha(int nused);

// The loaded tables (empty until the first dft_elpot call).
const std::vector<PoissonGrid>& poisson_grids();
const std::vector<ExpansionArrays>& expansion_arrays();

namespace testing {
// Times the POTENTIAL section was read since the last reset.
int potential_section_reads();
// Forgets the loaded section and the arrays (tests only).
void reset_potential_state();
}  // namespace testing

}  // namespace ov::graphics::grid
