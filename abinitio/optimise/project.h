// Projection of the rigid translations and rotations out of a Cartesian
// Hessian, so that those directions get eigenvalue zero and no step moves
// along them.
//
// Coordinates: 3 per atom (x, y, z), atom after atom; n = 3 natoms.  Square
// matrices are n x n, column order.
#pragma once

#include <cstdint>

// Working values of the projection: the centre, the tensor and its
// eigenvalues of the last call.
struct ProjectWork {
  double centre[3] = {};
  double tensor[9] = {};  // column order; principal axes after the solve
  double moments[3] = {};
};
extern ProjectWork project_work;
void reset_project_();

// The six vectors of the geometry into vec (n x 6, zero on entry):
// translations along x, y, z in columns 1-3, rotations about the principal
// axes (columns of axes, 3 x 3) in columns 4-6, rotations computed about
// centre.  Each column whose squared norm exceeds 1e-8 is normalised; a
// vanishing one (the axis of a linear molecule, a single atom) stays as it is.
void formtr_(const int32_t& natoms, const int32_t& n, const double* xyz, const double* centre, const double* axes,
             double* vec);

// P = 1 - sum t_k t_k^T over the six vectors of the geometry, and A := P A P.
// work (at least n*n words, and at least 6n: 18 for a single atom) receives
// the vectors, then serves the transformation, so it does not hold them on
// return.  At print level above 3 the vectors, P and the projected A
// are listed.
void project_(const int32_t& natoms, const int32_t& n, const int32_t& print, const double* xyz, double* P,
              double* work, double* A);
