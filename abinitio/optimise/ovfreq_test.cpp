// The numerical Hessian on the analytic model potential, whose exact Hessian
// (hyper-dual numbers, testing/model_potential.h) is the reference: central
// differences agree to O(h^2), backward ones to O(h); symmetry on and off
// agree; the checkpoint archive, the restart and the failure paths.
#include "abinitio/optimise/ovfreq.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/optimise/testing/freq_harness.h"
#include "abinitio/optimise/testing/model_potential.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
using ov::opt::testing::FreqHarness;
using ov::opt::testing::freq_calls;
using ov::opt::testing::ModelPotential;

int64_t count_lines(const std::vector<std::string>& lines, const std::string& want) {
  return std::count(lines.begin(), lines.end(), want);
}
bool has_line(const std::vector<std::string>& lines, const std::string& want) { return count_lines(lines, want) > 0; }

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

double max_diff(const std::vector<double>& x, const std::vector<double>& y) {
  double worst = 0.0;
  for (size_t k = 0; k < x.size(); ++k) worst = std::max(worst, std::fabs(x[k] - y[k]));
  return worst;
}

// The gradients ovfreq_ hands to its gradient table, in order.
std::vector<std::vector<double>> printed;

class OvFreq : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovfreqXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    ov::cmdline::set_args({"orbitalis", "*PATH*" + T + "/job"});
    OVSetExitCB(AbInitioExit);
    freq_calls = {};
  }
  void TearDown() override {
    ov::opt::testing::install_model(nullptr);
    ov::cmdline::set_args({});
    fs::remove_all(T);
  }
  // Runs ovfreq_ on h with model m; the captured lines.
  std::vector<std::string> run(FreqHarness& h, const ModelPotential& m) {
    ov::opt::testing::install_model(&m);
    ov::testing::CapturedOutput out;
    ovfreq_(h.a);
    return out.lines();
  }
  // The same for a run that must end; its exit code.
  int32_t run_to_end(FreqHarness& h, const ModelPotential& m, std::vector<std::string>& lines) {
    ov::opt::testing::install_model(&m);
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    int32_t code = -1;
    try {
      ovfreq_(h.a);
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    lines = out.lines();
    return code;
  }
  // The model's exact Hessian at the harness geometry.
  static std::vector<double> exact(const FreqHarness& h, const ModelPotential& m) {
    std::vector<double> H(h.H.size());
    m.hessian(h.a.natoms, h.xyz.data(), H.data());
    return H;
  }
  std::string archive() const { return T + "/job.ovarchive"; }
  std::string T;
};

struct Molecule {
  const char* name;
  std::vector<int32_t> Z;
  std::vector<double> (*geometry)();
  ModelPotential (*model)();
  const char* group;
  int32_t order, nunique;
  int64_t calls;        // gradients of the symmetric central run
  int64_t first_calls;  // those of its first unique atom
};

const Molecule kMolecules[] = {
    {"water", {8, 1, 1}, ov::opt::testing::model_water_geometry, ov::opt::testing::water_model, "CNV", 2, 2, 9, 4},
    {"ammonia", {7, 1, 1, 1}, ov::opt::testing::model_ammonia_geometry, ov::opt::testing::ammonia_model, "CNV", 3, 2,
     10, 5},
};

TEST_F(OvFreq, CentralDifferencesMatchTheExactHessianWithAndWithoutSymmetry) {
  for (const Molecule& mol : kMolecules) {
    SCOPED_TRACE(mol.name);
    const ModelPotential m = mol.model();
    FreqHarness sym(mol.Z, mol.geometry(), true);
    ASSERT_EQ(std::string(sym.a.group), mol.group);
    ASSERT_EQ(sym.a.order, mol.order);
    freq_calls = {};
    const auto lines = run(sym, m);
    EXPECT_EQ(freq_calls.count, mol.calls);
    EXPECT_TRUE(has_line(lines, " Estimating Force Constant Matrix by central-differences"));
    EXPECT_TRUE(has_line(lines, " Hessian Estimation Complete"));
    EXPECT_EQ(std::string(sym.a.group), mol.group);  // the undisplaced group comes back

    FreqHarness plain(mol.Z, mol.geometry(), false);
    freq_calls = {};
    run(plain, m);
    EXPECT_EQ(freq_calls.count, 6 * int64_t{plain.a.natoms});
    EXPECT_EQ(std::string(plain.a.group), "C1 ");

    // The same geometry in both frames: symmetry off keeps the input frame.
    const std::vector<double> Hs = exact(sym, m), Hp = exact(plain, m);
    // h = 0.005 bohr: the truncation error h^2/6 g''' is a few 1e-6.
    EXPECT_LT(max_diff(sym.H, Hs), 2e-5);
    EXPECT_LT(max_diff(plain.H, Hp), 2e-5);
    // Same frame for the comparison of the two runs: turn the plain one by Q.
    const int n = sym.a.n;
    std::vector<double> turned(Hp.size());
    for (int a = 0; a < sym.a.natoms; ++a)
      for (int b = 0; b < sym.a.natoms; ++b)
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) {
            double v = 0.0;
            for (int t = 0; t < 3; ++t)
              for (int u = 0; u < 3; ++u)
                v += sym.Q[r + 3 * t] * plain.H[(3 * a + t) + n * (3 * b + u)] * sym.Q[s + 3 * u];
            turned[(3 * a + r) + n * (3 * b + s)] = v;
          }
    // The group average spreads the differences' own error (ammonia).
    EXPECT_LT(max_diff(turned, sym.H), 1e-5);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) EXPECT_NEAR(sym.H[i + n * j], sym.H[j + n * i], 1e-15);
  }
}

TEST_F(OvFreq, MirrorShortcutEqualsTheComputedBackwardGradient) {
  const ModelPotential m = ov::opt::testing::water_model();
  FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  h.iopt[kOptPrint] = 3;
  printed.clear();
  h.a.print_gradient = [](const int32_t& natoms, const int32_t*, const double* g) {
    printed.emplace_back(g, g + 3 * natoms);
  };
  const auto lines = run(h, m);
  // O on both mirror planes (x and y), the hydrogens on the plane of the
  // molecule only.
  EXPECT_EQ(count_lines(lines, " Skipping step back as equivalent to step up"), 3);
  EXPECT_TRUE(has_line(lines, " Finite-Difference step size is 0.005000 a.u."));
  EXPECT_TRUE(has_line(lines, " This system has   2 unique atoms"));
  EXPECT_TRUE(has_line(lines, " Displacing atom number:   1"));
  EXPECT_TRUE(has_line(lines, "  Forward X displacement"));
  EXPECT_TRUE(has_line(lines, " Backward Z displacement"));

  // Every gradient of the run, the reflected ones included, against the
  // model's gradient at its own displaced geometry: per coordinate the
  // forward one, then the reflected or computed backward one.
  ASSERT_EQ(printed.size(), 12u);
  const int32_t natoms = 3, n = 9;
  const double step = 0.005;
  size_t k = 0;
  for (int32_t atom : {1, 2})
    for (int d = 0; d < 3; ++d)
      for (double sign : {1.0, -1.0}) {
        std::vector<double> x = h.xyz, g(n);
        x[3 * (atom - 1) + d] += sign * step;
        m.gradient(natoms, x.data(), g.data());
        for (int j = 0; j < n; ++j) EXPECT_NEAR(printed[k][j], g[j], 1e-7) << atom << " " << d << " " << sign;
        ++k;
      }
}

TEST_F(OvFreq, BackwardDifferencesHalveOnlyTheDefaultStep) {
  const ModelPotential m = ov::opt::testing::water_model();
  for (const auto& [given, printed] : {std::pair{0.0, " Finite-Difference step size is 0.002500 a.u."},
                                       std::pair{0.004, " Finite-Difference step size is 0.004000 a.u."}}) {
    FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
    h.iopt[kOptPrint] = 2;
    h.iopt[kOptFdFreq] = 1;
    h.ropt[kRoptFdStep] = given;
    freq_calls = {};
    const auto lines = run(h, m);
    EXPECT_TRUE(has_line(lines, " Estimating Force Constant Matrix by backward-differences"));
    EXPECT_TRUE(has_line(lines, printed));
    EXPECT_EQ(count_lines(lines, " Skipping step back as equivalent to step up"), 0);
    EXPECT_EQ(freq_calls.count, 1 + 3 * 2);  // the reference, three per unique atom
    // First order in the step: g'' h / 2 is a few 1e-4 here.
    EXPECT_LT(max_diff(h.H, exact(h, m)), 2e-3);
  }
}

TEST_F(OvFreq, ShortWorkForTheGroupAverageEndsWithCode9) {
  const ModelPotential m = ov::opt::testing::ammonia_model();
  FreqHarness h({7, 1, 1, 1}, ov::opt::testing::model_ammonia_geometry(), true);
  h.a.work_size = ovfreq_words(h.a.n) - 1;
  std::vector<std::string> lines;
  EXPECT_EQ(run_to_end(h, m, lines), 9);
  EXPECT_EQ(freq_calls.count, 0);
  // C2v water needs no average: the same short work is enough.
  FreqHarness w({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  w.a.work_size = 1;
  run(w, ov::opt::testing::water_model());
}

TEST_F(OvFreq, FailedDisplacedScfEndsWith22AndKeepsTheLastCheckpoint) {
  const ModelPotential m = ov::opt::testing::water_model();
  FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  freq_calls.fail_at = 5;  // the first displacement of the second unique atom
  std::vector<std::string> lines;
  EXPECT_EQ(run_to_end(h, m, lines), 22);
  EXPECT_TRUE(has_line(lines, "  ***ERROR*** SCF did not converge - Abort numerical frequency"));
  const auto arc = read_lines(archive());
  ASSERT_GE(arc.size(), 3u);
  EXPECT_EQ(arc[0].substr(0, 27), "  INTERMEDIATE ARCHIVE FILE");
  EXPECT_EQ(ov::fmt::rtrim(arc[1]), "  NUMERICAL FREQUENCY:  CHECKPOINT");
  EXPECT_EQ(arc[2].substr(28, 4), "   1");
  EXPECT_NE(arc[2].find("NOOPT"), std::string::npos);
}

TEST_F(OvFreq, RestartFromACheckpointDisplacesOnlyTheLaterAtoms) {
  for (const Molecule& mol : kMolecules) {
    SCOPED_TRACE(mol.name);
    const ModelPotential m = mol.model();
    FreqHarness whole(mol.Z, mol.geometry(), true);
    run(whole, m);

    FreqHarness cut(mol.Z, mol.geometry(), true);
    freq_calls = {};
    freq_calls.fail_at = mol.first_calls + 1;
    std::vector<std::string> lines;
    ASSERT_EQ(run_to_end(cut, m, lines), 22);
    fs::copy_file(archive(), T + "/job.ovprevarc", fs::copy_options::overwrite_existing);
    // The checkpoint holds the first atom's rows to the digits written.
    const auto arc = read_lines(archive());
    const auto at = std::find_if(arc.begin(), arc.end(), [](const std::string& l) { return l.rfind("HESSIAN ", 0) == 0; });
    ASSERT_NE(at, arc.end());
    const int n = cut.a.n;
    EXPECT_EQ(std::stoi(*(at + 1)), n);
    std::istringstream rows;
    std::string text;
    for (auto l = at + 2; l != arc.end() && l < at + 2 + n * ((n + 3) / 4); ++l) {
      std::string s = *l;
      std::replace(s.begin(), s.end(), 'D', 'E');
      text += s + "\n";
    }
    rows.str(text);
    std::vector<double> stored;
    for (double v; rows >> v;) stored.push_back(v);
    ASSERT_EQ(stored.size(), static_cast<size_t>(n * n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double v = stored[static_cast<size_t>(i * n + j)];
        if (i / 3 + 1 == cut.unique[0])
          EXPECT_NEAR(v, cut.H[i + n * j], 1e-10 * std::max(1.0, std::fabs(v)));
        else
          EXPECT_EQ(v, 0.0);
      }

    FreqHarness again(mol.Z, mol.geometry(), true);
    again.iopt[kOptFreq] = 2;
    freq_calls = {};
    lines = run(again, m);
    const bool restarted = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("  Restarting frequency at atom  2 of ") != std::string::npos;
    });
    EXPECT_TRUE(restarted);
    EXPECT_EQ(freq_calls.count, mol.calls - mol.first_calls);
    EXPECT_LT(max_diff(again.H, whole.H), 1e-9);
  }
}

TEST_F(OvFreq, RestartPastTheLastAtomDisplacesNothing) {
  const ModelPotential m = ov::opt::testing::water_model();
  FreqHarness whole({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  run(whole, m);
  fs::copy_file(archive(), T + "/job.ovprevarc");  // the last checkpoint: position 2
  FreqHarness again({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  again.iopt[kOptFreq] = 2;
  freq_calls = {};
  run(again, m);
  EXPECT_EQ(freq_calls.count, 0);
  EXPECT_LT(max_diff(again.H, whole.H), 1e-9);
}

}  // namespace
