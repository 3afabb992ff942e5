// The in-core supermatrix of a driver call: the filler of its request
// (incore.h) and the stores it leaves.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "abinitio/twoint/incore.h"

namespace ov::twoint {

// The request over basis b with its index, the operation tables of sym and
// the primitive tables prim at coords: everything but the pass settings
// (print, layout, skeleton, replicate) and the caller's regions (offsets,
// lists, scratch, store).  The d matrices are those of the functions the
// store keeps: pure when some d shell is pure.
TwoElectronRequest store_request(const ov::basis::BasisView& b, const ov::basis::BasisIndex& x,
                                 const ov::symmetry::SymmetryTables& sym, const ov::intbase::PrimitiveTables& prim,
                                 int32_t natoms, const double* coords);

// Clears and fills the double-precision supermatrix of request r (get2e_).
void fill_incore_store(const TwoElectronRequest& r);

// What a driver calls to fill its supermatrix: fill_incore_store, or a
// test's own filler over fixture integrals.
using StoreFiller = void (*)(const TwoElectronRequest& r);

// The stores of a driver call, job blocks of npair(npair + 1)/2 words: the
// Raffenetti supermatrix and, for an unrestricted job, the exchange store.
struct IncoreStores {
  double* X2E = nullptr;  // "<prefix> X2E": "OVEF X2E" of the energy drivers, "OVEG X2E" of the single point
  double* XK = nullptr;   // "<prefix> XK", unrestricted only
  int64_t elements = 0;
};

// Grabs the supermatrix, fills it by fill from request r (whose store is
// set here), takes the exchange store from it when exchange is set
// (getexs_), then puts it in Raffenetti form (raffs_).  pair_lists: the
// rows and columns of the pairs (get1a_).  The blocks are labelled
// label_prefix followed by " X2E" and " XK".
IncoreStores incore_stores(TwoElectronRequest r, bool exchange, const int32_t* pair_lists, StoreFiller fill,
                           const char* label_prefix = "OVEF");

// Frees the blocks of s.
void release_stores(const IncoreStores& s);

}  // namespace ov::twoint
