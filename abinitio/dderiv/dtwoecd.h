// The d-shell two-electron derivative driver: for one ordered pair of
// distinct atoms (A, B), every atom quartet the pair stands for (two, three
// and four centres), turned into its standard frame, and every shell quartet
// of it that holds a d shell: its density factors, its Rys derivative
// integrals (spdgrad_), turned back into the molecular frame and added to the
// gradient slice of the call, the atom of the fourth shell by translational
// invariance.
//
// Blocks of the pair (A, B), A != B:
//   (AA|AB)  always;  (AA|BB), (AB|AB)  when A < B;
//   (AA|BC), (AB|AC)  for C > B, C != A;
//   (AB|CD)  when A < B, for A < C < D, C and D != B.
// Over all ordered pairs every atom quartet of two, three and four atoms is
// met once; one-centre quartets have no derivative.  With symmetry each orbit
// of atom quartets is computed once, by the member of largest nprio_ label,
// weighted by one over the operations that leave it in place; the caller
// completes the gradient over the operations.
#pragma once

#include <array>
#include <cstdint>

#include "abinitio/dderiv/dfactors.h"
#include "abinitio/dderiv/dtables.h"
#include "abinitio/dderiv/dtrans.h"
#include "abinitio/dderiv/spdgrad.h"
#include "abinitio/intbase/quartet.h"

namespace ov::dderiv {

// Atom quartet kinds in the order of the centre-code table.
enum class BlockKind : int32_t { aaab = 0, aabb = 1, abab = 2, aabc = 3, abac = 4, abcd = 5 };
inline constexpr int kBlockKinds = 6;

// What the driver did, for the tests: blocks that passed their symmetry
// test by kind, shell quartets handed to spdgrad_ by class, centre code and
// (for code 10) frame kind, factor routine runs (formd2c_, formd3c_,
// formd4c_) by block kind, which permutation codes each kind met, and the
// quartets given a symmetry weight other than 1.
struct DtwoecdTrace {
  std::array<int64_t, kBlockKinds> blocks{};
  std::array<int64_t, 22> classes{};
  std::array<int64_t, 15> centres{};
  std::array<int64_t, 4> centre10_shape{};
  std::array<std::array<int64_t, 3>, kBlockKinds> factor_calls{};
  std::array<std::array<bool, 9>, kBlockKinds> perms{};
  int64_t weighted = 0;
};

// Working storage of the driver, reused from call to call (the lists start
// zeroed; a factor routine leaves the lists it does not write as they are).
struct DtwoecdWork {
  DList dlist1, dlist2, dlist3;
  std::array<double, kTrnsSize> trns{};
  std::array<double, 225> work{};
  SpdWork spd;
};

// The driver's arguments, in the order the gradient routine passes them
// (numbers are the positions of that list).  Logical words are tested on
// bit 0.  Shells, atoms, primitives and basis functions count from 1.
struct DtwoecdArgs {
  int32_t atom_a = 0;                    // 1
  int32_t atom_b = 0;                    // 2
  int32_t natoms = 0;                    // 3
  int32_t nbf = 0;                       // 4: leading dimension of the densities and IA
  int32_t nshell = 0;                    // 5: not read
  const int32_t* shell_info = nullptr;   // 6: 5 per shell: type, primitives, first primitive, atom, pure
  const double* coords = nullptr;        // 7: 3 per atom, bohr
  const double* EXX = nullptr;           // 8
  const double* cwork = nullptr;         // 9: 4 per primitive (exgen_)
  const int32_t* first_bf = nullptr;     // 10: first cartesian function of each shell
  int32_t symmetry = 0;                  // 11: one atom quartet per orbit
  int32_t nop = 1;                       // 12: operations, the identity first (at most 48)
  const int32_t* atom_map = nullptr;     // 13: 48 x natoms, image of atom a under op
  const int32_t* atom_shells = nullptr;  // 14: 2 per atom: first shell, shells - 1
  int32_t nprim = 0;                     // 15: leading dimension of kpair
  const double* kpair = nullptr;         // 16
  const int32_t* prim_offsets = nullptr;  // 17: first primitive - 1 of each shell
  int32_t open_shell = 0;                // 18: alpha and beta densities
  const int32_t* IA = nullptr;           // 19: nbf x nbf pair numbers (get1a_)
  const double* D1 = nullptr;            // 20: total (closed) or alpha (open), nbf x nbf
  const double* D2 = nullptr;            // 21: beta (open shell only)
  int32_t grad_cut = 0;                  // 22: handed to spdgrad_, not read there
  int32_t unused23 = 0, unused24 = 0;    // 23, 24
  double* grad = nullptr;                // 25: slice, 3 x natoms, cleared and filled
  int32_t selection_mode = 0;            // 26: 1 skips quartets of unflagged atoms only
  const int32_t* selected = nullptr;     // 27: per-atom flags
  QuartetColumns cq4;                    // 28-32: formlxyz_
  const int32_t* hasd = nullptr;         // 33: 1 for an atom with a d shell
  PlanarColumns planar;                  // 34-47: formlxyz3c_ (odd 34-38, even 39-43, par 44, starts 45-47)
  double xfac = 1.0;                     // 48: exchange weight
  // Not of the list: the label base of nprio_ (null: maxorbs's), the working
  // storage (null: the call's own, allocated per call) and a test hook.
  const ov::intbase::LabelBase* labels = nullptr;
  DtwoecdWork* work = nullptr;
  DtwoecdTrace* trace = nullptr;
  // An optional non-separable Gamma over the function pairs, handed to the
  // factor routines.
  ov::intbase::PackedGamma gamma{};
};

// The frame of one atom quartet: kind, rotation (standard = rmat lab),
// rotation flag, shape code (3 axis, 2 planar, 1 general), trns when
// rotated, symmetry weight.
struct DBlock {
  BlockKind kind = BlockKind::aaab;
  std::array<double, 9> rmat{1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t irot = 0;
  int32_t ishape = 3;
  double wsym = 1.0;
};

// The centre code of a block kind and permutation code (1..8).
int32_t centre_code(BlockKind kind, int32_t perm);

// The frame of the atoms of a block (two, three or four of them; 1-based)
// and, when it is rotated, w.trns.
DBlock block_frame(const DtwoecdArgs& a, BlockKind kind, const std::array<int32_t, 4>& atoms, DtwoecdWork& w);

// One shell quartet (i j|k l) of a block: canonical order, centre code,
// density factors, spdgrad_, back-rotation and accumulation into a.grad
// (added to, not cleared).  A class up to 6 adds nothing.
void dtwoecd_quartet(const DtwoecdArgs& a, const DBlock& b, int32_t i, int32_t j, int32_t k, int32_t l,
                     DtwoecdWork& w);

}  // namespace ov::dderiv

// Clears a.grad (3 x natoms) and fills it with the d-shell two-electron
// gradient terms of the ordered atom pair (atom_a, atom_b).
void dtwoecd_(const ov::dderiv::DtwoecdArgs& a);
