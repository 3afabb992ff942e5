#include "abinitio/twoint/incore.h"

#include <array>
#include <cassert>
#include <memory>
#include <string>
#include <utility>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/symmetry/opcheck.h"
#include "abinitio/twoint/loops.h"
#include "abinitio/twoint/replic.h"
#include "abinitio/twoint/supermatrix.h"
#include "abinitio/twoint/trace.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"
#include "utils/timing.h"

namespace {

// 0-based scratch positions of the word accounting: sign table 1 at word
// 4542, sign table 2 at word 4543 + nops 4875.
constexpr int64_t kSign1 = 4541;
constexpr int64_t sign2_at(int32_t nops) { return 4542 + static_cast<int64_t>(nops) * ov::intbase::kAllComponents; }

// The loops of one store precision.
template <class T>
struct LoopSet;
template <>
struct LoopSet<double> {
  static constexpr auto one = twoea_;
  static constexpr auto one_replicating = twoeat_;
  static constexpr auto pair = twoecd_;
  static constexpr auto pair_replicating = twoecdt_;
};
template <>
struct LoopSet<float> {
  static constexpr auto one = twoeasp_;
  static constexpr auto one_replicating = twoeatsp_;
  static constexpr auto pair = twoecdsp_;
  static constexpr auto pair_replicating = twoecdtsp_;
};

// Work estimate of an atom: 1 per s, 2 per sp, 3 per d shell.
int32_t estimate(int32_t a, const int32_t* atom_shells, const int32_t* shell_info) {
  const int32_t more = atom_shells[2 * (a - 1) + 1];
  if (more < 0) return 0;
  const int32_t f = atom_shells[2 * (a - 1)];
  int32_t e = 0;
  for (int32_t s = f; s <= f + more; ++s) e += shell_info[5 * (s - 1)] + 1;
  return e;
}

// Puts the n entries of the three list columns in non-increasing order of
// column 3 by the exchange rule: for k < i, entry i is exchanged with entry
// k when its estimate is larger.  Equal estimates do not keep their order;
// the visit order is part of the observable behaviour, so the rule stays.
void sort_by_estimate(int32_t n, int32_t* c1, int32_t* c2, int32_t* c3) {
  for (int32_t k = 0; k + 1 < n; ++k)
    for (int32_t i = k + 1; i < n; ++i)
      if (c3[i] > c3[k]) {
        std::swap(c1[i], c1[k]);
        std::swap(c2[i], c2[k]);
        std::swap(c3[i], c3[k]);
      }
}

void note_loop(ov::twoint::trace::Recorder* r, int32_t pass, int32_t I, int32_t J) {
  if (r) r->loops.push_back({pass, I, J});
}

// Input that would send the loops or the replication past the end of the
// symmetry tables stops the job first.
void check_symmetry_input(bool symmetric, bool replicating, int32_t nops, int32_t natoms, int32_t nshell,
                          const int32_t* atom_map, const int32_t* shell_map) {
  ov::symmetry::require_op_capacity(nops);
  if (!symmetric) return;
  if (nops < 1) ov::symmetry::refuse_symmetry_input("No symmetry operations given for the integral pass");
  ov::symmetry::require_atom_map(nops, natoms, atom_map);
  if (!replicating) return;
  for (int32_t s = 1; s <= nshell; ++s)
    for (int32_t t = 1; t <= nops; ++t) {
      const int32_t e = shell_map[ov::twoint::kShellMapRows * (s - 1) + (t - 1)];
      if (e < 1 || e > nshell)
        ov::symmetry::refuse_symmetry_input(("Symmetry shell map entry out of range: operation" + ov::fmt::I(t, 3) +
                                             ", shell" + ov::fmt::I(s, 6) + ", entry" + ov::fmt::I(e, 11))
                                                .c_str());
    }
}

template <class T>
void integral_pass(bool build_tables, const ov::twoint::TwoElectronRequest& r, T* sm) {
  const int32_t natoms = r.natoms, nbf = r.nbf, nshell = r.nshell, maxtype = r.maxtype, skeleton = r.skeleton,
                replicate = r.replicate, nops = r.nops, nt = r.prim->nt;
  const int32_t *shell_info = r.shell_info, *first = r.first, *ia = r.ia, *atom_map = r.atom_map,
                *shell_map = r.shell_map, *atom_shells = r.atom_shells, *prim_offsets = r.prim->offsets;
  const double *coords = r.coords, *EXX = r.EXX, *coef = r.prim->coef, *ops = r.pmat, *dops = r.dmat,
               *E = r.prim->pair_factors;
  int32_t *list1 = r.lists[0], *list2 = r.lists[1], *list3 = r.lists[2];
  int64_t* off = r.offsets;
  double* scratch = r.scratch;
  const int64_t scratch_words = r.scratch_words, npair = r.npair;
  using Loops = LoopSet<T>;
  const double t0 = ovtim_();
  const int32_t pure_d = r.pured;
  const bool replicating = (replicate & 1) != 0;
  check_symmetry_input(replicating || (skeleton & 1) != 0, replicating, nops, natoms, nshell, atom_map, shell_map);
  // nprio_ labels atom quartets in base M.
  assert((nops < 2 || r.labels.m >= natoms) && "get2e_: label base not set for the job's atoms");

  if (build_tables) sfsmalli_();

  memchk_(ov::twoint::kIncoreScratchWords, scratch_words);
  double* products = scratch;
  std::array<int32_t, 2 * ov::intbase::kClassCount> ranges{};
  setnorm_(products, ranges.data());

  const double* sign1 = nullptr;
  const double* sign2 = nullptr;
  if (replicating) {
    memchk_(ov::twoint::incore_scratch_words(true, nops), scratch_words);
    genitr_(pure_d, nops, ops, dops, scratch + kSign1, scratch + sign2_at(nops));
    sign1 = scratch + kSign1;
    sign2 = scratch + sign2_at(nops);
  }

  if (build_tables && maxtype > 1) {
    vrysinit_();
    srysinit_();
  }

  const int64_t elements = ov::twoint::supermatrix_elements(npair);
  for (int64_t e = 0; e < elements; ++e) sm[e] = T(0);
  ov::twoint::set_pair_offsets(npair, off);

  // The pass's own work storage unless the caller keeps one.
  std::unique_ptr<ov::twoint::IntegralWorkspace> own;
  ov::twoint::IntegralWorkspace* work = r.work;
  if (!work) {
    own = std::make_unique<ov::twoint::IntegralWorkspace>();
    work = own.get();
  }
  ov::twoint::LoopArgs loop;
  loop.natoms = natoms;
  loop.shells = {shell_info, coords, EXX, coef, prim_offsets, nt, E};
  loop.atom_shells = atom_shells;
  loop.skeleton = skeleton;
  loop.atom_map = atom_map;
  loop.ops = {nops, shell_map, sign1, sign2};
  loop.store = {pure_d, shell_info, first, products, ranges.data(), nbf, ia, off, npair, work->scratch.data()};
  loop.labels = r.labels;
  loop.work = work;

  // One-centre pass.
  for (int32_t a = 1; a <= natoms; ++a) {
    list1[a - 1] = a;
    list2[a - 1] = 0;
    list3[a - 1] = estimate(a, atom_shells, shell_info);
  }
  sort_by_estimate(natoms, list1, list2, list3);
  for (int32_t n = 0; n < natoms; ++n) {
    const int32_t I = list1[n];
    note_loop(work->recorder, 1, I, 0);
    if (replicating)
      Loops::one_replicating(I, loop, sm);
    else
      Loops::one(I, loop, sm);
  }

  // Pair pass over the ordered pairs, I outer, J inner, J != I.
  if (natoms > 1) {
    int32_t n = 0;
    for (int32_t I = 1; I <= natoms; ++I)
      for (int32_t J = 1; J <= natoms; ++J) {
        if (J == I) continue;
        list1[n] = I;
        list2[n] = J;
        list3[n] = estimate(I, atom_shells, shell_info) + estimate(J, atom_shells, shell_info);
        ++n;
      }
    sort_by_estimate(n, list1, list2, list3);
    for (int32_t p = 0; p < n; ++p) {
      const int32_t I = list1[p], J = list2[p];
      note_loop(work->recorder, 2, I, J);
      if (replicating)
        Loops::pair_replicating(I, J, loop, sm);
      else
        Loops::pair(I, J, loop, sm);
    }
  }

  const double elapsed = ovtim_() - t0;
  if (r.print >= 2) {
    ov::out::write_line("");
    ov::out::write_line("   Two-Electron Integral Time (sec) = " + ov::fmt::F(elapsed, 8, 2));
    ov::out::write_line("");
  }
}

}  // namespace

void get2e_(const ov::twoint::TwoElectronRequest& r) { integral_pass(true, r, r.store); }

void get2esp_(const ov::twoint::TwoElectronRequest& r, float* sm) { integral_pass(true, r, sm); }

void core2e_(const ov::twoint::TwoElectronRequest& r) { integral_pass(false, r, r.store); }
