// In-core integral drivers: every two-electron integral of the basis in one
// pass into the supermatrix (layout: supermatrix.h).
//
// get2e_   double-precision supermatrix; builds the Boys table and, with d
//          shells, the Rys tables first.
// get2esp_ the same into a single-precision supermatrix.
// core2e_  get2e_ without building the tables: it relies on those the job
//          set-up built (a table used unbuilt ends the job).
//
// One call: CPU time; tables; scratch check and the d-normalisation
// products; with the replicate flag the sign tables; clear the supermatrix;
// the pair offsets; the one-centre loop of every atom, then the atom-pair
// loop of every ordered pair I != J, each pass in non-increasing order of the
// work estimate (s 1, sp 2, d 3 per shell; a pair the sum of its atoms'); and
// with print level 2 or more the line "   Two-Electron Integral Time (sec) =
// " with the CPU seconds (F8.2) between two empty lines.
//
// The request (nbf functions, nshell shells, npair = nbf(nbf+1)/2):
//   pured         1 when some d shell is pure (the store decides per shell)
//   print         print level
//   natoms, nbf, nshell
//   shell_info    5 int32 per shell (type, primitives, first primitive,
//                 atom, pure mark)
//   coords        3 doubles per atom, bohr
//   maxtype       largest shell type (the Rys tables are built above 1)
//   EXX, prim     exponents and the primitive tables (exgen_: working
//                 coefficients, pair factors, first primitive of every shell)
//   first         first basis function of each shell
//   ia            pair index table, nbf x nbf by columns
//   offsets       out: pair offsets, npair int64
//   skeleton      lowest bit: symmetry-unique atom blocks with weights
//   replicate     lowest bit: the replicating loops and the sign tables
//                 (operations with diagonal 3x3 matrices, at most 8)
//   nops          operations (at most 48: the maps have 48 rows)
//   atom_map      48 x natoms, image of atom a under t at 48 (a-1) + (t-1)
//   shell_map     48 x nshell, the same for shells
//   pmat, dmat    9 and 36 doubles per operation (3x3 and 6x6 d matrices)
//   atom_shells   2 int32 per atom: first shell, shells minus one
//   lists         work: three int32 arrays of natoms(natoms - 1) entries, at
//                 least natoms
//   scratch       work of scratch_words 8-byte words, at least 4542; with
//                 the replicate flag 4542 + nops 9750 + 2.  Words 1-4518
//                 take the d-normalisation products, 4520-4540 are kept for
//                 the class ranges (held apart as int32), sign table 1
//                 starts at word 4542 and sign table 2 at 4543 + nops 4875.
//   npair, store  the supermatrix of npair(npair+1)/2 elements, out
//                 (get2esp_ takes its single-precision one apart)
//   work          the pass's work storage (workspace.h), kept by a caller
//                 that runs several passes or records one; null: the pass
//                 keeps its own for the call
// Too little scratch ends the job with exit code 9 (memchk_); more than 48
// operations, an atom map entry outside 1 .. natoms or, when replicating, a
// shell map entry outside 1 .. nshell end it with code 1 before anything is
// written.
#pragma once

#include <cstdint>

#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/workspace.h"

namespace ov::twoint {

struct TwoElectronRequest {
  int32_t natoms = 0;
  int32_t nbf = 0;
  int32_t nshell = 0;
  const int32_t* shell_info = nullptr;  // (5, nshell)
  const double* coords = nullptr;       // (3, natoms), bohr
  const double* EXX = nullptr;          // exponents
  int32_t pured = 0;      // some d shell is pure
  int32_t print = 0;      // print level
  int32_t layout = 0;     // store-layout word (kOptSmallMem)
  int32_t maxtype = 0;    // largest shell type
  int32_t skeleton = 0;   // odd: symmetry-unique quartets with weights
  int32_t replicate = 0;  // odd: replicate over the operations (diagonal ones only)
  const int32_t* first = nullptr;      // first function of every shell
  const int32_t* ia = nullptr;         // pair index table, nbf x nbf
  int64_t* offsets = nullptr;          // out: pair offsets (npair)
  int32_t nops = 1;                    // operations of the tables below
  const int32_t* atom_map = nullptr;   // (48, natoms)
  const int32_t* shell_map = nullptr;  // (48, nshell)
  const double* pmat = nullptr;        // 9 per operation
  const double* dmat = nullptr;        // 36 per operation: pure when pured, else Cartesian
  const int32_t* atom_shells = nullptr;  // (2, natoms): first shell, count - 1
  int32_t* lists[3] = {nullptr, nullptr, nullptr};  // natoms(natoms - 1) entries each
  const ov::intbase::PrimitiveTables* prim = nullptr;
  ov::intbase::LabelBase labels;       // of the symmetry test's quartet labels (nprio_)
  double* scratch = nullptr;
  int64_t scratch_words = 0;
  int64_t npair = 0;
  double* store = nullptr;  // out: npair(npair + 1)/2 plain integrals
  IntegralWorkspace* work = nullptr;  // null: the pass makes its own
};

}  // namespace ov::twoint

void get2e_(const ov::twoint::TwoElectronRequest& r);
void get2esp_(const ov::twoint::TwoElectronRequest& r, float* sm);
void core2e_(const ov::twoint::TwoElectronRequest& r);

namespace ov::twoint {

// Scratch words of the drivers: the d-normalisation area, and per operation
// the two sign tables of the replicating path.
inline constexpr int64_t kIncoreScratchWords = 4542;
inline constexpr int64_t kSignWordsPerOperation = 9750;

constexpr int64_t incore_scratch_words(bool replicate, int32_t nops) {
  return replicate ? kIncoreScratchWords + nops * kSignWordsPerOperation + 2 : kIncoreScratchWords;
}

}  // namespace ov::twoint
