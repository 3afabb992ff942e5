// Rys-quadrature kernels of the d classes 13, 14 and 16-20 and the d
// normalisation of their blocks.
//
// Each kernel computes the contracted electron-repulsion integrals (i j|k l)
// of one shell quartet, shells 1-4 in kernel order (the class's quartet read
// backwards: canonical D, C, B, A), electron 1 in shells 1 and 2 (the bra),
// electron 2 in shells 3 and 4 (the ket), in the molecule's own axes.
//
// Arguments (block, q, work):
//   block      out, the class's words per quartet; (i j|k l), components
//              0-based (s; sp s, x, y, z; d xx, yy, zz, xy, xz, yz), at
//              l + N4 (k + N3 (j + N2 i)), shell 4 fastest.  The whole block
//              is overwritten with the contracted integrals over unnormalised
//              cartesian components (every d component with the d
//              coefficient), times the weight; the caller applies vnormdd_.
//   q          the quartet (quartet_args.h), read in kernel order: per shell
//              the primitive count, exponents, the coefficient rows of exgen_
//              (4 doubles per primitive: s, p, d coefficient, max(|s|, |p|))
//              and the offset of its first primitive in the pair table; the
//              centres; the weight (S); the pair table; the class flags
//              (same_bra is same_cd, same_ket same_ab, same_quartet
//              same_abcd; a set flag means the named shells are one shell,
//              asserted through equal offsets, and lets the kernel compute
//              one half of the block and copy the rest); the pair bounds f_cd of the bra
//              (2, 1) and f_ab of the ket (4, 3), the larger entering the
//              quartet test; the thresholds tau (pairs) and tau2 (primitive
//              quartets): a value is kept only when strictly greater.
//   work       the integral pass's workspace (each kernel's slot)
// Nothing is reported; a quartet whose primitive products all fall below the
// thresholds gives a block of zeros.  The Rys tables (vrysinit_) must have
// been built.  A p coefficient of an sp primitive that enters as a divisor
// (the s/p ratio) must be nonzero (the basis reader refuses such a basis).
#pragma once

#include <cstdint>

#include "abinitio/kernels/quartet_args.h"
#include "abinitio/kernels/workspace.h"

// Class 18, (sp d|sp d): shells d, sp, d, sp; 576 words at l + 4k + 24j + 96i;
// 4 roots (large-T roots formed in the kernel from T = 53).  same_quartet:
// shell 3 is shell 1 and shell 4 is shell 2.
void sx2121_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 16, (s d|sp d): shells d, sp, d, s; 144 words at k + 6j + 24i; 3 roots;
// no class flag.
void sx2120_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 13, (ss|dd): shells d, d, s, s; 36 words at j + 6i; 3 roots.
// same_bra: shell 2 is shell 1.
void sx2200_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 14, (s sp|dd): shells d, d, sp, s; 144 words at k + 4j + 24i; 3 roots.
// same_bra: shell 2 is shell 1.
void sx2210_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 17, (sp sp|dd): shells d, d, sp, sp; 576 words at l + 4k + 16j + 96i;
// 4 roots.  same_bra: shell 2 is shell 1; same_ket: shell 4 is shell 3.
void sx2211_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 19, (s d|dd): shells d, d, d, s; 216 words at k + 6j + 36i; 4 roots.
// same_bra: shell 2 is shell 1.
void sx2220_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// Class 20, (sp d|dd): shells d, d, d, sp; 864 words at l + 4k + 24j + 144i;
// 4 roots.  same_bra: shell 2 is shell 1.
void sx2221_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work);

// One root's products of class 20 for the 504 positions with i >= j:
// acc(pos) += FX(nx) FY(ny) FZ(nz) in the layout of sx2221_'s block.  The
// tables hold 53 entries, FX(n) at FX[n - 1] for n = nA + 3 nB + 9 nC + 27 nD
// (the powers of shells 1-4 in that direction); in FX and FY index 0 reads 1,
// index 1 the scalar XA and index 3 the scalar XB of that direction (entries
// 1 and 3 are not read); in FZ, whose entries carry the weight, index 0 reads
// W.  The 360 positions with i < j are left alone.
void sum2221_(double* acc, const double* FX, const double* FY, const double* FZ, double XAx, double XAy, double XBx,
              double XBy, double W);

// block(m) *= factors(m) for m = 1..n; nothing for n <= 0.
void vnormdd_(int32_t n, const double* factors, double* block);
