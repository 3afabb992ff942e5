/*
 * Prepares one two-electron pass for a molecule and keeps alive the memory it works on. The
 * constructor builds the basis, carves the index, symmetry and primitive tables out of one work
 * array, and ties them together in a request that also points at the offset and supermatrix
 * vectors. run() then fills those vectors through the request. The request holds raw pointers into
 * the members, so none of these vectors may be resized after construction.
 */
#include "tools/incore2e/incore_run.h"

#include <algorithm>

#include "abinitio/basis/basis_index.h"
#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/supermatrix.h"

namespace ov::tools {

IncoreRun::IncoreRun(const std::vector<int32_t>& z, const std::vector<double>& xyz, const std::string& basis,
                     bool pured)
    : m_xyz(xyz) {
  const int32_t natoms = static_cast<int32_t>(z.size());
  m_basis = ov::oneint::harness::build_basis(basis, z, pured ? 1 : 0);
  const BasisArrays& b = m_basis;
  // The old maxorbs.at(3) is read as an argument before the assignment replaces the global limits.
  maxorbs = ov::basis::final_basis_limits(natoms, b.nshell, b.nprim, maxorbs.at(3));
  const ov::basis::BasisView view{b.nshell, b.nprim, b.nbf, b.shell_info.data(), b.EXX.data(), b.CXX.data()};
  const int64_t npair = view.npair(), nt = view.shell_primitives();
  // A single atom would give 1*0 = 0 entries, so the atom count is the lower bound: 1 atom gives
  // 1, 2 give 2, 3 give 6.
  const int64_t nlist = std::max<int64_t>(int64_t{natoms} * (natoms - 1), natoms);
  const int64_t ops = ov::symmetry::kMaxOps;

  // Words of every region below, each rounded up as the work array hands
  // integer regions out (n/2 + 1 words).
  const int64_t words = (4 * int64_t{b.nshell} + int64_t{b.nbf} * b.nbf + 2 * npair + 2 * natoms) / 2 + 6 +
                        (3 * ops * natoms + ops * b.nshell + ops + natoms + 1) / 2 + 6 + 9 * ops + 1 + 9 * ops + 1 +
                        72 * ops + 1 + nt + (nt + b.nshell) / 2 + 2 + nt * nt + 4 * int64_t{b.nprim} +
                        3 * (nlist / 2 + 1) + npair + ov::twoint::incore_scratch_words(false, 1);
  // Sized before WorkArray takes the pointer, as a later reallocation would leave the tables
  // dangling. The WorkArray itself is local, but its regions live on in m_work.
  m_work.assign(static_cast<size_t>(words), 0.0);
  ov::frame::WorkArray w(m_work.data(), words);

  const ov::basis::BasisIndex bix = ov::basis::basis_index(view, natoms, w);
  ov::symmetry::SymmetryRequest sr;  // without symmetry: the identity alone
  sr.natoms = natoms;
  sr.nshell = b.nshell;
  sr.nbf = b.nbf;
  sr.shell_info = view.shell_info;
  sr.maxtype = bix.maxtype;
  sr.first = bix.first;
  sr.count = bix.count;
  const ov::symmetry::SymmetryTables sym = ov::symmetry::symmetry_tables(sr, w);
  m_prim = ov::intbase::primitive_tables(view, natoms, m_xyz.data(), w);

  m_request = ov::twoint::store_request(view, bix, sym, m_prim, natoms, m_xyz.data());
  ov::twoint::TwoElectronRequest& r = m_request;
  // The loop variable is a reference to the pointer, so the assignment lands in the request. Each
  // list takes nlist/2 + 1 words of the total above.
  for (int32_t*& list : r.lists) list = w.ints(nlist);
  r.scratch_words = ov::twoint::incore_scratch_words(false, 1);
  r.scratch = w.reals(r.scratch_words);
  m_off.resize(static_cast<size_t>(npair));
  m_sm.resize(static_cast<size_t>(ov::twoint::supermatrix_elements(npair)));
  r.offsets = m_off.data();
  r.store = m_sm.data();
}

void IncoreRun::run() { ov::twoint::fill_incore_store(m_request); }

}  // namespace ov::tools
