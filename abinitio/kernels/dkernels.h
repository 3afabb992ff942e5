// General d-class kernels of the laboratory frame (classes 7, 8, 15), of the
// axis-switch frame (classes 9-12) and the (dd|dd) kernel (class 21): the
// integral block of one canonical shell quartet (A B|C D) by Rys quadrature,
// for any geometry.
//
// Arguments (block, q, work), kernel shell order (kernel shell 1 = canonical
// D, 2 = C, 3 = B, 4 = A; the kernel computes (D C|B A) = (A B|C D); shells
// 1 and 2 form the bra, 3 and 4 the ket; the name lists their types, 2 d,
// 1 sp, 0 s):
//   block            out, every element written: kernel shell 4's component
//                    fastest, kernel shell 1's slowest; d xx, yy, zz, xy, xz,
//                    yz; sp s, x, y, z; unnormalised cartesian components
//                    (xy carries the coefficient of xx) times the symmetry
//                    weight.  The caller applies the d normalisation.
//   q                the quartet (quartet_args.h): shells with their working
//                    coefficient records (4 doubles per primitive, exgen_:
//                    s + d, p, d, bound), centres, weight, pair table and
//                    offsets; the flags named below (a set flag must name one
//                    shell, asserted on the offsets); the bra factor f_cd,
//                    the ket factor f_ab (in-core 1.0), the strict pair
//                    threshold tau (|value| > tau, in-core 1e-10) and
//                    quartet threshold tau2 (in-core 1e-11; the larger of the
//                    two factors enters the quartet test)
//   work             the integral pass's workspace: each kernel's lists grow
//                    there with the contraction lengths
//
// An sp primitive of a shell whose s part these kernels carry as the ratio
// s/p must have a nonzero p coefficient (the basis reader refuses a zero
// one; asserted here).
#pragma once

#include <cstdint>

#include "abinitio/kernels/quartet_args.h"
#include "abinitio/kernels/workspace.h"

// Class 7, (s s|s d): kernel shells d s s s, 2 roots, block of 6.  Reads the d
// coefficient from slot 1.
void sx2000_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 8, (s s|sp d): kernel shells d sp s s, 2 roots, block of 24 (the sp
// component fastest).
void sx2100_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 15, (s d|s d): kernel shells d s d s, 3 roots, block of 36 (element
// (i, j) at j + 6(i - 1), i the kernel shell 1 and j the shell 3 component).
// fabcd: canonical A = C and B = D; the 21 elements j <= i are computed and
// the others copied.
void sx2020_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Axis-switch kernels: the quartet's local frame (frmps_), roots in batches
// (rys_), accumulation per ket pair in the frame turned about the bra axis,
// and the block rotated back to the laboratory frame at the end.
//   sx2010_ class 9,  (s sp|s d):   d s sp s,   2 roots, block of 24
//   sx2110_ class 10, (s sp|sp d):  d sp sp s,  3 roots, block of 96
//   sx2011_ class 11, (sp sp|s d):  d s sp sp,  3 roots, block of 96
//   sx2111_ class 12, (sp sp|sp d): d sp sp sp, 3 roots, block of 384
// sx2010_ and sx2110_ screen pairs only (no quartet threshold).
void sx2010_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
void sx2110_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
void sx2011_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
void sx2111_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 21, (d d|d d): 5 roots, block of 1296, (I J|K L) at the 1-based
// position L + 6(K-1) + 36(J-1) + 216(I-1).  No screening factors: primitive
// pairs and quartets are screened on their exponent arguments (limit 30.0).
// Flags: fcd (kernel shells 1 and 2 are one shell), fab (3 and 4), fabcd
// (1 is 3 and 2 is 4); with flags only the distinct elements are computed and
// the rest copied.
void s2222_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
