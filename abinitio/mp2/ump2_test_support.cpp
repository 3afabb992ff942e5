/*
 * Runs a UHF calculation for a small molecule and keeps what the MP2 tests need from it: orbitals,
 * energies, overlap, and the AO integrals as a packed triangle and as a full square. Later
 * requests with the same arguments get the cached result by reference, so tests share one object
 * and must copy it before changing anything. From that object come MO integrals over all orbitals,
 * repacked into pair-by-pair blocks for the energy and density routines, and reference energies
 * summed by direct loops. The reference sums read only the square store, so they do not depend on
 * the packed one.
 */
#include "abinitio/mp2/ump2_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "abinitio/mp2/mp2_fixture.h"
#include "abinitio/mp2/ump2.h"
#include "abinitio/scf/direct_test_support.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/twoint/incore_store.h"
#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/test_support.h"

namespace ov::mp2::testing {

// Bra and ket are first reduced to 1-based pair numbers; the ket pair selects the column of npair
// values and the bra pair the row within it.
double OpenShell::ao(int32_t p, int32_t q, int32_t r, int32_t s) const {
  const int64_t P = twoint::pair_index(p, q), Q = twoint::pair_index(r, s);
  return square[size_t((Q - 1) * npair + P - 1)];
}

std::vector<double> OpenShell::mo_all(const std::vector<double>& C1, const std::vector<double>& C2) const {
  return plain_mo_integrals(nbf, npair, square, C1, C2);
}

// Unlike the AO square, p varies slowest and s fastest. With nbf = 10, (1 2|1 3) is element
// ((0*10+1)*10+0)*10+2 = 102.
double OpenShell::mo(const std::vector<double>& all, int32_t p, int32_t q, int32_t r, int32_t s) const {
  const size_t n = size_t(nbf);
  return all[((size_t(p - 1) * n + size_t(q - 1)) * n + size_t(r - 1)) * n + size_t(s - 1)];
}

namespace {

OpenShell run_uhf(const std::vector<int32_t>& z, const std::vector<double>& bohr, const char* basis, int32_t pured,
                  int32_t na, int32_t nb, int32_t ncore) {
  direct_testing::Molecule mol(z, bohr, basis, pured, false);
  OpenShell s;
  s.nbf = mol.n;
  s.na = na;
  s.nb = nb;
  s.ncore = ncore;
  s.npair = mol.ntt;
  const size_t n = size_t(s.nbf), np = size_t(s.npair);
  // The tables are copied because mol, which owns the originals, ends with this function while the
  // result lives on in the cache.
  s.ia.assign(mol.bix.ia, mol.bix.ia + n * n);
  s.lists.assign(mol.bix.lists, mol.bix.lists + 2 * np);
  s.S.assign(n * n, 0.0);
  // Scopy holds one triangle, so (i,j) and (j,i) read the same element and S comes out as a full
  // symmetric matrix.
  for (int32_t i = 1; i <= s.nbf; ++i)
    for (int32_t j = 1; j <= s.nbf; ++j)
      s.S[size_t(j - 1) * n + size_t(i - 1)] = mol.m.Scopy[twoint::pair_index(i, j) - 1];

  std::vector<double> eps;
  mol.core_guess(na, nb, s.Ca, eps);
  s.Cb = s.Ca;
  s.ea.assign(n, 0.0);
  s.eb.assign(n, 0.0);

  // The stores as the in-core energy driver builds them (every quartet, no
  // symmetry): Raffenetti X2E and the exchange store of the open shell.
  const int64_t mark = mol.w.mark();
  // One atom would give 1*0 = 0 entries, so the atom count is the lower bound; four atoms give 12.
  const int32_t entries = std::max(mol.natoms * (mol.natoms - 1), mol.natoms);
  twoint::TwoElectronRequest req = twoint::store_request(mol.view, mol.bix, mol.sym, mol.prim, mol.natoms, mol.xyz.data());
  for (int32_t*& l : req.lists) l = mol.w.ints(entries);
  req.offsets = mol.w.longs(mol.ntt);
  // Scratch takes whatever is left of the workspace, so the lists and offsets have to be reserved
  // before this.
  req.scratch = mol.w.rest();
  req.scratch_words = mol.w.left();
  const twoint::IncoreStores stores = twoint::incore_stores(req, true, mol.bix.lists, twoint::fill_incore_store);
  std::vector<double> dP(np), G(np);
  const int32_t ctl[5] = {1, 1, 200, 0, 0};
  const double rctl[7] = {0.0, 1e-10, 0.0, 0.0, 0.0, 0.0, 1.0};
  scf::ScfOutcome out;
  {
    ov::testing::CapturedOutput quiet;
    out = scf::incore_scf({ctl, rctl, true, na, nb, mol.n, mol.nshell, &mol.bix, mol.m.H, mol.m.X, mol.m.Scopy,
                           mol.Wsq.data(), mol.eigwork.data(), 0, 0, &mol.sym, stores.X2E, stores.XK, dP.data(),
                           G.data(), s.ea.data(), s.Ca.data(), s.eb.data(), s.Cb.data()},
                          mol.w);
  }
  // A failed expectation does not stop the run: the test is marked as failed, but the fixture is
  // still completed and returned.
  EXPECT_GT(out.cycles, 0) << "the fixture's UHF did not converge";
  s.euhf = out.eelec + mol.enuc();

  // Back to plain integrals, as the single point does before MP2.
  s.packed.assign(stores.X2E, stores.X2E + stores.elements);
  // unraffs_ works on the copy in s.packed, and off then serves position() in the loop below. The
  // copy has to be taken before the stores are released.
  std::vector<int64_t> off(np);
  unraffs_(s.nbf, s.npair, s.packed.data(), s.lists.data(), s.ia.data(), off.data());
  twoint::release_stores(stores);
  mol.w.reset(mark);
  s.square.assign(np * np, 0.0);
  // Running over all P and Q fills both halves of the square from the single stored triangle.
  for (int64_t P = 1; P <= s.npair; ++P)
    for (int64_t Q = 1; Q <= s.npair; ++Q)
      s.square[size_t((Q - 1) * s.npair + P - 1)] = s.packed[size_t(twoint::position(P, Q, off.data()) - 1)];
  return s;
}

// The methyl example's geometry (Angstrom).
const std::vector<double> kMethyl = {0, 0, 0, 1.079, 0, 0, -0.5395, 0.9344414107, 0, -0.5395, -0.9344414107, 0};
const std::vector<double> kWater = {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587};

}  // namespace

const OpenShell& uhf_molecule(const std::vector<int32_t>& z, const std::vector<double>& bohr, const char* basis,
                              int32_t pured, int32_t na, int32_t nb, int32_t ncore) {
  using Key = std::tuple<std::vector<int32_t>, std::vector<double>, std::string, int32_t, int32_t, int32_t, int32_t>;
  static std::map<Key, std::unique_ptr<OpenShell>> cache;
  // The key holds the basis as a string, so it compares text rather than pointers, and coordinates
  // must match exactly. If the run throws, the slot stays null and the next call tries again.
  std::unique_ptr<OpenShell>& slot = cache[Key{z, bohr, basis, pured, na, nb, ncore}];
  if (!slot) slot = std::make_unique<OpenShell>(run_uhf(z, bohr, basis, pured, na, nb, ncore));
  return *slot;
}

const OpenShell& methyl(const char* basis, int32_t pured) {
  // Nine electrons for the neutral molecule, 5 alpha and 4 beta.
  return uhf_molecule({6, 1, 1, 1}, direct_testing::to_bohr(kMethyl), basis, pured, 5, 4, 1);
}

const OpenShell& water_as_uhf(const char* basis) {
  static std::map<std::string, std::unique_ptr<OpenShell>> cache;
  std::unique_ptr<OpenShell>& slot = cache[basis];
  if (!slot) {
    // This is a copy, so overwriting beta here leaves the shared cached run with its own beta
    // orbitals.
    slot = std::make_unique<OpenShell>(uhf_molecule({8, 1, 1}, direct_testing::to_bohr(kWater), basis, 0, 5, 5, 1));
    slot->Cb = slot->Ca;
    slot->eb = slot->ea;
  }
  return *slot;
}

namespace {

// Rows are pairs p >= q over C1 and columns pairs r >= t over C2. When C1 and C2 differ the block
// is not symmetric, so swapping row and column would exchange the spins.
std::vector<double> full_block(const OpenShell& s, const std::vector<double>& C1, const std::vector<double>& C2) {
  const std::vector<double> mo = s.mo_all(C1, C2);
  std::vector<double> V(size_t(s.npair * s.npair));
  for (int32_t p = 1; p <= s.nbf; ++p)
    for (int32_t q = 1; q <= p; ++q)
      for (int32_t r = 1; r <= s.nbf; ++r)
        for (int32_t t = 1; t <= r; ++t)
          V[size_t((twoint::pair_index(r, t) - 1) * s.npair + twoint::pair_index(p, q) - 1)] = s.mo(mo, p, q, r, t);
  return V;
}

}  // namespace

Blocks blocks_of(const OpenShell& s) {
  return {full_block(s, s.Ca, s.Ca), full_block(s, s.Cb, s.Cb), full_block(s, s.Ca, s.Cb)};
}

Densities densities(const OpenShell& s, const Blocks& b, int32_t ncore) {
  const size_t n2 = size_t(s.nbf) * s.nbf;
  Densities d{std::vector<double>(n2, 5.0), std::vector<double>(n2, 5.0)};
  const std::vector<double>* V[3] = {&b.aa, &b.bb, &b.ab};
  // All three calls work on the same Pa and Pb; spin 1, 2, 3 goes with the aa, bb, ab block.
  for (int32_t spin = 1; spin <= 3; ++spin)
    ump2dens_(spin, ncore, s.na, s.nb, s.nbf, s.ea.data(), s.eb.data(), s.ia.data(), s.lists.data(), s.npair,
              V[spin - 1]->data(), d.Pa.data(), d.Pb.data());
  return d;
}

OpenShell unscreened(const OpenShell& s) {
  OpenShell t = s;
  // The sign of a small coefficient is dropped: 0 and -5e-9 both become +1e-6. Energies and
  // overlap stay those of the original orbitals.
  for (std::vector<double>* C : {&t.Ca, &t.Cb})
    for (double& c : *C)
      if (std::abs(c) <= 1e-8) c = 1e-6;
  return t;
}

SpinEnergies ump2_plain(const OpenShell& s) {
  SpinEnergies e;
  const std::vector<double> aa = s.mo_all(s.Ca, s.Ca), bb = s.mo_all(s.Cb, s.Cb), ab = s.mo_all(s.Ca, s.Cb);
  auto same = [&](const std::vector<double>& mo, int32_t nocc, const std::vector<double>& eps) {
    double E = 0.0;
    for (int32_t i = s.ncore + 1; i <= nocc; ++i)
      for (int32_t j = s.ncore + 1; j <= nocc; ++j)
        for (int32_t a = nocc + 1; a <= s.nbf; ++a)
          for (int32_t b = nocc + 1; b <= s.nbf; ++b) {
            // Swapping i with j or a with b only changes the sign of A, so each distinct i < j, a
            // < b appears four times and the factor 0.25 counts it once. Terms with i = j or a = b
            // cancel.
            const double A = s.mo(mo, i, a, j, b) - s.mo(mo, i, b, j, a);
            E -= 0.25 * A * A / (eps[size_t(a - 1)] + eps[size_t(b - 1)] - eps[size_t(i - 1)] - eps[size_t(j - 1)]);
          }
    return E;
  };
  e.aa = same(aa, s.na, s.ea);
  e.bb = same(bb, s.nb, s.eb);
  // Opposite spins have no exchange term and no repeated quadruples, hence no factor. The virtual
  // ranges differ: with na = 5 and nb = 4, a starts at 6 but b at 5. With nb = 0 the j loop is
  // empty and ab stays zero.
  for (int32_t i = s.ncore + 1; i <= s.na; ++i)
    for (int32_t j = s.ncore + 1; j <= s.nb; ++j)
      for (int32_t a = s.na + 1; a <= s.nbf; ++a)
        for (int32_t b = s.nb + 1; b <= s.nbf; ++b) {
          const double t = s.mo(ab, i, a, j, b);
          e.ab -= t * t / (s.ea[size_t(a - 1)] + s.eb[size_t(b - 1)] - s.ea[size_t(i - 1)] - s.eb[size_t(j - 1)]);
        }
  return e;
}

}  // namespace ov::mp2::testing
