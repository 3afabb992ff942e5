// Kernels of the six s/sp quartet classes: the contracted integral block of
// one canonical shell quartet (A B|C D) whose shells are all s or sp, by the
// axis-switch method.  The primitive integrals are built by the Obara-Saika
// relations in the quartet's local frame (A at the origin, B on +z, CD
// parallel to the xz plane), contracted, and the p indices are turned back to
// the laboratory frame at the end.
//
// Common argument list (the name spells the types of A, B, C, D: 0 s, 1 sp):
//   block            out, every element written: all cartesian components,
//                    A's component slowest and D's fastest, sp components
//                    s, x, y, z; element (a, b, c, d), 0-based, at
//                    ((a nB + b) nC + c) nD + d, so 64a + 16b + 4c + d in
//                    class 6; unnormalised primitive cartesian functions
//                    with the coefficients applied, times the weight.
//   nX, eX, cX       per shell: primitive count (<= 0: no primitives, zero
//                    block), exponents from the shell's first primitive,
//                    working coefficient records from the shell's first
//                    primitive (4 doubles each, exgen_: slot 1 s, slot 2 p,
//                    slot 4 max(|s|, |p|) for screening)
//   rab, rab2        |AB| and |AB|^2 (rab2 read only by sx1111_)
//   rcd, rcd2        |CD| and |CD|^2 (rcd2 read only by sx1111_)
//   cosg, sing       the direction of CD in the local frame, (sin, 0, cos)
//   G                frame rotation, 3x3 by columns, row m = local axis m in
//                    laboratory coordinates (frmps_)
//   xc, yc, zc       C - A in the local frame
//   weight           symmetry weight, multiplies the whole block
//   ld, K            leading dimension (total primitives) and pair-factor
//                    matrix of exgen_, by columns
//   oA .. oD         0-based first-primitive offsets of the shells in K
//   fab, fcd         bra and ket screening factors (in-core 1.0)
//   tau              pair threshold (in-core 1e-10), strict
//   tau2             quartet threshold (in-core 1e-11; read by sx0111_ and
//                    sx1111_), strict; the larger factor enters it
//   same_ab          sx0001_, sx0011_ only: bit 0 set when A and B are one
//                    shell, which lets the bra run over its triangle
//
// The Boys table (sfsmalli_) must be built first.  Work storage is static
// and grows with the contraction lengths (single thread, not re-entrant).
#pragma once

#include <cstdint>

// Class 1, (s s|s s): block of 1.
void sx0000_(double* block, int32_t nA, const double* eA, const double* cA, int32_t nB, const double* eB,
             const double* cB, int32_t nC, const double* eC, const double* cC, int32_t nD, const double* eD,
             const double* cD, double rab, double rab2, double rcd, double rcd2, double cosg, double sing,
             const double* G, double xc, double yc, double zc, double weight, int32_t ld, const double* K, int32_t oA,
             int32_t oB, int32_t oC, int32_t oD, double fab, double fcd, double tau, double tau2);

// Class 2, (s s|s sp): block of 4.
void sx0001_(double* block, int32_t nA, const double* eA, const double* cA, int32_t nB, const double* eB,
             const double* cB, int32_t nC, const double* eC, const double* cC, int32_t nD, const double* eD,
             const double* cD, double rab, double rab2, double rcd, double rcd2, double cosg, double sing,
             const double* G, double xc, double yc, double zc, double weight, int32_t ld, const double* K, int32_t oA,
             int32_t oB, int32_t oC, int32_t oD, double fab, double fcd, double tau, double tau2, int32_t same_ab);

// Class 3, (s s|sp sp): block of 16, element 4c + d.
void sx0011_(double* block, int32_t nA, const double* eA, const double* cA, int32_t nB, const double* eB,
             const double* cB, int32_t nC, const double* eC, const double* cC, int32_t nD, const double* eD,
             const double* cD, double rab, double rab2, double rcd, double rcd2, double cosg, double sing,
             const double* G, double xc, double yc, double zc, double weight, int32_t ld, const double* K, int32_t oA,
             int32_t oB, int32_t oC, int32_t oD, double fab, double fcd, double tau, double tau2, int32_t same_ab);

// Class 4, (s sp|s sp): block of 16, element 4b + d.
void sx0101_(double* block, int32_t nA, const double* eA, const double* cA, int32_t nB, const double* eB,
             const double* cB, int32_t nC, const double* eC, const double* cC, int32_t nD, const double* eD,
             const double* cD, double rab, double rab2, double rcd, double rcd2, double cosg, double sing,
             const double* G, double xc, double yc, double zc, double weight, int32_t ld, const double* K, int32_t oA,
             int32_t oB, int32_t oC, int32_t oD, double fab, double fcd, double tau, double tau2);

// Class 5, (s sp|sp sp): block of 64, element 16b + 4c + d.
void sx0111_(double* block, int32_t nA, const double* eA, const double* cA, int32_t nB, const double* eB,
             const double* cB, int32_t nC, const double* eC, const double* cC, int32_t nD, const double* eD,
             const double* cD, double rab, double rab2, double rcd, double rcd2, double cosg, double sing,
             const double* G, double xc, double yc, double zc, double weight, int32_t ld, const double* K, int32_t oA,
             int32_t oB, int32_t oC, int32_t oD, double fab, double fcd, double tau, double tau2);

// Class 6, (sp sp|sp sp): block of 256, element 64a + 16b + 4c + d.
void sx1111_(double* block, int32_t nA, const double* eA, const double* cA, int32_t nB, const double* eB,
             const double* cB, int32_t nC, const double* eC, const double* cC, int32_t nD, const double* eD,
             const double* cD, double rab, double rab2, double rcd, double rcd2, double cosg, double sing,
             const double* G, double xc, double yc, double zc, double weight, int32_t ld, const double* K, int32_t oA,
             int32_t oB, int32_t oC, int32_t oD, double fab, double fcd, double tau, double tau2);
