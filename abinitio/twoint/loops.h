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
// drivers, incore.h), composed of the records of the stages it feeds:
//   natoms                atoms
//   shells                what the quartet records are built from
//                         (ShellTables, dispatch.h): shell records (type,
//                         primitives, first primitive, atom, pure mark),
//                         centres (bohr), exponents, working coefficient
//                         records, primitive offsets and pair factors
//                         (exgen_)
//   atom_shells           2 int32 per atom: first shell, shells minus one
//                         (-1: none, the first word is then not read)
//   skeleton              skeleton loops only: lowest bit set for weights
//   atom_map              the image of atom a under t at
//                         atom_map[48 (a-1) + (t-1)]
//   ops                   the operations (ReplicationTables, replic.h): nops
//                         for the symmetry test; the replicating loops also
//                         read the shell images (48 per shell) and the sign
//                         tables of genitr_
//   store                 the store's tables (StoreTables, store.h): pure
//                         flag, first functions, d-normalisation products and
//                         ranges (setnorm_), pair index and offsets, npair
//                         and the block scratch (the supermatrix sm is the
//                         loop's own argument, of the loop's precision)
//   labels                the base of the symmetry test's labels (nprio_)
//   work                  the integral pass's workspace (workspace.h)
#pragma once

#include <cstdint>

#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/dispatch.h"
#include "abinitio/twoint/replic.h"
#include "abinitio/twoint/store.h"
#include "abinitio/twoint/workspace.h"

namespace ov::twoint {

struct LoopArgs {
  int32_t natoms = 0;
  ShellTables shells;
  const int32_t* atom_shells = nullptr;
  int32_t skeleton = 0;
  const int32_t* atom_map = nullptr;
  ReplicationTables ops;
  StoreTables store;
  ov::intbase::LabelBase labels;      // of the quartet labels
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
