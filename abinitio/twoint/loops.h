// Atom and atom-pair quartet loops of the in-core integral pass.
//
// The drivers hand every atom to a one-centre loop and every ordered atom
// pair I != J to an atom-pair loop; together they produce each shell quartet
// of the basis once (up to the eight index orders of (ij|kl)), grouped in
// atom blocks.  Each quartet is put in canonical order (switch_), its block
// computed (spd2e_) and stored (stows_ / stowsp_) or replicated (replics_ /
// replicsp_).
//
// Blocks of the pair (I, J), in this order (atom label (W X|Y Z)):
//   a (I I|I J);  only when J > I: b (I I|J J), c (I J|I J);
//   for K = J+1 .. natoms, K != I:  d (I I|J K), e (I J|I K);
//   when J > I: for K < L, both > I and != J:  f (I J|K L).
// Symmetry test of a block with label L = nprio_(W, X, Y, Z): the block is
// skipped when an operation t = 2 .. nops gives a larger label; the skeleton
// loops (skeleton flag, lowest bit) weight a kept block nops/c, c the number
// of operations that leave its label unchanged (the identity included); the
// replicating loops always test and keep the weight 1.0, since replication
// writes the images.  The one-centre block of atom I is skipped when an
// image atom is larger than I.
// Mode 3 (planar kernels) when every pair of the block's atoms has
// |dy| <= 1e-05 bohr, else 1; one-centre blocks are always mode 3.
//
// The arguments of every loop are one record, LoopArgs (layouts of the
// drivers, incore.h):
//   natoms, nbf           sizes
//   shell_info            5 int32 per shell (type, primitives, first
//                         primitive, atom, pure mark)
//   coords                3 doubles per atom, bohr
//   EXX, coef             exponents; working coefficient records (exgen_)
//   first                 first basis function of each shell
//   skeleton              skeleton loops only: lowest bit set for weights
//   nops, atom_map        operations and the image of atom a under t at
//                         atom_map[48 (a-1) + (t-1)]
//   shell_map, sign1/2    replicating loops: shell images (48 per shell) and
//                         the sign tables of genitr_
//   atom_shells           2 int32 per atom: first shell, shells minus one
//                         (-1: none, the first word is then not read)
//   nt, E, prim_offsets   primitive count, pair-factor matrix, 0-based first
//                         primitive per shell (exgen_)
//   npair                 pair count (the supermatrix sm is the loop's own
//                         argument, of the loop's precision)
//   ia, off               pair index table (nbf x nbf), pair offsets
//   products, ranges      d-normalisation products and per-class ranges
//                         (setnorm_)
//   pure_d                nonzero when some d shell is pure
//   labels                the base of the symmetry test's labels (nprio_)
//   work                  the integral pass's workspace (workspace.h)
#pragma once

#include <cstdint>

#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/workspace.h"

namespace ov::twoint {

struct LoopArgs {
  int32_t natoms = 0, nbf = 0;
  const int32_t* shell_info = nullptr;
  const double* coords = nullptr;
  const double* EXX = nullptr;
  const double* coef = nullptr;
  const int32_t* first = nullptr;
  int32_t skeleton = 0;
  int32_t nops = 1;
  const int32_t* atom_map = nullptr;
  const int32_t* shell_map = nullptr;
  const double* sign1 = nullptr;
  const double* sign2 = nullptr;
  const int32_t* atom_shells = nullptr;
  int32_t nt = 0;
  const double* E = nullptr;
  const int32_t* prim_offsets = nullptr;
  int64_t npair = 0;
  const int32_t* ia = nullptr;
  const int64_t* off = nullptr;
  const double* products = nullptr;
  const int32_t* ranges = nullptr;
  int32_t pure_d = 0;
  ov::intbase::LabelBase labels;  // of the quartet labels
  IntegralWorkspace* work = nullptr;  // the pass's work storage and recorder
};

}  // namespace ov::twoint

// One-centre loops of atom I: skeleton (twoea_) and replicating (twoeat_),
// double and single precision.
void twoea_(int32_t I, const ov::twoint::LoopArgs& a, double* sm);
void twoeasp_(int32_t I, const ov::twoint::LoopArgs& a, float* sm);
void twoeat_(int32_t I, const ov::twoint::LoopArgs& a, double* sm);
void twoeatsp_(int32_t I, const ov::twoint::LoopArgs& a, float* sm);

// Atom-pair loops of the ordered pair (I, J), the same four kinds.
void twoecd_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, double* sm);
void twoecdsp_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, float* sm);
void twoecdt_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, double* sm);
void twoecdtsp_(int32_t I, int32_t J, const ov::twoint::LoopArgs& a, float* sm);

namespace ov::twoint {

// Largest |dy| (bohr) between two atoms of a block that still runs in the
// planar mode.
inline constexpr double kPlanarTolerance = 1e-05;

}  // namespace ov::twoint
