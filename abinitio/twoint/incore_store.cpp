/*
 * Gathers a driver's basis, index, symmetry and primitive tables into one integral request, and
 * turns the filled supermatrix into the stores the driver works from. The request only borrows
 * pointers, so the tables behind it must outlive the fill. The caller adds its offsets, lists and
 * scratch before incore_stores runs, and hands the result to release_stores afterwards.
 */
#include "abinitio/twoint/incore_store.h"

#include <string>

#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/alloc.h"

namespace ov::twoint {

TwoElectronRequest store_request(const ov::basis::BasisView& b, const ov::basis::BasisIndex& x,
                                 const ov::symmetry::SymmetryTables& sym, const ov::intbase::PrimitiveTables& prim,
                                 int32_t natoms, const double* coords) {
  TwoElectronRequest r;
  r.natoms = natoms;
  r.nbf = b.nbf;
  r.nshell = b.nshell;
  r.shell_info = b.shell_info;
  r.coords = coords;
  r.EXX = b.EXX;
  r.pured = b.pure_d() ? 1 : 0;
  r.maxtype = x.maxtype;
  r.first = x.first;
  r.ia = x.ia;
  r.nops = sym.nunique;
  r.atom_map = sym.amap;
  r.shell_map = sym.smap;
  r.pmat = sym.pmat;
  // The sign tables of the replicating path read the d matrices of the
  // functions the store keeps.
  r.dmat = r.pured ? sym.dmat_pure() : sym.dmat;
  r.atom_shells = x.atom_shells;
  r.prim = &prim;
  // The labels of the symmetry test count in the job's limits.
  r.labels = ov::intbase::label_base();
  r.npair = b.npair();
  return r;
}

void fill_incore_store(const TwoElectronRequest& r) {
  get2e_(r);
}

IncoreStores incore_stores(TwoElectronRequest r, bool exchange, const int32_t* pair_lists, StoreFiller fill,
                           const char* label_prefix) {
  IncoreStores s;
  s.elements = supermatrix_elements(r.npair);
  const std::string base(label_prefix);
  s.X2E = memgrab_(s.elements, (base + " X2E").c_str(), 1);
  r.store = s.X2E;
  fill(r);
  // The exchange store is built from the plain integrals, so this has to come before raffs_
  // rewrites X2E in place.
  if (exchange) {
    s.XK = memgrab_(s.elements, (base + " XK").c_str(), 1);
    getexs_(r.nbf, r.npair, s.X2E, s.XK, r.ia, pair_lists, r.offsets);
  }
  raffs_(r.nbf, r.npair, s.X2E, pair_lists, r.ia, r.offsets);
  return s;
}

void release_stores(const IncoreStores& s) {
  memjunk_(s.X2E, s.elements);
  // XK stays null when no exchange store was requested, so only the supermatrix is freed then.
  if (s.XK) memjunk_(s.XK, s.elements);
}

}  // namespace ov::twoint
