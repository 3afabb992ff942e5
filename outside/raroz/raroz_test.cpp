/*
 * Builds molecules atom by atom, minimises them and compares energies, torsions, gradients,
 * Hessians and result codes with reference values or with properties that must hold. Most butane
 * tests go through run(), which creates a molecule, minimises it once and copies the results out
 * before freeing it; the drug molecules come from loadJob() and are freed by their Job. Atoms
 * count from 1 in calls to the library but from 0 in the coordinates that come back, so the x of
 * atom i is at 3 * (i - 1). Keywords must be set before each startMmMinimize, because that call
 * uses them up.
 */
#include "outside/raroz/raroz.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace orvane::raroz;

struct XyzAtom {
  int z;
  double xyz[3];
};

std::vector<XyzAtom> readXyz(const std::string& name) {
  std::ifstream in(std::string(RAROZ_TESTDATA) + "/" + name);
  int n = 0;
  in >> n;
  std::string line;
  // Ends the count line; the following call skips the title line.
  std::getline(in, line);
  std::getline(in, line);
  std::vector<XyzAtom> atoms(n);
  for (auto& a : atoms) {
    std::string el;
    in >> el >> a.xyz[0] >> a.xyz[1] >> a.xyz[2];
    // Butane needs two elements only, so whatever is not C is read as hydrogen.
    a.z = el == "C" ? 6 : 1;
  }
  return atoms;
}

// Butane bonds of the fixtures: C1-C2-C3-C4, then three, two, two, three hydrogens.
const int kBonds[][2] = {{1, 2}, {2, 3}, {3, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 8}, {2, 9},
                         {3, 10}, {3, 11}, {4, 12}, {4, 13}, {4, 14}};

// MMFF94 minima (kcal/mol), Open Babel 3.1.1's obminimize and obenergy of
// the minimisations below (conformers/torsifind/testdata/drug_reference.py).
constexpr double kParacetamolMinimum = -12.77641;
constexpr double kIbuprofenStartMinimum = 26.65343;

// OutputCallback is a plain function pointer without a user argument, so the captured text has to
// go to a global.
std::string g_text;
void capture(const char* text) { g_text += text; }

// Holds copies, because the library's result pointers belong to the molecule that run() frees. The
// Hessian stays empty unless FREQ was among the keywords.
struct Outcome {
  int rc;
  double energy;
  double maxGrad;
  std::vector<double> xyz;
  std::vector<double> hessian;
};

// A torsion to hold: four 1-based atoms and a signed angle. It takes effect only with CONSTRAIN or
// THAW among the keywords.
struct Hold {
  int a, b, c, d;
  double degrees;
};

// The default frozenAtom of 0 matches no atom, as they count from 1; a frozen atom is kept in
// place only when the keywords include PARTIAL. The keywords passed in are added to the OPT and
// PRINTLEV=1 given at creation.
Outcome run(const std::string& file, const char* keys, int frozenAtom = 0, std::vector<Hold> holds = {}) {
  const auto atoms = readXyz(file);
  int err = -1;
  // One slot more than there are atoms, since index 0 is not used.
  MmMolecule* m = createMmMolecule(static_cast<int>(atoms.size()) + 1, 13 + 10, "PRINTLEV=1 OPT", &err);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(err, 0);
  for (std::size_t i = 0; i < atoms.size(); ++i)
    setMmAtom(m, static_cast<int>(i) + 1, atoms[i].z, nullptr, 0, atoms[i].xyz,
              static_cast<int>(i) + 1 == frozenAtom);
  for (const auto& b : kBonds) setMmBond(m, b[0], b[1], 1);
  resetMmCons(m, 0);
  for (const Hold& h : holds) setMmCons(m, h.a, h.b, h.c, h.d, h.degrees, 0);
  EXPECT_EQ(setMmKeys(m, keys), 0);
  EXPECT_EQ(checkMmSanity(m), 0);
  // Null at the start, because a failed set-up returns without touching these pointers; the energy
  // then becomes NAN and the vectors stay empty.
  double* e = nullptr;
  double* x = nullptr;
  double* h = nullptr;
  int u1 = 0, u2 = 0, u3 = 0;
  Outcome r;
  r.rc = startMmMinimize(m, 0, &u1, &u2, &e, 0, &x, &u3, &h);
  r.energy = e != nullptr ? *e : NAN;
  r.maxGrad = lastMaxGradient(m);
  if (x != nullptr) r.xyz.assign(x, x + 3 * atoms.size());
  // 9 N^2 is (3N)^2: for the 14 atoms of butane 9 * 196 = 1764 = 42 * 42 values.
  if (h != nullptr) r.hessian.assign(h, h + 9 * atoms.size() * atoms.size());
  freeMmMolecule(m);
  freeFmercks();
  return r;
}

double signedTorsion(const std::vector<double>& x, int a, int b, int c, int d);
// Without the sign, mirror-image gauche forms compare equal, and an anti torsion of -179.9 reads
// 179.9 instead of missing 180 by almost a full turn.
double torsion(const std::vector<double>& x, int a, int b, int c, int d) {
  return std::fabs(signedTorsion(x, a, b, c, d));
}

// The signed torsion in degrees, in the convention of libraries/bondrot/vecgeom.h.
double signedTorsion(const std::vector<double>& x, int a, int b, int c, int d) {
  // The vector from atom i to atom j, both 1-based.
  auto v = [&](int i, int j, double* o) {
    for (int k = 0; k < 3; ++k) o[k] = x[3 * (j - 1) + k] - x[3 * (i - 1) + k];
  };
  double b1[3], b2[3], b3[3];
  v(a, b, b1), v(b, c, b2), v(c, d, b3);
  auto cross = [](const double* p, const double* q, double* o) {
    o[0] = p[1] * q[2] - p[2] * q[1], o[1] = p[2] * q[0] - p[0] * q[2], o[2] = p[0] * q[1] - p[1] * q[0];
  };
  double n1[3], n2[3], m1[3];
  cross(b1, b2, n1), cross(b2, b3, n2);
  // The middle bond is scaled to unit length so that m1 is as long as n1; otherwise the sine and
  // cosine terms given to atan2 would be on different scales.
  const double len = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  double u[3] = {b2[0] / len, b2[1] / len, b2[2] / len};
  cross(u, n1, m1);  // positive: c-d turned clockwise from a-b, looking from b to c
  const double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  // m1 . n2 equals |b2| (b1 . n2), the sine term of torsionAngle in raroz.cpp, so both functions
  // agree on the sign.
  const double yy = m1[0] * n2[0] + m1[1] * n2[1] + m1[2] * n2[2];
  return std::atan2(yy, xx) * 180.0 / M_PI;
}

// Eigenvalues of a symmetric n x n matrix by cyclic Jacobi rotations.
std::vector<double> eigenvalues(std::vector<double> a, int n) {
  // Each sweep visits every pair above the diagonal once. The loop ends when the squares of those
  // elements sum to less than 1e-22, or after 100 sweeps.
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
    if (off < 1e-22) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        // An element that is practically zero needs no rotation, and dividing by it below could
        // overflow.
        if (std::fabs(a[p * n + q]) < 1e-300) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2 * a[p * n + q]);
        // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation within 45 degrees.
        // For the block 2, 1 / 1, 2 theta is 0 and t is 1, and the diagonal becomes 1 and 3.
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns p and q first, then the rows: together they form J^T A J, which keeps the matrix
        // symmetric and its eigenvalues unchanged. One half alone would not.
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
      }
  }
  // The eigenvalues are left on the diagonal, in no particular order.
  std::vector<double> d(n);
  for (int i = 0; i < n; ++i) d[i] = a[i * n + i];
  return d;
}

// Reference: Open Babel 3.1.1 obminimize + obenergy (testdata/reference.sh).
TEST(Raroz, ButaneAntiMinimumMatchesOpenBabel) {
  const Outcome r = run("butane_anti.xyz", " OPT MMFF");
  EXPECT_EQ(r.rc, kMinimumFound);
  EXPECT_NEAR(r.energy, -5.07598, 0.01);
  EXPECT_LT(r.maxGrad, 1e-4);
  EXPECT_NEAR(torsion(r.xyz, 1, 2, 3, 4), 180.0, 0.5);
}

TEST(Raroz, ButaneGaucheMinimum) {
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF");
  EXPECT_EQ(r.rc, kMinimumFound);
  EXPECT_LT(r.maxGrad, 1e-4);
  // With RAROZ_DUMP set, the minimum is also written as an XYZ file to the path it holds.
  if (const char* out = std::getenv("RAROZ_DUMP")) {
    std::ofstream f(out);
    f.precision(10);
    f << "14\n\n";
    for (int i = 0; i < 14; ++i) f << (i < 4 ? "C " : "H ") << r.xyz[3 * i] << " " << r.xyz[3 * i + 1] << " " << r.xyz[3 * i + 2] << "\n";
  }
  // This is 0.78 kcal/mol above the anti minimum of -5.07598, far more than the tolerance, so a
  // run that slipped over to anti would fail here.
  EXPECT_NEAR(r.energy, -4.29380, 0.01);
  EXPECT_NEAR(torsion(r.xyz, 1, 2, 3, 4), 65.3, 1.0);
}

// The cap of two iterations ends the run before convergence, yet the energy and all 42 coordinates
// (3 for each of 14 atoms) must still be delivered.
TEST(Raroz, OutOfStepsGivesTwoAndStillAPoint) {
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF OPTCYCLE=2");
  EXPECT_EQ(r.rc, kOutOfSteps);
  EXPECT_TRUE(std::isfinite(r.energy));
  EXPECT_EQ(r.xyz.size(), 42u);
}

TEST(Raroz, FrozenAtomStaysPut) {
  const auto start = readXyz("butane_gauche.xyz");
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF PARTIAL", 4);
  EXPECT_EQ(r.rc, kMinimumFound);
  // Exact equality is meant: frozen coordinates are no variables of the minimiser, so not even
  // rounding may change them. Atom 4 starts at index 9.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.xyz[9 + k], start[3].xyz[k]);
}

TEST(Raroz, FreqHessianIsSymmetricAndTranslationInvariant) {
  const Outcome r = run("butane_anti.xyz", " OPT MMFF FREQ");
  ASSERT_EQ(r.hessian.size(), 42u * 42u);
  double big = 0;
  for (double v : r.hessian) big = std::max(big, std::fabs(v));
  for (int i = 0; i < 42; ++i)
    for (int j = 0; j < 42; ++j) EXPECT_NEAR(r.hessian[i * 42 + j], r.hessian[j * 42 + i], 1e-4 * big);
  for (int i = 0; i < 42; ++i)
    for (int k = 0; k < 3; ++k) {
      // Moving all atoms by the same step along one axis changes no force, so the entries of a row
      // that belong to that axis must sum to zero.
      double sum = 0;
      for (int a = 0; a < 14; ++a) sum += r.hessian[i * 42 + 3 * a + k];
      EXPECT_NEAR(sum, 0.0, 1e-4 * big);
    }
}

TEST(Raroz, HessianAtTheAntiMinimumHasSixZeroModes) {
  const Outcome r = run("butane_anti.xyz", " OPT MMFF FREQ");
  ASSERT_EQ(r.hessian.size(), 42u * 42u);
  // eigenvalues() expects a symmetric matrix, so the small differences between the two halves are
  // averaged out first.
  std::vector<double> sym(r.hessian);
  for (int i = 0; i < 42; ++i)
    for (int j = 0; j < 42; ++j) sym[i * 42 + j] = 0.5 * (r.hessian[i * 42 + j] + r.hessian[j * 42 + i]);
  const std::vector<double> ev = eigenvalues(sym, 42);
  double big = 0;
  for (double v : ev) big = std::max(big, std::fabs(v));
  int small = 0, positive = 0;
  for (double v : ev) {
    // A clearly negative value counts as neither small nor positive, so a saddle point would leave
    // fewer than 36 positive ones. The rotations are zero modes only where the gradient vanishes,
    // hence the minimisation before.
    if (std::fabs(v) < 1e-3 * big) ++small;
    else if (v > 0) ++positive;
  }
  EXPECT_EQ(small, 6);  // three translations and three rotations
  EXPECT_EQ(positive, 36);
}

// The torsion C1-C2-C3-C4 held at 90 degrees, with atom 1 frozen.
TEST(Raroz, ConstrainedTorsionHoldsAndFrozenAtomStays) {
  const auto start = readXyz("butane_gauche.xyz");
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF CONSTRAIN PARTIAL", 1, {{1, 2, 3, 4, 90.0}});
  EXPECT_EQ(r.rc, kMinimumFound);
  // The holding term is 1000 d^2, so a torque of 1 kcal/(mol rad) shifts the torsion by 1/2000
  // rad, about 0.03 degree; 0.5 leaves ample room.
  EXPECT_NEAR(torsion(r.xyz, 1, 2, 3, 4), 90.0, 0.5);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.xyz[k], start[0].xyz[k]);
  // Held away from the minimum, the force-field energy lies above gauche.
  EXPECT_GT(r.energy, -4.29380 + 0.1);
}

// A held value of -90 is met on the other side: the sign of the torsion counts.
TEST(Raroz, ConstrainedTorsionKeepsItsSign) {
  // From the anti start near 180 degrees the difference to -100 is 280, which std::remainder folds
  // to -80: the torsion turns 80 degrees across the wrap at 180. torsion() could not tell the
  // result from +100.
  const Outcome r = run("butane_anti.xyz", " OPT MMFF CONSTRAIN", 0, {{1, 2, 3, 4, -100.0}});
  EXPECT_EQ(r.rc, kMinimumFound);
  EXPECT_NEAR(signedTorsion(r.xyz, 1, 2, 3, 4), -100.0, 0.5);
}

TEST(Raroz, ThawedConstraintIsReleasedForTheFinalMinimisation) {
  // THAW=1 covers the single constraint and plain THAW covers all of them, so both leave nothing
  // held in the final minimisation. The second also shows that thawing works without CONSTRAIN.
  for (const char* keys : {" OPT MMFF CONSTRAIN PARTIAL THAW=1", " OPT MMFF THAW"}) {
    const Outcome r = run("butane_gauche.xyz", keys, 0, {{1, 2, 3, 4, 90.0}});
    EXPECT_EQ(r.rc, kMinimumFound) << keys;
    EXPECT_LT(r.maxGrad, 1e-4) << keys;
    EXPECT_NEAR(torsion(r.xyz, 1, 2, 3, 4), 65.3, 1.0) << keys;
    EXPECT_NEAR(r.energy, -4.29380, 0.01) << keys;
  }
}

// THAW=1 with two constraints under CONSTRAIN releases only the last one.
TEST(Raroz, ThawCountReleasesOnlyTheLastConstraints) {
  // Of the two constraints the 100 degree one comes first, so it is held in both minimisations,
  // while the one on atoms 5-1-2-3 is held in the first only.
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF CONSTRAIN THAW=1", 0,
                        {{1, 2, 3, 4, 100.0}, {5, 1, 2, 3, 180.0}});
  EXPECT_EQ(r.rc, kMinimumFound);
  EXPECT_NEAR(torsion(r.xyz, 1, 2, 3, 4), 100.0, 0.5);
}

// Keywords hold for one minimisation: a later plain run is unconstrained.
TEST(Raroz, KeywordsLastForOneMinimisation) {
  const auto atoms = readXyz("butane_gauche.xyz");
  int err = 0;
  MmMolecule* m = createMmMolecule(15, 23, "PRINTLEV=1 OPT", &err);
  for (std::size_t i = 0; i < atoms.size(); ++i)
    setMmAtom(m, static_cast<int>(i) + 1, atoms[i].z, nullptr, 0, atoms[i].xyz, 0);
  for (const auto& b : kBonds) setMmBond(m, b[0], b[1], 1);
  setMmCons(m, 1, 2, 3, 4, 90.0, 0);
  double *e = nullptr, *x = nullptr, *h = nullptr;
  ASSERT_EQ(setMmKeys(m, " OPT MMFF CONSTRAIN FREQ"), 0);
  ASSERT_EQ(startMmMinimize(m, 0, nullptr, nullptr, &e, 0, &x, nullptr, &h), kMinimumFound);
  EXPECT_NE(h, nullptr);
  // Copied at once, because the next minimisation replaces the coordinates behind x.
  std::vector<double> held(x, x + 42);
  EXPECT_NEAR(torsion(held, 1, 2, 3, 4), 90.0, 0.5);
  // The constraint is still stored in the molecule; it is not applied merely because CONSTRAIN is
  // not given again. The run starts from the atoms as set, not from the held result.
  ASSERT_EQ(setMmKeys(m, " OPT MMFF"), 0);
  ASSERT_EQ(startMmMinimize(m, 0, nullptr, nullptr, &e, 0, &x, nullptr, &h), kMinimumFound);
  EXPECT_EQ(h, nullptr);
  std::vector<double> free(x, x + 42);
  EXPECT_NEAR(torsion(free, 1, 2, 3, 4), 65.3, 1.0);
  freeMmMolecule(m);
}

// A molecule of the conformer-search fixtures (conformers/torsifind/testdata):
// the atoms of a job input and the bonds of its HESSIAN block.
struct Job {
  MmMolecule* m = nullptr;
  std::vector<XyzAtom> atoms;
  std::vector<std::array<int, 3>> bonds;
  // Frees the molecule on every way out of a test, including a failed ASSERT. A copied Job would
  // free it twice, so loadJob fills one by reference.
  ~Job() { freeMmMolecule(m); }
};

// Returns void because the ASSERT macros of GoogleTest can be used only in functions that do.
void loadJob(const std::string& name, Job& job) {
  std::ifstream in(std::string(DRUG_TESTDATA) + "/" + name + ".ovinput");
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);  // keywords, title, charge
  while (std::getline(in, line) && line.rfind("ENDCART", 0) != 0) {
    XyzAtom a{};
    std::istringstream(line) >> a.z >> a.xyz[0] >> a.xyz[1] >> a.xyz[2];
    job.atoms.push_back(a);
  }
  std::vector<std::array<int, 3>>& bonds = job.bonds;
  std::getline(in, line);  // HESSIAN, then the types
  // The types stand twelve to a line, and the division rounds up: 20 atoms give 31 / 12 = 2 lines
  // to skip, 33 atoms give 3.
  for (std::size_t i = 0; i < (job.atoms.size() + 11) / 12; ++i) std::getline(in, line);
  while (std::getline(in, line) && line.rfind("ENDHESS", 0) != 0) {
    std::array<int, 3> b{};
    // Two 1-based atoms and the bond order, passed on unchanged; setup() in raroz.cpp marks order
    // 5 as aromatic.
    std::istringstream(line) >> b[0] >> b[1] >> b[2];
    bonds.push_back(b);
  }
  ASSERT_FALSE(job.atoms.empty()) << name;
  int err = -1;
  job.m = createMmMolecule(static_cast<int>(job.atoms.size()) + 1, static_cast<int>(bonds.size()) + 10,
                           "PRINTLEV=1 OPT", &err);
  ASSERT_EQ(err, 0);
  for (std::size_t i = 0; i < job.atoms.size(); ++i)
    setMmAtom(job.m, static_cast<int>(i) + 1, job.atoms[i].z, nullptr, 0, job.atoms[i].xyz, 0);
  for (const auto& b : bonds) setMmBond(job.m, b[0], b[1], b[2]);
}

// The gradient the minimiser follows is that of the energy it reports,
// within 1e-5 kcal/(mol A) of central differences: Open Babel's own
// out-of-plane gradient is 17 % off on paracetamol's amide nitrogen, which
// left every minimisation stuck above 0.02 kcal/(mol A).
TEST(Raroz, GradientIsTheEnergysOwn) {
  for (const char* name : {"paracetamol", "ibuprofen"}) {
    Job job;
    loadJob(name, job);
    std::vector<double> g;
    ASSERT_TRUE(std::isfinite(mmEnergy(job.m, &g))) << name;
    ASSERT_EQ(g.size(), 3 * job.atoms.size());
    const double h = 1e-5;
    double worst = 0;
    for (std::size_t a = 0; a < job.atoms.size(); ++a)
      for (int k = 0; k < 3; ++k) {
        double e[2];
        for (int side = 0; side < 2; ++side) {
          double xyz[3] = {job.atoms[a].xyz[0], job.atoms[a].xyz[1], job.atoms[a].xyz[2]};
          xyz[k] += side == 0 ? h : -h;
          // Overwrites the atom in place. mmEnergy sets up the force field anew from the stored
          // atoms, so each call sees the displaced position.
          setMmAtom(job.m, static_cast<int>(a) + 1, job.atoms[a].z, nullptr, 0, xyz, 0);
          e[side] = mmEnergy(job.m, nullptr);
        }
        // Puts the atom back before the next coordinate is displaced; otherwise the differences
        // would be taken at a point other than that of g.
        setMmAtom(job.m, static_cast<int>(a) + 1, job.atoms[a].z, nullptr, 0, job.atoms[a].xyz, 0);
        worst = std::max(worst, std::fabs(g[3 * a + k] - (e[0] - e[1]) / (2 * h)));
      }
    EXPECT_LT(worst, 1e-5) << name;
  }
}

// From the fixtures' start, within the conformer search's OPTCYCLE
// (10 + 2.5 atoms quasi-Newton iterations), to the minimum Open Babel's
// obminimize keeps (conformers/torsifind/testdata/drug_reference.py).
TEST(Raroz, DrugMinimaWithinTheSearchsCycleLimit) {
  const struct {
    const char* name;
    // The limits follow 10 + 2.5 per atom: 60 for the 20 atoms of paracetamol, and 92.5 cut to 92
    // for the 33 of ibuprofen.
    const char* cycles;
    double energy;
  } cases[] = {{"paracetamol", " OPT MMFF OPTCYCLE=60", kParacetamolMinimum},
               {"ibuprofen", " OPT MMFF OPTCYCLE=92", kIbuprofenStartMinimum}};
  for (const auto& c : cases) {
    Job job;
    loadJob(c.name, job);
    ASSERT_EQ(setMmKeys(job.m, c.cycles), 0);
    double *e = nullptr, *x = nullptr, *h = nullptr;
    EXPECT_EQ(startMmMinimize(job.m, 0, nullptr, nullptr, &e, 0, &x, nullptr, &h), kMinimumFound) << c.name;
    EXPECT_LT(lastMaxGradient(job.m), 1e-4) << c.name;
    // The larger of the two limits; that each molecule keeps its own already follows from
    // kMinimumFound.
    EXPECT_LE(lastIterations(job.m), 92) << c.name;
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(*e, c.energy, 1e-3) << c.name;
    // RAROZ_DUMP=DIR writes the minimum as DIR/NAME_min.mol for the reference script.
    if (const char* dir = std::getenv("RAROZ_DUMP")) {
      std::ofstream f(std::string(dir) + "/" + c.name + "_min.mol");
      f << c.name << "\n  raroz_test\n\n";
      char line[96];
      std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", job.atoms.size(), job.bonds.size());
      f << line;
      for (std::size_t a = 0; a < job.atoms.size(); ++a) {
        const char* symbol = job.atoms[a].z == 1 ? "H" : job.atoms[a].z == 6 ? "C" : job.atoms[a].z == 7 ? "N" : "O";
        // The fields of a V2000 molfile have fixed widths, so the formats must keep their column
        // counts.
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", x[3 * a],
                      x[3 * a + 1], x[3 * a + 2], symbol);
        f << line;
      }
      for (const auto& b : job.bonds) {
        std::snprintf(line, sizeof line, "%3d%3d%3d  0  0  0  0\n", b[0], b[1], b[2]);
        f << line;
      }
      f << "M  END\n";
    }
  }
}

// SOPT converges ten times tighter; OPTCYCLE counts quasi-Newton iterations.
TEST(Raroz, StrictMinimumAndTheIterationLimit) {
  Job job;
  loadJob("paracetamol", job);
  ASSERT_EQ(setMmKeys(job.m, " SOPT MMFF"), 0);
  double *e = nullptr, *x = nullptr, *h = nullptr;
  EXPECT_EQ(startMmMinimize(job.m, 0, nullptr, nullptr, &e, 0, &x, nullptr, &h), kMinimumFound);
  EXPECT_LT(lastMaxGradient(job.m), 1e-5);
  for (int limit : {1, 3}) {
    Job again;
    loadJob("paracetamol", again);
    ASSERT_EQ(setMmKeys(again.m, (" OPT MMFF OPTCYCLE=" + std::to_string(limit)).c_str()), 0);
    EXPECT_EQ(startMmMinimize(again.m, 0, nullptr, nullptr, &e, 0, &x, nullptr, &h), kOutOfSteps);
    // The count must equal the limit exactly, which shows that restarts of the minimiser do not
    // begin counting again.
    EXPECT_EQ(lastIterations(again.m), limit);
    EXPECT_GT(lastMaxGradient(again.m), 1e-4);
  }
}

TEST(Raroz, MissingForceFieldsAreRefusedWithAText) {
  for (const char* keys : {" OPT SYBYL", " OPT CHARMM"}) {
    int err = 0;
    MmMolecule* m = createMmMolecule(2, 10, "PRINTLEV=1 OPT", &err);
    // Emptied first, so that the text found below comes from this keyword and not from the round
    // before.
    g_text.clear();
    MMSetOutputCB(capture);
    EXPECT_EQ(setMmKeys(m, keys), 1) << keys;
    EXPECT_NE(g_text.find("is not available in this build\n"), std::string::npos);
    // The callback is global to the library and would otherwise go on collecting the output of
    // later tests.
    MMSetOutputCB(nullptr);
    freeMmMolecule(m);
  }
}

TEST(Raroz, BadSetUpFailsWithOne) {
  int err = 0;
  // Slots for atoms 1 and 2, of which only the first is set. checkMmSanity drops the unset slot at
  // the end, leaves one atom and so rejects the bond to 7.
  MmMolecule* m = createMmMolecule(3, 10, "PRINTLEV=1 OPT", &err);
  const double xyz[3] = {0, 0, 0};
  setMmAtom(m, 1, 6, nullptr, 0, xyz, 0);
  setMmBond(m, 1, 7, 1);  // no atom 7
  EXPECT_NE(checkMmSanity(m), 0);
  double* e = nullptr;
  double* x = nullptr;
  double* h = nullptr;
  // startMmMinimize repeats the check itself, so a caller that ignores checkMmSanity still gets
  // kFailedSetup.
  EXPECT_EQ(startMmMinimize(m, 0, nullptr, nullptr, &e, 0, &x, nullptr, &h), kFailedSetup);
  freeMmMolecule(m);
}

}  // namespace
