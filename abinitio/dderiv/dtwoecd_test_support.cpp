/*
 * Sets up a molecule with the tables the d-shell driver reads, runs the driver over ordered atom
 * pairs, and computes a reference energy from the oracle's integrals for its gradients to be
 * checked against. build() derives the shell centres, the job and the default arrays from atoms,
 * and has to run again after a coordinate changes, because the driver arguments and the oracle
 * energy both read what it leaves behind. The densities, open, xfac and gamma enter both sides.
 */
#include "abinitio/dderiv/dtwoecd_test_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/rys.h"

namespace ov::dderiv::testing {

namespace {

using ov::oracle::Shell;

// Type 1 is a joint shell of one s and three p functions; a d shell has six cartesian components.
int32_t ncomp(const Shell& s) { return s.type == 0 ? 1 : s.type == 1 ? 4 : 6; }

// The engine's factor of a cartesian component over the oracle's (which
// gives every d component the coefficient of xx).
double comp_norm(const Shell& s, int32_t c) { return (s.type == 2 && c >= 3) ? 1.73205080756888 : 1.0; }

}  // namespace

void DMolecule::build() {
  // The centres are set first because the job is constructed from shells; s.atom counts from 1.
  for (auto& s : shells) s.centre = atoms[s.atom - 1].xyz;
  job = std::make_unique<ov::twoint::testing::IncoreJob>(shells, atoms);
  hasd.assign(atoms.size(), 0);
  for (const auto& s : shells)
    if (s.type == 2) hasd[s.atom - 1] = 1;
  // Defaults are filled in only where a size does not fit, so a selection or densities set by the
  // caller survive the rebuilds made by differences().
  if (selected.size() != atoms.size()) selected.assign(atoms.size(), 1);
  const size_t n2 = static_cast<size_t>(job->nbf) * job->nbf;
  if (D1.size() != n2) D1.assign(n2, 0.0);
  if (D2.size() != n2) D2.assign(n2, 0.0);
}

// The record borrows pointers into this molecule and its job. build() replaces the job, so a
// record made before it must not be used afterwards; records of one molecule also share one work.
DtwoecdArgs DMolecule::args(int32_t A, int32_t B, double* grad) {
  ov::twoint::testing::IncoreJob& j = *job;
  DtwoecdArgs a;
  a.atom_a = A;
  a.atom_b = B;
  a.natoms = j.natoms;
  a.nbf = j.nbf;
  a.nshell = j.nshell;
  a.shell_info = j.shell_info.data();
  a.coords = j.coords.data();
  a.EXX = j.EXX.data();
  a.cwork = j.coef.data();
  a.first_bf = j.first.data();
  a.symmetry = symmetry;
  a.nop = j.nops;
  a.atom_map = j.atom_map.data();
  a.atom_shells = j.atom_shells.data();
  a.nprim = j.nt;
  a.kpair = j.E.data();
  a.prim_offsets = j.prim_offsets.data();
  a.open_shell = open;
  a.IA = j.ia.data();
  a.D1 = D1.data();
  a.D2 = D2.data();
  a.grad = grad;
  a.selection_mode = mode;
  a.selected = selected.data();
  a.cq4 = cq4_table().columns();
  a.hasd = hasd.data();
  a.planar = planar_tables().columns();
  a.xfac = xfac;
  a.gamma = packed_gamma();
  a.work = work.get();
  a.trace = trace;
  return a;
}

std::vector<double> DMolecule::pair(int32_t A, int32_t B) {
  vrysinit_();
  std::vector<double> g(3 * atoms.size(), 7.0);  // the driver clears it
  dtwoecd_(args(A, B, g.data()));
  return g;
}

// Both orders of a pair are run and A == B is left out: three atoms take six driver calls.
std::vector<double> DMolecule::gradient() {
  std::vector<double> total(3 * atoms.size(), 0.0);
  for (int32_t A = 1; A <= natoms(); ++A)
    for (int32_t B = 1; B <= natoms(); ++B) {
      if (A == B) continue;
      const std::vector<double> g = pair(A, B);
      for (size_t e = 0; e < g.size(); ++e) total[e] += g[e];
    }
  return total;
}

DMolecule molecule(const std::vector<ov::oracle::Atom>& atoms, const std::string& gbs) {
  DMolecule m;
  m.atoms = atoms;
  m.shells = ov::oracle::make_basis(atoms, ov::oracle::fixture(gbs), false);
  m.build();
  return m;
}

std::vector<double> model_density(int32_t nbf) {
  std::vector<double> P(static_cast<size_t>(nbf) * nbf);
  for (int32_t c = 0; c < nbf; ++c)
    for (int32_t r = 0; r < nbf; ++r) P[r + static_cast<size_t>(nbf) * c] = 1.0 / (1.0 + std::abs(r - c));
  return P;
}

std::vector<double> random_density(int32_t nbf, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> v(-0.5, 0.5);
  std::vector<double> P(static_cast<size_t>(nbf) * nbf);
  // One draw fills P(r, c) and P(c, r), which makes the matrix exactly symmetric.
  for (int32_t c = 0; c < nbf; ++c)
    for (int32_t r = 0; r <= c; ++r) P[r + static_cast<size_t>(nbf) * c] = P[c + static_cast<size_t>(nbf) * r] = v(rng);
  return P;
}

// build_tables fills both kinds of table together, so each accessor builds the two, keeps its own
// and drops the other. This happens on the first call only.
const Cq4Table& cq4_table() {
  static const std::unique_ptr<Cq4Table> t = [] {
    auto p = std::make_unique<Cq4Table>();
    auto q = std::make_unique<PlanarTables>();
    build_tables(*p, *q);
    return p;
  }();
  return *t;
}

const PlanarTables& planar_tables() {
  static const std::unique_ptr<PlanarTables> t = [] {
    auto p = std::make_unique<Cq4Table>();
    auto q = std::make_unique<PlanarTables>();
    build_tables(*p, *q);
    return q;
  }();
  return *t;
}

double quartet_energy(const DMolecule& m, int32_t i, int32_t j, int32_t k, int32_t l) {
  const auto& sh = m.shells;
  const int32_t n = m.job->nbf;
  const std::array<int32_t, 4> q{i - 1, j - 1, k - 1, l - 1};
  // The distinct index orders of the shell quartet, as permutations of the
  // four positions.
  static const int perms[8][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 3, 2}, {1, 0, 3, 2},
                                  {2, 3, 0, 1}, {3, 2, 0, 1}, {2, 3, 1, 0}, {3, 2, 1, 0}};
  // Equal shells make some of the eight orders coincide, and each distinct one may count only
  // once: (4 3|2 1) keeps 8 orders, (2 1|2 1) keeps 4, (2 2|1 1) keeps 2 and (1 1|1 1) keeps 1.
  std::set<std::array<int32_t, 4>> seen;
  std::vector<int> use;
  for (int p = 0; p < 8; ++p) {
    const std::array<int32_t, 4> t{q[perms[p][0]], q[perms[p][1]], q[perms[p][2]], q[perms[p][3]]};
    if (seen.insert(t).second) use.push_back(p);
  }
  // One block serves all the orders, since the integral does not change under these permutations;
  // only the density factor has to be summed over them.
  const std::vector<double> block =
      ov::oracle::eri_block(sh[q[0]], sh[q[1]], sh[q[2]], sh[q[3]], ov::oracle::Layout::d_fastest);
  const auto P = [&](const std::vector<double>& M, int32_t r, int32_t c) { return M[r + static_cast<size_t>(n) * c]; };
  std::vector<double> Pt = m.D1;
  if (m.open & 1)
    for (size_t e = 0; e < Pt.size(); ++e) Pt[e] += m.D2[e];
  const auto gamma = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    double g = P(Pt, a, b) * P(Pt, c, d);
    // The exchange part is averaged over swapping c and d. With D1 = D2 = Pt / 2 the open-shell
    // expression reduces to the closed-shell one with its factor 0.25.
    if (m.open & 1)
      g -= 0.5 * m.xfac *
           (P(m.D1, a, c) * P(m.D1, b, d) + P(m.D1, a, d) * P(m.D1, b, c) + P(m.D2, a, c) * P(m.D2, b, d) +
            P(m.D2, a, d) * P(m.D2, b, c));
    else
      g -= 0.25 * m.xfac * (P(Pt, a, c) * P(Pt, b, d) + P(Pt, a, d) * P(Pt, b, c));
    // The packed Gamma takes function numbers from 1, while a to d count from 0.
    if (!m.gamma.empty()) g += m.packed_gamma().at(a + 1, b + 1, c + 1, d + 1);
    return g;
  };
  const int32_t nc[4] = {ncomp(sh[q[0]]), ncomp(sh[q[1]]), ncomp(sh[q[2]]), ncomp(sh[q[3]])};
  long double E = 0;
  // Runs in step with the four loops, which works only because d is the fastest index of the
  // block.
  size_t e = 0;
  for (int32_t a = 0; a < nc[0]; ++a)
    for (int32_t b = 0; b < nc[1]; ++b)
      for (int32_t c = 0; c < nc[2]; ++c)
        for (int32_t d = 0; d < nc[3]; ++d, ++e) {
          const std::array<int32_t, 4> c4{a, b, c, d};
          std::array<int32_t, 4> f{};
          double N = 1.0;
          for (int p = 0; p < 4; ++p) {
            // first counts from 1: a shell starting at function 5 puts its component 2 at index 5
            // - 1 + 2 = 6.
            f[p] = m.job->first[q[p]] - 1 + c4[p];
            N *= comp_norm(sh[q[p]], c4[p]);
          }
          double g = 0.0;
          for (int p : use) g += gamma(f[perms[p][0]], f[perms[p][1]], f[perms[p][2]], f[perms[p][3]]);
          E += 0.5L * g * N * block[e];
        }
  return static_cast<double>(E);
}

// Visits each shell quartet once, with j <= i, l <= k and the pair (k l) not beyond (i j);
// quartet_energy restores the other orders. For i = 2, j = 1 the ket pairs are (1 1) and (2 1).
double d_energy(const DMolecule& m) {
  const auto ns = static_cast<int32_t>(m.shells.size());
  double E = 0.0;
  for (int32_t i = 1; i <= ns; ++i)
    for (int32_t j = 1; j <= i; ++j)
      for (int32_t k = 1; k <= i; ++k)
        for (int32_t l = 1; l <= (k == i ? j : k); ++l) {
          const bool d = m.shells[i - 1].type == 2 || m.shells[j - 1].type == 2 || m.shells[k - 1].type == 2 ||
                         m.shells[l - 1].type == 2;
          if (d) E += quartet_energy(m, i, j, k, l);
        }
  return E;
}

double largest(const std::vector<double>& v) {
  double mx = 0.0;
  for (double x : v) mx = std::max(mx, std::fabs(x));
  return mx;
}

}  // namespace ov::dderiv::testing
