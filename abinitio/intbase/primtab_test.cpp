#include "abinitio/intbase/primtab.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/intbase/quartet.h"
#include "utils/output.h"
#include "utils/test_support.h"

using namespace ov::intbase;
using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;

namespace {

// Three shells whose primitives do not sit in shell order in EXX/CXX:
//   shell 1: s, 2 primitives (EXX 3, 4) on atom 1
//   shell 2: sp, 1 primitive (EXX 1) on atom 2
//   shell 3: d, 1 primitive (EXX 2) on atom 1
// Atoms 1.4 bohr apart along y.
struct Fixture {
  std::vector<int32_t> shell_info = {0, 2, 3, 1, 0, 1, 1, 1, 2, 0, 2, 1, 2, 1, 0};
  std::vector<double> EXX = {1.0, 0.8, 1.0, 7.5};
  std::vector<double> CXX = {0.0, -0.5, 0.0, 0.0,  // sp primitive: p only here
                             0.0, 0.0,  0.9, 0.0,  // d primitive
                             0.3, 0.0,  0.0, 0.0,  // s primitives
                             0.6, 0.0,  0.0, 0.0};
  std::vector<double> coords = {0.0, 0.0, 0.0, 0.0, 1.4, 0.0};
  static constexpr int32_t nt = 4;
  std::vector<double> exps = std::vector<double>(nt);
  std::vector<int32_t> atoms = std::vector<int32_t>(nt);
  std::vector<double> E = std::vector<double>(nt * nt);
  std::vector<int32_t> offsets = std::vector<int32_t>(3);
  std::vector<double> coef = std::vector<double>(16);

  void run() {
    exgen_(3, shell_info.data(), 4, EXX.data(), CXX.data(), 2, coords.data(), exps.data(), atoms.data(), nt, E.data(),
           offsets.data(), coef.data());
  }
  double e(int p, int q) const { return E[(p - 1) + nt * (q - 1)]; }
};

}  // namespace

TEST(Exgen, PrimitiveListsFollowShellOrder) {
  Fixture f;
  f.run();
  EXPECT_EQ(f.offsets, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(f.exps, (std::vector<double>{1.0, 7.5, 1.0, 0.8}));
  EXPECT_EQ(f.atoms, (std::vector<int32_t>{1, 1, 2, 1}));
}

TEST(Exgen, PairFactorsAreGaussianProductPrefactors) {
  Fixture f;
  f.run();
  for (int p = 1; p <= 4; ++p) {
    EXPECT_EQ(f.e(p, p), 1.0);
    for (int q = 1; q <= 4; ++q) EXPECT_EQ(f.e(p, q), f.e(q, p));
  }
  // One atom, exponents 1.0 and 7.5 (and 0.8): 1.0 whatever the exponents.
  EXPECT_EQ(f.e(1, 2), 1.0);
  EXPECT_EQ(f.e(2, 4), 1.0);
  // Exponents 1.0 and 1.0 on atoms 1.4 bohr apart: exp(-1 * 1 * 1.96 / 2).
  EXPECT_NEAR(f.e(1, 3), 0.37531109885139954, 1e-15 * 0.37531109885139954);
  // 7.5 and 1.0: exp(-7.5 * 1.96 / 8.5).
  EXPECT_NEAR(f.e(2, 3), std::exp(-7.5 * 1.96 / 8.5), 1e-15);
}

TEST(Exgen, WorkingCoefficientsFoldTheDCoefficientIntoSlotOne) {
  Fixture f;
  f.run();
  // By primitive of CXX: p only (0, -0.5, 0), d 0.9, s 0.3, s 0.6.
  const double want[16] = {0.0, -0.5, 0.0, 0.5, 0.9, 0.0, 0.9, 0.9, 0.3, 0.0, 0.0, 0.3, 0.6, 0.0, 0.0, 0.6};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(f.coef[k], want[k]) << "slot " << k;
}

namespace {

// Cartesian exponents (lx, ly, lz) of the components of each shell type.
const std::array<std::array<int, 3>, 6> kSpPowers = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const std::array<std::array<int, 3>, 6> kDPowers = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}}};
std::array<int, 3> powers(int type, int comp) {
  if (type == 0) return {0, 0, 0};
  return type == 1 ? kSpPowers[comp] : kDPowers[comp];
}

// A reflection or two-fold rotation diag(sx, sy, sz) with its d matrix.
struct Operation {
  double R[9] = {};
  double Dm[36] = {};
  Operation(double sx, double sy, double sz) {
    R[0] = sx;
    R[4] = sy;
    R[8] = sz;
    const double d[6] = {1, 1, 1, sx * sy, sx * sz, sy * sz};
    for (int i = 0; i < 6; ++i) Dm[7 * i] = d[i];
  }
};

}  // namespace

TEST(Genitr, IdentityGivesOnesEverywhere) {
  const Operation id(1, 1, 1);
  std::vector<double> t1(kAllComponents, 0.0), t2(kAllComponents, 0.0);
  genitr_(0, 1, id.R, id.Dm, t1.data(), t2.data());
  for (int i = 0; i < kAllComponents; ++i) {
    ASSERT_EQ(t1[i], 1.0) << i;
    ASSERT_EQ(t2[i], 1.0) << i;
  }
}

TEST(Genitr, SignsAreTheParitiesOfTheComponentMonomials) {
  const std::array<Operation, 3> ops = {Operation(-1, 1, 1), Operation(1, -1, -1), Operation(-1, -1, 1)};
  double R[27], Dm[108];
  for (int t = 0; t < 3; ++t) {
    std::copy(ops[t].R, ops[t].R + 9, R + 9 * t);
    std::copy(ops[t].Dm, ops[t].Dm + 36, Dm + 36 * t);
  }
  std::vector<double> t1(3 * kAllComponents), t2(3 * kAllComponents);
  genitr_(0, 3, R, Dm, t1.data(), t2.data());

  // (-x, y, z) on (s s|s sp): components s, x, y, z of D.
  EXPECT_EQ((std::vector<double>(t1.begin() + 1, t1.begin() + 5)), (std::vector<double>{1, -1, 1, 1}));
  // Class 9 (s sp|s d): D fastest in table 1, A fastest (here B) in table 2.
  EXPECT_EQ((std::vector<double>(t1.begin() + 363, t1.begin() + 371)),
            (std::vector<double>{1, 1, 1, -1, -1, 1, -1, -1}));
  EXPECT_EQ((std::vector<double>(t2.begin() + 363, t2.begin() + 371)), (std::vector<double>{1, -1, 1, 1, 1, -1, 1, 1}));

  for (int t = 0; t < 3; ++t) {
    const double s[3] = {ops[t].R[0], ops[t].R[4], ops[t].R[8]};
    for (int c = 1; c <= kClassCount; ++c) {
      const auto& ty = kClassTypes[c];
      const auto& n = kClassCounts[c];
      for (int a = 0; a < n[0]; ++a)
        for (int b = 0; b < n[1]; ++b)
          for (int k = 0; k < n[2]; ++k)
            for (int l = 0; l < n[3]; ++l) {
              double want = 1;
              const int comp[4] = {a, b, k, l};
              for (int q = 0; q < 4; ++q) {
                const auto pw = powers(ty[q], comp[q]);
                for (int x = 0; x < 3; ++x)
                  if (pw[x] % 2) want *= s[x];
              }
              const int64_t base = static_cast<int64_t>(t) * kAllComponents + kClassStart[c];
              const int64_t in1 = base + ((a * n[1] + b) * n[2] + k) * n[3] + l;
              const int64_t in2 = c >= 7 ? base + ((l * n[2] + k) * n[1] + b) * n[0] + a : in1;
              ASSERT_EQ(t1[in1], want) << "op " << t << " class " << c;
              ASSERT_EQ(t2[in2], want) << "op " << t << " class " << c;
            }
    }
  }
}

TEST(Genitr, PureDTakesTheFirstFiveDiagonalElementsFromComponentTwo) {
  // Distinct diagonal values show where each one lands: class 7 (s s|s d) is
  // the d row itself.
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double Dm[36] = {};
  const double diag[6] = {2, 3, 5, 7, 11, 13};
  for (int i = 0; i < 6; ++i) Dm[7 * i] = diag[i];
  std::vector<double> t1(kAllComponents), t2(kAllComponents);
  genitr_(1, 1, R, Dm, t1.data(), t2.data());
  EXPECT_EQ((std::vector<double>(t1.begin() + 357, t1.begin() + 363)), (std::vector<double>{1, 2, 3, 5, 7, 11}));
  genitr_(0, 1, R, Dm, t1.data(), t2.data());
  EXPECT_EQ((std::vector<double>(t1.begin() + 357, t1.begin() + 363)), (std::vector<double>{2, 3, 5, 7, 11, 13}));
}

TEST(Genitr, UnsuitableOperationsStopBeforeAnythingIsWritten) {
  OVSetExitCB(AbInitioExit);
  struct Case {
    int32_t nops;
    bool rotate_second;  // operation 2 gets an off-diagonal matrix
  };
  for (const Case c : {Case{9, false}, Case{2, true}}) {
    std::vector<Operation> ops(9, Operation(1, 1, 1));
    if (c.rotate_second) {
      // Four-fold rotation about z: x -> y, y -> -x.
      double* r = ops[1].R;
      r[0] = r[4] = 0.0;
      r[1] = 1.0;
      r[3] = -1.0;
    }
    std::vector<double> R, Dm;
    for (const auto& o : ops) {
      R.insert(R.end(), o.R, o.R + 9);
      Dm.insert(Dm.end(), o.Dm, o.Dm + 36);
    }
    std::vector<double> t1(9 * kAllComponents, -7.0), t2(9 * kAllComponents, -7.0);
    ExitTrap trap;
    CapturedOutput out;
    try {
      genitr_(0, c.nops, R.data(), Dm.data(), t1.data(), t2.data());
      FAIL() << "returned";
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, 71);
    }
    EXPECT_NE(
        out.text().find(c.rotate_second ? "operation  2 has no diagonal matrix" : "at most 8 symmetry operations"),
        std::string::npos)
        << out.text();
    EXPECT_NE(out.text().find("  Reason for exit: Symmetry operations unsuitable for integral replication"),
              std::string::npos);
    for (size_t i = 0; i < t1.size(); ++i) {
      ASSERT_EQ(t1[i], -7.0);
      ASSERT_EQ(t2[i], -7.0);
    }
  }
}
