// The atom's exposed fractions.  With R the atom's radius, its share of the
// union has
//   area   = f_A 4 pi R^2
//   volume = (f_A + f_V) 4/3 pi R^3,
// the volume by the divergence theorem with the field x/3 from the centre:
// the spherical part gives f_A, each flat face on plane p gives e_p A_p / 3.
#pragma once

#include <cstdint>

#include "libraries/spacevol/arcs.h"

namespace ov::spacevol {

// Flat area of the face that the share leaves on live plane p: the disk of
// p's circle clipped by every other live plane (Angstrom^2).  The face's
// straight edges are counted into `true_edges` when it is not null.
double face_area(const AtomCell& cell, int32_t p, int32_t* true_edges);

// f_V = sum over the live planes of e_p A_p / (4 pi R^3).  The face areas
// over 2 pi and the straight-edge counts go to the two arrays (one entry per
// cell plane) when they are not null.
double volume_fraction(const AtomCell& cell, double* area_over_2pi, int32_t* true_edges);

// f_A by Gauss-Bonnet: each full circle adds the kept cap (1 + e/R)/2; each
// loop adds the area to its left over 4 pi, summed arc by arc as the fan of
// spherical triangles from one apex through the arc's ends and the pole of
// its circle, less the cap sector the arc sweeps about that pole.  Each term
// is known only up to whole spheres, so the sum is reduced to [0, 1).
double area_fraction(const AtomCell& cell, const ArcSet& arcs);

// Signed solid angle of the spherical triangle of unit vectors a, b, c
// (positive when a, b, c turn anticlockwise seen from outside), by the
// half-angle arctangent formula.
double triangle_solid_angle(Vec3 a, Vec3 b, Vec3 c);

}  // namespace ov::spacevol
