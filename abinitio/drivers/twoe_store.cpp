/*
 * Spreads the request record and the job's basis over get2e_'s positional arguments, so that
 * r.store and r.offsets receive the results.
 */
#include "abinitio/drivers/twoe_store.h"

#include "abinitio/twoint/incore.h"

void fill_incore_store(const DriverArgs& a, const TwoElectronRequest& r) {
  // Read by position, so the order must stay.
  const int32_t control[5] = {r.pured, r.print, r.layout, 0, 0};
  get2e_(control, a.natoms, a.nbf, a.nshell, a.shell_info, a.coord, r.maxtype, a.EXX, r.prim->coef, r.first, r.ia,
         r.offsets, r.skeleton, r.replicate, r.nops, r.atom_map, r.shell_map, r.pmat, r.dmat, r.atom_shells,
         r.lists[0], r.lists[1], r.lists[2], r.prim->nt, r.prim->pair_factors, r.prim->offsets, r.scratch,
         r.scratch_words, r.npair, r.store);
}
