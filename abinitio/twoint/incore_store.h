// The in-core supermatrix of a driver call: what the driver has prepared
// (basis, primitive tables, pair tables, symmetry tables, scratch) handed to
// the two-electron integral driver in one record, and its filler.
#pragma once

#include <cstdint>

#include "abinitio/intbase/primtab.h"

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
  double* scratch = nullptr;
  int64_t scratch_words = 0;
  int64_t npair = 0;
  double* store = nullptr;  // out: npair(npair + 1)/2 plain integrals
};

// Clears and fills the double-precision supermatrix of request r (get2e_).
void fill_incore_store(const TwoElectronRequest& r);

// What a driver calls to fill its supermatrix: fill_incore_store, or a
// test's own filler over fixture integrals.
using StoreFiller = void (*)(const TwoElectronRequest& r);

// The stores of a driver call, job blocks of npair(npair + 1)/2 words: the
// Raffenetti supermatrix and, for an unrestricted job, the exchange store.
struct IncoreStores {
  double* X2E = nullptr;  // "OVEF X2E"
  double* XK = nullptr;   // "OVEF XK", unrestricted only
  int64_t elements = 0;
};

// Grabs the supermatrix, fills it by fill from request r (whose store is
// set here), takes the exchange store from it when exchange is set
// (getexs_), then puts it in Raffenetti form (raffs_).  pair_lists: the
// rows and columns of the pairs (get1a_).
IncoreStores incore_stores(TwoElectronRequest r, bool exchange, const int32_t* pair_lists, StoreFiller fill);

// Frees the blocks of s.
void release_stores(const IncoreStores& s);

}  // namespace ov::twoint
