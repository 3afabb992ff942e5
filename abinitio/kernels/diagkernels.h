// Diagonal kernels: the block of the quartet (A B|A B) of one shell pair,
// whose largest magnitude gives the pair's Schwarz bound.  No primitive is
// screened out: every primitive quartet of the pair contributes.
//
//   e0000_  (s, s)              1 value              closed form, F0
//   e0101_  (s, sp), s first    16 values            closed form, F0-F2
//   e1111_  (sp, sp)            256 values           closed form, F0-F4
//   e2020_  (d, s), d first     36 words, 6 diagonal Rys, 3 roots
//   e2121_  (d, sp), d first    576 words, 24 diag.  Rys, 4 roots
//   e2222_  (d, d)              1296 words, 36 diag. Rys, 5 roots
//
// Block layout: (i j|k l), 0-based components of the shells (A, B, A, B)
// (s; sp s, x, y, z; d xx, yy, zz, xy, xz, yz), at
// l + nB (k + nA (j + nB i)): the fourth shell fastest.  For the d kernels
// that is V(f, g) at g + nf f (0-based), f = nB mu + nu the function pair of
// component mu of A and nu of B; only V(f, f) is computed and every other
// word is exactly 0.0, except the copies e2222_ makes under its same-shell
// flag.  Coefficients are used as stored: every d component carries the d
// coefficient, so the caller applies the d normalisation (vnormdd_).
//
// The s/sp kernels work in the pair's axis frame (A at the origin, B on +z),
// with the second pair placed by the frame values (C, and D = C + R (sin t,
// 0, cos t)); the diagonal use has C = A and t = 0.  Their p components come
// out in molecular axes through M.  Boys values from sfsmall_ below T = 20,
// the asymptotic form from T = 20 on.  The d kernels work in molecular axes
// from the two centres.
//
// The Boys table (sfsmalli_) and the Rys tables (srysinit_/vrysinit_) must be
// built first.  Working lists hold 36 primitive pairs on the stack and grow
// on the heap for longer contractions; nothing outlives a call.
#pragma once

#include <cstdint>

#include "abinitio/kernels/workspace.h"

namespace ov::kernels {

// One shell of the pair as the kernels read it.
struct DiagShell {
  int32_t nprim = 0;               // primitives of the shell
  const double* exps = nullptr;    // exponents, from the shell's first primitive
  const double* coef = nullptr;    // coefficient rows (exgen_), 4 per primitive:
                                   // s (d for a d shell), p, d, max(|s|, |p|)
  int32_t off = 0;                 // 0-based offset of the shell in the pair table
  const double* centre = nullptr;  // its atom's coordinates, bohr (d kernels)
};

// The axis frame of the quartet (s/sp kernels; frmps_ gives it).
struct DiagFrame {
  double R = 0.0;              // |AB|; 0 for coinciding centres
  double R2 = 0.0;             // R^2, exactly 0 when R is 0
  double cost = 1.0;           // z component of the second pair's axis (cos theta)
  double sint = 0.0;           // x component of the second pair's axis (sin theta)
  const double* M = nullptr;   // 3x3 by columns: M(a, i) = component along
                               // molecular axis i of frame axis a
  double xC = 0.0, yC = 0.0, zC = 0.0;  // the second pair's first centre
};

// One diagonal pair: the two shells in kernel order (s/sp: lower type
// first; d kernels: the d shell first), the frame and the primitive-pair
// table of exgen_.
struct DiagPair {
  DiagShell A, B;
  DiagFrame frame;             // read by e0000_, e0101_, e1111_
  int32_t ld = 0;              // leading dimension of K (total primitives)
  const double* K = nullptr;   // primitive-pair table, by columns
  int32_t same_shell = 0;      // e2222_: A and B are one shell (bit 0 tested)
  Workspace* work = nullptr;   // e1111_: the class 6 kernel's work storage (null: its own for the call)
};

// Words of the block of each kernel.
inline constexpr int32_t kDiagWords0000 = 1, kDiagWords0101 = 16, kDiagWords1111 = 256;
inline constexpr int32_t kDiagWords2020 = 36, kDiagWords2121 = 576, kDiagWords2222 = 1296;

}  // namespace ov::kernels

// (s s|s s): one value.  Reads neither R2 nor M.
void e0000_(double* block, const ov::kernels::DiagPair& p);
// (s sp|s sp): 16 values, (s j|s l) at 4j + l.  Every p coefficient of the
// sp shell must be nonzero (the s part enters as the ratio s/p; asserted).
void e0101_(double* block, const ov::kernels::DiagPair& p);
// (sp sp|sp sp): 256 values, (i j|k l) at 64i + 16j + 4k + l.
void e1111_(double* block, const ov::kernels::DiagPair& p);

// (d s|d s): the 6 diagonal entries at 7f (f = 0..5).
void e2020_(double* block, const ov::kernels::DiagPair& p);
// (d sp|d sp): the 24 diagonal entries at 25f.  Every p coefficient of the
// sp shell must be nonzero (asserted).
void e2121_(double* block, const ov::kernels::DiagPair& p);
// (d d|d d): the 36 diagonal entries at 37f.  With same_shell (A and B one
// shell, asserted through equal offsets) only the 21 pairs mu >= nu are
// computed; each value of (mu nu|mu nu) then also goes to (nu mu|nu mu),
// (mu nu|nu mu) and (nu mu|mu nu), which for one shell are the same integral.
void e2222_(double* block, const ov::kernels::DiagPair& p);
