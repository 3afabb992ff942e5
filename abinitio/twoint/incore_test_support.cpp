/*
 * Turns oracle shells and atoms into the arrays an integral driver expects, runs a driver over
 * them and compares supermatrices element by element. The constructor builds the basis, pair and
 * primitive tables once and installs the identity as the only operation. Each driver call then
 * assembles a fresh request from the job's current members, so a test can change settings,
 * operations or the scratch limit between calls. The vectors stay owned by the job; a request only
 * points into them.
 */
#include "abinitio/twoint/incore_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/basis_index.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/supermatrix.h"

namespace ov::twoint::testing {

IncoreJob::IncoreJob(const std::vector<ov::oracle::Shell>& shells, const std::vector<ov::oracle::Atom>& atoms) {
  const ov::oracle::EngineArrays e = ov::oracle::engine_arrays(shells, atoms);
  natoms = e.natoms;
  nshell = e.nshell;
  nt = e.nprim;
  shell_info = e.shell_info;
  coords = e.coords;
  EXX = e.EXX;
  for (const auto& s : shells) nbf += ov::oracle::functions(s);
  npair = pair_count(nbf);
  // Becomes 1 as soon as one d shell is pure and stays 1. It must be set before use_operations,
  // which picks the d matrices by it.
  for (const auto& s : shells) control[0] |= s.type == 2 && s.pure != 0;

  first.resize(static_cast<size_t>(nshell));
  std::vector<int32_t> count(static_cast<size_t>(nshell));
  setdim_(nshell, shell_info.data(), maxtype, first.data(), count.data());
  ia.resize(static_cast<size_t>(nbf) * nbf);
  // Needed only as an output of get1a_ here; the job keeps just the ia table.
  std::vector<int32_t> pair_lists(2 * static_cast<size_t>(npair));
  get1a_(nbf, static_cast<int32_t>(npair), ia.data(), pair_lists.data());
  atom_shells.assign(2 * static_cast<size_t>(natoms), 0);
  shlat_(natoms, nshell, shell_info.data(), atom_shells.data());

  std::vector<double> exponents(static_cast<size_t>(nt));
  std::vector<int32_t> prim_atoms(static_cast<size_t>(nt));
  E.resize(static_cast<size_t>(nt) * nt);
  prim_offsets.resize(static_cast<size_t>(nshell));
  coef.resize(4 * static_cast<size_t>(nt));
  exgen_(nshell, shell_info.data(), nt, e.EXX.data(), e.CXX.data(), natoms, coords.data(), exponents.data(),
         prim_atoms.data(), nt, E.data(), prim_offsets.data(), coef.data());

  // nprio_ labels atom quartets in base maxorbs word 1.
  maxorbs = ov::basis::final_basis_limits(natoms, nshell, nt, nbf);

  // Without symmetry: the identity alone.
  use_operations({{{1.0, 1.0, 1.0}, {}}});

  // With one atom natoms(natoms - 1) is 0, so the second bound keeps one entry; water's three
  // atoms give 6.
  const size_t lists = std::max<size_t>(static_cast<size_t>(natoms) * (natoms - 1), static_cast<size_t>(natoms));
  list1.assign(lists, 0);
  list2.assign(lists, 0);
  list3.assign(lists, 0);
  // Room for eight replicated operations, 4542 + 8 * 9750 + 2 = 82544 words. A test may lower
  // scratch_words to provoke the limit check while the buffer itself keeps its size.
  scratch.assign(static_cast<size_t>(incore_scratch_words(true, 8)), 0.0);
  scratch_words = static_cast<int64_t>(scratch.size());
  off.assign(static_cast<size_t>(npair), -1);
  sm.assign(static_cast<size_t>(supermatrix_elements(npair)), -1.0);
  sm_single.assign(sm.size(), -1.0f);
}

// Needs natoms, nshell, shell_info and control[0] already set. Replaces the maps and matrices of
// the previous operations completely, so calls do not accumulate.
void IncoreJob::use_operations(const std::vector<DiagonalOperation>& list) {
  nops = static_cast<int32_t>(list.size());
  std::vector<int32_t> map_in(48 * static_cast<size_t>(natoms), 0);
  std::vector<double> op_mat(9 * list.size(), 0.0);
  for (size_t t = 0; t < list.size(); ++t) {
    // An empty image list means that every atom maps to itself, which is how the constructor
    // passes the identity for a molecule of any size.
    for (int32_t a = 1; a <= natoms; ++a)
      map_in[48 * static_cast<size_t>(a - 1) + t] = list[t].images.empty() ? a : list[t].images[a - 1];
    // The step of 4 hits elements 0, 4 and 8, the diagonal of a 3x3 matrix, so row or column
    // storage makes no difference; the rest stay zero.
    for (int r = 0; r < 3; ++r) op_mat[9 * t + 4 * r] = list[t].signs[r];
  }
  atom_map.assign(48 * static_cast<size_t>(natoms), 0);
  shell_map.assign(48 * static_cast<size_t>(nshell), 0);
  std::vector<int32_t> inverse(list.size()), work(static_cast<size_t>(natoms) + 1);
  ops.assign(9 * list.size(), 0.0);
  std::vector<double> dmat_cart(36 * list.size()), dmat_pure(36 * list.size());
  getsymi_(natoms, nops, map_in.data(), op_mat.data(), nshell, shell_info.data(), atom_map.data(), shell_map.data(),
           inverse.data(), ops.data(), dmat_cart.data(), dmat_pure.data(), work.data());
  // Follows the same flag that the request passes as pured, so the matrices match the functions in
  // the store.
  dops = control[0] ? dmat_pure : dmat_cart;
}

namespace {

// The request of the job's current settings; store is left to the caller.
ov::twoint::TwoElectronRequest request(IncoreJob& j, ov::intbase::PrimitiveTables& prim,
                                       ov::twoint::IntegralWorkspace& work) {
  // The tables and the workspace belong to the caller because the returned request keeps pointers
  // to both; they must live until the driver returns.
  prim.nt = j.nt;
  prim.pair_factors = j.E.data();
  prim.offsets = j.prim_offsets.data();
  prim.coef = j.coef.data();
  ov::twoint::TwoElectronRequest r;
  r.natoms = j.natoms;
  r.nbf = j.nbf;
  r.nshell = j.nshell;
  r.shell_info = j.shell_info.data();
  r.coords = j.coords.data();
  r.EXX = j.EXX.data();
  r.pured = j.control[0];
  r.print = j.control[1];
  r.maxtype = j.maxtype;
  r.skeleton = j.skeleton;
  r.replicate = j.replicate;
  r.first = j.first.data();
  r.ia = j.ia.data();
  r.offsets = j.off.data();
  r.nops = j.nops;
  r.atom_map = j.atom_map.data();
  r.shell_map = j.shell_map.data();
  r.pmat = j.ops.data();
  r.dmat = j.dops.data();
  r.atom_shells = j.atom_shells.data();
  r.lists[0] = j.list1.data();
  r.lists[1] = j.list2.data();
  r.lists[2] = j.list3.data();
  r.prim = &prim;
  r.labels = ov::intbase::label_base();
  r.scratch = j.scratch.data();
  r.scratch_words = j.scratch_words;
  r.npair = j.npair;
  // Copied at every call, so setting or clearing the job's recorder takes effect with the next
  // driver run.
  work.recorder = j.recorder;
  r.work = &work;
  return r;
}

// A double-precision driver over the job's request into sm.
std::vector<double> run_double(IncoreJob& j, void (*driver)(const ov::twoint::TwoElectronRequest&)) {
  ov::intbase::PrimitiveTables prim;
  // A new workspace for each run, so no work storage carries over from one driver call to the
  // next.
  ov::twoint::IntegralWorkspace work;
  ov::twoint::TwoElectronRequest r = request(j, prim, work);
  r.store = j.sm.data();
  driver(r);
  return j.sm;
}

}  // namespace

std::vector<double> IncoreJob::get2e() { return run_double(*this, get2e_); }

std::vector<float> IncoreJob::get2esp() {
  ov::intbase::PrimitiveTables prim;
  ov::twoint::IntegralWorkspace work;
  // The request's double-precision store stays null; the results go to the separate float array.
  get2esp_(request(*this, prim, work), sm_single.data());
  return sm_single;
}

std::vector<double> IncoreJob::core2e() { return run_double(*this, core2e_); }

std::vector<bool> d_functions(const std::vector<ov::oracle::Shell>& shells) {
  std::vector<bool> d;
  // Adds one flag per basis function, not per shell: a Cartesian d shell adds six true entries, a
  // pure one five. The flags therefore line up with function numbers minus one.
  for (const auto& s : shells) d.insert(d.end(), static_cast<size_t>(ov::oracle::functions(s)), s.type == 2);
  return d;
}

int count_outside(const IncoreJob& job, const std::vector<bool>& d, const std::vector<double>& sm,
                  const std::vector<double>& ref, double tol_sp) {
  int bad = 0;
  for_each_element(job, [&](int32_t i, int32_t j, int32_t k, int32_t l, size_t at) {
    const bool with_d = d[i - 1] || d[j - 1] || d[k - 1] || d[l - 1];
    // The absolute part keeps the bound from vanishing for integrals near zero. For a reference of
    // 0.5 with a d function it is 2e-7 + 1.5e-7 = 3.5e-7.
    const double tol = with_d ? 2e-7 + 3e-7 * std::fabs(ref[at]) : tol_sp;
    // The count goes up only once the tolerance is exceeded, and it continues past the five
    // reported elements, so the returned total is not capped.
    if (std::fabs(sm[at] - ref[at]) > tol && ++bad <= 5)
      ADD_FAILURE() << "(" << i << " " << j << "|" << k << " " << l << ") " << sm[at] << ", reference " << ref[at];
  });
  return bad;
}

}  // namespace ov::twoint::testing
