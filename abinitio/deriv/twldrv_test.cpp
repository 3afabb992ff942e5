// The s/sp gradient driver over whole small bases: the energy derivative by
// central differences, symmetry orbits, atom selection, the guards; and the
// density factors.
#include "abinitio/deriv/twldrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "abinitio/deriv/deriv_testkit.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "abinitio/twoint/incore_test_support.h"
#include "tools/gradparts/density_file.h"
#include "utils/test_support.h"

namespace {

using ov::deriv::testkit::QuartetBench;
using ov::deriv::testkit::random_shell;

// Marks storage that must not be read, since a NaN that enters a sum shows up in the result; it
// also serves as the bad coordinate in the guard test.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A whole basis with its driver tables and densities.
struct DriverJob {
  QuartetBench b;
  std::vector<int32_t> pair, shell_map, selected;
  std::vector<double> D, Db;
  std::vector<double> gamma;  // packed non-separable Gamma; empty: none
  // The defaults describe a closed shell with the identity alone, no orbit weighting and no atom
  // selection.
  int32_t nop = 1, symmetry = 0, open = 0, mode = 0;
  double xfac = 1.0;
  // Kept in the job, not left to the driver's static storage, so that a test can fill it before a
  // run.
  ov::deriv::DerivWork work;

  // Needs the atoms and shells in place, because the sizes come from them. It also resets both
  // densities, so a test must call it before it fills D or Db; run() does not repeat it.
  void tables() {
    b.build();
    const int32_t n = b.e.nshell;
    // Both orders of a pair get the same index, for example 3 * 2 / 2 + 2 = 5 for (3,2) and (2,3).
    // The driver looks pairs up after its swaps and through shell images, where the larger shell
    // need not come first.
    pair.assign(static_cast<size_t>(n) * n, 0);
    for (int32_t p = 1; p <= n; ++p)
      for (int32_t q = 1; q <= n; ++q) pair[(p - 1) + n * (q - 1)] = std::max(p, q) * (std::max(p, q) - 1) / 2 + std::min(p, q);
    // Only the first of the 48 rows per shell, the identity, is filled. Raising nop above 1 with
    // orbit weighting on needs the images of the other operations first, as 0 is no valid shell
    // number.
    shell_map.assign(48 * static_cast<size_t>(n), 0);
    for (int32_t s = 1; s <= n; ++s) shell_map[48 * (s - 1)] = s;
    selected.assign(b.atoms.size(), 1);
    D.assign(static_cast<size_t>(b.nbf) * b.nbf, 0.0);
    // Stays NaN until an open-shell test supplies a beta density, although args() passes the
    // pointer in closed-shell runs too.
    Db.assign(D.size(), kNaN);
  }

  // The result holds pointers into the job's vectors and into grad, so neither may be resized or
  // destroyed before the driver has returned.
  ov::deriv::TwoElectronDerivArgs args(std::vector<double>& grad) {
    ov::deriv::TwoElectronDerivArgs a;
    a.open_shell = open;
    a.natoms = b.e.natoms;
    a.coords = b.e.coords.data();
    a.nshell = b.e.nshell;
    a.shell_info = b.e.shell_info.data();
    a.EXX = b.e.EXX.data();
    a.cwork = b.cwork.data();
    a.first_bf = b.first_bf.data();
    a.symmetry = symmetry;
    a.nop = nop;
    a.shell_map = shell_map.data();
    a.D = D.data();
    a.Db = Db.data();
    a.ftab = b.ftab.data();
    a.grad = grad.data();
    a.nbf = b.nbf;
    a.kpair = b.kpair.data();
    a.nprim = b.e.nprim;
    a.pair_index = pair.data();
    a.selection_mode = mode;
    a.selected = selected.data();
    a.xfac = xfac;
    a.work = &work;
    // With no Gamma the pointer keeps its null default, which is what the driver tests before
    // calling add_gamma.
    if (!gamma.empty()) a.gamma = packed_gamma();
    return a;
  }

  ov::intbase::PackedGamma packed_gamma() const {
    // The number of function pairs m; the packed array then holds m(m + 1) / 2 elements, 21 and
    // 231 for 6 functions.
    const int64_t m = int64_t{b.nbf} * (b.nbf + 1) / 2;
    return {gamma.data(), m};
  }

  std::vector<double> run() {
    b.build();  // tables of the current coordinates
    // The driver adds to the gradient, so each run starts from zeros.
    std::vector<double> g(3 * b.atoms.size(), 0.0);
    twldrv_(args(g));
    return g;
  }
};

void random_symmetric(std::mt19937_64& rng, int32_t n, std::vector<double>& M) {
  std::uniform_real_distribution<double> v(-0.6, 0.6);
  M.assign(static_cast<size_t>(n) * n, 0.0);
  // Draws the lower triangle and mirrors it, which takes n(n + 1) / 2 numbers from the generator.
  // The factors and the energy both assume a symmetric density.
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c <= r; ++c) M[r + n * c] = M[c + n * r] = v(rng);
}

// Three atoms, two s shells each: every quartet is of class 1.
DriverJob s_molecule(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> pos(-0.9, 0.9);
  DriverJob j;
  for (int32_t a = 1; a <= 3; ++a) {
    j.b.atoms.push_back({"X", {pos(rng), pos(rng), pos(rng)}});
    // The third argument runs 2, 1 on atoms 1 and 3 and 1, 2 on atom 2, so shells of both kinds
    // meet on each atom and across atoms.
    for (int32_t s = 0; s < 2; ++s) j.b.shells.push_back(random_shell(rng, 0, 1 + (a + s) % 2, a));
  }
  // Must come before the density is drawn: it sets nbf and clears D.
  j.tables();
  random_symmetric(rng, j.b.nbf, j.D);
  return j;
}

// The two-electron energy by the oracle: 1/2 sum P P (mn|ls) - 1/4 x sum D D
// (ml|ns) closed; total density for Coulomb and -1/2 x per spin open; shell
// quartet by shell quartet, the density products as the weights.
double energy(DriverJob& j) {
  const int32_t n = j.b.nbf;
  // For a closed shell Pt is the total density as given; for an open shell D holds alpha, and the
  // total is formed by adding beta.
  std::vector<double> Pt(j.D), Da(j.D), Db(j.D);
  if (j.open & 1) {
    Db = j.Db;
    for (size_t e = 0; e < Pt.size(); ++e) Pt[e] = Da[e] + Db[e];
  }
  const auto at = [n](const std::vector<double>& M, int32_t r, int32_t c) { return M[r + n * c]; };
  const auto ns = static_cast<int32_t>(j.b.shells.size());
  std::vector<int32_t> nc(ns);
  for (int32_t s = 0; s < ns; ++s) nc[s] = 3 * j.b.shells[s].type + 1;
  double e = 0.0;
  std::vector<double> w(256);
  // Runs over all ordered quartets without using any permutation symmetry, so the driver's
  // canonical loop and its factor f are tested against a sum that contains neither.
  for (int32_t I = 0; I < ns; ++I)
    for (int32_t J = 0; J < ns; ++J)
      for (int32_t K = 0; K < ns; ++K)
        for (int32_t L = 0; L < ns; ++L) {
          for (int32_t a = 0; a < nc[I]; ++a)
            for (int32_t b = 0; b < nc[J]; ++b)
              for (int32_t c = 0; c < nc[K]; ++c)
                for (int32_t d = 0; d < nc[L]; ++d) {
                  // first_bf counts from 1 and the density lookup from 0; the Gamma lookup further
                  // down adds the 1 back.
                  const int32_t m = j.b.first_bf[I] - 1 + a, v = j.b.first_bf[J] - 1 + b,
                                l = j.b.first_bf[K] - 1 + c, s = j.b.first_bf[L] - 1 + d;
                  // Coulomb pairs the indices as (m v)(l s) and exchange as (m l)(v s). With both
                  // spin densities equal to P/2 the open-shell exchange is 0.5 * 2 * P P / 4, the
                  // 0.25 of the closed formula.
                  double x = 0.5 * at(Pt, m, v) * at(Pt, l, s);
                  if (j.open & 1)
                    x -= 0.5 * j.xfac * (at(Da, m, l) * at(Da, v, s) + at(Db, m, l) * at(Db, v, s));
                  else
                    x -= 0.25 * j.xfac * at(Pt, m, l) * at(Pt, v, s);
                  if (!j.gamma.empty()) x += 0.5 * j.packed_gamma().at(m + 1, v + 1, l + 1, s + 1);
                  // The strides 64, 16, 4 and 1 stay the same whatever the shell types, as in the
                  // driver's dfac.
                  w[64 * a + 16 * b + 4 * c + d] = x;
                }
          e += j.b.weighted({I, J, K, L}, w.data());
        }
  return e;
}

void expect_energy_derivative(DriverJob& j, const char* what) {
  // The relative bound below is tighter than the screens allow. The switch is global, so it is put
  // back right after the run to keep it from reaching later tests.
  ov::deriv::set_screens_off_for_testing(true);
  const auto g = j.run();
  ov::deriv::set_screens_off_for_testing(false);
  double big = 0.0, err = 0.0;
  // The error of a central difference falls with h squared, about 1e-8 here, while the rounding of
  // the energies is magnified by 1 / h; this step keeps both under the bound.
  const double h = 1e-4;
  for (size_t a = 0; a < j.b.atoms.size(); ++a)
    for (int32_t x = 0; x < 3; ++x) {
      // The saved value is written back instead of undoing the step by arithmetic, so no rounding
      // builds up over the atoms and axes.
      const double keep = j.b.atoms[a].xyz[x];
      j.b.atoms[a].xyz[x] = keep + h;
      const double up = energy(j);
      j.b.atoms[a].xyz[x] = keep - h;
      const double down = energy(j);
      j.b.atoms[a].xyz[x] = keep;
      const double ref = (up - down) / (2 * h);
      big = std::max(big, std::fabs(ref));
      err = std::max(err, std::fabs(g[3 * a + x] - ref));
    }
  // Requires a sizable gradient, so that the relative bound in the next check means something.
  EXPECT_GT(big, 1e-3) << what;
  EXPECT_LT(err, 1e-7 * big) << what;
}

TEST(Twldrv, ClosedShellGradientIsTheEnergyDerivative) {
  DriverJob j = s_molecule(3);
  // A scale other than 1 exposes an exchange term scaled twice or not at all, or a Coulomb term
  // scaled by mistake.
  j.xfac = 0.6;
  expect_energy_derivative(j, "closed, xfac 0.6");
}

TEST(Twldrv, OpenShellGradientIsTheEnergyDerivative) {
  DriverJob j = s_molecule(4);
  std::mt19937_64 rng(44);
  random_symmetric(rng, j.b.nbf, j.Db);
  // Sets every bit; the driver and energy() both test bit 0, for which 1 would do as well.
  j.open = -1;
  j.xfac = 0.8;
  expect_energy_derivative(j, "open, xfac 0.8");
}

TEST(Twldrv, ScreensMoveTheGradientLittle) {
  DriverJob j = s_molecule(5);
  ov::deriv::set_screens_off_for_testing(true);
  // Both runs use the same geometry, densities and storage, so any difference comes from what the
  // screens drop.
  const auto exact = j.run();
  ov::deriv::set_screens_off_for_testing(false);
  const auto screened = j.run();
  for (size_t n = 0; n < exact.size(); ++n) EXPECT_NEAR(screened[n], exact[n], 1e-9) << n;
}

// H4 rectangle of D2h: H at (+-0.37, +-0.9, 0) angstrom.
DriverJob rectangle() {
  std::mt19937_64 rng(8);
  DriverJob j;
  // In bohr x is about 0.699 and y about 1.701.
  const double x = 0.37 / 0.529177249, y = 0.9 / 0.529177249;
  const double sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
  // Drawn once and copied to all four atoms, since symmetry-related atoms must carry identical
  // shells for the images to have equal integrals. Each copy then needs its own atom number.
  const auto s1 = random_shell(rng, 0, 3, 1), s2 = random_shell(rng, 0, 1, 1);
  for (int32_t a = 0; a < 4; ++a) {
    j.b.atoms.push_back({"H", {sx[a] * x, sy[a] * y, 0.0}});
    for (auto s : {s1, s2}) {
      s.atom = a + 1;
      j.b.shells.push_back(s);
    }
  }
  j.tables();
  return j;
}

TEST(Twldrv, SymmetryOrbitsCompletedByTheOperationsGiveTheFullGradient) {
  DriverJob j = rectangle();
  // The eight operations of D2h: signs of x, y, z; atom images from them.
  std::vector<std::array<double, 3>> signs;
  // The loop order makes {1, 1, 1} the first entry. The identity must come first because
  // orbit_weight counts it in advance and does not visit it.
  for (double a : {1.0, -1.0})
    for (double b2 : {1.0, -1.0})
      for (double c : {1.0, -1.0}) signs.push_back({a, b2, c});
  const int32_t natoms = 4, nops = 8;
  std::vector<int32_t> map_in(48 * natoms, 0);
  std::vector<double> op_mat(9 * nops, 0.0);
  for (int32_t g = 0; g < nops; ++g) {
    // Offsets 0, 4 and 8 are the diagonal of a 3 x 3 matrix; a change of axis signs has no other
    // elements.
    for (int32_t r = 0; r < 3; ++r) op_mat[9 * g + 4 * r] = signs[g][r];
    for (int32_t a = 0; a < natoms; ++a)
      for (int32_t b2 = 0; b2 < natoms; ++b2) {
        // Atom b2 is the image of a if the signed coordinates agree within 1e-9. Images are stored
        // counting from 1, 48 per atom.
        bool same = true;
        for (int32_t r = 0; r < 3; ++r)
          same = same && std::fabs(signs[g][r] * j.b.atoms[a].xyz[r] - j.b.atoms[b2].xyz[r]) < 1e-9;
        if (same) map_in[48 * a + g] = b2 + 1;
      }
  }
  std::vector<int32_t> atom_map(48 * natoms), inverse(nops), scratch(natoms + 1);
  std::vector<double> pmat(9 * nops), dc(36 * nops), dp(36 * nops);
  // Replaces the identity-only shell map left by tables() with the images under all eight
  // operations; atom_map is used further down to place the completed gradient.
  getsymi_(natoms, nops, map_in.data(), op_mat.data(), j.b.e.nshell, j.b.e.shell_info.data(), atom_map.data(),
           j.shell_map.data(), inverse.data(), pmat.data(), dc.data(), dp.data(), scratch.data());
  // A density invariant under the operations (s functions: images only).
  std::mt19937_64 rng(81);
  std::vector<double> R;
  random_symmetric(rng, j.b.nbf, R);
  const int32_t n = j.b.nbf;
  for (int32_t p = 0; p < n; ++p)
    for (int32_t q = 0; q < n; ++q) {
      // Averages R over the images of both indices. Applying an operation to p and q merely
      // reorders the terms, so the result is invariant. Shell numbers can stand for function
      // numbers because each shell here is s with one function.
      double s = 0.0;
      for (int32_t g = 0; g < nops; ++g)
        s += R[(j.shell_map[48 * p + g] - 1) + n * (j.shell_map[48 * q + g] - 1)];
      j.D[p + n * q] = s / nops;
    }
  const auto full = j.run();
  j.symmetry = -1;
  j.nop = nops;
  const auto part = j.run();
  std::vector<double> done(full.size(), 0.0);
  // Each operation carries the partial gradient of atom a to its image with the signs applied:
  // {-1, 1, 1} adds the part of the first atom to the second with x negated. Reflection in z fixes
  // every atom, so each computed quartet has a weight of at most 1/2, which makes up for the
  // repeated visits.
  for (int32_t g = 0; g < nops; ++g)
    for (int32_t a = 0; a < natoms; ++a)
      for (int32_t r = 0; r < 3; ++r) done[3 * (atom_map[48 * a + g] - 1) + r] += signs[g][r] * part[3 * a + r];
  double big = 0.0;
  for (double v : full) big = std::max(big, std::fabs(v));
  EXPECT_GT(big, 1e-3);
  for (size_t e = 0; e < full.size(); ++e) EXPECT_NEAR(done[e], full[e], 1e-12 * big) << e;

  // One operation with the flag: the run without symmetry, bit for bit.
  j.nop = 1;
  // With nop = 1 the loop in orbit_weight has no passes and the weight is exactly 1.0; multiplying
  // by it changes no bit, so exact equality is required.
  const auto one = j.run();
  for (size_t e = 0; e < full.size(); ++e) EXPECT_EQ(one[e], full[e]) << e;
}

TEST(Twldrv, AtomSelection) {
  DriverJob j = s_molecule(6);
  const auto full = j.run();
  j.mode = 1;
  // The quartets left out have no shell on atom 1 and add nothing to its gradient. The others
  // arrive in the same order, so its three components agree exactly; those of atoms 2 and 3 are
  // incomplete and not compared.
  j.selected = {1, 0, 0};
  const auto one = j.run();
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(one[r], full[r]) << r;
  j.selected = {0, 0, 0};
  for (double v : j.run()) EXPECT_EQ(v, 0.0);
}

// Runs the driver expecting the end of the job; returns the captured output.
std::string expect_end(DriverJob& j, std::vector<double>& g) {
  // The capture and the trap must exist before the call. The trap turns the end of the job into an
  // exception, and a normal return counts as a failure.
  ov::testing::CapturedOutput out;
  ov::testing::ExitTrap trap;
  try {
    // Calls the driver directly, because run() would rebuild the tables and wipe out the bad
    // coordinate set by the test.
    twldrv_(j.args(g));
    ADD_FAILURE() << "the driver returned";
  } catch (const ov::testing::ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  return out.text();
}

TEST(Twldrv, GuardsEndTheJobBeforeAnythingIsWritten) {
  DriverJob j = s_molecule(7);
  j.b.build();
  std::vector<double> g(9, 0.0);
  // Element 4 is the y coordinate of atom 2, so the check passes atom 1 before it stops.
  j.b.e.coords[4] = kNaN;
  EXPECT_NE(expect_end(j, g).find("not a finite number"), std::string::npos);
  for (double v : g) EXPECT_EQ(v, 0.0);

  // Renews the tables from the atoms, so the second refusal is due to the operation count alone.
  j.b.build();
  j.symmetry = -1;
  // One above the limit of 48. The count is checked before any image is looked up, since the map
  // has just 48 rows per shell.
  j.nop = 49;
  EXPECT_NE(expect_end(j, g).find("49 symmetry operations"), std::string::npos);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

// Two sp shells and an s shell on three atoms reach every class (1 to 6):
// the whole s/sp gradient, closed and open, general and on the plane y = 0
// (classes 2, 3, 5, 6 through the planar twins).
DriverJob sp_molecule(uint64_t seed, bool planar) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> pos(-0.9, 0.9);
  DriverJob j;
  // The planar form draws two numbers per atom instead of three, so the same seed gives a
  // different molecule and not the flattened one.
  for (int32_t a = 1; a <= 3; ++a) j.b.atoms.push_back({"X", {pos(rng), planar ? 0.0 : pos(rng), pos(rng)}});
  // Makes 4 + 4 + 1 + 1 = 10 functions. Atom 1 carries both an sp and an s shell, so quartets with
  // several shells on one atom occur as well.
  j.b.shells = {random_shell(rng, 1, 2, 1), random_shell(rng, 1, 1, 2), random_shell(rng, 0, 2, 3),
                random_shell(rng, 0, 1, 1)};
  j.tables();
  random_symmetric(rng, j.b.nbf, j.D);
  return j;
}

TEST(Twldrv, SpBasesGiveTheEnergyDerivativeOfEveryClass) {
  for (bool planar : {false, true}) {
    DriverJob c = sp_molecule(9, planar);
    c.xfac = 0.7;
    expect_energy_derivative(c, planar ? "sp closed, y = 0" : "sp closed");
    DriverJob o = sp_molecule(10, planar);
    std::mt19937_64 rng(45);
    random_symmetric(rng, o.b.nbf, o.Db);
    // Keeps the default xfac of 1, unlike the closed-shell case.
    o.open = -1;
    expect_energy_derivative(o, planar ? "sp open, y = 0" : "sp open");
  }
}

// A random packed Gamma (every element its own: the array is symmetric by
// construction) of the job's basis.
void random_gamma(std::mt19937_64& rng, DriverJob& j) {
  std::uniform_real_distribution<double> v(-0.4, 0.4);
  const int64_t m = int64_t{j.b.nbf} * (j.b.nbf + 1) / 2;
  // For 10 functions there are 55 pairs and 55 * 56 / 2 = 1540 elements.
  j.gamma.resize(static_cast<size_t>(m * (m + 1) / 2));
  for (double& g : j.gamma) g = v(rng);
}

// The non-separable term's weights: 1/2 sum Gamma(mn, ls) (mn|ls) is the
// energy whose derivative the driver adds, alone and beside the densities,
// in every class and on the plane.
TEST(Twldrv, GammaGradientIsTheDerivativeOfItsTwoParticleEnergy) {
  for (bool planar : {false, true}) {
    DriverJob alone = sp_molecule(21, planar);
    std::mt19937_64 rng(46);
    random_gamma(rng, alone);
    // With zero densities the density routines deliver nothing above the threshold, so the
    // quartets survive only if the maximum is taken again after Gamma is added.
    std::fill(alone.D.begin(), alone.D.end(), 0.0);
    expect_energy_derivative(alone, planar ? "Gamma alone, y = 0" : "Gamma alone");
    DriverJob both = sp_molecule(22, planar);
    // Goes on with the same generator, so this Gamma differs from the one before.
    random_gamma(rng, both);
    expect_energy_derivative(both, planar ? "Gamma and D, y = 0" : "Gamma and D");
  }
  DriverJob o = sp_molecule(23, false);
  std::mt19937_64 rng(47);
  random_symmetric(rng, o.b.nbf, o.Db);
  random_gamma(rng, o);
  o.open = -1;
  expect_energy_derivative(o, "Gamma, open");
}

// A zero Gamma changes no bit of the Hartree-Fock gradient.
TEST(Twldrv, ZeroGammaLeavesTheGradientBitForBit) {
  DriverJob j = sp_molecule(24, false);
  const auto plain = j.run();
  // The array is not empty, so args() passes a real pointer and add_gamma runs, adding zeros and
  // recomputing the largest factor. Exact equality therefore covers that maximum too.
  j.gamma.assign(static_cast<size_t>(j.b.nbf * (j.b.nbf + 1) / 2 * (j.b.nbf * (j.b.nbf + 1) / 2 + 1) / 2), 0.0);
  const auto zero = j.run();
  for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(plain[k], zero[k]) << k;
}

TEST(Twldrv, PlanarTestAllowsYDifferencesUpTo1e5) {
  const int32_t atoms[4] = {1, 2, 3, 4};
  // The y values are 0, 1e-5, 0 and 0: a difference equal to the limit still counts as planar,
  // because the test rejects only what is greater.
  const double exact[12] = {0.1, 0.0, 0.3, -0.4, 1e-5, 0.2, 0.5, 0.0, -0.1, 0.2, 0.0, 0.7};
  EXPECT_TRUE(ov::deriv::planar_quartet(exact, atoms));
  double beyond[12];
  std::copy(exact, exact + 12, beyond);
  beyond[4] = 1.1e-5;
  EXPECT_FALSE(ov::deriv::planar_quartet(beyond, atoms));
  // Atom 2, the one off the plane, is not in the list, and a repeated atom has difference zero
  // with itself.
  const int32_t same[4] = {1, 1, 3, 3};  // only atoms 1 and 3 count
  EXPECT_TRUE(ov::deriv::planar_quartet(beyond, same));
}

TEST(Twldrv, SymmetryKeyHoldsLargeBases) {
  // 80200 = 400 * 401 / 2 is the largest pair index for 400 shells. The larger order is 80199 +
  // 160000 * 80200, well above the 32-bit limit of about 2.1e9.
  EXPECT_EQ(ov::deriv::symmetry_key(80200, 80199, 400), 12832080199);
  EXPECT_EQ(ov::deriv::symmetry_key(3, 5, 2), 3 + 4 * 5);
}

// Density factors: the open-shell routine against the closed ones.
TEST(DensityFactors, OpenShellWithHalvedDensitiesEqualsClosedShell) {
  std::mt19937_64 rng(12);
  const int32_t nbf = 10;  // shells: sp at 1, sp at 5, s at 9, s at 10
  std::vector<double> D, Da, Db;
  random_symmetric(rng, nbf, D);
  Da = D;
  // With alpha and beta both D/2 their sum is D again and the two exchange products add up to the
  // closed-shell one, so the routines must agree.
  for (double& v : Da) v *= 0.5;
  Db = Da;
  struct Case {
    void (*closed)(const int32_t&, const int32_t&, const int32_t&, const int32_t&, double, const double*, double*,
                   double&, int32_t, double);
    int32_t first[4], n[4];
  };
  const Case cases[] = {{d0000_, {9, 10, 9, 10}, {1, 1, 1, 1}},
                        {d0001_, {1, 9, 10, 9}, {4, 1, 1, 1}},
                        {d0011_, {1, 5, 9, 10}, {4, 4, 1, 1}},
                        {d0011_, {1, 1, 10, 10}, {4, 4, 1, 1}}};
  for (const Case& c : cases) {
    double a[256], b[256], ma = 0, mb = 0;
    // Entries that a routine leaves alone stay NaN, so comparing the NaN patterns shows that both
    // fill the same places of the 256.
    std::fill(a, a + 256, kNaN);
    std::fill(b, b + 256, kNaN);
    c.closed(c.first[0], c.first[1], c.first[2], c.first[3], 2.0, D.data(), a, ma, nbf, 0.7);
    fillopen_(c.first[0] - 1, c.first[1] - 1, c.first[2] - 1, c.first[3] - 1, c.n[0], c.n[1], c.n[2], c.n[3], 2.0,
              Da.data(), Db.data(), b, mb, nbf, 0.7);
    int32_t written = 0;
    for (int32_t e = 0; e < 256; ++e) {
      EXPECT_EQ(std::isnan(a[e]), std::isnan(b[e])) << e;
      if (std::isnan(a[e])) continue;
      ++written;
      EXPECT_NEAR(b[e], a[e], 1e-15 * std::fabs(a[e])) << e;
    }
    // Shells of 4, 4, 1 and 1 functions must fill 16 entries, for example.
    EXPECT_EQ(written, c.n[0] * c.n[1] * c.n[2] * c.n[3]);
    EXPECT_NEAR(mb, ma, 1e-15 * ma);
  }
}

TEST(DensityFactors, OpenShellCoulombAndAlphaExchange) {
  std::mt19937_64 rng(13);
  const int32_t nbf = 6;
  std::vector<double> Da, Db;
  random_symmetric(rng, nbf, Da);
  random_symmetric(rng, nbf, Db);
  const auto at = [nbf](const std::vector<double>& M, int32_t r, int32_t c) { return M[(r - 1) + nbf * (c - 1)]; };
  double d[256], m = 0;
  // Counting from 0, the shells start at functions 1, 5, 6 and 5. An exchange scale of 0 leaves
  // the Coulomb product of the total densities times 1.5.
  fillopen_(0, 4, 5, 4, 4, 1, 1, 1, 1.5, Da.data(), Db.data(), d, m, nbf, 0.0);
  for (int32_t a = 0; a < 4; ++a)
    EXPECT_DOUBLE_EQ(d[64 * a], 1.5 * (at(Da, 1 + a, 5) + at(Db, 1 + a, 5)) * (at(Da, 6, 5) + at(Db, 6, 5)));
  std::vector<double> zero(Db.size(), 0.0);
  // The quartet (6 5|6 5) with zero beta: Coulomb is D(6,5) squared, and exchange is half the sum
  // of its two index pairings, here from alpha alone.
  fillopen_(5, 4, 5, 4, 1, 1, 1, 1, 1.0, Da.data(), zero.data(), d, m, nbf, 1.0);
  const double coul = at(Da, 6, 5) * at(Da, 6, 5);
  const double exch = 0.5 * (at(Da, 6, 5) * at(Da, 5, 6) + at(Da, 6, 6) * at(Da, 5, 5));
  EXPECT_DOUBLE_EQ(d[0], coul - exch);
  // With a single entry the reported maximum is its magnitude.
  EXPECT_DOUBLE_EQ(m, std::fabs(d[0]));
}

// Entries a class does not write, and the beta density of a closed shell,
// are never read.
TEST(DensityFactors, UnwrittenEntriesAreNeverRead) {
  DriverJob j = s_molecule(14);
  // An s quartet writes one factor. run() does not clear this storage, so a kernel reading another
  // entry would carry the NaN into the gradient, as would any use of the NaN beta density.
  std::fill(std::begin(j.work.dfac), std::end(j.work.dfac), kNaN);
  for (double v : j.run()) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace

namespace {

// H4 of the psi4 reference runs, psi4's own 6-31G numbers through the oracle,
// screens at zero: the remaining difference is the Boys table's.
TEST(Twldrv, H4InPsi4sBasisMatchesPsi4Closely) {
  const double b = 0.529177249;  // angstrom per bohr
  struct Case {
    const char* dens;
    const char* block;
    double xfac;
  };
  // The closed shell appears twice because each exchange scale has its own reference block.
  const Case cases[] = {{"h4_rhf", "twoe xfac=1", 1.0}, {"h4_uhf", "twoe xfac=1", 1.0}, {"h4_rhf", "twoe xfac=0.5", 0.5}};
  for (const Case& c : cases) {
    DriverJob j;
    j.b.atoms = {{"H", {0.0, 0.0, 0.0}}, {"H", {0.74 / b, 0.0, 0.0}}, {"H", {0.3 / b, 1.1 / b, 0.2 / b}},
                 {"H", {0.9 / b, 1.3 / b, 0.9 / b}}};
    j.b.shells = ov::oracle::make_basis(j.b.atoms, ov::oracle::fixture("6-31g.gbs"), false);
    j.tables();
    const std::string dir = DERIV_TESTDATA;
    const auto dens = ov::tools::read_density_file(dir + "/" + c.dens + ".dens");
    // The driver indexes the densities by nbf, so a file of another size must stop the test before
    // it is used.
    ASSERT_EQ(dens.n, j.b.nbf);
    j.D = dens.P;
    if (dens.open_shell) {
      j.Db = dens.Pb;
      j.open = -1;
    }
    j.xfac = c.xfac;
    ov::deriv::set_screens_off_for_testing(true);
    const auto g = j.run();
    ov::deriv::set_screens_off_for_testing(false);
    const auto want = ov::tools::reference_block(dir + "/" + c.dens + ".ref", c.block);
    ASSERT_EQ(want.size(), g.size());
    for (size_t e = 0; e < g.size(); ++e) EXPECT_NEAR(g[e], want[e], 3e-8) << c.dens << " " << c.block << " " << e;
  }
}

}  // namespace

namespace {

constexpr double kBohr = 0.529177249;  // angstrom per bohr

// A molecule of the psi4 reference runs in psi4's own 6-31G numbers (the
// oracle's fixture), with its psi4 density.
DriverJob psi4_job(const std::vector<ov::oracle::Atom>& angstrom, const std::string& dens, double xfac) {
  DriverJob j;
  for (auto a : angstrom) {
    // The coordinates are converted first because the basis and the tables are made from the atoms
    // in bohr.
    for (double& x : a.xyz) x /= kBohr;
    j.b.atoms.push_back(a);
  }
  j.b.shells = ov::oracle::make_basis(j.b.atoms, ov::oracle::fixture("6-31g.gbs"), false);
  j.tables();
  const auto d = ov::tools::read_density_file(std::string(DERIV_TESTDATA) + "/" + dens + ".dens");
  // EXPECT and not ASSERT, since a gtest ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(d.n, j.b.nbf) << dens;
  j.D = d.P;
  if (d.open_shell) {
    j.Db = d.Pb;
    j.open = -1;
  }
  j.xfac = xfac;
  return j;
}

double largest_of(const std::vector<double>& g) {
  double m = 0.0;
  for (double v : g) m = std::max(m, std::fabs(v));
  return m;
}

// Translational invariance: the sum over the atoms vanishes.
void expect_sums_to_zero(const std::vector<double>& g, const std::string& what) {
  // The driver gives the fourth atom minus the sum of the other three, so the total vanishes up to
  // rounding whatever a kernel returns. This tests the scatter into the gradient, not the
  // integrals.
  for (int32_t q = 0; q < 3; ++q) {
    double s = 0.0;
    for (size_t a = 0; a < g.size() / 3; ++a) s += g[3 * a + q];
    EXPECT_NEAR(s, 0.0, 1e-12 * largest_of(g)) << what << " " << q;
  }
}

// The H atoms are 120 degrees apart about z: 0.9377 cos 120 = -0.46885 and 0.9377 sin 120 =
// 0.81207.
const std::vector<ov::oracle::Atom> kNH3 = {{"N", {0, 0, 0}},
                                            {"H", {0.9377, 0, -0.3816}},
                                            {"H", {-0.46885, 0.8120720211, -0.3816}},
                                            {"H", {-0.46885, -0.8120720211, -0.3816}}};
// Flat in z, while the planar kernels look at y. Quartets on C and the first H alone, both at y =
// 0, can use them; those with another H cannot.
const std::vector<ov::oracle::Atom> kCH3 = {{"C", {0, 0, 0}},
                                            {"H", {1.079, 0, 0}},
                                            {"H", {-0.5395, 0.9344414107, 0}},
                                            {"H", {-0.5395, -0.9344414107, 0}}};
// Both O atoms and the first H lie at y = 0 and the second H does not, so planar and general
// kernels both take part.
const std::vector<ov::oracle::Atom> kH2O2 = {{"O", {0, 0, 0.7375}},
                                             {"O", {0, 0, -0.7375}},
                                             {"H", {0.9467, 0, 0.8170}},
                                             {"H", {-0.3470, 0.8808, -0.8170}}};
// The three y values all differ, so no quartet on two or more atoms passes the planar test.
const std::vector<ov::oracle::Atom> kHO2 = {{"O", {0, 0, 0}}, {"O", {0.3, 0.5, 1.2}}, {"H", {0.9, -0.3, -0.2}}};
// water_g1 of the engine's tests: O 0 0 0; H +-1.43 0 1.11 bohr.
const std::vector<ov::oracle::Atom> kWater = {
    {"O", {0, 0, 0}}, {"H", {1.43 * kBohr, 0, 1.11 * kBohr}}, {"H", {-1.43 * kBohr, 0, 1.11 * kBohr}}};

struct Psi4Case {
  const char* name;
  const std::vector<ov::oracle::Atom>* atoms;
  const char* dens;
  double xfac;
  // Names the section of the .ref file to compare with; it has to match xfac.
  const char* block;
  double tol;  // screens at zero
};

// Screens at zero the rest is the Boys table's: about 2.4e-8, except H2O2
// (1.3e-6, the T >= 15 asymptotic form of its long O-H distances).  With the
// screens about 5e-6 at most.
const Psi4Case kPsi4Cases[] = {
    {"NH3", &kNH3, "nh3e_rhf", 1.0, "twoe xfac=1", 5e-8},   {"NH3 XFAC=0.5", &kNH3, "nh3e_rhf", 0.5, "twoe xfac=0.5", 5e-8},
    {"CH3", &kCH3, "ch3_uhf", 1.0, "twoe xfac=1", 5e-8},    {"H2O2", &kH2O2, "h2o2_rhf", 1.0, "twoe xfac=1", 3e-6},
    {"HO2", &kHO2, "ho2_uhf", 1.0, "twoe xfac=1", 5e-8},    {"water", &kWater, "water_rhf", 1.0, "twoe xfac=1", 5e-8},
};

TEST(Twldrv, SpMoleculesInPsi4sBasisMatchPsi4) {
  for (const Psi4Case& c : kPsi4Cases) {
    DriverJob j = psi4_job(*c.atoms, c.dens, c.xfac);
    const auto want = ov::tools::reference_block(std::string(DERIV_TESTDATA) + "/" + c.dens + ".ref", c.block);
    const auto screened = j.run();
    ov::deriv::set_screens_off_for_testing(true);
    const auto exact = j.run();
    ov::deriv::set_screens_off_for_testing(false);
    ASSERT_EQ(want.size(), exact.size()) << c.name;
    for (size_t e = 0; e < want.size(); ++e) {
      EXPECT_NEAR(exact[e], want[e], c.tol) << c.name << " " << e;
      // One looser bound serves all molecules here, because the screens add their own error to
      // that of the tables.
      EXPECT_NEAR(screened[e], want[e], 1e-5) << c.name << " " << e;
    }
    expect_sums_to_zero(screened, c.name);
    expect_sums_to_zero(exact, c.name);
  }
}

// Water in C2v, one quartet per orbit, completed by the four operations
// (each a change of sign of some axes), equals the run without symmetry.
TEST(Twldrv, WaterOrbitsCompletedByC2vGiveTheFullGradient) {
  DriverJob j = psi4_job(kWater, "water_rhf", 1.0);
  // The identity comes first, as orbit_weight requires. The molecule lies at y = 0, so {1, -1, 1}
  // fixes every atom and no quartet has a weight above 1/2.
  const std::array<double, 3> signs[4] = {{1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}};
  const int32_t natoms = 3, nops = 4;
  std::vector<int32_t> map_in(48 * natoms, 0);
  std::vector<double> op_mat(9 * nops, 0.0);
  for (int32_t g = 0; g < nops; ++g) {
    for (int32_t r = 0; r < 3; ++r) op_mat[9 * g + 4 * r] = signs[g][r];
    for (int32_t a = 0; a < natoms; ++a)
      for (int32_t b2 = 0; b2 < natoms; ++b2) {
        bool same = true;
        for (int32_t r = 0; r < 3; ++r)
          same = same && std::fabs(signs[g][r] * j.b.atoms[a].xyz[r] - j.b.atoms[b2].xyz[r]) < 1e-9;
        if (same) map_in[48 * a + g] = b2 + 1;
      }
  }
  std::vector<int32_t> atom_map(48 * natoms), inverse(nops), scratch(natoms + 1);
  std::vector<double> pmat(9 * nops), dc(36 * nops), dp(36 * nops);
  getsymi_(natoms, nops, map_in.data(), op_mat.data(), j.b.e.nshell, j.b.e.shell_info.data(), atom_map.data(),
           j.shell_map.data(), inverse.data(), pmat.data(), dc.data(), dp.data(), scratch.data());
  // The density is used as read, without averaging over the operations, so the comparison needs
  // the stored density to have the symmetry itself.
  const auto full = j.run();
  j.symmetry = -1;
  j.nop = nops;
  const auto part = j.run();
  std::vector<double> done(full.size(), 0.0);
  for (int32_t g = 0; g < nops; ++g)
    for (int32_t a = 0; a < natoms; ++a)
      for (int32_t r = 0; r < 3; ++r) done[3 * (atom_map[48 * a + g] - 1) + r] += signs[g][r] * part[3 * a + r];
  const double big = largest_of(full);
  EXPECT_GT(big, 1.0);
  for (size_t e = 0; e < full.size(); ++e) EXPECT_NEAR(done[e], full[e], 1e-12 * big) << e;
  expect_sums_to_zero(done, "water C2v");
}

}  // namespace

namespace {

// The two-electron energy 1/2 sum D D (mn|ls) - 1/4 sum D D (ml|ns) of a
// closed shell, from the supermatrix get2e_ fills at the job's geometry.
double get2e_energy(const std::vector<ov::oracle::Shell>& shells, const std::vector<ov::oracle::Atom>& atoms,
                    const std::vector<double>& D) {
  ov::twoint::testing::IncoreJob job(shells, atoms);
  const auto sm = job.get2e();
  const int32_t n = job.nbf;
  // Holds every ordered index quadruple, n to the fourth power of them: 50625 for the 15 functions
  // of NH3.
  std::vector<double> T(static_cast<size_t>(n) * n * n * n);
  const auto put = [&](int32_t i, int32_t j, int32_t k, int32_t l, double v) {
    T[((static_cast<size_t>(i) * n + j) * n + k) * n + l] = v;
  };
  ov::twoint::testing::for_each_element(job, [&](int32_t i, int32_t j, int32_t k, int32_t l, size_t at) {
    // Spreads each stored element over its eight equivalent index orders. When indices coincide
    // some orders are the same, which does no harm because put() assigns and does not add.
    const int32_t p[8][4] = {{i, j, k, l}, {j, i, k, l}, {i, j, l, k}, {j, i, l, k},
                             {k, l, i, j}, {l, k, i, j}, {k, l, j, i}, {l, k, j, i}};
    for (const auto& q : p) put(q[0] - 1, q[1] - 1, q[2] - 1, q[3] - 1, sm[at]);
  });
  const auto t = [&](int32_t i, int32_t j, int32_t k, int32_t l) { return T[((static_cast<size_t>(i) * n + j) * n + k) * n + l]; };
  double e = 0.0;
  // The table is complete, so the plain sum needs no permutational factors. The exchange term
  // reads the densities as (m l)(v s), the closed-shell form.
  for (int32_t m = 0; m < n; ++m)
    for (int32_t v = 0; v < n; ++v)
      for (int32_t l = 0; l < n; ++l)
        for (int32_t s = 0; s < n; ++s)
          e += (0.5 * D[m + n * v] * D[l + n * s] - 0.25 * D[m + n * l] * D[v + n * s]) * t(m, v, l, s);
  return e;
}

// The engine's own integrals, differentiated by central differences with
// the psi4 density held fixed (6-31G has no d: no planar kernel switches in).
// Measured: NH3 1.8e-6 with the screens, 4.4e-9 without; H2O2 4.7e-6 and
// 1.3e-6 (the T >= 15 asymptotic Boys form), its displacements off the plane
// now as accurate as the rest.
TEST(Twldrv, GradientIsTheDerivativeOfTheEnginesOwnEnergy) {
  for (const auto* mol : {&kNH3, &kH2O2}) {
    const bool nh3 = mol == &kNH3;
    DriverJob j = psi4_job(*mol, nh3 ? "nh3e_rhf" : "h2o2_rhf", 1.0);
    const auto screened = j.run();
    ov::deriv::set_screens_off_for_testing(true);
    const auto exact = j.run();
    ov::deriv::set_screens_off_for_testing(false);
    const double h = 1e-4;
    std::vector<ov::oracle::Atom> at = j.b.atoms;
    double err_s = 0.0, err_e = 0.0;
    for (size_t a = 0; a < at.size(); ++a)
      for (int32_t x = 0; x < 3; ++x) {
        const double keep = at[a].xyz[x];
        at[a].xyz[x] = keep + h;
        // Basis and integrals are made afresh for each displaced geometry, 4 * 3 * 2 = 24 energies
        // per molecule.
        const double up = get2e_energy(ov::oracle::make_basis(at, ov::oracle::fixture("6-31g.gbs"), false), at, j.D);
        at[a].xyz[x] = keep - h;
        const double down = get2e_energy(ov::oracle::make_basis(at, ov::oracle::fixture("6-31g.gbs"), false), at, j.D);
        at[a].xyz[x] = keep;
        const double ref = (up - down) / (2.0 * h);
        err_s = std::max(err_s, std::fabs(screened[3 * a + x] - ref));
        err_e = std::max(err_e, std::fabs(exact[3 * a + x] - ref));
      }
    // Both bounds are absolute: the screened run is allowed the error of the dropped terms, and
    // the exact run must come closer.
    EXPECT_LT(err_s, 1e-5) << (nh3 ? "NH3" : "H2O2");
    EXPECT_LT(err_e, 3e-6) << (nh3 ? "NH3" : "H2O2");
  }
}

}  // namespace
