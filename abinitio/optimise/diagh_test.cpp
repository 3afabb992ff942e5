// The Hessian eigen decomposition and the totally symmetric modes.
// References: psi4 1.3.2 RHF/STO-3G Hessians (testdata/psi4_step_fixtures.py)
// turned into the standard orientation; the mode counts of Herzberg's
// normal-mode symmetries (water 2A1 + B2, ammonia 2A1 + 2E, formaldehyde
// 3A1 + B1 + 2B2, bent HCN 3A'); invariance under the group's operations; and closed forms
// (a projected unit Hessian, the clamping rules).
#include "abinitio/optimise/diagh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/optimise/gethes.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/test_support.h"

namespace {

using ov::opt::testing::fixture_dir;
using ov::symmetry::kMaxOps;

// A fixture molecule in the standard orientation of its point group, with
// its Hessian turned alike, and the data diagh_ passes on to the selection.
struct Oriented {
  std::vector<int32_t> Z;
  int32_t natoms = 0, n = 0;
  std::vector<double> xyz, H;
  char family[3] = {' ', ' ', ' '};
  int32_t order = 1, nops = 1, ndof = 0, norbits = 0;
  std::vector<int32_t> atmap, reps;
  std::vector<double> ops;
  double Q[9] = {};

  Oriented(const std::string& name, std::vector<int32_t> z) : Z(std::move(z)) {
    natoms = static_cast<int32_t>(Z.size());
    n = 3 * natoms;
    const std::vector<double> in = ov::opt::testing::read_xyz_coords(fixture_dir() + "/" + name + ".xyz");
    H = ov::opt::testing::read_values(fixture_dir() + "/" + name + ".hess");
    xyz.assign(in.size(), 0.0);
    atmap.assign(static_cast<size_t>(kMaxOps) * natoms, 0);
    ops.assign(9 * kMaxOps, 0.0);
    symtry_(natoms, Z.data(), in.data(), family, order, xyz.data(), Q, nops, atmap.data(), ops.data(), 1e-5, 1, 0,
            3);
    double work[9];
    rothes_(natoms, n, Q, work, H.data());
    reps.assign(static_cast<size_t>(natoms), 0);
    std::vector<int32_t> iwork(static_cast<size_t>(natoms) * natoms);
    int32_t status = 0;
    mmnumdof_(natoms, nops, family, order, ndof, norbits, reps.data(), atmap.data(), ops.data(), iwork.data(),
              status, 3);
  }
  double w(int32_t k, int a, int b) const { return ops[ov::symmetry::op_at(k) + 3 * (a - 1) + (b - 1)]; }
  int32_t image(int32_t k, int32_t atom) const { return atmap[ov::symmetry::map_at(k, atom)]; }
};

// The decomposition record over the arrays of one run.
struct Decomposition {
  std::vector<double> V, b, work, work2;
  DiaghArgs d;
  Decomposition(Oriented& m, int32_t symcheck, int32_t print) {
    const size_t nn = static_cast<size_t>(m.n) * m.n;
    V.assign(nn, 0.0);
    b.assign(m.n, 0.0);
    work.assign(std::max(nn, static_cast<size_t>(6 * m.n)), 0.0);
    work2.assign(nn, 0.0);
    d.natoms = m.natoms;
    d.n = m.n;
    d.nselect = m.ndof;
    d.symcheck = symcheck;
    d.print = print;
    d.Z = m.Z.data();
    d.H = m.H.data();
    d.V = V.data();
    d.b = b.data();
    d.xyz = m.xyz.data();
    d.work = work.data();
    d.work2 = work2.data();
    d.sym = ModeSymmetry{m.norbits, m.nops, m.reps.data(), m.atmap.data(), m.ops.data(), 1};
  }
};

struct SymCase {
  const char* name;
  std::vector<int32_t> Z;
  const char* family;
  int32_t a1;  // totally symmetric normal modes (Herzberg)
};

class Selection : public ::testing::TestWithParam<SymCase> {};

TEST_P(Selection, KeepsExactlyTheTotallySymmetricModes) {
  const SymCase& c = GetParam();
  Oriented m(c.name, c.Z);
  ASSERT_EQ(std::string(m.family, 3), c.family);
  EXPECT_EQ(m.ndof, c.a1);
  // Reference eigenvalues of the whole projected Hessian, without selection.
  Oriented all(c.name, c.Z);
  Decomposition plain(all, 0, 0);
  diagh_(plain.d);
  ASSERT_EQ(plain.d.nactive, 3 * m.natoms - 6);

  Decomposition r(m, -1, 0);
  diagh_(r.d);
  ASSERT_EQ(r.d.nactive, m.ndof);
  EXPECT_EQ(r.d.symcheck, -1);
  const int32_t n = m.n;
  // Each kept vector is unit length and equals its image under every
  // operation: v at atom W_k-image(a) = W_k v at atom a.
  for (int32_t i = 0; i < m.ndof; ++i) {
    const double* v = r.V.data() + static_cast<size_t>(i) * n;
    double norm = 0.0;
    for (int32_t k = 0; k < n; ++k) norm += v[k] * v[k];
    EXPECT_NEAR(norm, 1.0, 1e-12);
    for (int32_t op = 1; op <= m.nops; ++op)
      for (int32_t a = 1; a <= m.natoms; ++a) {
        const int32_t e = m.image(op, a);
        for (int row = 1; row <= 3; ++row) {
          double s = 0.0;
          for (int col = 1; col <= 3; ++col) s += m.w(op, row, col) * v[3 * (a - 1) + col - 1];
          EXPECT_NEAR(v[3 * (e - 1) + row - 1], s, 1e-9) << c.name << " mode " << i << " op " << op;
        }
      }
    // Its eigenvalue is one of the full set's (the A1 ones).
    double best = 1e9;
    for (int32_t k = 0; k < plain.d.nactive; ++k) best = std::min(best, std::fabs(plain.b[k] - r.b[i]));
    EXPECT_LT(best, 1e-6) << c.name << " " << r.b[i];
  }
  // The rebuilt Hessian commutes with every operation's 3N x 3N matrix.
  for (int32_t op = 1; op <= m.nops; ++op) {
    std::vector<double> O(static_cast<size_t>(n) * n, 0.0);
    for (int32_t a = 1; a <= m.natoms; ++a) {
      const int32_t e = m.image(op, a);
      for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= 3; ++col) O[(3 * (e - 1) + row - 1) + n * (3 * (a - 1) + col - 1)] = m.w(op, row, col);
    }
    double worst = 0.0;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        double oh = 0.0, ho = 0.0;
        for (int32_t k = 0; k < n; ++k) {
          oh += O[i + n * k] * m.H[k + n * j];
          ho += m.H[i + n * k] * O[k + n * j];
        }
        worst = std::max(worst, std::fabs(oh - ho));
      }
    EXPECT_LT(worst, 1e-9) << c.name << " op " << op;
  }
}

INSTANTIATE_TEST_SUITE_P(Psi4, Selection,
                         ::testing::Values(SymCase{"water", {8, 1, 1}, "CNV", 2},
                                           SymCase{"ammonia", {7, 1, 1, 1}, "CNV", 2},
                                           SymCase{"formaldehyde", {6, 8, 1, 1}, "CNV", 3},
                                           SymCase{"hcn", {6, 7, 1}, "CS ", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, WaterKeepsTheA1Pair) {
  Oriented m("water", {8, 1, 1});
  Decomposition r(m, -1, 0);
  diagh_(r.d);
  ASSERT_EQ(r.d.nactive, 2);
  // numpy's eigenvalues of the projected psi4 Hessian (numpy_step_ref.py):
  // the first two, A1; the third (1.699322) is B2.
  const std::vector<double> ref =
      ov::opt::testing::read_stepref(fixture_dir() + "/water.stepref").at("eigenvalues");
  EXPECT_NEAR(r.b[0], ref[0], 1e-10);
  EXPECT_NEAR(r.b[1], ref[1], 1e-10);
  EXPECT_EQ(r.d.nneg, 0);
}

TEST(Selection, SlightlyContaminatedHessianIsPurified) {
  // Water's Hessian with a small A1-B2 coupling: every mode then has a
  // component at the oxygen's constrained y, so the first sweep keeps none
  // and the second (threshold 0.2) keeps the two A1-like modes.
  Oriented m("water", {8, 1, 1});
  Decomposition plain(m, 0, 0);
  diagh_(plain.d);
  ASSERT_EQ(plain.d.nactive, 3);
  const int32_t n = m.n;
  const double* a1 = plain.V.data();
  const double* b2 = plain.V.data() + 2 * static_cast<size_t>(n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) m.H[i + n * j] += 0.02 * (a1[i] * b2[j] + b2[i] * a1[j]);
  Decomposition r(m, -1, 2);
  std::vector<std::string> lines;
  {
    ov::testing::CapturedOutput out;
    diagh_(r.d);
    lines = out.lines();
  }
  const std::vector<std::string> want = {"  Hessian symmetry contaminated", "  Symmetry threshold increased to  0.200",
                                         "  Selected modes will be symmetry purified"};
  EXPECT_NE(std::search(lines.begin(), lines.end(), want.begin(), want.end()), lines.end());
  EXPECT_EQ(r.d.nactive, 2);
  EXPECT_EQ(r.d.symcheck, -1);
}

TEST(Selection, ZeroHessianRefreshes) {
  Oriented m("water", {8, 1, 1});
  std::fill(m.H.begin(), m.H.end(), 0.0);
  Decomposition r(m, -1, 2);
  std::vector<std::string> lines;
  {
    ov::testing::CapturedOutput out;
    diagh_(r.d);
    lines = out.lines();
  }
  const std::vector<std::string> want = {"  Too Many Modes Discarded.",
                                         "",
                                         "  Initial Hessian too contaminated to preserve molecular",
                                         "  symmetry.  You should either read in an appropriate",
                                         "  Hessian or use HESS=UNIT.  You could also use NOSYMTRY.",
                                         "",
                                         "   Refreshing the Hessian"};
  EXPECT_NE(std::search(lines.begin(), lines.end(), want.begin(), want.end()), lines.end());
  for (int j = 0; j < m.n; ++j)
    for (int i = 0; i < m.n; ++i) EXPECT_EQ(m.H[i + m.n * j], i == j ? 1.0 : 0.0);
  EXPECT_EQ(r.d.symcheck, 0);
  ASSERT_EQ(r.d.nactive, 3);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.b[k], 1.0, 1e-12);
}

TEST(Diagh, ProjectedUnitHessian) {
  struct Case {
    const char* what;
    std::vector<int32_t> Z;
    std::vector<double> xyz;
    int32_t active;
  };
  const Case cases[] = {
      {"bent water", {8, 1, 1}, {0, 0, 0.22, 0, 1.43, -0.89, 0, -1.43, -0.89}, 3},
      {"linear CO2", {6, 8, 8}, {0, 0, 0, 0, 0, 2.2, 0, 0, -2.2}, 4},
  };
  for (const Case& c : cases) {
    // Three atoms' arrays from the water fixture, then this geometry.
    Oriented m("water", {8, 1, 1});
    m.Z = c.Z;
    m.xyz = c.xyz;
    std::fill(m.H.begin(), m.H.end(), 0.0);
    for (int i = 0; i < m.n; ++i) m.H[i + m.n * i] = 1.0;
    Decomposition r(m, 0, 0);
    diagh_(r.d);
    ASSERT_EQ(r.d.nactive, c.active) << c.what;
    for (int k = 0; k < c.active; ++k) EXPECT_NEAR(r.b[k], 1.0, 1e-12) << c.what;
    EXPECT_EQ(r.d.nneg, 0);
  }
}

TEST(Magchk, ClampsAndReports) {
  struct Case {
    const char* what;
    std::vector<double> in, out;
    std::vector<std::string> lines;
    int32_t nneg;
  };
  const Case cases[] = {
      {"both ends",
       {-30.0, 0.5, 30.0},
       {-25.0, 0.5, 25.0},
       {" Magnitude of eigenvalue 1 too large, replaced by   -25.000000",
        " Magnitude of eigenvalue 3 too large, replaced by    25.000000"},
       1},
      {"all negative: only the small pass",
       {-30.0, -5e-5},
       {-30.0, -1e-4},
       {" Magnitude of eigenvalue 2 too small, replaced by    -0.000100"},
       2},
      {"an active zero",
       {-0.2, 0.0, 0.3},
       {-0.2, 1e-4, 0.3},
       {" Magnitude of eigenvalue 2 too small, replaced by     0.000100"},
       1},
      {"nothing to do", {0.1, 0.2}, {0.1, 0.2}, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> b = c.in;
    const int32_t n = static_cast<int32_t>(b.size());
    ov::testing::CapturedOutput out;
    magchk_(n, 1e-4, 25.0, b.data(), 2);
    EXPECT_EQ(b, c.out) << c.what;
    EXPECT_EQ(out.lines(), c.lines) << c.what;
    int32_t nneg = -1;
    fndneg_(n, nneg, b.data());
    EXPECT_EQ(nneg, c.nneg) << c.what;
  }
  // Below print level 2 nothing is printed.
  std::vector<double> b = {-30.0, 30.0};
  ov::testing::CapturedOutput out;
  magchk_(2, 1e-4, 25.0, b.data(), 1);
  EXPECT_TRUE(out.text().empty());
}

}  // namespace
