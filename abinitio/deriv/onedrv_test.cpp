// The one-electron gradient against central differences of the engine's own
// one-electron integrals (oneint_ through its harness) and of the oracle's
// textbook ones: every pair type, a
// shell with itself, translational invariance, a ghost nucleus, the open- and
// closed-shell densities, the symmetry share, and the guards.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/intbase/oracle/oneint.h"
#include "utils/alloc.h"
#include "utils/test_support.h"

namespace {

namespace harness = ov::oneint::harness;

// Runs onedrv_ on small molecules with random shells and densities and compares the result with
// numerical derivatives or with a second run. Shell specifications are packed into basis arrays,
// which feed both the gradient and an energy built from the integrals with the same densities;
// moving one coordinate at a time in that energy gives the reference. The scratch arrays and Rys
// tables belong to the whole process and are set up by the first gradient for 16 atoms. A test
// that changes this capacity has to restore it.
struct ShellSpec {
  int32_t type, atom;
  std::vector<double> exps, c1, c2;  // c1: s (or d) coefficient, c2: p
};

// The engine reads the packed arrays in b, while the oracle's shells are built from the
// specifications, so both are kept.
struct Molecule {
  std::vector<int32_t> z;
  std::vector<double> xyz;  // bohr
  BasisArrays b;
  std::vector<ShellSpec> shells;
};

// Packs the shells in the given order, with four coefficients per primitive (s, p, d, 0) and five
// words per shell. Shells of 3 and 2 primitives get first primitives 1 and 4.
Molecule make(const std::vector<int32_t>& z, const std::vector<double>& xyz, const std::vector<ShellSpec>& shells) {
  Molecule m{z, xyz, {}, shells};
  for (const ShellSpec& s : shells) {
    // Taken before nprim grows, as the 1-based number of this shell's first primitive.
    const int32_t first = m.b.nprim + 1;
    for (size_t k = 0; k < s.exps.size(); ++k) {
      m.b.EXX.push_back(s.exps[k]);
      const double cs = s.type == 2 ? 0.0 : s.c1[k], cp = s.type == 1 ? s.c2[k] : 0.0, cd = s.type == 2 ? s.c1[k] : 0.0;
      m.b.CXX.insert(m.b.CXX.end(), {cs, cp, cd, 0.0});
    }
    m.b.nprim += static_cast<int32_t>(s.exps.size());
    m.b.shell_info.insert(m.b.shell_info.end(), {s.type, static_cast<int32_t>(s.exps.size()), first, s.atom, 0});
    m.b.nshell += 1;
    m.b.nbf += s.type == 0 ? 1 : (s.type == 1 ? 4 : 6);
  }
  return m;
}

// Random shells of 1-3 primitives, exponents 0.3-3, coefficients of both signs.
ShellSpec random_shell(std::mt19937& rng, int32_t type, int32_t atom) {
  std::uniform_int_distribution<int> np(1, 3);
  std::uniform_real_distribution<double> ex(0.3, 3.0), co(-1.0, 1.0);
  ShellSpec s{type, atom, {}, {}, {}};
  const int n = np(rng);
  // Three numbers are drawn per primitive whatever the type; make ignores c2 unless the shell is
  // of type 1.
  for (int k = 0; k < n; ++k) {
    s.exps.push_back(ex(rng));
    s.c1.push_back(co(rng));
    s.c2.push_back(co(rng));
  }
  return s;
}

// Packed triangles. P is the whole density of a closed shell but only one spin part of an open
// one, where Pb is added to it; W goes with the overlap.
struct Densities {
  std::vector<double> P, W, Pb;
};

// The values need not come from a real wave function, since the gradient is linear in the
// densities and the reference uses the same ones. Ten functions give 55 entries per array.
Densities random_densities(std::mt19937& rng, int32_t nbf) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const size_t n = static_cast<size_t>(nbf) * (nbf + 1) / 2;
  Densities d{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
  for (size_t k = 0; k < n; ++k) {
    d.P[k] = u(rng);
    d.W[k] = u(rng);
    d.Pb[k] = u(rng);
  }
  return d;
}

// The defaults mean a closed shell without symmetry, for which no shell images are read.
struct RunOptions {
  int32_t open_shell = 0, use_sym = 0, nop = 1;
  std::vector<int32_t> images;
};

// The gradient, written into *out when given (left as it is on an early end).
std::vector<double> gradient(const Molecule& m, const Densities& d, const RunOptions& o = {},
                             std::vector<double>* out = nullptr) {
  // Set-up once per process for 16 atoms (the guard test relies on it).
  if (onedrv_scratch.wpt == nullptr) {
    // Done only while wpt is null, so a capacity set later by a test stays in force for the calls
    // that follow.
    onedrv_0_(16);
    vrysinitg_();
  }
  const harness::DriverTables t = harness::driver_tables(m.b);
  const int32_t natoms = static_cast<int32_t>(m.z.size());
  // The -5 fill makes an entry that onedrv_ fails to write stand out from a true zero.
  std::vector<double> charges(m.z.begin(), m.z.end()), own(3 * m.z.size(), -5.0);
  std::vector<double>& g = out ? *out : own;
  OnedrvArgs a;
  a.open_shell = o.open_shell;
  a.natoms = natoms;
  a.charges = charges.data();
  a.coords = m.xyz.data();
  a.nshell = m.b.nshell;
  a.shell_info = m.b.shell_info.data();
  a.first_bf = t.first.data();
  a.exx = m.b.EXX.data();
  a.cwork = t.coef.data();
  a.use_sym = o.use_sym;
  a.nop = o.nop;
  // Null is enough when symmetry is off, because the images are read only inside the symmetry
  // branch.
  a.shell_images = o.images.empty() ? nullptr : o.images.data();
  a.nbf = m.b.nbf;
  a.npacked = static_cast<int64_t>(d.P.size());
  a.pair_index = t.pairs.data();
  a.density = d.P.data();
  // Passed for closed shells too, which lets a test put NaN there and show that it is not read.
  a.beta_density = d.Pb.data();
  a.wdensity = d.W.data();
  a.gradient = g.data();
  onedrv_(a);
  return g;
}

// Two references: agreement with oneint_ shows that gradient and integrals of the engine belong
// together, agreement with the oracle that both are right in themselves.
enum class Source { engine, oracle };

// S and H = T + V packed through the pair-index table, from oneint_ or from
// the oracle's textbook integrals.
harness::Result integrals(const Molecule& m, Source source, const std::vector<int32_t>& pairs) {
  if (source == Source::engine) return harness::run(m.z, m.xyz, m.b);
  std::vector<ov::oracle::Shell> shells;
  for (const ShellSpec& s : m.shells) {
    ov::oracle::Shell o;
    o.type = s.type;
    o.atom = s.atom;
    // The centre is read from the current coordinates, so displacing an atom moves its shells
    // along with its nucleus.
    for (int q = 0; q < 3; ++q) o.centre[static_cast<size_t>(q)] = m.xyz[static_cast<size_t>(3 * (s.atom - 1) + q)];
    o.exps = s.exps;
    const std::vector<double> zero(s.exps.size(), 0.0);
    // A d shell keeps its coefficients in c1, so they have to go to cd; the unused lists are zeros
    // of the same length.
    o.cs = s.type == 2 ? zero : s.c1;
    o.cp = s.type == 1 ? s.c2 : zero;
    o.cd = s.type == 2 ? s.c1 : zero;
    shells.push_back(o);
  }
  const std::vector<double> charges(m.z.begin(), m.z.end());
  const ov::oracle::OneElectron e = ov::oracle::one_electron(shells, charges, m.xyz);
  const int32_t n = e.n;
  harness::Result r{std::vector<double>(static_cast<size_t>(n) * (n + 1) / 2), {}};
  // Only gives H its size; the loop below overwrites the values.
  r.H = r.S;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      // The pair table is 1-based and packed, so (i, j) and (j, i) share a slot. The integrals are
      // symmetric, and the second write repeats the first.
      const size_t at = static_cast<size_t>(pairs[static_cast<size_t>(i + n * j)] - 1), ij = static_cast<size_t>(i * n + j);
      r.S[at] = e.S[ij];
      r.H[at] = e.T[ij] + e.V[ij];
    }
  return r;
}

// sum P (T + V) - sum W S over all function pairs, with the total density
// of an open shell summed.
double energy(const Molecule& m, const Densities& d, bool open, Source source) {
  const int32_t n = m.b.nbf;
  const harness::DriverTables t = harness::driver_tables(m.b);
  const harness::Result r = integrals(m, source, t.pairs);
  double e = 0.0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const size_t at = static_cast<size_t>(t.pairs[static_cast<size_t>((i - 1) + n * (j - 1))] - 1);
      // The loop covers j <= i only, so an off-diagonal pair counts twice: two functions give the
      // weights 1, 2, 1.
      const double f = i == j ? 1.0 : 2.0;
      const double p = open ? d.P[at] + d.Pb[at] : d.P[at];
      e += f * (p * r.H[at] - d.W[at] * r.S[at]);
    }
  return e;
}

// The densities stay fixed while the coordinates move, which is what the analytic gradient assumes
// as well. The molecule is taken by value, so the caller's coordinates are not disturbed.
std::vector<double> central_difference(Molecule m, const Densities& d, bool open, Source source) {
  // The truncation error goes as h * h = 1e-8, below the relative tolerance of 1e-7 used in the
  // comparison; a much smaller step would lose digits in ep - em.
  const double h = 1e-4;
  std::vector<double> g(m.xyz.size());
  for (size_t k = 0; k < m.xyz.size(); ++k) {
    const double x0 = m.xyz[k];
    m.xyz[k] = x0 + h;
    const double ep = energy(m, d, open, source);
    m.xyz[k] = x0 - h;
    const double em = energy(m, d, open, source);
    // Put back from the saved value, since adding and subtracting h could leave a rounding error
    // for the next coordinate.
    m.xyz[k] = x0;
    g[k] = (ep - em) / (2 * h);
  }
  return g;
}

// Gives the scale for relative tolerances; an empty vector gives 0, and a NaN entry is passed over
// because m < NaN is false.
double largest(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// ta and tb are types with ta <= tb, and ityp is the pair type the driver derives from them; here
// it only labels messages.
struct PairCase {
  int32_t ityp, ta, tb;
  bool self;
};

// The last three cases pair a shell with itself, which is possible only for equal types.
const std::vector<PairCase> kCases = {{1, 0, 0, false}, {2, 0, 1, false}, {3, 0, 2, false}, {4, 1, 1, false},
                                      {5, 1, 2, false}, {6, 2, 2, false}, {1, 0, 0, true},  {4, 1, 1, true},
                                      {6, 2, 2, true}};

// Atoms 1 and 2 1.1 bohr apart, atom 3 of charge 3 off the axis with one s
// shell; for a shell with itself, that shell alone on atom 1.
Molecule pair_molecule(std::mt19937& rng, const PairCase& c) {
  const std::vector<double> xyz = {0.1, -0.2, 0.3, 0.1, -0.2, 1.4, 0.9, 0.7, 0.5};
  std::vector<ShellSpec> shells;
  if (c.self) {
    shells.push_back(random_shell(rng, c.ta, 1));
  } else {
    shells.push_back(random_shell(rng, c.tb, 2));  // the higher type first: the driver orders the pair
    shells.push_back(random_shell(rng, c.ta, 1));
    // Three shells make six shell pairs, so each of these cases also runs the pairs with the third
    // shell and every shell with itself.
    shells.push_back(random_shell(rng, 0, 3));
  }
  return make({2, 1, 3}, xyz, shells);
}

TEST(Onedrv, EveryPairTypeMatchesCentralDifferencesOfTheIntegrals) {
  std::mt19937 rng(2024);
  for (const PairCase& c : kCases) {
    const Molecule m = pair_molecule(rng, c);
    const Densities d = random_densities(rng, m.b.nbf);
    for (int32_t open : {0, -1}) {
      const std::vector<double> g = gradient(m, d, {open, 0, 1, {}});
      double sum[3] = {0, 0, 0};
      for (Source source : {Source::engine, Source::oracle}) {
        const std::vector<double> fd = central_difference(m, d, open != 0, source);
        const double big = largest(fd);
        // Without a sizeable reference the relative tolerance would shrink towards zero and the
        // comparison would mean little.
        ASSERT_GT(big, 1e-3);
        for (size_t k = 0; k < g.size(); ++k)
          EXPECT_NEAR(g[k], fd[k], 1e-7 * big) << "type " << c.ityp << (c.self ? " self" : "") << " entry " << k
                                               << (source == Source::engine ? " oneint_" : " oracle");
      }
      const double big = largest(g);
      // Index k % 3 is the axis. Moving all atoms together changes nothing, so each axis sums to
      // zero, and far more tightly than the finite differences allow.
      for (size_t k = 0; k < g.size(); ++k) sum[k % 3] += g[k];
      for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-12 * big) << "type " << c.ityp;
    }
  }
}

// The added atom has charge 0 and no shells, so its weights vanish and its row must be exactly
// zero. The other rows are given a tolerance of rounding size.
TEST(Onedrv, GhostNucleusGetsAZeroRowAndChangesNothingElse) {
  std::mt19937 rng(5);
  const Molecule m = pair_molecule(rng, {6, 2, 2, false});
  const Densities d = random_densities(rng, m.b.nbf);
  Molecule ghost = m;
  ghost.z.push_back(0);
  ghost.xyz.insert(ghost.xyz.end(), {-0.8, 1.3, 0.2});
  const std::vector<double> g0 = gradient(m, d), g1 = gradient(ghost, d);
  const double big = largest(g0);
  for (size_t k = 0; k < g0.size(); ++k) EXPECT_NEAR(g1[k], g0[k], 1e-15 * big);
  for (size_t k = g0.size(); k < g1.size(); ++k) EXPECT_EQ(g1[k], 0.0);
}

TEST(Onedrv, ClosedShellNeverReadsTheBetaDensity) {
  std::mt19937 rng(6);
  const Molecule m = pair_molecule(rng, {5, 1, 2, false});
  Densities d = random_densities(rng, m.b.nbf);
  const std::vector<double> g0 = gradient(m, d);
  // A single NaN read into a sum would spread to the gradient, and NaN compares unequal even to
  // itself, so the equality below would fail.
  std::fill(d.Pb.begin(), d.Pb.end(), std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(gradient(m, d), g0);
}

TEST(Onedrv, NoShellsGiveAZeroGradient) {
  const Molecule m = make({1, 2}, {0, 0, 0, 0, 0, 1.5}, {});
  // With no shell pairs only the initial zeroing in onedrv_2_ acts, which must replace the -5
  // fill.
  const std::vector<double> g = gradient(m, {});
  for (double x : g) EXPECT_EQ(x, 0.0);
}

// A planar four-atom molecule, C2v about z in the xz plane: O-like atom on
// the axis, a pair of equivalent atoms and a second axis atom, each with
// shells that the operations map onto one another.  Operations: E, C2(z),
// sigma(xz), sigma(yz), as images of shells and of atoms, and as matrices.
TEST(Onedrv, SymmetryShareCompletesToTheFullGradient) {
  std::mt19937 rng(9);
  const std::vector<double> xyz = {0, 0, 0.2, 1.3, 0, 1.1, -1.3, 0, 1.1, 0, 0, -1.9};
  const ShellSpec s1 = random_shell(rng, 0, 1), d1 = random_shell(rng, 2, 1), p1 = random_shell(rng, 1, 1);
  // h3 copies the exponents and coefficients of h2 and differs only in its atom, so the operations
  // can swap shells 4 and 5.
  ShellSpec h2 = random_shell(rng, 1, 2), h3 = h2, s4 = random_shell(rng, 2, 4);
  h3.atom = 3;
  const Molecule m = make({8, 1, 1, 2}, xyz, {s1, d1, p1, h2, h3, s4});
  // A density invariant under the group: average a random one over the
  // operations by acting on the functions.
  const int32_t nbf = m.b.nbf;
  const harness::DriverTables t = harness::driver_tables(m.b);
  const double ops[4][3] = {{1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}};
  // All atoms have y = 0, so sigma(xz) moves none of them; C2(z) and sigma(yz) swap atoms 2 and 3
  // at x = 1.3 and -1.3.
  const int32_t atom_map[4][4] = {{1, 2, 3, 4}, {1, 3, 2, 4}, {1, 2, 3, 4}, {1, 3, 2, 4}};
  const int32_t shell_map[4][6] = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 5, 4, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 5, 4, 6}};
  // Function images: map (function -> function, sign) per operation.
  const int32_t pw[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  std::vector<int32_t> fmap(4 * static_cast<size_t>(nbf));
  std::vector<double> fsign(fmap.size());
  for (int g = 0; g < 4; ++g)
    for (int32_t s = 1; s <= m.b.nshell; ++s) {
      const int32_t type = m.b.type(s), lo = type == 2 ? 4 : 0, hi = type == 0 ? 0 : (type == 1 ? 3 : 9);
      for (int32_t k = lo; k <= hi; ++k) {
        // t.first is 1-based and the map 0-based, hence the -1; k - lo is the place of the
        // function in its shell.
        const int32_t from = t.first[static_cast<size_t>(s - 1)] + k - lo - 1;
        const int32_t to = t.first[static_cast<size_t>(shell_map[g][s - 1] - 1)] + k - lo - 1;
        double sign = 1.0;
        // Only odd powers change sign: under C2(z) the product xy keeps its sign, (-1)(-1) = 1,
        // while xz turns to -xz.
        for (int q = 0; q < 3; ++q)
          if (pw[k][q] % 2) sign *= ops[g][q];
        fmap[static_cast<size_t>(g * nbf + from)] = to;
        fsign[static_cast<size_t>(g * nbf + from)] = sign;
      }
    }
  std::vector<double> full(static_cast<size_t>(nbf) * nbf), wfull(full.size());
  std::uniform_real_distribution<double> u(-1, 1);
  for (int32_t i = 0; i < nbf; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      full[static_cast<size_t>(i * nbf + j)] = full[static_cast<size_t>(j * nbf + i)] = u(rng);
      wfull[static_cast<size_t>(i * nbf + j)] = wfull[static_cast<size_t>(j * nbf + i)] = u(rng);
    }
  Densities d{std::vector<double>(static_cast<size_t>(nbf) * (nbf + 1) / 2, 0.0), {}, {}};
  d.W = d.P;
  d.Pb = d.P;
  for (int32_t i = 0; i < nbf; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double p = 0, w = 0;
      // Averaging over all four operations makes the density invariant, because applying one more
      // operation only reorders the four terms. Without that the equivalent pairs would differ,
      // and one could not stand for the others.
      for (int g = 0; g < 4; ++g) {
        const size_t gi = static_cast<size_t>(g * nbf + i), gj = static_cast<size_t>(g * nbf + j);
        const size_t at = static_cast<size_t>(fmap[gi] * nbf + fmap[gj]);
        p += fsign[gi] * fsign[gj] * full[at] / 4;
        w += fsign[gi] * fsign[gj] * wfull[at] / 4;
      }
      const size_t at = static_cast<size_t>(t.pairs[static_cast<size_t>(i + nbf * j)] - 1);
      d.P[at] = p;
      d.W[at] = w;
    }
  // 48 rows per shell, the stride onedrv_2_ uses; only the first four are filled, matching nop =
  // 4.
  std::vector<int32_t> images(48 * static_cast<size_t>(m.b.nshell));
  for (int32_t s = 1; s <= m.b.nshell; ++s)
    for (int g = 0; g < 4; ++g) images[static_cast<size_t>(g + 48 * (s - 1))] = shell_map[g][s - 1];
  const std::vector<double> plain = gradient(m, d);
  const std::vector<double> share = gradient(m, d, {0, -1, 4, images});
  std::vector<double> done(plain.size(), 0.0);
  // Each operation carries the share of atom a to its image and flips the axes: under C2(z) an x
  // component of 0.5 on atom 2 adds -0.5 to atom 3.
  for (int g = 0; g < 4; ++g)
    for (int a = 0; a < 4; ++a)
      for (int q = 0; q < 3; ++q)
        done[static_cast<size_t>(3 * (atom_map[g][a] - 1) + q)] += ops[g][q] * share[static_cast<size_t>(3 * a + q)];
  const double big = largest(plain);
  for (size_t k = 0; k < plain.size(); ++k) EXPECT_NEAR(done[k], plain[k], 1e-12 * big) << k;
  // One operation with the flag on: the same numbers, bit for bit.
  EXPECT_EQ(gradient(m, d, {0, -1, 1, images}), plain);
}

// A code of -1 means that the callable returned without ending the job.
struct EndOf {
  int32_t code = -1;
  std::string text;
};

// The trap turns the end of the job into an exception caught here, so the test goes on; the text
// is collected after that and includes the final message.
template <class F>
EndOf run_to_end(F f) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  EndOf e;
  try {
    f();
  } catch (const ov::testing::ProcessEnd& end) {
    e.code = end.code;
  }
  e.text = out.text();
  return e;
}

TEST(Onedrv, TooManyAtomsOrANonFiniteCoordinateEndBeforeWriting) {
  std::mt19937 rng(1);
  const Molecule m = pair_molecule(rng, {2, 0, 1, false});
  const Densities d = random_densities(rng, m.b.nbf);
  (void)gradient(m, d);  // sets the scratch up for 16 atoms
  Molecule big = m;
  // 3 + 14 = 17 atoms, one more than the scratch holds.
  for (int k = 0; k < 14; ++k) {
    big.z.push_back(1);
    big.xyz.insert(big.xyz.end(), {2.0 + k, 0.0, 0.0});
  }
  // Passed in from outside, because an early end returns no vector and the test must still see
  // whether anything was written.
  std::vector<double> g(3 * big.z.size(), -5.0);
  EndOf e = run_to_end([&] { gradient(big, d, {}, &g); });
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.text.find("17 atoms exceed the capacity of 16 atoms"), std::string::npos) << e.text;
  for (double x : g) EXPECT_EQ(x, -5.0);
  Molecule bad = m;
  // Index 4 is the y coordinate of atom 2, since 4 / 3 + 1 = 2 in integer arithmetic.
  bad.xyz[4] = std::numeric_limits<double>::quiet_NaN();
  g.assign(9, -5.0);
  e = run_to_end([&] { gradient(bad, d, {}, &g); });
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.text.find("the coordinates of atom 2 are not finite numbers"), std::string::npos) << e.text;
  for (double x : g) EXPECT_EQ(x, -5.0);
}

TEST(Onedrv, ASecondSetUpGivesTheFirstBlocksBack) {
  std::mt19937 rng(3);
  const Molecule m = pair_molecule(rng, {5, 1, 2, false});
  const Densities d = random_densities(rng, m.b.nbf);
  const std::vector<double> first = gradient(m, d);  // sets the scratch up for 16 atoms
  // Measured after the first set-up, so it includes the blocks for 16 atoms that the next call has
  // to give back.
  const int64_t held = ovmemq_(1);
  onedrv_0_(16);
  EXPECT_EQ(ovmemq_(1), held) << "the same capacity again holds no more";
  onedrv_0_(40);
  const int64_t larger = ovmemq_(1);
  EXPECT_GT(larger, held);
  // Keeping the old blocks as well would need the words of 16 + 40 = 56 atoms, 3.5 times those of
  // 16, which this bound is meant to catch.
  EXPECT_LT(larger, 3 * held) << "40 atoms take 2.5 times the words of 16, and the old blocks are gone";
  EXPECT_EQ(onedrv_scratch.n, 40);
  EXPECT_EQ(gradient(m, d), first) << "the new blocks serve as the old ones did";
  // Back to the capacity the other tests of this program expect.
  onedrv_0_(16);
  EXPECT_EQ(ovmemq_(1), held);
  EXPECT_EQ(onedrv_scratch.n, 16);
}

}  // namespace
