/*
 * Builds closed-shell cases for the MP2 gradient stage and runs the stage on them. make_case does
 * an in-core SCF, then fills a Case with orbitals, orbital energies, both store layouts, index
 * tables and Cartesian quantities; the named molecules only supply geometry and basis. run takes
 * the buffer lengths from the stage's layout and passes them to run_sized, which lends the arrays
 * of the Case to gradmp2_ and collects an Outcome. mo_integrals reads the same packed store but
 * transforms it by plain sums, as an independent check.
 */
#include "abinitio/mp2/gradmp2_test_support.h"

#include <gtest/gtest.h>

#include "abinitio/intbase/oracle/oneint.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/scf/dtransform.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/twoint/incore_store.h"
#include "abinitio/twoint/supermatrix.h"

namespace gradmp2_testing {

namespace {

// The plain packed store of the molecule (fill_incore_store, no Raffenetti
// step).
std::vector<double> plain_store(direct_testing::Molecule& m) {
  // The lists, offsets and scratch are borrowed from the molecule's work space and given back by
  // the reset below; the store is a vector of its own, so it outlives them.
  const int64_t mark = m.w.mark();
  ov::twoint::TwoElectronRequest req =
      ov::twoint::store_request(m.view, m.bix, m.sym, m.prim, m.natoms, m.xyz.data());
  // One atom gives 1 * 0 = 0, which the max raises to 1; three atoms give 6.
  const int32_t entries = std::max(m.natoms * (m.natoms - 1), m.natoms);
  for (int32_t*& l : req.lists) l = m.w.ints(entries);
  req.offsets = m.w.longs(m.ntt);
  // Scratch is all that is left of the work space, so it has to be taken after the lists and
  // offsets.
  req.scratch = m.w.rest();
  req.scratch_words = m.w.left();
  std::vector<double> store(static_cast<size_t>(ov::twoint::supermatrix_elements(m.ntt)), 0.0);
  req.npair = m.ntt;
  req.store = store.data();
  ov::twoint::fill_incore_store(req);
  m.w.reset(mark);
  return store;
}

}  // namespace

Case make_case(std::vector<int32_t> z, const std::vector<double>& angstrom, const char* basis, int32_t pured) {
  Case c;
  int32_t electrons = 0;
  for (int32_t zz : z) electrons += zz;
  c.mol = std::make_unique<direct_testing::Molecule>(z, direct_testing::to_bohr(angstrom), basis, pured, false);
  direct_testing::Molecule& m = *c.mol;
  c.n = m.n;
  // Each orbital holds two electrons, so the count must be even: water has 8 + 1 + 1 = 10, nocc =
  // 5. The division would drop an odd electron.
  c.nocc = electrons / 2;
  c.M = m.ntt;
  std::vector<double> C0, e0;
  m.core_guess(c.nocc, -1, C0, e0);
  direct_testing::ScfControls ctl;
  ctl.ctl[0] = 1;     // no damping
  ctl.ctl[2] = 200;
  ctl.rctl[1] = 1e-8;  // the threshold of the reference runs
  ctl.rctl[6] = 1.0;   // DIIS from the start
  const direct_testing::ScfRun r = direct_testing::run_incore(m, ctl, c.nocc, -1, C0, C0);
  // EXPECT_GT records a failure but does not return, so the rest of the Case is filled even when
  // the SCF has not converged.
  EXPECT_GT(r.status, 0) << "SCF did not converge";
  c.C = r.Ca;
  c.escf = r.energy + m.enuc();
  // Orbital energies as the diagonal of C^T F C with F of the converged
  // density.
  std::vector<double> P(static_cast<size_t>(c.M));
  buildp_(c.nocc, c.n, 2.0, P.data(), c.C.data());
  std::vector<double> F = direct_testing::incore_fock(m, P);
  // incore_fock is given only the density; the one-electron part is added here, before the
  // diagonal is formed.
  for (int64_t k = 0; k < c.M; ++k) F[k] += m.m.H[k];
  const std::vector<double> Fs = unpack(c.n, F);
  c.eps.assign(static_cast<size_t>(c.n), 0.0);
  for (int32_t p = 0; p < c.n; ++p) {
    double s = 0.0;
    for (int32_t a = 0; a < c.n; ++a)
      for (int32_t b = 0; b < c.n; ++b) s += c.C[a + p * c.n] * Fs[a + b * c.n] * c.C[b + p * c.n];
    c.eps[p] = s;
  }
  c.packed = plain_store(m);
  c.square.assign(static_cast<size_t>(c.M * c.M), 0.0);
  std::vector<int64_t> off(static_cast<size_t>(c.M));
  ov::twoint::set_pair_offsets(c.M, off.data());
  // (r1, s1) and (s1, r1) both read the one packed element, which makes the square symmetric. Pair
  // numbers and positions count from 1, hence each -1.
  for (int64_t r1 = 1; r1 <= c.M; ++r1)
    for (int64_t s1 = 1; s1 <= c.M; ++s1)
      c.square[(s1 - 1) * c.M + r1 - 1] = c.packed[ov::twoint::position(r1, s1, off.data()) - 1];
  c.ij.assign(static_cast<size_t>(c.n) * c.n, 0);
  for (int32_t p = 1; p <= c.n; ++p)
    for (int32_t q = 1; q <= c.n; ++q) c.ij[(q - 1) * c.n + p - 1] = static_cast<int32_t>(ov::twoint::pair_index(p, q));
  // The gradient basis is the Cartesian one: C' = T^T C with T (n x n')
  // the pure functions over their Cartesian components (getpt_; the
  // identity without pure shells).
  c.ncart = m.ncart;
  std::vector<double> T(static_cast<size_t>(c.n) * c.ncart);
  getpt_(m.nshell, c.n, c.ncart, m.basis.shell_info.data(), m.bix.first, m.firstcart.data(), T.data());
  c.Cc.assign(static_cast<size_t>(c.ncart) * c.n, 0.0);
  for (int32_t j = 0; j < c.n; ++j)
    for (int32_t mu = 0; mu < c.ncart; ++mu) {
      double x = 0.0;
      // T has n rows with p as the fast index, so the product runs down column mu of T and column
      // j of C.
      for (int32_t p = 0; p < c.n; ++p) x += T[p + static_cast<size_t>(mu) * c.n] * c.C[p + static_cast<size_t>(j) * c.n];
      c.Cc[mu + static_cast<size_t>(j) * c.ncart] = x;
    }
  // A pair's number does not depend on the basis size but the stride of the table does, so the
  // Cartesian basis needs a table of its own.
  c.ijc.assign(static_cast<size_t>(c.ncart) * c.ncart, 0);
  for (int32_t p = 1; p <= c.ncart; ++p)
    for (int32_t q = 1; q <= c.ncart; ++q)
      c.ijc[(q - 1) * c.ncart + p - 1] = static_cast<int32_t>(ov::twoint::pair_index(p, q));
  // Overlaps and moments of the Cartesian functions from the oracle (no
  // nuclei: the attraction integrals are not wanted).
  const ov::oracle::OneElectron o = ov::oracle::one_electron(m.oracle_shells(), {}, {});
  c.Sc = o.S;
  c.Mx = o.Mx;
  c.My = o.My;
  c.Mz = o.Mz;
  return c;
}

Case water(const char* basis, int32_t pured) {
  const ov::oracle::Molecule w = ov::oracle::water_reference();
  return make_case(w.z, w.xyz, basis, pured);
}

Case ammonia() {
  const double y = 0.8120720211;
  // y is 0.9377 * sqrt(3) / 2 and 0.46885 is half of 0.9377, so the hydrogens lie 120 degrees
  // apart on a circle about the z axis.
  return make_case({7, 1, 1, 1}, {0, 0, 0, 0.9377, 0, -0.3816, -0.46885, y, -0.3816, -0.46885, -y, -0.3816}, "6-31G*",
                   0);
}

Case formaldehyde() {
  return make_case({6, 8, 1, 1}, {0, 0, 0, 0, 0, 1.203, 0, 0.9362, -0.5794, 0, -0.9362, -0.5794}, "6-31G*", 0);
}

// The smallest case: one atom, and one basis function that is also the one occupied orbital, so
// there are no virtual orbitals.
Case helium() { return make_case({2}, {0, 0, 0}, "STO-3G", 0); }

// X is both input and output: it enters holding the store and comes back with Gamma at its front.
// x_words must be at least mc (mc + 1) / 2, the length copied out at the end; for ncart = 7, mc =
// 28 and that is 406.
Outcome run_sized(const Case& c, int32_t store_kind, int64_t work_words, int64_t x_words, int32_t print) {
  const int64_t mc = int64_t{c.ncart} * (c.ncart + 1) / 2;
  std::vector<double> X(static_cast<size_t>(x_words), 0.0);
  const std::vector<double>& store = store_kind == 0 ? c.square : c.packed;
  // A store longer than X is cut to x_words; a shorter one leaves zeros behind it.
  std::copy(store.begin(), store.begin() + std::min<int64_t>(x_words, static_cast<int64_t>(store.size())), X.begin());
  std::vector<double> work(static_cast<size_t>(work_words), 0.0);
  // Long enough for the pairs of either basis, since M counts those of the n functions and mc
  // those of the ncart Cartesian ones.
  std::vector<int64_t> ioff(static_cast<size_t>(std::max(c.M, mc)));
  Outcome out;
  out.P.assign(static_cast<size_t>(mc), 0.0);
  out.W = out.P;
  ov::mp2::GradMp2Args a;
  a.print = print;
  a.store_kind = store_kind;
  a.nocc = c.nocc;
  a.nbf = c.n;
  a.eps = c.eps.data();
  a.C = c.C.data();
  a.ij = c.ij.data();
  a.ioff = ioff.data();
  a.X = X.data();
  a.x_words = x_words;
  a.ncart = c.ncart;
  a.ijc = c.ijc.data();
  a.Cc = c.Cc.data();
  a.work = work.data();
  a.work_words = work_words;
  a.W = out.W.data();
  a.P = out.P.data();
  gradmp2_(a);
  out.e2 = a.e2;
  out.status = a.status;
  out.Gamma.assign(X.begin(), X.begin() + mc * (mc + 1) / 2);
  return out;
}

Outcome run(const Case& c, int32_t store_kind, int32_t print) {
  const ov::mp2::GradMp2Layout l = ov::mp2::gradmp2_layout(store_kind, c.nocc, c.n, c.ncart);
  int64_t need = 0;
  // One work array serves the stages, so its length is the largest single need and not the sum.
  for (int64_t s : l.stage) need = std::max(need, s);
  return run_sized(c, store_kind, need, l.x_need, print);
}

std::vector<double> mo_integrals(const Case& c) {
  const int32_t n = c.n;
  const size_t n2 = static_cast<size_t>(n) * n;
  // Quarter by quarter over the full AO tensor.
  std::vector<double> a(n2 * n2), b(n2 * n2);
  std::vector<int64_t> off(static_cast<size_t>(c.M));
  ov::twoint::set_pair_offsets(c.M, off.data());
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q)
      for (int r = 0; r < n; ++r)
        for (int s = 0; s < n; ++s)
          a[((p * n + q) * n + r) * n + s] =
              c.packed[ov::twoint::position(ov::twoint::pair_index(p + 1, q + 1), ov::twoint::pair_index(r + 1, s + 1),
                                            off.data()) -
                       1];
  auto quarter = [&](std::vector<double>& in, std::vector<double>& out) {
    // out(s', p, q, r) = sum_s C(s, s') in(p, q, r, s): the last index is
    // transformed and moved to the front, so four passes do all four.
    std::fill(out.begin(), out.end(), 0.0);
    // The index order goes pqrs, s'pqr, r's'pq, q'r's'p, p'q'r's', so the fourth pass restores the
    // original order. Each pass costs n^5, and in and out must be different arrays.
    for (int t = 0; t < n; ++t)
      for (size_t pqr = 0; pqr < n2 * n; ++pqr) {
        double sum = 0.0;
        for (int s = 0; s < n; ++s) sum += c.C[s + static_cast<size_t>(t) * n] * in[pqr * n + s];
        out[static_cast<size_t>(t) * n2 * n + pqr] = sum;
      }
  };
  quarter(a, b);
  quarter(b, a);
  quarter(a, b);
  quarter(b, a);
  return a;
}

std::vector<double> unpack(int32_t n, const std::vector<double>& packed) {
  std::vector<double> S(static_cast<size_t>(n) * n);
  // Element (i, j) with j <= i sits at i (i - 1) / 2 + j - 1, e.g. (3, 2) at 3 + 1 = 4, and is
  // written to both halves of S.
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j)
      S[(j - 1) * n + i - 1] = S[(i - 1) * n + j - 1] = packed[static_cast<size_t>(i) * (i - 1) / 2 + j - 1];
  return S;
}

}  // namespace gradmp2_testing
