/*
 * Checks the coordinate routines on small cases whose results can be worked out by hand. Results
 * that are exact in small integers are compared with EXPECT_EQ, and rotations and unit round trips
 * with a tolerance near 1e-15. The distance tests also compare the captured report text, so its
 * wording and spacing are fixed here.
 */
#include "abinitio/frame/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "utils/test_support.h"

using ov::testing::CapturedOutput;

TEST(Chkdist, LimitIsPointFour) {
  CapturedOutput out;
  int32_t bad = -1;
  const double ok[] = {0, 0, 0, 0, 0, 0.4};
  chkdist_(2, ok, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(out.text(), "");
  const double near[] = {0, 0, 0, 0, 0, 0.3999};
  chkdist_(2, near, bad);
  EXPECT_EQ(bad, 1);
  // Atom numbers are padded to width 3, and a blank line stands before and after the message.
  EXPECT_EQ(out.text(), "\n  Atoms   2 and   1 are too close\n\n");
}

TEST(Chkdist, EveryPairReportedAndNanIsTooClose) {
  CapturedOutput out;
  int32_t bad = 0;
  const double xyz[] = {0, 0, 0, 0, 0, 0.1, 0, 0, 5, NAN, 0, 0};
  chkdist_(4, xyz, bad);
  EXPECT_EQ(bad, 1);
  const auto l = out.lines();
  // Each pair takes three lines, so four pairs make 12 and the messages sit at indices 1, 4, 7 and
  // 10. Atom 4 has a NaN x, which makes its distance to every other atom NaN.
  ASSERT_EQ(l.size(), 12u);  // pairs 2-1, 4-1, 4-2, 4-3
  EXPECT_EQ(l[1], "  Atoms   2 and   1 are too close");
  EXPECT_EQ(l[4], "  Atoms   4 and   1 are too close");
  EXPECT_EQ(l[10], "  Atoms   4 and   3 are too close");
  out.clear();
  // A single atom has no pairs, so this also shows that bad is reset from 1 to 0.
  chkdist_(1, xyz, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(out.text(), "");
}

TEST(Elimd, DropsDummyAtoms) {
  const int32_t Z[] = {6, 0, 1};
  const double xyz[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  int32_t nk = 0, Zk[3] = {}, map[3] = {0, 0, 0};
  double xyzk[9] = {};
  elimd_(3, Z, xyz, nk, Zk, xyzk, map);
  EXPECT_EQ(nk, 2);
  EXPECT_EQ(Zk[0], 6);
  EXPECT_EQ(Zk[1], 1);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], -1);
  EXPECT_EQ(map[2], 2);
  EXPECT_EQ(xyzk[3], 7.0);
  EXPECT_EQ(xyzk[5], 9.0);
  // A nonzero first entry switches map filling off, so all three values must survive the call.
  int32_t kept[3] = {5, 0, 0};
  elimd_(3, Z, xyz, nk, Zk, xyzk, kept);
  EXPECT_EQ(kept[0], 5);
  EXPECT_EQ(kept[1], 0);
  EXPECT_EQ(kept[2], 0);
}

TEST(Vectors, NormaliseDotCross) {
  double v[3] = {3, 0, 4};
  int32_t ok = 0;
  nrmlze_(v, ok);
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_DOUBLE_EQ(v[2], 0.8);
  double z[3] = {0, 0, 0};
  nrmlze_(z, ok);
  EXPECT_EQ(ok, -1);
  EXPECT_EQ(z[0], 0.0);
  const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  EXPECT_EQ(dtprod_(a, b), 32.0);
  double c[3];
  vecmul_(a, b, c);
  EXPECT_EQ(c[0], -3.0);
  EXPECT_EQ(c[1], 6.0);
  EXPECT_EQ(c[2], -3.0);
  EXPECT_EQ(iperf_(), 2);
}

TEST(Rotmat, QuarterTurnAboutZAndOrthogonality) {
  double R[9];
  const double zaxis[3] = {0, 0, 1};
  rotmat_(R, std::numbers::pi / 2, zaxis);
  // R * (1, 0, 0) is column 1.
  EXPECT_NEAR(R[0], 0.0, 1e-15);
  EXPECT_NEAR(R[1], 1.0, 1e-15);
  EXPECT_NEAR(R[2], 0.0, 1e-15);
  // A general axis: R^T R = I and the axis is fixed.
  const double s = 1.0 / std::sqrt(3.0);
  const double axis[3] = {s, s, s};
  rotmat_(R, 0.7, axis);
  for (int i = 0; i < 3; ++i) {
    double Ra = 0;
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += R[k + 3 * i] * R[k + 3 * j];
      // The dot product of columns i and j: 1 on the diagonal and 0 elsewhere for an orthogonal
      // matrix.
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-15);
      Ra += R[i + 3 * j] * axis[j];
    }
    EXPECT_NEAR(Ra, axis[i], 1e-15);
  }
  // Rotating (1, 0, 0) by 120 degrees about (1,1,1)/sqrt(3) gives (0, 1, 0).
  rotmat_(R, 2 * std::numbers::pi / 3, axis);
  // R[1] is x*y*t + z*s = (1/3)(1.5) + (0.57735)(0.86603) = 0.5 + 0.5.
  EXPECT_NEAR(R[1], 1.0, 1e-15);
}

TEST(Units, RoundTripWithDifferentCounts) {
  double xyz[6] = {1.0, -2.5, 3.25, 0.1, 1e3, -7.0};
  const double orig[6] = {1.0, -2.5, 3.25, 0.1, 1e3, -7.0};
  // 6 counts values here and 2 counts atoms below; both cover the same six doubles.
  cvttoan_(6, xyz);
  EXPECT_DOUBLE_EQ(xyz[0], 0.529177249);
  cvttoau_(2, xyz);
  // The tolerance grows with the value, so 1000 is allowed an error of 1e-12.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(xyz[i], orig[i], 1e-15 * std::max(1.0, std::fabs(orig[i])));
}

TEST(Trnz, CentresThenRotates) {
  double xyz[6] = {1, 0, 0, 3, 2, 0};
  double out[6];
  const int32_t Z[2] = {1, 1};
  // 90 degrees about z in column order.
  const double U[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  // The mean of (1, 0, 0) and (3, 2, 0) is (2, 1, 0), which leaves (-1, -1, 0) and (1, 1, 0) to
  // rotate.
  trnz_(2, Z, U, xyz, out);
  EXPECT_EQ(xyz[0], -1.0);  // centred in place
  EXPECT_EQ(xyz[1], -1.0);
  EXPECT_EQ(out[0], 1.0);   // U * (-1, -1, 0) = (1, -1, 0)
  EXPECT_EQ(out[1], -1.0);
  EXPECT_EQ(out[3], -1.0);
  EXPECT_EQ(out[4], 1.0);
  double c[3];
  double one[3] = {2, 4, 6};
  // A lone atom is its own centre: c receives its old position and the atom moves to the origin.
  center_(1, Z, one, c);
  EXPECT_EQ(c[1], 4.0);
  EXPECT_EQ(one[1], 0.0);
}
