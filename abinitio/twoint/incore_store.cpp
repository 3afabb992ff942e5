#include "abinitio/twoint/incore_store.h"

#include "abinitio/twoint/incore.h"

namespace ov::twoint {

void fill_incore_store(const TwoElectronRequest& r) {
  const int32_t control[5] = {r.pured, r.print, r.layout, 0, 0};
  get2e_(control, r.natoms, r.nbf, r.nshell, r.shell_info, r.coords, r.maxtype, r.EXX, r.prim->coef, r.first, r.ia,
         r.offsets, r.skeleton, r.replicate, r.nops, r.atom_map, r.shell_map, r.pmat, r.dmat, r.atom_shells,
         r.lists[0], r.lists[1], r.lists[2], r.prim->nt, r.prim->pair_factors, r.prim->offsets, r.scratch,
         r.scratch_words, r.npair, r.store);
}

}  // namespace ov::twoint
