/*
 * Accumulates the gradient contributions of the shell quartets of classes 7 and above for one
 * ordered atom pair (A, B). dtwoecd_ enumerates the atom blocks this pair is responsible for,
 * builds a standard frame for each, drops blocks whose symmetry image has a larger label, and
 * loops over the shells. Each quartet goes to dtwoecd_quartet, which sorts it, forms density
 * factors, calls spdgrad_ and adds the rotated result to grad. Frame matrices, factor lists and
 * scratch sit in one shared DtwoecdWork, so a block has to finish before the next frame is built.
 */
#include "abinitio/dderiv/dtwoecd.h"

#include <cassert>
#include <memory>

#include "abinitio/dderiv/dclasses.h"
#include "abinitio/dderiv/drot.h"

namespace ov::dderiv {

namespace {

// icent by block kind (rows) and permutation code 1..8 (columns): which
// canonical positions the permutation puts on one atom.
constexpr int32_t kCentres[kBlockKinds][8] = {
    {1, 1, 11, 11, 12, 12, 2, 2},      // (AA|AB)
    {3, 3, 3, 3, 3, 3, 3, 3},          // (AA|BB)
    {4, 13, 13, 4, 4, 13, 13, 4},      // (AB|AB)
    {5, 5, 5, 5, 9, 9, 9, 9},          // (AA|BC)
    {6, 7, 14, 8, 6, 14, 7, 8},        // (AB|AC)
    {10, 10, 10, 10, 10, 10, 10, 10},  // (AB|CD)
};

// The enumerator values index the rows of kCentres and the trace counters, so their order must
// match the rows of that table.
int idx(BlockKind k) { return static_cast<int>(k); }

const double* atom_pos(const DtwoecdArgs& a, int32_t atom) { return a.coords + 3 * static_cast<std::ptrdiff_t>(atom - 1); }
const int32_t* info_of(const DtwoecdArgs& a, int32_t shell) { return a.shell_info + 5 * static_cast<std::ptrdiff_t>(shell - 1); }

// First and last shell of an atom.
struct Range {
  int32_t first, last;
};
// The second entry of an atom's pair is its shell count less one: (4, 2) means shells 4 to 6, both
// ends included.
Range shells_of(const DtwoecdArgs& a, int32_t atom) {
  const int32_t f = a.atom_shells[2 * (atom - 1)];
  return {f, f + a.atom_shells[2 * (atom - 1) + 1]};
}

// The symmetry test of one block: false when another image of the atom
// quartet carries a larger label; wsym one over the images equal to it.
bool symmetry_test(const DtwoecdArgs& a, const ov::intbase::LabelBase& base, const std::array<int32_t, 4>& at,
                   double& wsym) {
  wsym = 1.0;
  if ((a.symmetry & 1) == 0) return true;
  // Operation 1 is taken as the identity, so the count starts at 1 and the loop at 2. Of the
  // blocks related by symmetry only the one with the largest label survives. If one further
  // operation reproduces its label, count is 2 and wsym 0.5, which offsets the operations that
  // leave the block unchanged.
  const int64_t I0 = nprio_(at[0], at[1], at[2], at[3], base);
  int count = 1;
  for (int32_t op = 2; op <= a.nop; ++op) {
    auto img = [&](int32_t atom) { return a.atom_map[(op - 1) + 48 * static_cast<std::ptrdiff_t>(atom - 1)]; };
    const int64_t I = nprio_(img(at[0]), img(at[1]), img(at[2]), img(at[3]), base);
    if (I > I0) return false;
    if (I == I0) ++count;
  }
  wsym = 1.0 / count;
  return true;
}

}  // namespace

int32_t centre_code(BlockKind kind, int32_t perm) {
  assert(perm >= 1 && perm <= 8 && "centre_code: a permutation code 1..8");
  // With assertions disabled, a code outside 1..8 reads the first column instead of running past
  // the row.
  return kCentres[idx(kind)][(perm >= 1 && perm <= 8 ? perm : 1) - 1];
}

// The atoms argument lists the distinct centres, not the block's label; unused places are 0 and
// are not read. The weight is left for open_block to set.
DBlock block_frame(const DtwoecdArgs& a, BlockKind kind, const std::array<int32_t, 4>& atoms, DtwoecdWork& w) {
  DBlock b;
  b.kind = kind;
  if (kind == BlockKind::aaab || kind == BlockKind::aabb || kind == BlockKind::abab)
    drot2_(atom_pos(a, atoms[0]), atom_pos(a, atoms[1]), b.rmat.data(), b.irot, b.ishape);
  else if (kind == BlockKind::abcd)
    drot4_(atom_pos(a, atoms[0]), atom_pos(a, atoms[1]), atom_pos(a, atoms[2]), atom_pos(a, atoms[3]), b.rmat.data(),
           b.irot, b.ishape);
  else
    drot3_(atom_pos(a, atoms[0]), atom_pos(a, atoms[1]), atom_pos(a, atoms[2]), b.rmat.data(), b.irot, b.ishape);
  // trns is refreshed only when bit 0 of irot is set, the same bit that decides the rotation back
  // in dtwoecd_quartet. Otherwise the workspace still holds whatever an earlier block left there.
  if (b.irot & 1) gettrns_(b.rmat.data(), w.trns.data());
  return b;
}

void dtwoecd_quartet(const DtwoecdArgs& a, const DBlock& b, int32_t i, int32_t j, int32_t k, int32_t l,
                     DtwoecdWork& w) {
  std::array<int32_t, 4> s{};
  int32_t iclass = 0, perm = 1;
  switch_(i, j, k, l, a.shell_info, s[0], s[1], s[2], s[3], iclass, perm);
  // Classes 1 to 6 contain no d shell and contribute nothing here.
  if (iclass <= 6) return;
  const int32_t icent = centre_code(b.kind, perm);

  FactorQuartet fq;
  fq.open = a.open_shell;
  fq.iclass = iclass;
  fq.irot = b.irot;
  fq.trns = w.trns.data();
  for (int p = 0; p < 4; ++p) fq.shells[p] = {s[p], info_of(a, s[p]), a.first_bf[s[p] - 1]};
  const FactorDensities fd{a.nbf, a.D1, a.D2, a.IA, a.xfac, a.gamma};
  double dfmax = 0.0;
  int routine;
  // The block kind picks the factor routine, and with it which lists are filled: all three for two
  // centres, two for the planar lists, one for cq4. Four centres take the cq4 route only when
  // ishape is 1; any other shape shares the planar route with three centres.
  if (b.kind == BlockKind::aaab || b.kind == BlockKind::aabb || b.kind == BlockKind::abab) {
    formd2c_(fq, fd, w.dlist1, w.dlist2, w.dlist3, dfmax);
    routine = 0;
  } else if (b.kind == BlockKind::abcd && b.ishape == 1) {
    formd4c_(fq, fd, a.cq4, w.dlist1, dfmax);
    routine = 2;
  } else {
    formd3c_(fq, fd, a.planar, w.dlist1, w.dlist2, dfmax);
    routine = 1;
  }

  SpdQuartet q;
  q.iclass = iclass;
  q.icent = icent;
  q.wsym = b.wsym;
  q.dfmax = dfmax;
  q.rmat = b.rmat.data();
  int64_t worksize = 1;
  std::array<int32_t, 4> atoms{};
  // From here on positions follow the sorted order s, not i, j, k, l. The primitive index info[2]
  // counts from 1, and cwork holds four doubles per primitive.
  for (int p = 0; p < 4; ++p) {
    const int32_t* info = info_of(a, s[p]);
    SpdShell& h = q.shells[p];
    h.shell = s[p];
    h.nprim = info[1];
    h.info = info;
    h.exx = a.EXX + (info[2] - 1);
    h.cwork = a.cwork + 4 * static_cast<std::ptrdiff_t>(info[2] - 1);
    h.pos = atom_pos(a, info[3]);
    h.offset = a.prim_offsets[s[p] - 1];
    h.atom = info[3];
    atoms[p] = info[3];
    worksize *= info[1];
  }
  q.ldk = a.nprim;
  q.kpair = a.kpair;
  q.dlist1 = &w.dlist1;
  q.dlist2 = &w.dlist2;
  q.dlist3 = &w.dlist3;
  q.nroots = kRoots[iclass];
  q.worksize = worksize * q.nroots * nblk2d[iclass] * 3;
  q.work = w.work.data();
  q.grad_cut = a.grad_cut;
  q.ishape = b.ishape;
  q.mode = a.selection_mode;
  q.natoms = a.natoms;
  q.flags = a.selected;
  q.scratch = &w.spd;

  if (a.trace != nullptr) {
    DtwoecdTrace& t = *a.trace;
    ++t.classes[iclass];
    ++t.centres[icent];
    if (icent == 10) ++t.centre10_shape[b.ishape];
    ++t.factor_calls[idx(b.kind)][routine];
    t.perms[idx(b.kind)][perm] = true;
    if (b.wsym != 1.0) ++t.weighted;
  }

  // Three derivatives for each of the first three positions; the fourth position is recovered
  // below.
  double dder[9];
  spdgrad_(q, dder);

  // Back into the molecular frame: d = rmat^T d'.
  if (b.irot & 1) {
    // A temporary is needed because each new component reads all three old ones.
    for (int c = 0; c < 3; ++c) {
      double d[3];
      for (int m = 0; m < 3; ++m)
        d[m] = b.rmat[0 + 3 * m] * dder[3 * c] + b.rmat[1 + 3 * m] * dder[3 * c + 1] + b.rmat[2 + 3 * m] * dder[3 * c + 2];
      for (int m = 0; m < 3; ++m) dder[3 * c + m] = d[m];
    }
  }
  // Moving all four centres together changes nothing, so the fourth position receives minus the
  // sum of the others. Positions may share an atom: for A, A, A, B the three terms add up on A and
  // B gets their negative.
  for (int m = 0; m < 3; ++m) {
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) {
      a.grad[3 * (atoms[c] - 1) + m] += dder[3 * c + m];
      sum += dder[3 * c + m];
    }
    a.grad[3 * (atoms[3] - 1) + m] -= sum;
  }
}

}  // namespace ov::dderiv

void dtwoecd_(const ov::dderiv::DtwoecdArgs& a) {
  using namespace ov::dderiv;
  // grad is cleared even when A equals B, so every call returns this pair's share alone and the
  // caller has to sum over pairs.
  for (int32_t e = 0; e < 3 * a.natoms; ++e) a.grad[e] = 0.0;
  const int32_t A = a.atom_a, B = a.atom_b, n = a.natoms;
  if (A == B) return;
  assert(A >= 1 && A <= n && B >= 1 && B <= n && "dtwoecd_: atoms 1..natoms");
  assert(a.nop >= 1 && a.nop <= 48 && "dtwoecd_: 1..48 operations");

  std::unique_ptr<DtwoecdWork> own;
  DtwoecdWork* w = a.work;
  if (w == nullptr) {
    own = std::make_unique<DtwoecdWork>();
    w = own.get();
  }
  const ov::intbase::LabelBase base = a.labels != nullptr ? *a.labels : ov::intbase::label_base();
  auto hasd = [&](int32_t atom) { return a.hasd[atom - 1]; };
  const Range rA = shells_of(a, A), rB = shells_of(a, B);

  // The block's symmetry test and weight; false when the orbit is another
  // block's.
  auto open_block = [&](BlockKind kind, const std::array<int32_t, 4>& label, DBlock& blk) {
    double wsym = 1.0;
    if (!symmetry_test(a, base, label, wsym)) return false;
    blk.kind = kind;
    blk.wsym = wsym;
    if (a.trace != nullptr) ++a.trace->blocks[idx(kind)];
    return true;
  };

  // Two-centre blocks.
  if (hasd(A) + hasd(B) != 0) {
    // One frame serves all three two-centre blocks, since it depends only on A and B; open_block
    // then sets the kind and weight on a fresh copy.
    const DBlock frame = block_frame(a, BlockKind::aaab, {A, B, 0, 0}, *w);
    DBlock blk = frame;
    if (open_block(BlockKind::aaab, {A, A, A, B}, blk))
      for (int32_t i = rA.first; i <= rA.last; ++i)
        for (int32_t j = rA.first; j <= i; ++j)
          for (int32_t k = rA.first; k <= rA.last; ++k)
            for (int32_t l = rB.first; l <= rB.last; ++l) dtwoecd_quartet(a, blk, i, j, k, l, *w);
    // (AA|AB) differs from (BB|BA), so it runs for both orders of the pair. The next two blocks
    // are unchanged by swapping A and B and run for one order only.
    if (A < B) {
      blk = frame;
      if (open_block(BlockKind::aabb, {A, A, B, B}, blk))
        for (int32_t i = rA.first; i <= rA.last; ++i)
          for (int32_t j = rA.first; j <= i; ++j)
            for (int32_t k = rB.first; k <= rB.last; ++k)
              for (int32_t l = rB.first; l <= k; ++l) dtwoecd_quartet(a, blk, i, j, k, l, *w);
      blk = frame;
      // Pairs (k, l) start at (i, j), so exchanging the two pairs yields no duplicate. Two shells
      // on each atom give 4 pairs and 10 quartets instead of 16.
      if (open_block(BlockKind::abab, {A, B, A, B}, blk))
        for (int32_t i = rA.first; i <= rA.last; ++i)
          for (int32_t j = rB.first; j <= rB.last; ++j)
            for (int32_t k = i; k <= rA.last; ++k)
              for (int32_t l = (k == i ? j : rB.first); l <= rB.last; ++l) dtwoecd_quartet(a, blk, i, j, k, l, *w);
    }
  }

  // Three-centre blocks.
  if (n != 2 && B < n) {
    // A is the repeated atom and B < C, as both blocks are symmetric in B and C. For atoms 1, 2, 3
    // the pairs (1, 2), (2, 1) and (3, 1) each handle one choice of A.
    for (int32_t C = B + 1; C <= n; ++C) {
      if (C == A || hasd(A) + hasd(B) + hasd(C) == 0) continue;
      const Range rC = shells_of(a, C);
      const DBlock frame = block_frame(a, BlockKind::aabc, {A, B, C, 0}, *w);
      DBlock blk = frame;
      if (open_block(BlockKind::aabc, {A, A, B, C}, blk))
        for (int32_t i = rA.first; i <= rA.last; ++i)
          for (int32_t j = rA.first; j <= i; ++j)
            for (int32_t k = rB.first; k <= rB.last; ++k)
              for (int32_t l = rC.first; l <= rC.last; ++l) dtwoecd_quartet(a, blk, i, j, k, l, *w);
      blk = frame;
      if (open_block(BlockKind::abac, {A, B, A, C}, blk))
        for (int32_t i = rA.first; i <= rA.last; ++i)
          for (int32_t j = rB.first; j <= rB.last; ++j)
            for (int32_t k = rA.first; k <= rA.last; ++k)
              for (int32_t l = rC.first; l <= rC.last; ++l) dtwoecd_quartet(a, blk, i, j, k, l, *w);
    }
  }

  // Four-centre blocks, A the lowest atom of the set.
  if (n != 3 && A <= n - 3 && A < B) {
    // With C < D each set of four atoms gives three blocks: for 1 to 4, A is 1 and B is 2, 3 or 4.
    // A needs three higher atoms, hence the limit n - 3.
    for (int32_t C = A + 1; C <= n - 1; ++C) {
      if (C == B) continue;
      for (int32_t D = C + 1; D <= n; ++D) {
        if (D == B || hasd(A) + hasd(B) + hasd(C) + hasd(D) == 0) continue;
        DBlock blk = block_frame(a, BlockKind::abcd, {A, B, C, D}, *w);
        if (!open_block(BlockKind::abcd, {A, B, C, D}, blk)) continue;
        const Range rC = shells_of(a, C), rD = shells_of(a, D);
        // All four atoms differ, so no shell swap repeats a quartet and every loop runs in full.
        for (int32_t i = rA.first; i <= rA.last; ++i)
          for (int32_t j = rB.first; j <= rB.last; ++j)
            for (int32_t k = rC.first; k <= rC.last; ++k)
              for (int32_t l = rD.first; l <= rD.last; ++l) dtwoecd_quartet(a, blk, i, j, k, l, *w);
      }
    }
  }
}
