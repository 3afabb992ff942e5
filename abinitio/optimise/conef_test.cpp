// The constrained step on small diagonal systems, where every shift has an
// independent characterisation: the shift of a set of modes is an extreme
// eigenvalue of its augmented Hessian [[diag(b), F], [F^T, 0]] (the RFO
// eigenproblem), the highest for the maximised set and the lowest for the
// minimised one.  Also the mode selection of condiagh_ and symchk2_ on
// water.
#include "abinitio/optimise/conef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/matrix/eigen.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/test_support.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Highest (top) or lowest eigenvalue of the augmented Hessian of the modes
// listed (1-based).
double rfo_shift(const std::vector<double>& b, const std::vector<double>& F, const std::vector<int>& modes, bool top) {
  const int32_t k = static_cast<int32_t>(modes.size()) + 1;
  std::vector<double> A(static_cast<size_t>(k) * k, 0.0), e(static_cast<size_t>(k));
  for (int32_t i = 0; i + 1 < k; ++i) {
    A[i * k + i] = b[modes[i] - 1];
    A[(k - 1) * k + i] = A[i * k + (k - 1)] = F[modes[i] - 1];
  }
  ssqeig_ab_(k, A.data(), e.data());
  return top ? e[k - 1] : e[0];
}

struct Diagonal {
  int32_t nt;
  std::vector<double> V, b, F, step, fvec;
  Diagonal(std::vector<double> eig, std::vector<double> comp) : nt(static_cast<int32_t>(eig.size())), b(eig), F(comp) {
    V.assign(static_cast<size_t>(nt) * nt, 0.0);
    for (int32_t i = 0; i < nt; ++i) V[i * nt + i] = 1.0;
    step.assign(nt, kNaN);
    fvec.assign(nt, 0.0);
  }
  void follow_previous(int mode) {
    std::fill(fvec.begin(), fvec.end(), 0.0);
    fvec[mode - 1] = 1.0;
  }
};

class Conformd : public ::testing::Test {
 protected:
  void SetUp() override { reset_constep_(); }
  ov::testing::CapturedOutput out;
};

// The cases of the partitioned step: which modes are maximised (with the
// shift lambda_p), which minimised (lambda_n), and the step of each mode.
TEST_F(Conformd, PartitionedSteps) {
  struct Case {
    const char* name;
    int32_t r, p, follow, cycle;
    int previous;  // the mode the followed-mode vector holds
    std::vector<double> b, F;
    int32_t k, j, follow_after;
    std::vector<int> maximised, minimised;
    std::vector<std::string> lines;
    bool extreme = true;  // lambda_p the top root, as for the RFO eigenproblem
  };
  const std::vector<Case> cases = {
      {"minimum, one constraint", 1, 1, 0, 3, 0, {-1.0, 0.5, 1.0, 2.0}, {0.1, 0.2, -0.3, 0.05}, 1, 2, 0, {1},
       {2, 3, 4}, {}},
      {"transition state, one constraint", 1, 2, 0, 3, 0, {-1.0, -0.5, 0.5, 1.0, 2.0}, {0.1, 0.05, 0.2, -0.3, 0.05},
       2, 3, 0, {1, 2}, {3, 4, 5}, {}},
      {"following mode 5", 1, 2, 5, 2, 5, {-1.0, 0.2, 0.5, 1.0, 1.5, 3.0}, {0.1, 0.05, 0.2, -0.3, 0.04, 0.05}, 5, 2, 5,
       {1, 5}, {2, 3, 4, 6}, {"  Searching for Lambda that maximizes along mode   5"}, false},
      {"followed mode now mode 2", 1, 2, 7, 2, 2, {-1.0, -0.5, 0.5, 1.0, 2.0, 2.5, 3.0},
       {0.1, 0.05, 0.2, -0.3, 0.05, 0.1, 0.1}, 2, 3, 0, {1, 2}, {3, 4, 5, 6, 7},
       {"  Switching modes.  Was following mode   7 now following mode   2",
        "  Now lowest mode, mode following turned off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diagonal d(c.b, c.F);
    if (c.previous) d.follow_previous(c.previous);
    out.clear();
    int32_t follow = c.follow;
    const int32_t s = d.nt;
    conformd_(s, d.nt, c.r, c.cycle, c.p, 0, follow, 1, d.V.data(), d.b.data(), d.F.data(), d.fvec.data(),
              d.step.data());
    EXPECT_EQ(constep_work.k, c.k);
    EXPECT_EQ(constep_work.j, c.j);
    EXPECT_EQ(follow, c.follow_after);
    // Each shift solves lambda = sum F_i^2 / (lambda - b_i) over its set.
    const double lp = constep_work.lambda_p, ln = constep_work.lambda_n;
    auto secular = [&](double l, const std::vector<int>& set) {
      double t = 0.0;
      for (int i : set) t += c.F[i - 1] * c.F[i - 1] / (l - c.b[i - 1]);
      return t;
    };
    EXPECT_NEAR(secular(lp, c.maximised), lp, 1e-8);
    EXPECT_NEAR(secular(ln, c.minimised), ln, 1e-8);
    // The iteration from b_k + 0.05 (b_k > 0) or 0 finds the top root when
    // it starts above the other eigenvalues of the set.
    if (c.extreme) {
      EXPECT_NEAR(lp, rfo_shift(c.b, c.F, c.maximised, true), 1e-7);
    }
    EXPECT_NEAR(ln, rfo_shift(c.b, c.F, c.minimised, false), 1e-7);
    for (int i : c.maximised) EXPECT_NEAR(d.step[i - 1], c.F[i - 1] / (lp - c.b[i - 1]), 1e-6) << "mode " << i;
    for (int i : c.minimised) EXPECT_NEAR(d.step[i - 1], c.F[i - 1] / (ln - c.b[i - 1]), 1e-6) << "mode " << i;
    for (const std::string& l : c.lines) EXPECT_NE(out.text().find(l + "\n"), std::string::npos) << l;
    EXPECT_EQ(out.text().find("Lambda correction"), std::string::npos);
  }
}

// A maximised mode with b > 0 and a component below about 1e-8 b (or none):
// lambda_p = (b + sqrt(b^2 + 4 F^2)) / 2 rounds onto b, and F / (lambda_p - b)
// was infinite (0/0 for F = 0), poisoning the whole step.  Such a mode adds
// no term, as in formd_; the minimised modes step as usual.
TEST_F(Conformd, MaximisedModeWhoseShiftRoundsOntoItsEigenvalueAddsNothing) {
  struct Case {
    const char* name;
    int32_t follow;  // followed mode (cycle 1), 0 none
    int32_t k;       // the maximised mode
    double Fk;
  };
  const Case cases[] = {{"tiny component", 0, 1, 1e-12},
                        {"tiny negative component", 0, 1, -3e-14},
                        {"no component", 0, 1, 0.0},
                        {"followed mode without a component", 3, 3, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> b{1.08, 1.5, 2.0, 3.0};
    std::vector<double> F{0.02, 0.01, -0.03, 0.04};
    F[c.k - 1] = c.Fk;
    Diagonal d(b, F);
    int32_t follow = c.follow;
    conformd_(d.nt, d.nt, 1, 1, 1, 0, follow, 1, d.V.data(), d.b.data(), d.F.data(), d.fvec.data(), d.step.data());
    ASSERT_EQ(constep_work.k, c.k);
    ASSERT_EQ(constep_work.lambda_p, b[c.k - 1]);  // the shift did land on b_k
    for (int32_t i = 0; i < d.nt; ++i) EXPECT_TRUE(std::isfinite(d.step[i])) << "component " << i;
    EXPECT_EQ(d.step[c.k - 1], 0.0);
    const double lp = constep_work.lambda_p, ln = constep_work.lambda_n;
    if (c.k != 1) {
      EXPECT_NEAR(d.step[0], F[0] / (lp - b[0]), 1e-12);
    }
    for (int32_t i = 2; i <= d.nt; ++i) {
      if (i != c.k) {
        EXPECT_NEAR(d.step[i - 1], F[i - 1] / (ln - b[i - 1]), 1e-12) << "mode " << i;
      }
    }
  }
}

// When the maximised modes reach the last retained one, nothing past s is
// read: NaNs there would poison the step.
TEST_F(Conformd, NothingPastTheRetainedModesIsRead) {
  struct Case {
    int32_t s, r, p;
  };
  for (const Case& c : {Case{2, 1, 2}, Case{1, 1, 1}, Case{2, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << "s " << c.s << " r " << c.r << " p " << c.p);
    Diagonal d({-1.0, -0.5, kNaN, kNaN}, {0.1, 0.05, kNaN, kNaN});
    for (int32_t col = c.s; col < 4; ++col)
      for (int32_t row = 0; row < 4; ++row) d.V[col * 4 + row] = kNaN;
    int32_t follow = 0;
    conformd_(c.s, 4, c.r, 2, c.p, 0, follow, 1, d.V.data(), d.b.data(), d.F.data(), d.fvec.data(), d.step.data());
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(d.step[i])) << "component " << i;
    EXPECT_EQ(d.step[2], 0.0);
  }
}

// A step along the multiplier alone longer than the limit is scaled: the
// limit covers all nt components.
TEST_F(Conformd, MultiplierStepIsLimited) {
  // Mode 1 is the multiplier axis (unknown 4).
  std::vector<double> V(16, 0.0), b{-0.001, 1.0, 2.0, 3.0}, g{0.0, 0.0, 0.0, 0.5}, F(4), step(4), fvec(4, 0.0);
  V[0 * 4 + 3] = V[1 * 4 + 0] = V[2 * 4 + 1] = V[3 * 4 + 2] = 1.0;
  ConefArgs a;
  a.cycle = 2;
  a.s = 4;
  a.nt = 4;
  a.r = 1;
  a.p = 1;
  a.maxstep = 0.3;
  a.V = V.data();
  a.b = b.data();
  a.g = g.data();
  a.F = F.data();
  a.step = step.data();
  a.fvec = fvec.data();
  conef_(a);
  EXPECT_EQ(F[0], 0.5);
  EXPECT_EQ(step[0], 0.0);
  EXPECT_EQ(step[1], 0.0);
  EXPECT_EQ(step[2], 0.0);
  EXPECT_NEAR(step[3], 0.3, 1e-12);
  const double unscaled = 0.5 / (rfo_shift({-0.001}, {0.5}, {1}, true) + 0.001);
  EXPECT_NEAR(constep_work.scale, 0.3 / unscaled, 1e-9);
}

int32_t namings = 0;
void count_naming(const char*, int32_t) { ++namings; }

// condiagh_ on diagonal bordered Hessians: exact +-1e-6 eigenvalues are
// dropped, a shortfall against the degrees of freedom lowers r, and with
// the check flag off no mode's symmetry is examined.
TEST(Condiagh, ModeSelection) {
  struct Case {
    std::vector<double> diag;
    int32_t m, ndof, r, s, f;
    bool message;
  };
  for (const Case& c : {Case{{-1.0, 1.0e-6, -1.0e-6, 0.5, 2.0}, 1, 2, 1, 3, 1, false},
                        Case{{-1.0, 1.0e-6, -1.0e-6, 0.5, 2.0}, 1, 3, 0, 3, 1, true},
                        Case{{-2.0, -1.0, 1.0e-6, 0.5, 2.0, 3.0}, 2, 2, 2, 5, 2, false},
                        Case{{-2.0, -1.0, 0.5, 2.0}, 2, 5, 0, 4, 2, true}}) {
    SCOPED_TRACE(testing::Message() << "m " << c.m << " ndof " << c.ndof << " size " << c.diag.size());
    const int32_t nt = static_cast<int32_t>(c.diag.size());
    std::vector<double> H(static_cast<size_t>(nt) * nt, 0.0), V(H.size()), b(nt), x(nt, 0.0), scratch(4 * nt);
    for (int32_t i = 0; i < nt; ++i) H[i * nt + i] = c.diag[i];
    double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CondiaghArgs a;
    a.H = H.data();
    a.nt = nt;
    a.m = c.m;
    a.ndof = c.ndof;
    a.natoms = 1;
    a.Q = Q;
    a.group = "C1 ";
    a.symcheck = 0;
    a.V = V.data();
    a.b = b.data();
    a.x = x.data();
    a.scratch = scratch.data();
    ov::testing::CapturedOutput out;
    namings = 0;
    ov::symmetry::set_naming_observer(count_naming);
    condiagh_(a);
    ov::symmetry::set_naming_observer(nullptr);
    EXPECT_EQ(namings, 0) << "symchk2_ ran with the check flag off";
    EXPECT_EQ(a.r, c.r);
    EXPECT_EQ(a.s, c.s);
    EXPECT_EQ(a.f, c.f);
    for (int32_t i = 0; i < a.s; ++i) EXPECT_GT(std::fabs(b[i]), 1.0e-6);
    EXPECT_EQ(out.text().find(" Unexpected near-zero eigenvalues found\n    Corresponding modes removed from vector "
                              "space\n") != std::string::npos,
              c.message);
  }
}

// With the check flag on only modes that keep C2v count: of the unit
// vectors of water's bordered Hessian (O on the twofold axis z), the O z
// displacement and the multiplier; each single hydrogen displacement in
// the plane and O along y break the isosceles triangle.  (O and H along
// x, out of the plane, keep it or nearly so: they get eigenvalue 0.)  A
// dropped negative mode lowers r, and the surplus it leaves resets r from
// the degrees of freedom.
TEST(Condiagh, SymmetricModesOnly) {
  const std::vector<int32_t> Z{8, 1, 1};
  const std::vector<double> x{0.0, 0.0, 0.0, 0.0, 1.4305, 1.1092, 0.0, -1.4305, 1.1092, 0.0};
  const auto ref = ov::symmetry::find_symmetry(Z, std::vector<double>(x.begin(), x.begin() + 9));
  ASSERT_EQ(ref.family, "CNV");
  struct Case {
    double b2;  // eigenvalue of the O y displacement
    int32_t r;
    bool contaminated;
  };
  for (const Case& c : {Case{0.7, 1, false}, Case{-0.7, 1, true}}) {
    SCOPED_TRACE(c.b2);
    const int32_t nt = 10;
    std::vector<double> H(nt * nt, 0.0), V(H.size()), b(nt), scratch(18);
    const std::vector<double> diag{0.0, c.b2, 0.5, 0.0, 1.1, 1.2, 0.0, 1.3, 1.4, -1.0};
    for (int32_t i = 0; i < nt; ++i) H[i * nt + i] = diag[i];
    double Q[9] = {};
    CondiaghArgs a;
    a.H = H.data();
    a.nt = nt;
    a.m = 1;
    a.ndof = 1;
    a.natoms = 3;
    a.Z = Z.data();
    a.Q = Q;
    a.group = "CNV";
    a.order = ref.n;
    a.symcheck = -1;
    a.V = V.data();
    a.b = b.data();
    a.x = x.data();
    a.scratch = scratch.data();
    ov::testing::CapturedOutput out;
    condiagh_(a);
    EXPECT_EQ(a.s, 2);
    EXPECT_EQ(b[0], -1.0);
    EXPECT_EQ(b[1], 0.5);
    EXPECT_EQ(V[0 * nt + 9], 1.0) << "the multiplier mode first";
    EXPECT_EQ(V[1 * nt + 2], 1.0) << "then the O z displacement";
    EXPECT_EQ(a.r, c.r);
    EXPECT_EQ(a.f, 1);
    EXPECT_EQ(out.text().find("  Hessian symmetry contaminated  NCON reset to   1\n") != std::string::npos,
              c.contaminated)
        << out.text();
  }
}

// Water in bohr (C2v): the symmetric stretch keeps the group, the
// antisymmetric one lowers it.
TEST(Symchk2, WaterStretches) {
  const std::vector<int32_t> Z{8, 1, 1};
  const double y = 1.4305, z = 1.1092;
  const std::vector<double> x{0.0, 0.0, 0.0, 0.0, y, z, 0.0, -y, z};
  const double l = std::hypot(y, z);
  const std::vector<double> sym{0.0, 0.0, 0.0, 0.0, y / l, z / l, 0.0, -y / l, z / l};
  const std::vector<double> anti{0.0, 0.0, 0.0, 0.0, y / l, z / l, 0.0, y / l, -z / l};
  const auto ref = ov::symmetry::find_symmetry(Z, x);
  ASSERT_EQ(ref.family, "CNV");
  ASSERT_EQ(ref.n, 2);
  std::vector<double> scratch(18);
  double Q[9] = {};
  const double tol = 1.0e-5;
  namings = 0;
  ov::symmetry::set_naming_observer(count_naming);
  EXPECT_TRUE(symchk2_(9, 3, Z.data(), Q, "CNV", ref.n, tol, scratch.data(), x.data(), sym.data()));
  ov::symmetry::set_naming_observer(nullptr);
  EXPECT_GT(namings, 0) << "the hook of the other tests sees symchk2_";
  EXPECT_FALSE(symchk2_(9, 3, Z.data(), Q, "CNV", ref.n, tol, scratch.data(), x.data(), anti.data()));
  EXPECT_EQ(tol, 1.0e-5);
}

}  // namespace
