// Planar kernels of classes 7, 8, 13 and 15-20: integral blocks of canonical
// shell quartets with a d shell whose centres all share one y coordinate
// (mode 3 of the quartet loops).  With every y displacement zero, each
// component of odd total y power vanishes and the y factors are Gaussian
// moments about one point, so these kernels compute only the components of
// even total y power (the others are exactly 0.0) and never read a y
// coordinate.  Whether the quartet really lies in one y plane is the caller's
// test.
//
// Arguments (block, q, work), kernel shell order (shell 1 = canonical D,
// 2 = C, 3 = B, 4 = A; shells 1 and 2 form the bra, 3 and 4 the ket):
//   block            out, every element written: kernel shell 4's component
//                    fastest, kernel shell 1's slowest; d xx, yy, zz, xy, xz,
//                    yz; sp s, x, y, z; unnormalised cartesian components
//                    (every d component with the coefficient of xx) times
//                    the symmetry weight
//   q                the quartet (quartet_args.h): per shell the primitive
//                    count, exponents, working coefficient records (4
//                    doubles per primitive, exgen_: s + d, p, d, bound; d
//                    shells read from the third value, s shells from the
//                    first, sp shells from the first (s) and second (p)) and
//                    first-primitive offset; the centres (only x and z are
//                    read); the weight; the pair table; the flags named
//                    below (a set flag must name one shell, asserted on the
//                    offsets: on distinct shells it silently gives a wrong
//                    block); the screening values are not read
//   work             the integral pass's workspace (the kernel's slot)
//
// Every member starts from one prologue (open_quartet, planar_scheme.h):
// its shells in kernel order, their geometry and the screened bra list.
// Screening is on the exponent arguments K = e1 e2 |R1 - R2|^2 / (e1 + e2):
// a primitive pair with K above the limit (30.0; 21.0 in sy2121_) is
// dropped, one at the limit kept, and a quartet whose K_ab + K_cd exceeds the
// limit is skipped.  2 pi^(5/2) is held at single precision
// (34.98683547973633), so blocks lie 3.4e-8 below the exact integrals; the
// components named as Gauss-Hermite below carry single-precision nodes and
// weights (about 1e-7 relative).
//
// Members whose sp shell carries its s part as the ratio c_s/c_p need a
// nonzero p coefficient on every primitive of that shell (the basis reader
// refuses a zero one; asserted here).  Bra pair lists grow with the
// contraction lengths in the workspace.
#pragma once

#include <cstdint>

#include "abinitio/kernels/quartet_args.h"
#include "abinitio/kernels/workspace.h"

// Class 7, (s s|s d): kernel shells d s s s, 2 roots, block of 6; xy and yz
// are 0.0.
void sy2000_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 8, (s s|sp d): kernel shells d sp s s, 2 roots, block of 24, (i1 i2)
// at i2 + 4(i1 - 1).
void sy2100_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 13, (s s|d d): kernel shells d d s s, 3 roots, block of 36, (i1 i2)
// at i2 + 6(i1 - 1).  fcd: kernel shells 1 and 2 are one shell; (i1 i2) with
// i1 < i2 is copied from (i2 i1).
void sy2200_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 15, (s d|s d): kernel shells d s d s, 3 roots, block of 36, (i1|i3)
// at i3 + 6(i1 - 1).  Every component is a Gauss-Hermite one (2- and 3-point
// rules about the root's electron-1 centre).  fabcd: shells 1 and 3 are one
// shell and so are 2 and 4; (i1|i3) with i1 < i3 is copied from (i3|i1).
void sy2020_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 16, (s d|sp d): kernel shells d sp d s, 3 roots, block of 144,
// (i1 i2|i3) at i3 + 6(i2 - 1) + 24(i1 - 1).
void sy2120_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 17, (sp sp|d d): kernel shells d d sp sp, 4 roots, block of 576,
// (i1 i2|i3 i4) at i4 + 4(i3 - 1) + 16(i2 - 1) + 96(i1 - 1).  Gauss-Hermite
// components 6, 123, 240.  fcd: kernel shells 1 and 2 are one shell; fab:
// kernel shells 3 and 4 are one shell.  An sp primitive with a zero s or p
// coefficient is allowed here.
void sy2211_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 18, (sp d|sp d): kernel shells d sp d sp, 4 roots, block of 576,
// (i1 i2|i3 i4) at i4 + 4(i3 - 1) + 24(i2 - 1) + 96(i1 - 1).  Screening
// limit 21.0.  Gauss-Hermite components 26, 151, 276.  fabcd: shells 1 and 3
// are one shell and so are 2 and 4; a component whose bra pair index
// 4(i1 - 1) + i2 is below its ket pair index is copied from (i3 i4|i1 i2).
void sy2121_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 19, (s d|d d): kernel shells d d d s, 4 roots, block of 216,
// (i1 i2|i3) at i3 + 6(i2 - 1) + 36(i1 - 1).  Gauss-Hermite components 1, 44,
// 87.  fcd: kernel shells 1 and 2 are one shell; (i1 i2|i3) with i1 < i2 is
// copied from (i2 i1|i3).
void sy2220_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 20, (sp d|d d): kernel shells d d d sp, 4 roots, block of 864,
// (i1 i2|i3 i4) at i4 + 4(i3 - 1) + 24(i2 - 1) + 144(i1 - 1).  Gauss-Hermite
// components: the 21 whose power in one direction is 6 or 7.  fcd: kernel
// shells 1 and 2 are one shell; (i1 i2|i3 i4) with i1 < i2 is copied from
// (i2 i1|i3 i4).
void sy2221_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
