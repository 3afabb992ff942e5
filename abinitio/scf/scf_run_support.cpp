/*
 * Sets up small SCF problems in memory and runs the restricted and unrestricted loops on them for
 * the tests. A fixture of integrals becomes a Problem with its packed stores and orthogonalising
 * matrix; a point group can then be built from that Problem and attached to it by pointer, so the
 * group has to outlive the runs. Starting orbitals come from the core Hamiltonian and are handed
 * to a run, which supplies the work arrays and returns energy, status, matrices and captured text.
 * Orbitals and run read the same symmetry tables, so a group should be attached before either is
 * made.
 */
#include "abinitio/scf/scf_run_support.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/guess.h"
#include "abinitio/scf/orthog.h"
#include "abinitio/scf/scf_incore.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace scf_testing {

namespace {

// One symmetry-adapted column: (function, coefficient) pairs.
using Column = std::vector<std::pair<int, double>>;

// Tables of a molecule with s and sp shells under the listed operations.
//   shells: (type, atom, pure flag) per shell; rows: operation matrices
//   given by rows;
//   atom_images: image atom of each atom under each operation;
//   blocks: the adapted columns of each representation, in order.
PointGroup make_group(const Problem& p, const std::vector<std::array<int, 3>>& shells,
                      const std::vector<std::array<double, 9>>& rows,
                      const std::vector<std::vector<int>>& atom_images,
                      const std::vector<std::vector<Column>>& blocks) {
  // The shell, atom and operation lists are turned into the integer and real tables of getsymi_
  // and setdim_, then the adapted columns into the group's own X. At least one operation is
  // needed, since the atom count is read from the first image list.
  PointGroup g;
  const int32_t natoms = static_cast<int32_t>(atom_images.front().size());
  g.nshell = static_cast<int32_t>(shells.size());
  g.nops = static_cast<int32_t>(rows.size());
  std::vector<int32_t> info;
  int32_t prim = 1;
  for (auto [type, atom, pure] : shells) {
    // Five integers describe a shell. The third starts at 1 and advances by the 3 held in the
    // second, giving 1, 4, 7 and so on.
    info.insert(info.end(), {type, 3, prim, atom, pure});
    prim += 3;
  }
  // The atom map has 48 slots per atom whatever the number of operations, with the operation as
  // the inner index; the images stored in it count atoms from 1.
  std::vector<int32_t> map_in(48 * natoms, 0), map_out(48 * natoms), scratch(natoms + 1);
  std::vector<double> ops(9 * g.nops);
  for (int32_t op = 0; op < g.nops; ++op) {
    for (int32_t a = 0; a < natoms; ++a) map_in[a * 48 + op] = atom_images[op][a];
    // The matrices arrive by rows and are stored by columns: the element in row 0, column 2 moves
    // from position 2 to position 6.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) ops[9 * op + 3 * c + r] = rows[op][3 * r + c];
  }
  g.shell_map.assign(48 * g.nshell, 0);
  g.inverse.assign(g.nops, 0);
  g.pmat.assign(9 * g.nops, 0.0);
  // Two tables of 36 numbers per operation share this array. getsymi_ receives the second by its
  // own pointer, while the loops get only the start, so the two must stay adjacent.
  g.dmat.assign(72 * g.nops, 0.0);
  getsymi_(natoms, g.nops, map_in.data(), ops.data(), g.nshell, info.data(), map_out.data(),
           g.shell_map.data(), g.inverse.data(), g.pmat.data(), g.dmat.data(),
           g.dmat.data() + 36 * g.nops, scratch.data());
  int32_t maxtype = 0;
  g.first.assign(g.nshell, 0);
  g.nfn.assign(g.nshell, 0);
  setdim_(g.nshell, info.data(), maxtype, g.first.data(), g.nfn.data());

  const int32_t n = p.n;
  // U is n x n by columns, and the column counter runs on across the blocks. The block sizes must
  // therefore add up to n: for water 4 + 0 + 1 + 2 = 7.
  std::vector<double> U(int64_t{n} * n, 0.0);
  int col = 0;
  g.nrep = static_cast<int32_t>(blocks.size());
  for (const auto& block : blocks) {
    // An empty block still counts as a representation, with a count of zero.
    g.cnt.push_back(static_cast<int32_t>(block.size()));
    // Every representation gets degeneracy 1, so blocks are meant for one-dimensional
    // representations.
    g.deg.push_back(1);
    for (const Column& c : block) {
      for (auto [f, v] : c) U[(f - 1) + int64_t{n} * col] = v;
      ++col;
    }
  }
  std::vector<double> W1(U.size()), W2(U.size()), E(n);
  g.X.assign(U.size(), 0.0);
  // Starting from -1 makes the check below fail if formsv_ leaves the flag untouched.
  int32_t flag = -1;
  formsv_(n, p.ao.S.data(), W1.data(), W2.data(), E.data(), g.nrep, g.cnt.data(), g.deg.data(),
          U.data(), g.X.data(), flag);
  EXPECT_EQ(flag, 0);
  return g;
}

// Arguments of the symmetry hooks: the group's tables, or a group of the
// identity alone that the loops are told not to use.
struct SymArgs {
  int32_t symg = 0, symeig = 0, nshell = 0, nops = 1, nrep = 1;
  std::vector<int32_t> one{1}, zero{0};
  std::vector<double> none{0.0};
  const int32_t *map, *inverse, *first, *nfn, *cnt, *deg;
  const double *pmat, *dmat;
  const double* X;
  // The pointers aim into this object's own vectors, or into the problem and its group, so the
  // object and the problem must both stay alive while the loops use them.
  SymArgs(const Problem& p) {
    map = inverse = first = nfn = cnt = deg = one.data();
    pmat = dmat = none.data();
    X = p.X.data();
    if (const PointGroup* g = p.group) {
      symg = symeig = 1;
      nshell = g->nshell;
      nops = g->nops;
      nrep = g->nrep;
      map = g->shell_map.data();
      inverse = g->inverse.data();
      first = g->first.data();
      nfn = g->nfn.data();
      cnt = g->cnt.data();
      deg = g->deg.data();
      pmat = g->pmat.data();
      dmat = g->dmat.data();
      // The group's X has its columns ordered by representation, matching cnt, so it has to
      // replace the plain X whenever symeig is set.
      X = g->X.data();
    }
  }
  // The loops' view of these tables, with eigwork as their work.
  ov::scf::ScfSymmetry scf(double* eigwork) const {
    // The values are matched to the fields of ScfSymmetry by position, so their order must follow
    // that struct.
    return {symg, nshell, nops, map, inverse, pmat, dmat, first, nfn, symeig, nrep, cnt, deg, eigwork};
  }
};

}  // namespace

Problem make_problem(const AoFixture& ao) {
  Problem p;
  p.ao = ao;
  p.n = ao.n;
  p.ntt = int64_t{ao.n} * (ao.n + 1) / 2;
  p.ia = pair_table(ao.n);
  p.raff = raffenetti_store(ao);
  p.exch = exchange_store(ao);
  // The single-precision store is the double one rounded element by element, so both loops see the
  // same integrals up to that rounding.
  p.raff_sp.assign(p.raff.begin(), p.raff.end());
  const int64_t nn = int64_t{p.n} * p.n;
  p.X.assign(nn, 0.0);
  std::vector<double> U(nn), e(p.n);
  // As with the flag in make_group, -1 cannot be mistaken for a result of zero.
  int32_t lindep = -1;
  formv_(p.n, ao.S.data(), p.X.data(), U.data(), e.data(), lindep);
  EXPECT_EQ(lindep, 0);
  return p;
}

AoFixture h2_textbook() {
  AoFixture f;
  f.n = 2;
  f.enuc = 1.0 / 1.4;
  f.S = {1.0, 0.6593, 1.0};
  f.H = {-1.1204, -0.9584, -1.1204};
  f.eri.assign(16, 0.0);
  // Indices count from 1 and the last runs fastest: (21|11) is element ((1*2 + 0)*2 + 0)*2 + 0 =
  // 8.
  auto at = [&](int i, int j, int k, int l) -> double& {
    return f.eri[(((i - 1) * 2 + (j - 1)) * 2 + (k - 1)) * 2 + (l - 1)];
  };
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= 2; ++l) {
          // (11|11) = (22|22), (11|22), (21|11) = (21|22) and (21|21), each
          // with all its index permutations.
          const bool pair_ij = i == j, pair_kl = k == l;
          // The value depends only on whether each pair sits on one centre: (11|21) has one such
          // pair and takes 0.4441, (21|12) has none and takes 0.2970.
          double v;
          if (pair_ij && pair_kl)
            v = i == k ? 0.7746 : 0.5697;
          else if (pair_ij || pair_kl)
            v = 0.4441;
          else
            v = 0.2970;
          at(i, j, k, l) = v;
        }
  return f;
}

// With a group attached, the guess is formed with the group's X and representation counts, as the
// later run is; otherwise with the problem's own X.
std::vector<double> core_orbitals(const Problem& p) {
  const SymArgs s(p);
  std::vector<double> C(int64_t{p.n} * p.n), W(C.size()), W2(C.size()), E(p.n);
  corguess_(p.n, p.ao.H.data(), s.X, C.data(), E.data(), W.data(), s.symeig, s.nrep, s.cnt, s.deg,
            W2.data(), 0);
  return C;
}

// C is taken by value because the loop overwrites it; the final orbitals are moved into the result
// afterwards. The problem itself is left unchanged, so it can be run again.
Result run_rhf(const Problem& p, const Controls& c, int32_t nocc, std::vector<double> C,
               double energy_in, bool single) {
  ov::testing::ExitTrap trap;
  OVSetExitCB(AbInitioExit);
  ov::testing::CapturedOutput out;
  const int32_t n = p.n;
  const int64_t ntt = p.ntt, nn = int64_t{n} * n;
  const SymArgs s(p);
  Result r;
  r.Fa.assign(ntt, 0.0);
  r.Pa.assign(ntt, 0.0);
  r.eps_a.assign(n, 0.0);
  // The DIIS stores have room for ten packed matrices, as in the driver's restricted case.
  std::vector<double> W(ntt), Wsq(nn), Pold(ntt), eigwork(nn), Fstore(10 * ntt), Estore(10 * ntt),
      diiswork(4 * nn), Fext(ntt), dP(ntt), G(ntt);
  std::vector<float> Asp(ntt);
  r.energy = energy_in;
  const ov::scf::ScfArgs a{c.ctl,     c.rctl,   n, ntt, p.ia.data(), p.ao.H.data(), s.X, p.ao.S.data(), W.data(),
                           Wsq.data(), s.scf(eigwork.data()),
                           {Fstore.data(), Estore.data(), diiswork.data(), Fext.data()}};
  const ov::scf::SpinArrays closed{r.Fa.data(), r.Pa.data(), Pold.data(), C.data(), r.eps_a.data()};
  if (single)
    rhfsp_(a, nocc, closed, p.raff_sp.data(), dP.data(), G.data(), Asp.data(), r.status, r.energy);
  else
    rhf_(a, nocc, closed, p.raff.data(), dP.data(), G.data(), r.status, r.energy);
  r.Ca = std::move(C);
  r.text = out.text();
  return r;
}

// Both spins start from the same orbitals, so alpha and beta densities differ at first only
// through na and nb.
Result run_uhf(const Problem& p, const Controls& c, int32_t na, int32_t nb, std::vector<double> C,
               double energy_in) {
  ov::testing::ExitTrap trap;
  OVSetExitCB(AbInitioExit);
  ov::testing::CapturedOutput out;
  const int32_t n = p.n;
  const int64_t ntt = p.ntt, nn = int64_t{n} * n;
  const SymArgs s(p);
  Result r;
  r.Fa.assign(ntt, 0.0);
  r.Fb.assign(ntt, 0.0);
  r.Pa.assign(ntt, 0.0);
  r.Pb.assign(ntt, 0.0);
  r.eps_a.assign(n, 0.0);
  r.eps_b.assign(n, 0.0);
  // The copy for alpha has to come before the move, which gives up the contents of C.
  r.Ca = C;
  r.Cb = std::move(C);
  // The DIIS arrays are twice the restricted size, as uhf_ places the beta part of Fext ntt
  // elements after the alpha part.
  std::vector<double> W(ntt), Wsq(nn), Paold(ntt), Pbold(ntt), eigwork(nn),
      Fstore(20 * ntt), Estore(20 * ntt), diiswork(4 * nn), Fext(2 * ntt);
  std::vector<double> exch = p.exch;  // the loop may use it as scratch
  r.energy = energy_in;
  const ov::scf::ScfArgs a{c.ctl,     c.rctl,   n, ntt, p.ia.data(), p.ao.H.data(), s.X, p.ao.S.data(), W.data(),
                           Wsq.data(), s.scf(eigwork.data()),
                           {Fstore.data(), Estore.data(), diiswork.data(), Fext.data()}};
  uhf_(a, na, nb, {r.Fa.data(), r.Pa.data(), Paold.data(), r.Ca.data(), r.eps_a.data()},
       {r.Fb.data(), r.Pb.data(), Pbold.data(), r.Cb.data(), r.eps_b.data()}, p.raff.data(), exch.data(), r.status,
       r.energy);
  r.text = out.text();
  return r;
}

// The hydrogens lie in the yz plane: C2(z) and sigma(xz) exchange atoms 2 and 3, sigma(yz) leaves
// them in place. Their sum therefore joins A1, and their difference joins 2p y in B2.
PointGroup water_c2v(const Problem& p) {
  const double h = 1.0 / std::sqrt(2.0);
  // Functions: 1 O 1s, 2 O 2s, 3-5 O 2p x y z, 6 H1, 7 H2; shells s, sp, s, s.
  return make_group(p, {{{0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {0, 3, 0}}},
                    {{1, 0, 0, 0, 1, 0, 0, 0, 1},     // E
                     {-1, 0, 0, 0, -1, 0, 0, 0, 1},   // C2(z)
                     {1, 0, 0, 0, -1, 0, 0, 0, 1},    // sigma(xz)
                     {-1, 0, 0, 0, 1, 0, 0, 0, 1}},   // sigma(yz)
                    {{1, 2, 3}, {1, 3, 2}, {1, 3, 2}, {1, 2, 3}},
                    {{{{1, 1.0}}, {{2, 1.0}}, {{5, 1.0}}, {{6, h}, {7, h}}},  // A1
                     {},                                                     // A2
                     {{{3, 1.0}}},                                           // B1
                     {{{4, 1.0}}, {{6, h}, {7, -h}}}});                      // B2
}

// The molecule lies in the xy plane with H1 on the twofold axis, so only H2 and H3 change places.
// The representation without functions is left out here, and the blocks give 5 + 2 + 1 = 8
// columns.
PointGroup methyl_c2v(const Problem& p) {
  const double h = 1.0 / std::sqrt(2.0);
  // Functions: 1 C 1s, 2 C 2s, 3-5 C 2p x y z, 6 H1 (on x), 7 H2, 8 H3.
  return make_group(p, {{{0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}},
                    {{1, 0, 0, 0, 1, 0, 0, 0, 1},     // E
                     {1, 0, 0, 0, -1, 0, 0, 0, -1},   // C2(x)
                     {1, 0, 0, 0, 1, 0, 0, 0, -1},    // sigma(xy)
                     {1, 0, 0, 0, -1, 0, 0, 0, 1}},   // sigma(xz)
                    {{1, 2, 3, 4}, {1, 2, 4, 3}, {1, 2, 3, 4}, {1, 2, 4, 3}},
                    {{{{1, 1.0}}, {{2, 1.0}}, {{3, 1.0}}, {{6, 1.0}}, {{7, h}, {8, h}}},
                     {{{4, 1.0}}, {{7, h}, {8, -h}}},
                     {{{5, 1.0}}}});
}

// With a single block the eigensolver separates nothing by symmetry, so a coupling between even
// and odd functions can vanish only through the symmetrisation of G.
PointGroup pure_d_c2(const Problem& p) {
  // One atom with one pure d shell (d0, d(x2-y2), dxy, dxz, dyz) under C2(z),
  // one block holding every function.
  return make_group(p, {{{2, 1, 1}}},
                    {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}}, {{1}, {1}},
                    {{{{1, 1.0}}, {{2, 1.0}}, {{3, 1.0}}, {{4, 1.0}}, {{5, 1.0}}}});
}

// Pairs are numbered from 1 as i(i - 1)/2 + j with i >= j, so (6,6) is pair 21. The exchange store
// is not changed.
void add_to_store(Problem& p, int64_t pq1, int64_t pq2, double v) {
  const int64_t a = std::min(pq1, pq2), b = std::max(pq1, pq2);
  // The store keeps the upper triangle by rows. For 28 pairs, (1, 21) gives 28 - 28 + 21 - 1 = 20
  // and (2, 2) gives 55 - 28 + 2 - 1 = 28, the first element after row 1.
  const int64_t at = a * (2 * p.ntt - a + 1) / 2 - p.ntt + b - 1;
  p.raff[at] += v;
  // Rounding the new sum, instead of adding v in single precision, keeps this element equal to the
  // rounded double one.
  p.raff_sp[at] = static_cast<float>(p.raff[at]);
}

}  // namespace scf_testing
