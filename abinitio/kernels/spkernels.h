// Kernels of the six s/sp quartet classes: the contracted integral block of
// one canonical shell quartet (A B|C D) whose shells are all s or sp, by the
// axis-switch method.  The primitive integrals are built by the Obara-Saika
// relations in the quartet's local frame (A at the origin, B on +z, CD
// parallel to the xz plane), contracted, and the p indices are turned back to
// the laboratory frame at the end.
//
// Arguments (quartet_args.h; the name spells the types of A, B, C, D: 0 s,
// 1 sp):
//   block            out, every element written: all cartesian components,
//                    A's component slowest and D's fastest, sp components
//                    s, x, y, z; element (a, b, c, d), 0-based, at
//                    ((a nB + b) nC + c) nD + d, so 64a + 16b + 4c + d in
//                    class 6; unnormalised primitive cartesian functions
//                    with the coefficients applied, times the weight.
//   q                the quartet in canonical order with its axis-switch
//                    frame (frame: rab2 and rcd2 read only by sx1111_), the
//                    coefficient records read in slot 1 s, slot 2 p, slot 4
//                    max(|s|, |p|) for screening; the pair tests use f_ab and
//                    f_cd with the strict pair threshold tau; the quartet
//                    threshold tau2 is read by sx0111_ and sx1111_ (the
//                    larger factor enters it); same_ab is read by sx0001_ and
//                    sx0011_ only, which then run the bra over its triangle;
//                    the centres RA, RC and RD, when given, only replace
//                    the frame's local y of C where frmps_ set it to 0 and
//                    turn a frame frmps_ made for parallel pairs onto CD
//   work             the integral pass's workspace (the kernel's slot)
//
// The Boys table (sfsmalli_) must be built first.
#pragma once

#include "abinitio/kernels/quartet_args.h"
#include "abinitio/kernels/workspace.h"

// Class 1, (s s|s s): block of 1.
void sx0000_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
// Class 2, (s s|s sp): block of 4.
void sx0001_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
// Class 3, (s s|sp sp): block of 16, element 4c + d.
void sx0011_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
// Class 4, (s sp|s sp): block of 16, element 4b + d.
void sx0101_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
// Class 5, (s sp|sp sp): block of 64, element 16b + 4c + d.
void sx0111_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
// Class 6, (sp sp|sp sp): block of 256, element 64a + 16b + 4c + d.
void sx1111_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);
