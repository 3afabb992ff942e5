// The one argument record of every two-electron class kernel: what the
// quartet loops know of one canonical shell quartet (A B|C D), built once per
// quartet and passed by const reference to the kernel of its class.
//
// Shells are held in canonical order.  The s/sp kernels work on A, B, C, D
// in that order and read the axis-switch frame; the d-class kernels (d,
// dframe, planar, (dd|dd)) take the quartet backwards, kernel shell 1 = D,
// 2 = C, 3 = B, 4 = A, so that their bra is (D C| and their ket |B A), and
// read the centres instead of the frame.
//
//   A .. D          per shell: primitive count (<= 0: no primitives, zero
//                   block), exponents and working coefficient records (exgen_,
//                   4 doubles per primitive) from the shell's first
//                   primitive, and that primitive's 0-based offset in the
//                   pair table
//   RA .. RD        centres of the shells (x, y, z bohr)
//   frame           the axis-switch frame of frmps_ (s/sp kernels only)
//   weight          symmetry weight, multiplies the whole block
//   ld, pairs       leading dimension (total primitives) and pair-factor
//                   matrix of exgen_, by columns
//   f_ab, f_cd      screening factors of the pairs (A B) and (C D) (in-core
//                   1.0); a d kernel's bra factor is f_cd, its ket factor f_ab
//   tau, tau2       pair and quartet thresholds (in-core 1e-10 and 1e-11),
//                   strict: a value is kept only when it is greater
//   same_ab         A and B are one shell (a d kernel's ket flag, fab)
//   same_cd         C and D are one shell (a d kernel's bra flag, fcd)
//   same_abcd       A is C and B is D (fabcd)
// A set flag lets a kernel compute one half of its block and copy the rest;
// it must name one shell (the kernels assert it on the offsets).
#pragma once

#include <cstdint>

namespace ov::kernels {

// One shell of the quartet as the kernels receive it.
struct ShellArg {
  int32_t n = 0;              // primitives
  const double* e = nullptr;  // exponents
  const double* c = nullptr;  // coefficient records, 4 per primitive
  int32_t off = 0;            // 0-based first primitive in the pair table
};

// The quartet's axis-switch frame as frmps_ gives it: |AB|, |AB|^2, |CD|,
// |CD|^2, the direction (sin, 0, cos) of CD in the local frame, the rotation
// G (3x3 by columns, row m = local axis m in laboratory coordinates) and
// C - A in the local frame.  The defaults are the frame of a one-centre
// quartet.
struct AxisFrame {
  double rab = 0.0, rab2 = 0.0, rcd = 0.0, rcd2 = 0.0, cosg = 1.0, sing = 0.0;
  double G[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  double xc = 0.0, yc = 0.0, zc = 0.0;
};

struct QuartetArgs {
  ShellArg A, B, C, D;
  const double* RA = nullptr;
  const double* RB = nullptr;
  const double* RC = nullptr;
  const double* RD = nullptr;
  const AxisFrame* frame = nullptr;
  double weight = 1.0;
  int32_t ld = 0;
  const double* pairs = nullptr;
  double f_ab = 1.0, f_cd = 1.0;
  double tau = 0.0, tau2 = 0.0;
  bool same_ab = false, same_cd = false, same_abcd = false;
};

// The quartet as the d-class kernels read it: kernel shell 1 = D, 2 = C,
// 3 = B, 4 = A (n, exponents, coefficients of each), their centres, the
// weight, the pair table, the shells' offsets in it, the flags as logical
// words (true -1, tested on bit 0), the bra (C D) and ket (A B) factors and
// the two thresholds.  A kernel unpacks it into named locals, so its hot
// loops hold plain values while they write the block.
struct KernelOrder {
  int32_t n1;
  const double *e1, *c1;
  int32_t n2;
  const double *e2, *c2;
  int32_t n3;
  const double *e3, *c3;
  int32_t n4;
  const double *e4, *c4;
  const double *R1, *R2, *R3, *R4;
  double weight;
  int32_t ld;
  const double* pairs;
  int32_t o1, o2, o3, o4;
  int32_t fcd, fab, fabcd;
  double brafac, ketfac, pairthr, quartthr;
};

// The record of a quartet given in the d kernels' order: shell k and its
// centre at index k - 1 (so shell[0] is canonical D), no frame, flags clear
// and the screening open; a caller that thinks in kernel shells (their
// tests) fills the rest.
inline QuartetArgs from_kernel_order(const ShellArg (&shell)[4], const double* const (&centre)[4], double weight,
                                     int32_t ld, const double* pairs) {
  QuartetArgs q;
  q.D = shell[0], q.C = shell[1], q.B = shell[2], q.A = shell[3];
  q.RD = centre[0], q.RC = centre[1], q.RB = centre[2], q.RA = centre[3];
  q.weight = weight;
  q.ld = ld;
  q.pairs = pairs;
  return q;
}

// A flag as the kernels' logical word: true -1, false 0.
constexpr int32_t logical(bool b) { return b ? -1 : 0; }

inline KernelOrder kernel_order(const QuartetArgs& q) {
  KernelOrder k;
  k.n1 = q.D.n, k.e1 = q.D.e, k.c1 = q.D.c, k.o1 = q.D.off;
  k.n2 = q.C.n, k.e2 = q.C.e, k.c2 = q.C.c, k.o2 = q.C.off;
  k.n3 = q.B.n, k.e3 = q.B.e, k.c3 = q.B.c, k.o3 = q.B.off;
  k.n4 = q.A.n, k.e4 = q.A.e, k.c4 = q.A.c, k.o4 = q.A.off;
  k.R1 = q.RD, k.R2 = q.RC, k.R3 = q.RB, k.R4 = q.RA;
  k.weight = q.weight;
  k.ld = q.ld;
  k.pairs = q.pairs;
  k.fcd = logical(q.same_cd), k.fab = logical(q.same_ab), k.fabcd = logical(q.same_abcd);
  k.brafac = q.f_cd, k.ketfac = q.f_ab, k.pairthr = q.tau, k.quartthr = q.tau2;
  return k;
}

}  // namespace ov::kernels
