// The in-core drivers on whole molecules: the integral oracle element by
// element, figures of Debian psi4 1.3.2 (testdata/incore_psi4_figures.py),
// the symmetry paths, the single-precision store, the timing line and the
// scratch checks.
#include "abinitio/twoint/incore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/twoint/incore_test_support.h"
#include "abinitio/twoint/trace.h"
#include "utils/output.h"
#include "utils/test_support.h"

using ov::oracle::Atom;
using ov::oracle::Shell;
using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;
using ov::twoint::testing::count_outside;
using ov::twoint::testing::d_functions;
using ov::twoint::testing::DiagonalOperation;
using ov::twoint::testing::IncoreJob;
using ov::twoint::testing::water_g1;
using ov::twoint::testing::water_g2;

namespace {

std::vector<Shell> water_basis(const std::vector<Atom>& atoms, bool pure) {
  return ov::oracle::make_basis(atoms, ov::oracle::fixture("6-31gs.gbs"), pure);
}

// The oracle's supermatrix of one case, computed once per process.
const std::vector<double>& oracle_supermatrix(const std::string& key, const std::vector<Shell>& shells) {
  static std::map<std::string, std::vector<double>> cache;
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, ov::oracle::supermatrix(ov::oracle::eri_tensor(shells))).first;
  return it->second;
}

// C2v of water at G1 with the molecule in the xz plane and the C2 axis on z:
// E, C2(z), sigma(xz), sigma(yz); C2(z) and sigma(yz), which turn x into -x,
// exchange the hydrogens.
std::vector<DiagonalOperation> c2v() {
  return {{{1, 1, 1}, {1, 2, 3}}, {{-1, -1, 1}, {1, 3, 2}}, {{1, -1, 1}, {1, 2, 3}}, {{-1, 1, 1}, {1, 3, 2}}};
}

void expect_relative(double got, double want, double tol) { EXPECT_NEAR(got, want, tol * std::fabs(want)); }

struct EngineExit {
  EngineExit() { OVSetExitCB(AbInitioExit); }
  ~EngineExit() { OVSetExitCB(nullptr); }
};

}  // namespace

TEST(incore, HydrogenMoleculeSupermatrix) {
  const std::vector<Atom> h2 = {{"H", {0, 0, 0}}, {"H", {0, 0, 1.4}}};
  IncoreJob job(ov::oracle::make_basis(h2, ov::oracle::fixture("sto-3g.gbs"), false), h2);
  const std::vector<double> sm = job.get2e();
  ASSERT_EQ(sm.size(), 6u);
  // (11|11), (11|21), (11|22), (21|21), (21|22), (22|22): Debian psi4 1.3.2
  // ao_eri (testdata/incore_psi4_figures.py), the closed forms of Szabo and
  // Ostlund, Modern Quantum Chemistry, ch. 3 (0.7746, 0.4441, 0.5697, 0.2970).
  const double want[6] = {0.774605943920, 0.444107658032, 0.569675925604,
                          0.297028540277, 0.444107658032, 0.774605943920};
  for (int e = 0; e < 6; ++e) EXPECT_NEAR(sm[e], want[e], 1e-11) << "position " << e + 1;
  const std::vector<int64_t> off = {0, 2, 3};  // off(p) = p(2 npair - p + 1)/2 - npair
  EXPECT_EQ(job.off, off);
}

TEST(incore, WaterAgainstTheOracleAndPsi4) {
  // J = sum (ii|kk), K = sum (ij|ij), F = sum (ij|kl)^2 over functions scaled
  // to unit self-overlap: Debian psi4 1.3.2 (testdata/incore_psi4_figures.py).
  struct Case {
    const char* label;
    bool g2, pure;
    int32_t nbf;
    size_t elements;
    double J, K, F;
  };
  const Case cases[] = {
      {"G1 cartesian", false, false, 19, 18145, 220.569016188276, 46.847896677161, 645.917794488313},
      {"G2 cartesian", true, false, 19, 18145, 220.575126531124, 46.873071501607, 646.794242110021},
      {"G1 pure", false, true, 18, 14706, 198.226159975624, 38.256082203998, 383.077193306979},
      {"G2 pure", true, true, 18, 14706, 198.226159975624, 38.256082203998, 383.077193306979},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Atom> atoms = c.g2 ? water_g2() : water_g1();
    const std::vector<Shell> shells = water_basis(atoms, c.pure);
    IncoreJob job(shells, atoms);
    ov::twoint::trace::Recorder rec;
    std::vector<double> sm;
    job.recorder = &rec;
    sm = job.get2e();
    job.recorder = nullptr;
    ASSERT_EQ(job.nbf, c.nbf);
    ASSERT_EQ(sm.size(), c.elements);

    const std::vector<double>& ref = oracle_supermatrix(c.label, shells);
    ASSERT_EQ(ref.size(), sm.size());
    EXPECT_EQ(count_outside(job, d_functions(shells), sm, ref, 5e-9), 0);

    const ov::oracle::Sums s = ov::oracle::sums(job.nbf, sm);
    expect_relative(s.J, c.J, 3e-7);
    expect_relative(s.K, c.K, 3e-7);
    expect_relative(s.F, c.F, 3e-7);

    // G1 lies in the xz plane: every block runs planar, so no class with a
    // planar kernel reaches its general one.  At G2 only the one-centre
    // blocks are planar.
    for (const auto& b : rec.blocks) EXPECT_EQ(b.mode, !c.g2 || b.kind == 'o' ? 3 : 1) << b.kind;
    if (!c.g2)
      for (int32_t cls : {7, 8, 13, 15, 16, 17, 18, 19, 20, 21}) {
        EXPECT_EQ(rec.general[cls], 0) << "class " << cls;
        EXPECT_GT(rec.planar[cls], 0) << "class " << cls;
      }
  }
}

TEST(incore, SymmetryPathsOfWaterInC2v) {
  for (bool pure : {false, true}) {
    SCOPED_TRACE(pure ? "pure" : "cartesian");
    const std::vector<Atom> atoms = water_g1();
    IncoreJob job(water_basis(atoms, pure), atoms);
    const std::vector<double> plain = job.get2e();
    const ov::oracle::Sums all = ov::oracle::sums(job.nbf, plain);

    // The identity alone through the skeleton loops: weight 1.0 everywhere.
    job.skeleton = -1;
    EXPECT_EQ(job.get2e(), plain);

    job.use_operations(c2v());
    ASSERT_EQ(job.nops, 4);
    ov::twoint::trace::Recorder rec;
    std::vector<double> skel;
    job.recorder = &rec;
    skel = job.get2e();
    job.recorder = nullptr;
    const ov::oracle::Sums s = ov::oracle::sums(job.nbf, skel);
    expect_relative(s.J, all.J, 1e-12);
    expect_relative(s.K, all.K, 1e-12);
    std::vector<std::pair<int32_t, double>> centres;
    for (const auto& b : rec.blocks)
      if (b.kind == 'o') centres.emplace_back(b.atoms[0], b.weight);
    // The highest-numbered hydrogen carries both, counted twice.
    const std::vector<std::pair<int32_t, double>> want = {{1, 1.0}, {3, 2.0}};
    EXPECT_EQ(centres, want);

    job.skeleton = 0;
    job.replicate = -1;
    const std::vector<double> rep = job.get2e();
    // An image block stands where the plain pass computed the quartet with
    // its shells in another order.  The s/sp kernels agree to rounding; the
    // d kernels only to their own accuracy (single-precision constants and
    // Gauss-Hermite nodes, and the planar ones treat the two electrons
    // differently), so d elements get the oracle tolerance.
    EXPECT_EQ(count_outside(job, d_functions(water_basis(atoms, pure)), rep, plain, 1e-12), 0);

    // The single-precision store of the same path.
    const std::vector<float> rep_sp = job.get2esp();
    int differ = 0;
    for (size_t e = 0; e < rep.size(); ++e) differ += rep_sp[e] != static_cast<float>(rep[e]);
    EXPECT_EQ(differ, 0);
  }
}

TEST(incore, SinglePrecisionRepeatAndCoreAgree) {
  const std::vector<Atom> atoms = water_g2();
  IncoreJob job(water_basis(atoms, false), atoms);
  const std::vector<double> first = job.get2e();
  const std::vector<float> single = job.get2esp();
  const std::vector<double> again = job.get2e();
  // get2e_ built the tables, so core2e_ finds them.
  const std::vector<double> core = job.core2e();
  EXPECT_EQ(again, first);
  EXPECT_EQ(core, first);
  ASSERT_EQ(single.size(), first.size());
  int differ = 0;
  for (size_t e = 0; e < first.size(); ++e) differ += single[e] != static_cast<float>(first[e]);
  EXPECT_EQ(differ, 0);
}

TEST(incore, TimingLineOnlyFromPrintLevelTwo) {
  const std::vector<Atom> h2 = {{"H", {0, 0, 0}}, {"H", {0, 0, 1.4}}};
  IncoreJob job(ov::oracle::make_basis(h2, ov::oracle::fixture("sto-3g.gbs"), false), h2);
  for (int32_t level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    job.control[1] = level;
    CapturedOutput out;
    job.get2e();
    const std::vector<std::string> lines = out.lines();
    if (level < 2) {
      EXPECT_TRUE(out.text().empty()) << out.text();
      continue;
    }
    ASSERT_EQ(lines.size(), 3u) << out.text();
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], "");
    const std::string head = "   Two-Electron Integral Time (sec) = ";
    ASSERT_EQ(lines[1].size(), head.size() + 8) << lines[1];
    EXPECT_EQ(lines[1].substr(0, head.size()), head);
    const std::string field = lines[1].substr(head.size());
    EXPECT_EQ(field[5], '.') << field;  // F8.2
    EXPECT_GE(std::stod(field), 0.0);
  }
}

TEST(incore, ScratchAndOperationLimits) {
  const std::vector<Atom> atoms = water_g1();
  IncoreJob job(water_basis(atoms, false), atoms);
  EngineExit engine;
  struct Case {
    const char* label;
    bool replicate;
    int32_t nops;
    int64_t words;
    int32_t code;  // 0: the pass runs
  };
  const Case cases[] = {
      {"plain, 4542 words", false, 1, 4542, 0}, {"plain, 4541 words", false, 1, 4541, 9},
      {"C2v, 43544 words", true, 4, 43544, 0},  {"C2v, 43543 words", true, 4, 43543, 9},
      {"49 operations", false, 49, 1000000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.nops == 4) job.use_operations(c2v());
    job.nops = c.nops;
    job.replicate = c.replicate ? -1 : 0;
    job.scratch_words = c.words;
    job.sm.assign(job.sm.size(), -1.0);
    ExitTrap trap;
    CapturedOutput out;
    try {
      job.get2e();
      EXPECT_EQ(c.code, 0) << "returned";
      EXPECT_NE(job.sm[0], -1.0);
      continue;
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.status, kEngineTag | static_cast<uint32_t>(c.code));
    }
    // Nothing reached the supermatrix.
    EXPECT_EQ(job.sm, std::vector<double>(job.sm.size(), -1.0));
    const std::vector<std::string> lines = out.lines();
    if (c.code == 9) {
      const std::string need = c.replicate ? "     43544" : "      4542";
      const std::string have = c.replicate ? "     43543" : "      4541";
      ASSERT_GE(lines.size(), 4u) << out.text();
      EXPECT_EQ(lines[0], "");
      EXPECT_EQ(lines[1], "  ***ERROR*** Insufficient scratch space to satisfy extension");
      EXPECT_EQ(lines[2], "      to " + need + " words. Current limit is " + have + " words.");
      EXPECT_EQ(lines[3], "            See EXTRAMEM keyword for more help");
    } else {
      EXPECT_NE(out.text().find("  Number of symmetry operations    49 exceeds maximum allowed  48"), std::string::npos)
          << out.text();
    }
  }
}

TEST(incoreDeathTest, TooLittleScratchEndsWithStatusNine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<Atom> h2 = {{"H", {0, 0, 0}}, {"H", {0, 0, 1.4}}};
  IncoreJob job(ov::oracle::make_basis(h2, ov::oracle::fixture("sto-3g.gbs"), false), h2);
  job.scratch_words = 4541;
  EXPECT_EXIT(
      {
        OVSetExitCB(AbInitioExit);
        ov::out::open_unit("/dev/stderr");
        job.get2e();
      },
      ::testing::ExitedWithCode(9), "Insufficient scratch space to satisfy extension");
}
