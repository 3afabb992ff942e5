// Operation lists in their fixed order, compared with the matrices in closed
// form: Rodrigues' rotation cos(phi) I + sin(phi) [u]x + (1 - cos(phi)) u u^T
// and reflections I - 2 n n^T.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

struct Mat {
  double a[3][3];  // a[row][column]
};
Mat operator*(const Mat& x, const Mat& y) {
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c.a[i][j] += x.a[i][k] * y.a[k][j];
  return c;
}
Mat diag(double p, double q, double r) { return {{{p, 0, 0}, {0, q, 0}, {0, 0, r}}}; }
Mat rot(double phi, double ux, double uy, double uz) {
  const double l = std::sqrt(ux * ux + uy * uy + uz * uz);
  const double u[3] = {ux / l, uy / l, uz / l};
  const double c = std::cos(phi), s = std::sin(phi);
  const double K[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
  Mat m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.a[i][j] = (i == j ? c : 0.0) + s * K[i][j] + (1 - c) * u[i] * u[j];
  return m;
}
Mat rz(double phi) { return rot(phi, 0, 0, 1); }
// Reflection in the plane with normal n.
Mat plane(double nx, double ny, double nz) {
  const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
  const double n[3] = {nx / l, ny / l, nz / l};
  Mat m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.a[i][j] = (i == j ? 1.0 : 0.0) - 2 * n[i] * n[j];
  return m;
}
// The vertical plane through z whose trace in the xy plane is at angle phi from x.
Mat vplane(double phi) { return plane(-std::sin(phi), std::cos(phi), 0); }
const Mat kE = diag(1, 1, 1), kSxy = diag(1, 1, -1), kInv = diag(-1, -1, -1);

struct Mol {
  std::vector<int32_t> Z;
  std::vector<double> xyz;
  int32_t n() const { return static_cast<int32_t>(Z.size()); }
};

struct List {
  int32_t nops = 0;
  std::vector<int32_t> atmap;
  std::vector<double> ops;
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Mol mol;
  // Stored value m of operation k is R_k(r, c) with m = r + 3c.
  double R(int k, int r, int c) const { return ops[op_at(k) + r + 3 * c]; }
};

List run_eqatm(const char* family, int32_t n, Mol m) {
  List L;
  L.atmap.assign(kMaxOps * m.Z.size(), -7);
  L.ops.assign(9 * kMaxOps, 0.0);
  L.mol = std::move(m);
  eqatm_(family, n, L.mol.n(), L.mol.Z.data(), L.mol.xyz.data(), L.Q, L.nops, L.atmap.data(), L.ops.data(),
         1e-5, 3);
  return L;
}

void expect_ops(const List& L, const std::vector<Mat>& want) {
  ASSERT_EQ(L.nops, static_cast<int32_t>(want.size()));
  for (int k = 1; k <= L.nops; ++k) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(L.R(k, r, c), want[k - 1].a[r][c], 1e-12) << "op " << k;
    for (int i = 1; i <= L.mol.n(); ++i) EXPECT_NE(L.atmap[map_at(k, i)], 0) << "op " << k << " atom " << i;
  }
}

// Water in the plane x = 0, twofold axis on z.
Mol water() { return {{8, 1, 1}, {0, 0, 0.39, 0, 0.757, -0.195, 0, -0.757, -0.195}}; }

TEST(Eqatm, C2vOrderAndHalfTurnMap) {
  const List L = run_eqatm("CNV", 2, water());
  expect_ops(L, {kE, rz(M_PI), plane(1, 0, 0), plane(0, 1, 0)});
  EXPECT_EQ(L.atmap[map_at(2, 1)], 1);
  EXPECT_EQ(L.atmap[map_at(2, 2)], 3);
  EXPECT_EQ(L.atmap[map_at(2, 3)], 2);
  EXPECT_EQ(L.atmap[map_at(3, 2)], 2);  // the molecular plane fixes every atom
  EXPECT_EQ(L.atmap[map_at(4, 2)], 3);
}

TEST(Eqatm, D3hTwelveOperations) {
  // BF3 in the plane z = 0, one F on +x.
  Mol m{{5}, {0, 0, 0}};
  for (int k = 0; k < 3; ++k) {
    m.Z.push_back(9);
    m.xyz.insert(m.xyz.end(), {1.31 * std::cos(k * 2 * M_PI / 3), 1.31 * std::sin(k * 2 * M_PI / 3), 0});
  }
  const double t = 2 * M_PI / 3, s = M_PI / 3;
  expect_ops(run_eqatm("DNH", 3, m),
             {kE, rz(t), rz(2 * t), rot(M_PI, std::cos(s), std::sin(s), 0), rot(M_PI, std::cos(2 * s), std::sin(2 * s), 0),
              rot(M_PI, 1, 0, 0), vplane(s), vplane(2 * s), vplane(M_PI), kSxy, kSxy * rz(t), kSxy * rz(2 * t)});
}

TEST(Eqatm, D2dEightOperations) {
  // Allene: the CH2 groups in the planes through the 45 and 135 degree lines.
  const double a = 0.66, b = 1.86;
  const Mol m{{6, 6, 6, 1, 1, 1, 1},
              {0, 0, 0, 0, 0, 1.31, 0, 0, -1.31, a, a, b, -a, -a, b, a, -a, -b, -a, a, -b}};
  expect_ops(run_eqatm("DND", 2, m),
             {kE, rz(M_PI), rot(M_PI, 0, 1, 0), rot(M_PI, 1, 0, 0), plane(1, 1, 0), plane(-1, 1, 0),
              kSxy * rz(M_PI / 2), kSxy * rz(3 * M_PI / 2)});
}

TEST(Eqatm, S6SixOperations) {
  // A puckered six-ring: S6 about z.
  Mol m;
  for (int k = 0; k < 6; ++k) {
    m.Z.push_back(6);
    m.xyz.insert(m.xyz.end(), {1.5 * std::cos(k * M_PI / 3), 1.5 * std::sin(k * M_PI / 3), k % 2 ? -0.25 : 0.25});
  }
  const double t = 2 * M_PI / 3;
  expect_ops(run_eqatm("S2N", 3, m), {kE, rz(t), rz(2 * t), kSxy * rz(M_PI / 3), kInv, kSxy * rz(5 * M_PI / 3)});
}

TEST(Eqatm, LinearGroups) {
  const Mol hcn{{1, 6, 7}, {0, 0, -1.0655, 0, 0, 0, 0, 0, 1.1532}};
  const List L = run_eqatm("CIV", 1, hcn);
  expect_ops(L, {kE, kE, rz(M_PI / 2), plane(1, 0, 0), plane(0, 1, 0)});
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(L.atmap[map_at(1, i)], L.atmap[map_at(2, i)]);
  const Mol n2{{7, 7}, {0, 0, 0.549, 0, 0, -0.549}};
  const List D = run_eqatm("DIH", 1, n2);
  expect_ops(D, {kE, plane(1, 0, 0), kInv, kSxy});
  EXPECT_EQ(D.atmap[map_at(3, 1)], 2);
}

TEST(Eqatm, CsKeepsTheFirstPlaneThatMapsEveryAtom) {
  // HOCl in the plane x = 0: the plane y = 0 is tried first and dropped.
  const Mol hocl{{8, 1, 17}, {0, 0, 0, 0, 0.95, 0.2, 0, -0.5, 1.6}};
  expect_ops(run_eqatm("CS ", 1, hocl), {kE, plane(1, 0, 0)});
  // No plane at all: the plane z = 0 stays, with its unmatched atoms.
  const Mol skew{{8, 1, 17}, {0.1, 0, 0, 0.3, 0.95, 0.2, 0.4, -0.5, 1.6}};
  const List L = run_eqatm("CS ", 1, skew);
  ASSERT_EQ(L.nops, 2);
  EXPECT_EQ(L.R(2, 2, 2), -1.0);
  EXPECT_EQ(L.atmap[map_at(2, 2)], 0);
}

std::string kind(const List& L, int k) {
  double tr = 0;
  for (int i = 0; i < 3; ++i) tr += L.R(k, i, i);
  const double det = L.R(k, 0, 0) * (L.R(k, 1, 1) * L.R(k, 2, 2) - L.R(k, 1, 2) * L.R(k, 2, 1)) -
                     L.R(k, 0, 1) * (L.R(k, 1, 0) * L.R(k, 2, 2) - L.R(k, 1, 2) * L.R(k, 2, 0)) +
                     L.R(k, 0, 2) * (L.R(k, 1, 0) * L.R(k, 2, 1) - L.R(k, 1, 1) * L.R(k, 2, 0));
  const int t = static_cast<int>(std::lround(tr));
  if (det > 0) return t == 3 ? "E" : t == 0 ? "C3" : t == -1 ? "C2" : "?";
  return t == 1 ? "sd" : t == -1 ? "S4" : "?";
}

TEST(Eqatm, TdFlipsAnAtomOnNegativeZAndWritesTheClassesInOrder) {
  // Methane with one H on -z and the H of the plane y = 0 at negative x.
  const double r = 1.087, h = r / 3, q = r * 2 * std::sqrt(2.0) / 3;
  Mol m{{6, 1}, {0, 0, 0, 0, 0, -r}};
  for (double deg : {180.0, 300.0, 60.0}) {
    m.Z.push_back(1);
    m.xyz.insert(m.xyz.end(), {q * std::cos(deg * M_PI / 180), q * std::sin(deg * M_PI / 180), h});
  }
  const List L = run_eqatm("TD ", 3, m);
  for (int a = 0; a < m.n(); ++a) {
    EXPECT_EQ(L.mol.xyz[3 * a + 2], -m.xyz[3 * a + 2]);
    EXPECT_EQ(L.mol.xyz[3 * a], m.xyz[3 * a]);  // the x flip did not apply
  }
  const double flipped[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(L.Q[k], flipped[k]);
  ASSERT_EQ(L.nops, 24);
  const std::vector<std::string> want = {"E",  "C3", "C3", "sd", "sd", "sd", "C3", "C3", "sd", "sd", "C3", "C3",
                                         "sd", "C3", "C3", "C2", "S4", "S4", "C2", "S4", "S4", "C2", "S4", "S4"};
  for (int k = 1; k <= 24; ++k) {
    EXPECT_EQ(kind(L, k), want[k - 1]) << "op " << k;
    for (int i = 1; i <= m.n(); ++i) EXPECT_NE(L.atmap[map_at(k, i)], 0) << "op " << k;
  }
}

TEST(Eqatm, AppliedMatrixIsTheTransposeOfTheStoredOne) {
  // Rot(2 pi/3, z) stored column by column carries atom 2 to atom 4 when read
  // row by row (W = R^T turns by -120 degrees).
  Mol m{{7}, {0, 0, 0.1}};
  for (int k = 0; k < 3; ++k) {
    m.Z.push_back(1);
    m.xyz.insert(m.xyz.end(), {std::cos(k * 2 * M_PI / 3), std::sin(k * 2 * M_PI / 3), -0.3});
  }
  const List L = run_eqatm("CN ", 3, m);
  ASSERT_EQ(L.nops, 3);
  EXPECT_NEAR(L.R(2, 1, 0), std::sin(2 * M_PI / 3), 1e-12);
  EXPECT_EQ(L.atmap[map_at(2, 2)], 4);
  EXPECT_EQ(L.atmap[map_at(3, 2)], 3);
}

TEST(Chkop, DuplicatesOfEveryEarlierMapAreFound) {
  // Three operations on two atoms: 1 = identity, 2 = swap, 3 = identity again.
  std::vector<int32_t> map(kMaxOps * 2, 0);
  const int32_t cols[3][2] = {{1, 2}, {2, 1}, {1, 2}};
  for (int k = 1; k <= 3; ++k)
    for (int i = 1; i <= 2; ++i) map[map_at(k, i)] = cols[k - 1][i - 1];
  EXPECT_EQ(chkop_(1, 2, map.data()), 1);
  EXPECT_EQ(chkop_(2, 2, map.data()), 1);
  EXPECT_EQ(chkop_(3, 2, map.data()), 0);
}

TEST(Chkatm, A49thOperationEndsTheJobWithCode1) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  const int32_t Z[1] = {6};
  const double xyz[3] = {0, 0, 0};
  const double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<int32_t> map(kMaxOps, 5);
  std::vector<double> ops(9 * kMaxOps + 9, 3.0);  // one slot beyond the table, to see it stays untouched
  int32_t nops = kMaxOps;
  try {
    chkatm_(nops, M, 1, Z, xyz, map.data(), ops.data());
    FAIL() << "chkatm_ returned";
  } catch (const ov::testing::ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(nops, kMaxOps);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(ops[9 * kMaxOps + k], 3.0);
  EXPECT_NE(out.text().find("  Number of symmetry operations exceeds maximum allowed   48"), std::string::npos);
  EXPECT_NE(out.text().find("  Reason for exit: "), std::string::npos);
}

}  // namespace
