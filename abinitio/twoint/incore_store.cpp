#include "abinitio/twoint/incore_store.h"

#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/alloc.h"

namespace ov::twoint {

void fill_incore_store(const TwoElectronRequest& r) {
  get2e_(r);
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
