/*
 * Builds the tables the store needs and, for s and sp shells, a whole supermatrix computed by the
 * class kernels. The walk prepares primitive data once, then takes each canonical quartet through
 * ordering, frame, kernel and store. Quartets are put in order before anything else is set up,
 * because the class and the roles of the four shells depend on that order.
 */
#include "abinitio/twoint/store_test_support.h"

#include <cassert>

#include "abinitio/basis/basis_index.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/kernels/spkernels.h"
#include "abinitio/twoint/store.h"
#include "abinitio/twoint/supermatrix.h"

namespace ov::twoint::testing {

// lists holds two entries per pair, ia a full square. get1a_ takes the pair count as a 32-bit
// integer, while the offsets are 64-bit.
PairTables::PairTables(int32_t n) : nbf(n), npair(pair_count(n)) {
  ia.assign(static_cast<size_t>(n) * n, 0);
  lists.assign(2 * static_cast<size_t>(npair), 0);
  off.assign(static_cast<size_t>(npair), 0);
  get1a_(n, static_cast<int32_t>(npair), ia.data(), lists.data());
  set_pair_offsets(npair, off.data());
}

std::vector<int32_t> first_functions(const std::vector<int32_t>& shell_info) {
  const int32_t nshell = static_cast<int32_t>(shell_info.size() / 5);
  std::vector<int32_t> first(static_cast<size_t>(nshell)), count(static_cast<size_t>(nshell));
  int32_t maxtype = 0;
  // setdim_ also fills the largest type and the counts; only the first functions are kept.
  setdim_(nshell, shell_info.data(), maxtype, first.data(), count.data());
  return first;
}

DNorm::DNorm() : products(ov::intbase::kDComponents), ranges(2 * ov::intbase::kClassCount) {
  setnorm_(products.data(), ranges.data());
}

std::vector<ShellQuartet> canonical_quartets(int32_t nshell) {
  std::vector<ShellQuartet> q;
  // The bound on l changes when k equals i, which keeps (kl) from passing (ij). Two shells give
  // six quartets: (11|11), (21|11), (21|21), (22|11), (22|21), (22|22).
  for (int32_t i = 1; i <= nshell; ++i)
    for (int32_t j = 1; j <= i; ++j)
      for (int32_t k = 1; k <= i; ++k)
        for (int32_t l = 1; l <= (k == i ? j : k); ++l) q.push_back({i, j, k, l});
  return q;
}

std::vector<double> kernel_supermatrix(const std::vector<ov::oracle::Shell>& shells,
                                       const std::vector<ov::oracle::Atom>& atoms) {
  sfsmalli_();
  const ov::oracle::EngineArrays e = ov::oracle::engine_arrays(shells, atoms);
  const int32_t nt = e.nprim;
  std::vector<double> exps(nt), K(static_cast<size_t>(nt) * nt), coef(4 * static_cast<size_t>(nt));
  std::vector<int32_t> prim_atoms(nt), offsets(e.nshell);
  exgen_(e.nshell, e.shell_info.data(), nt, e.EXX.data(), e.CXX.data(), e.natoms, e.coords.data(), exps.data(),
         prim_atoms.data(), nt, K.data(), offsets.data(), coef.data());
  const std::vector<int32_t> first = first_functions(e.shell_info);
  int32_t nbf = 0;
  for (const auto& s : shells) nbf += ov::oracle::functions(s);
  const PairTables t(nbf);
  const DNorm dn;
  std::vector<double> sm(static_cast<size_t>(supermatrix_elements(t.npair)), 0.0);

  const auto word = [&](int32_t s, int w) { return e.shell_info[5 * (s - 1) + (w - 1)]; };
  // Room for the largest block met here, four sp shells: 4 * 4 * 4 * 4 = 256.
  double block[256];
  ov::kernels::Workspace work;
  // scratch may be null because pure_d is 0 and classes 1 to 6 never reach the transform.
  const StoreTables tables{0,     e.shell_info.data(), first.data(), dn.products.data(), dn.ranges.data(),
                           nbf,   t.ia.data(),         t.off.data(), t.npair,            nullptr};
  for (const ShellQuartet& sq : canonical_quartets(e.nshell)) {
    int32_t A, B, C, D, iclass, code;
    // From here on A to D replace i to l: the kernel, the frame and the store must all see the
    // same order.
    switch_(sq.i, sq.j, sq.k, sq.l, e.shell_info.data(), A, B, C, D, iclass, code);
    assert(iclass >= 1 && iclass <= 6 && "the walk covers s and sp shells only");
    const int32_t q[4] = {A, B, C, D};
    const double* R[4];
    ov::kernels::QuartetArgs args;
    ov::kernels::ShellArg* sh[4] = {&args.A, &args.B, &args.C, &args.D};
    for (int x = 0; x < 4; ++x) {
      // Word 4 numbers the atoms and word 3 the primitives, both from 1. Coordinates take three
      // values per atom, coefficients four per primitive.
      R[x] = e.coords.data() + 3 * (word(q[x], 4) - 1);
      *sh[x] = {word(q[x], 2), e.EXX.data() + (word(q[x], 3) - 1), coef.data() + 4 * (word(q[x], 3) - 1),
                offsets[q[x] - 1]};
    }
    ov::kernels::AxisFrame f;
    frmps_(R[0], R[1], R[2], R[3], f.rab, f.rab2, f.rcd, f.rcd2, f.cosg, f.sing, f.G, f.xc, f.yc, f.zc);
    args.frame = &f;
    args.ld = nt;
    args.pairs = K.data();
    args.tau = 1e-10;
    args.tau2 = 1e-11;
    // Compares shell numbers, not centres: two different shells on one atom are not the same.
    args.same_ab = A == B;
    switch (iclass) {
      case 1:
        sx0000_(block, args, work);
        break;
      case 2:
        sx0001_(block, args, work);
        break;
      case 3:
        sx0011_(block, args, work);
        break;
      case 4:
        sx0101_(block, args, work);
        break;
      case 5:
        sx0111_(block, args, work);
        break;
      case 6:
        sx1111_(block, args, work);
        break;
    }
    // The block goes straight to the store in the kernel's component order, D fastest for these
    // classes.
    stows_(block, {iclass, A, B, C, D}, tables, sm.data());
  }
  return sm;
}

}  // namespace ov::twoint::testing
