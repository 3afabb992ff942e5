// Planar d-class kernels: integral blocks of canonical shell quartets whose
// centres all share one y coordinate (mode 3 of the quartet loops).  With
// every y displacement zero, each component of odd total y power vanishes and
// the y factors reduce to Gaussian moments about one point, so these kernels
// read only the x and z coordinates of the centres.
//
// Arguments (block, q, work), kernel shell order (shell 1 = canonical D,
// 2 = C, 3 = B, 4 = A; shells 1 and 2 form the bra, 3 and 4 the ket):
//   block            out, every element written (kernel shell 4 fastest,
//                    kernel shell 1 slowest; d xx, yy, zz, xy, xz, yz;
//                    sp s, x, y, z), over unnormalised cartesian components
//                    times the symmetry weight (no d normalisation)
//   q                the quartet (quartet_args.h): shells, centres (y is
//                    never read), weight, pair table and the flags named
//                    below; the screening values are not read
//   work             the integral pass's workspace (the kernel's slot)
#pragma once

#include <cstdint>

#include "abinitio/kernels/quartet_args.h"
#include "abinitio/kernels/workspace.h"

// (dd|dd) planar kernel
//
// Class 21 for quartets in one y plane: 1296 elements, (I J|K L) at the
// 1-based position L + 6(K-1) + 36(J-1) + 216(I-1).  The 640 elements of odd
// total y power are exactly 0.0.  Flags: fcd (kernel shells 1 and 2 are one
// shell), fab (kernel shells 3 and 4 are one shell), fabcd (shell 1 is
// shell 3 and shell 2 is shell 4); a set flag lets the kernel compute the
// distinct elements only and copy the rest.  Screens primitive pairs and
// quartets on their exponent arguments (limit 30.0).
void sy2222_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Planar kernels of classes 7, 8, 13, 15-20
#include "abinitio/kernels/planar_family.h"
