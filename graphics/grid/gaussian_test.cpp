/*
 * Checks the Gaussian basis kernels by comparing their float results with closed forms evaluated
 * in double, or with a second run of the kernel that must agree. Tests build a small Basis by
 * adding an atom and then its shells, and read back either function rows or accumulated density.
 * One test drives the exponential step directly to pin down table lookup at its ends and its
 * rounding. The table is filled before each test, and the switch to exact exponentials is global
 * state, so it is turned off again afterwards.
 */
#include "graphics/grid/gaussian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/grid/phase.h"
#include "graphics/grid/test_basis.h"

namespace ov::graphics {
namespace {

using testing::Basis;

// The table must exist before a kernel runs. TearDown resets the exact-exponential switch so that
// a test which turned it on cannot change the lookup behaviour seen by the next one.
class GaussianKernel : public ::testing::Test {
 protected:
  void SetUp() override { init_exp_table(); }
  void TearDown() override { testing::set_exact_exponentials(false); }
};


TEST_F(GaussianKernel, OneSPrimitiveClosedForm) {
  // phi = 0.7 exp(-R2), D = 2: rho = 0.98 exp(-2 R2), R2 on table entries.
  Basis b;
  // The points below have R2 = 0.25 and 1. With exponent 1 these fall on table steps 2500 and
  // 10000, so no rounding of the argument enters and a 1e-6 relative tolerance is enough.
  b.atom(0, 0, 0, 1);
  b.shell(0, 0, {{1.0f, 0.7f, 0, 0}});
  std::vector<float> values(2, 0.0f);
  b.density({2.0f}, {0.5f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, values);
  EXPECT_NEAR(values[0] / (0.98 * std::exp(-0.5)), 1.0, 1e-6);
  EXPECT_NEAR(values[1] / (0.98 * std::exp(-2.0)), 1.0, 1e-6);
}

TEST_F(GaussianKernel, ExponentialTableEnds) {
  // Only count and r2 are filled in, because the exponential step needs nothing else from the
  // geometry.
  BatchGeometry g;
  g.count = 4;
  g.r2[0] = 0.0f;       // on the nucleus
  g.r2[1] = 7.5f;       // alpha R2 = 15
  g.r2[2] = 7.49995f;   // alpha R2 = 14.9999
  // 14.9999 plus the 0.000049 offset is 149999.49 steps, which truncates to 149999, the last step
  // before the cutoff at 15.
  g.r2[3] = 1e30f;      // far beyond the table
  // The 1e30 entry gives an argument of 2e30, whose step number does not fit an int, so the cutoff
  // has to be decided before converting to an index.
  primitive_exponentials(g, 2.0f);
  EXPECT_EQ(g.e[0], 1.0f);
  EXPECT_EQ(g.e[1], 0.0f);
  EXPECT_EQ(g.e[2], exp_table[149999]);
  EXPECT_NEAR(g.e[2] / std::exp(-14.9999), 1.0, 5e-7);
  EXPECT_EQ(g.e[3], 0.0f);
  // The rounding: 0.49 of a step is added, so 0.99 steps still truncate
  // down and 0.52 steps round up.
  g.r2[0] = 0.000099f / 2;
  // In steps, with 0.49 added: 0.99 becomes 1.48 and picks entry 1, 0.52 becomes 1.01 and picks
  // entry 1, 0.50 becomes 0.99 and picks entry 0.
  g.r2[1] = 0.000052f / 2;
  g.r2[2] = 0.000050f / 2;
  primitive_exponentials(g, 2.0f);
  EXPECT_EQ(g.e[0], exp_table[1]);
  EXPECT_EQ(g.e[1], exp_table[1]);
  EXPECT_EQ(g.e[2], exp_table[0]);
  // With the switch on the table is bypassed, and the result must equal the double exponential
  // rounded to float.
  testing::set_exact_exponentials(true);
  g.r2[0] = 0.3f;
  primitive_exponentials(g, 2.0f);
  EXPECT_EQ(g.e[0], static_cast<float>(std::exp(-2.0 * double{0.3f})));
}

// Every shell kind against its closed form at a few points: an L shell then
// a pure d shell on atom 1 (rows 0-3, 4-8), a p-only shell and a Cartesian
// d shell on atom 2 (rows 9-11, 12-17), an s shell on atom 3.
TEST_F(GaussianKernel, ShellKindsNumberingAndAngularFactors) {
  // The reference uses true exponentials. A table lookup can shift the argument by about half a
  // step, 5e-5, which would swamp the 2e-6 tolerance.
  testing::set_exact_exponentials(true);
  Basis b;
  b.atom(0.1f, -0.2f, 0.3f, 8);
  // Each primitive is written as exponent, then the s, p and d coefficients. Kind 1 with pure 0
  // uses both s and p, which gives four functions.
  b.shell(1, 0, {{0.9f, 0.4f, 0.6f, 0}, {0.3f, 0.2f, 0.25f, 0}});
  b.shell(2, 1, {{0.8f, 0, 0, 1.3f}});
  b.atom(1.0f, 0.5f, -0.4f, 6);
  b.shell(1, 1, {{0.7f, 0, 0.9f, 0}});
  b.shell(2, 0, {{0.6f, 0, 0, 1.1f}, {0.2f, 0, 0, 0.3f}});
  b.atom(-0.8f, 0.9f, 0.2f, 1);
  b.shell(0, 0, {{0.5f, 0.45f, 0, 0}});
  // 4 + 5 + 3 + 6 + 1 functions, in the order the shells were added.
  ASSERT_EQ(b.nbf, 19);
  const std::vector<float> px{0.3f, -0.5f, 1.2f}, py{0.1f, 0.7f, -0.3f}, pz{-0.6f, 0.4f, 0.2f};
  const std::vector<float> rows = b.rows(px, py, pz);
  const double s3 = std::sqrt(3.0);
  for (size_t p = 0; p < px.size(); ++p) {
    std::vector<double> want(19, 0.0);
    for (int a = 0; a < 3; ++a) {
      const double X = double{px[p]} - b.xyz[3 * a], Y = double{py[p]} - b.xyz[3 * a + 1],
                   Z = double{pz[p]} - b.xyz[3 * a + 2], R2 = X * X + Y * Y + Z * Z;
      // Adds one shell to the expected values, starting at the zero-based row first. Contracted
      // primitives simply sum into the same rows.
      auto add = [&](int first, int kind, int pure, const std::vector<std::array<float, 4>>& prims) {
        for (const auto& q : prims) {
          const double e = std::exp(-q[0] * R2);
          double* w = &want[static_cast<size_t>(first)];
          if (kind == 0) w[0] += q[1] * e;
          if (kind == 1 && !pure) {
            w[0] += q[1] * e;
            // Steps past the s row, so the p code below serves both the four-function and the
            // three-function form.
            w += 1;
          }
          if (kind == 1) {
            w[0] += q[2] * e * X;
            w[1] += q[2] * e * Y;
            w[2] += q[2] * e * Z;
          }
          if (kind == 2 && !pure) {
            w[0] += q[3] * e * X * X;
            w[1] += q[3] * e * Y * Y;
            w[2] += q[3] * e * Z * Z;
            // The factor sqrt(3) gives a mixed product such as xy the same norm as xx under one
            // shared coefficient.
            w[3] += s3 * q[3] * e * X * Y;
            w[4] += s3 * q[3] * e * X * Z;
            w[5] += s3 * q[3] * e * Y * Z;
          }
          if (kind == 2 && pure) {
            // Pure order is 3zz-rr, xx-yy, xy, xz, yz. The Cartesian form above instead starts
            // with the three squares.
            w[0] += 0.5 * q[3] * e * (3 * Z * Z - R2);
            w[1] += 0.5 * s3 * q[3] * e * (X * X - Y * Y);
            w[2] += s3 * q[3] * e * X * Y;
            w[3] += s3 * q[3] * e * X * Z;
            w[4] += s3 * q[3] * e * Y * Z;
          }
        }
      };
      if (a == 0) {
        add(0, 1, 0, {{0.9f, 0.4f, 0.6f, 0}, {0.3f, 0.2f, 0.25f, 0}});
        add(4, 2, 1, {{0.8f, 0, 0, 1.3f}});
      } else if (a == 1) {
        add(9, 1, 1, {{0.7f, 0, 0.9f, 0}});
        add(12, 2, 0, {{0.6f, 0, 0, 1.1f}, {0.2f, 0, 0, 0.3f}});
      } else {
        add(18, 0, 0, {{0.5f, 0.45f, 0, 0}});
      }
    }
    for (int f = 0; f < 19; ++f)
      EXPECT_NEAR(rows[static_cast<size_t>(f) * kBatchPoints + p], want[static_cast<size_t>(f)], 2e-6)
          << "function " << f << " point " << p;
  }
  // Entries beyond the batch's points are cleared, not left over.
  for (int f = 0; f < 19; ++f) EXPECT_EQ(rows[static_cast<size_t>(f) * kBatchPoints + 100], 0.0f) << f;
}

// A small basis of every kind, used for the batch and diagonal cases.
Basis mixed_basis() {
  Basis b;
  b.atom(0.0f, 0.0f, 0.0f, 8);
  b.shell(0, 0, {{5.0f, 0.8f, 0, 0}, {1.2f, 0.5f, 0, 0}});
  b.shell(1, 0, {{0.9f, 0.3f, 0.7f, 0}});
  b.shell(2, 1, {{0.8f, 0, 0, 1.2f}});
  b.atom(0.0f, 1.4f, 1.1f, 1);
  b.shell(0, 0, {{0.6f, 0.5f, 0, 0}});
  b.atom(0.3f, -1.2f, 0.9f, 6);
  b.shell(2, 0, {{0.7f, 0, 0, 0.9f}});
  return b;
}

// A symmetric matrix with every element non-zero.
std::vector<float> some_density(int nbf) {
  // Packed lower triangle, row by row: D11, D21, D22, D31 and so on, nbf(nbf+1)/2 elements.
  std::vector<float> d;
  for (int i = 0; i < nbf; ++i)
    for (int j = 0; j <= i; ++j) d.push_back(i == j ? 0.6f + 0.05f * i : 0.1f * std::sin(1.0f + i * 3 + j));
  return d;
}

// The comparison is exact, so a point's density may not depend on its neighbours in the batch or
// on its position in it. The last point also proves that the final, partly filled batch is
// reached.
TEST_F(GaussianKernel, ThreeHundredPointsInBatchesEqualPointByPoint) {
  const Basis b = mixed_basis();
  const std::vector<float> d = some_density(b.nbf);
  std::vector<float> px, py, pz;
  for (int i = 0; i < 300; ++i) {
    px.push_back(-2.0f + 0.013f * i);
    py.push_back(1.5f * std::sin(0.1f * i));
    pz.push_back(1.0f - 0.007f * i);
  }
  std::vector<float> batched(300, 0.0f);
  b.density(d, px, py, pz, batched);
  for (int i = 0; i < 300; ++i) {
    std::vector<float> one(1, 0.0f);
    b.density(d, {px[i]}, {py[i]}, {pz[i]}, one);
    ASSERT_EQ(batched[i], one[0]) << "point " << i;
  }
  EXPECT_GT(batched[299], 0.0f);
}

TEST_F(GaussianKernel, EmptyAtomValuesAddedAndNoPoints) {
  Basis with_empty;
  with_empty.atom(0, 0, 0, 8);
  with_empty.shell(1, 0, {{0.9f, 0.3f, 0.7f, 0}});
  with_empty.atom(5, 5, 5, 1);  // shell range (0, -1)
  with_empty.atom(0.3f, -1.2f, 0.9f, 6);
  with_empty.shell(0, 0, {{0.7f, 0.9f, 0, 0}});
  Basis without;
  without.atom(0, 0, 0, 8);
  without.shell(1, 0, {{0.9f, 0.3f, 0.7f, 0}});
  without.atom(0.3f, -1.2f, 0.9f, 6);
  without.shell(0, 0, {{0.7f, 0.9f, 0, 0}});
  // The second atom's pair is checked first, since the test is meaningless unless the helper
  // really encodes "no shells" this way.
  ASSERT_EQ(with_empty.atom_shells[2], 0);
  ASSERT_EQ(with_empty.atom_shells[3], -1);
  const std::vector<float> d = some_density(5);
  const std::vector<float> px{0.2f, -0.4f}, py{0.1f, 0.3f}, pz{0.5f, -0.2f};
  std::vector<float> a(2, 0.0f), b(2, 0.0f), c{1.5f, -2.0f};
  with_empty.density(d, px, py, pz, a);
  without.density(d, px, py, pz, b);
  // Equality shows that an atom without shells takes up no function number: the s function after
  // it still uses the fifth row of the density.
  EXPECT_EQ(a, b);
  // Starting from 1.5 and -2 shows that the kernel adds to values, so callers must clear them for
  // a plain density.
  with_empty.density(d, px, py, pz, c);
  EXPECT_FLOAT_EQ(c[0], 1.5f + a[0]);
  EXPECT_FLOAT_EQ(c[1], -2.0f + a[1]);
  std::vector<float> untouched{3.0f};
  with_empty.density(d, {}, {}, {}, untouched);
  EXPECT_EQ(untouched[0], 3.0f);
}

TEST_F(GaussianKernel, DiagonalAndFullFormsOnTwoFunctions) {
  Basis b;
  b.atom(0, 0, 0, 6);
  b.shell(0, 0, {{0.8f, 0.6f, 0, 0}});
  b.atom(0, 0, 1.5f, 1);
  b.shell(0, 0, {{0.5f, 0.4f, 0, 0}});
  const std::vector<float> d{0.9f, 0.3f, 0.7f};  // D11, D21, D22
  const std::vector<float> px{0.2f}, py{0.1f}, pz{0.6f};
  // The expected numbers are built from the kernel's own rows, so table rounding cancels and only
  // the summation is under test.
  const std::vector<float> rows = b.rows(px, py, pz);
  const double p1 = rows[0], p2 = rows[kBatchPoints];
  std::vector<float> diag(1, 0.0f), full(1, 0.0f);
  // The last argument selects the diagonal-only sum. In the full sum D21 is stored once but stands
  // for two elements, hence 2 * 0.3 * p1 * p2.
  b.density(d, px, py, pz, diag, 0, 1);
  b.density(d, px, py, pz, full, 0, 0);
  EXPECT_NEAR(diag[0], 0.9 * p1 * p1 + 0.7 * p2 * p2, 1e-6);
  EXPECT_NEAR(full[0], 0.9 * p1 * p1 + 0.7 * p2 * p2 + 2 * 0.3 * p1 * p2, 1e-6);
}

TEST_F(GaussianKernel, CoreFillMarksPointsInsideTheCoreRadius) {
  Basis b;
  b.atom(0, 0, 0, 6);  // core radius2 0.02
  b.shell(0, 0, {{0.8f, 0.6f, 0, 0}});
  b.atom(0, 0, 3.0f, 1);  // radius2 0: never marks
  b.shell(0, 0, {{0.5f, 0.4f, 0, 0}});
  b.atom(0, 3.0f, 0, 2);
  b.shell(0, 0, {{0.5f, 0.4f, 0, 0}});
  const std::vector<float> d{0.9f, 0.3f, 0.7f, 0.1f, 0.05f, 0.4f};
  // 0.1 and 0.2 bohr from C, on the H and on the He nucleus.
  const std::vector<float> px{0.1f, 0.0f, 0.0f, 0.0f}, py{0.0f, 0.2f, 0.0f, 3.0f}, pz{0.0f, 0.0f, 3.0f, 0.0f};
  std::vector<float> plain(4, 0.0f), filled(4, 0.0f);
  b.density(d, px, py, pz, plain, 0);
  b.density(d, px, py, pz, filled, 1);
  // Squared distance 0.01 lies inside 0.02, so the density is replaced by exactly 1. The point at
  // 0.2 has 0.04 and keeps its value.
  EXPECT_EQ(filled[0], 1.0f);
  EXPECT_NE(plain[0], 1.0f);
  // The points on H and He have distance zero, so a zero distance against a zero radius must not
  // count as inside.
  for (int p = 1; p < 4; ++p) EXPECT_EQ(filled[p], plain[p]) << p;
  // A heavier atom marks its own points in the same batch.
  Basis two = b;
  two.z[1] = 17;  // Cl: 0.35, so 0.5 bohr from it is marked and 0.6 is not
  // The last two points lie 0.5 and 0.6 from the atom at z = 3, with squares 0.25 and 0.36 on
  // either side of 0.35.
  std::vector<float> qx{0.1f, 0.0f, 0.0f}, qy{0.0f, 0.0f, 0.0f}, qz{0.0f, 2.5f, 2.4f};
  std::vector<float> out(3, 0.0f);
  two.density(d, qx, qy, qz, out, 1);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_NE(out[2], 1.0f);
  // The radius table is indexed by atomic number minus one, so entry 16 belongs to Z = 17.
  EXPECT_FLOAT_EQ(core_radius2[16], 0.35f);
  EXPECT_FLOAT_EQ(core_radius2[34], 1.432f);
  EXPECT_FLOAT_EQ(core_radius2[108], 0.9f);
}

}  // namespace
}  // namespace ov::graphics
