// Rotation of a block of two, three or four atoms into its standard frame:
// two atoms on z (kind 3), three atoms, or four in one plane, in a plane
// perpendicular to y (kind 2), four atoms off one plane in the molecular
// frame (kind 1).  rot (3 x 3 by columns) maps a molecular vector v to
// rot v; irot is -1 when rot was built by a rotation and 0 for the unit
// matrix.  Positions in bohr.
//
// Coincident atoms (closer than 1e-8 bohr) never reach a division: drot3_
// frames the two distinct positions (or keeps the unit matrix), drot4_ keeps
// the molecular frame.
#pragma once

#include <cstdint>

void drot2_(const double* A, const double* B, double* rot, int32_t& irot, int32_t& iframe);
void drot3_(const double* A, const double* B, const double* C, double* rot, int32_t& irot, int32_t& iframe);
void drot4_(const double* A, const double* B, const double* C, const double* D, double* rot, int32_t& irot,
            int32_t& iframe);
