#include "abinitio/twoint/incore_store.h"

#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/alloc.h"

namespace ov::twoint {

void fill_incore_store(const TwoElectronRequest& r) {
  const int32_t control[5] = {r.pured, r.print, r.layout, 0, 0};
  get2e_(control, r.natoms, r.nbf, r.nshell, r.shell_info, r.coords, r.maxtype, r.EXX, r.prim->coef, r.first, r.ia,
         r.offsets, r.skeleton, r.replicate, r.nops, r.atom_map, r.shell_map, r.pmat, r.dmat, r.atom_shells,
         r.lists[0], r.lists[1], r.lists[2], r.prim->nt, r.prim->pair_factors, r.prim->offsets, r.scratch,
         r.scratch_words, r.npair, r.store);
}

IncoreStores incore_stores(TwoElectronRequest r, bool exchange, const int32_t* pair_lists, StoreFiller fill) {
  IncoreStores s;
  s.elements = supermatrix_elements(r.npair);
  s.X2E = memgrab_(s.elements, "OVEF X2E", 1);
  r.store = s.X2E;
  fill(r);
  if (exchange) {
    s.XK = memgrab_(s.elements, "OVEF XK", 1);
    getexs_(r.nbf, r.npair, s.X2E, s.XK, r.ia, pair_lists, r.offsets);
  }
  raffs_(r.nbf, r.npair, s.X2E, pair_lists, r.ia, r.offsets);
  return s;
}

void release_stores(const IncoreStores& s) {
  memjunk_(s.X2E, s.elements);
  if (s.XK) memjunk_(s.XK, s.elements);
}

}  // namespace ov::twoint
