// The driver: axis relabelling, clean-up of incomplete operations and the
// rules that keep the caller's orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/symmetry/group_search.h"
#include "utils/test_support.h"

namespace {

using ov::symmetry::find_symmetry;
using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;
using ov::symmetry::SymmetryResult;

struct Mol {
  std::vector<int32_t> Z;
  std::vector<double> xyz;
};

std::vector<double> centred(std::vector<double> x) {
  const size_t n = x.size() / 3;
  for (int k = 0; k < 3; ++k) {
    double c = 0;
    for (size_t a = 0; a < n; ++a) c += x[3 * a + k];
    c /= static_cast<double>(n);
    for (size_t a = 0; a < n; ++a) x[3 * a + k] -= c;
  }
  return x;
}

void expect_identity(const SymmetryResult& r) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.q[k], k % 4 == 0 ? 1.0 : 0.0, 1e-12) << "Q " << k;
}

void expect_xyz(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "coordinate " << i;
}

// Every operation carries every atom onto its mapped atom.
void expect_maps_agree(const SymmetryResult& r) {
  const int32_t natoms = static_cast<int32_t>(r.xyz.size() / 3);
  for (int32_t k = 1; k <= r.nops; ++k)
    for (int32_t i = 1; i <= natoms; ++i) {
      const int32_t j = r.image(k, i);
      ASSERT_GT(j, 0) << "op " << k << " atom " << i;
      for (int a = 1; a <= 3; ++a) {
        double p = 0;
        for (int b = 1; b <= 3; ++b) p += r.w(k, a, b) * r.xyz[3 * (i - 1) + b - 1];
        EXPECT_NEAR(p, r.xyz[3 * (j - 1) + a - 1], 1e-6) << "op " << k << " atom " << i;
      }
    }
}

TEST(Match3sym, ToleranceRelativeToTheSumPlusOne) {
  struct Case {
    double a, b, tol;
    int32_t want;
  } cases[] = {
      {1.0, 1.004, 0.01, 1},   // bound 0.5 * 0.01 * 3.004 = 0.01502
      {0.0, 0.006, 0.01, 0},   // bound 0.00503
      {0.0, 0.005, 0.01, 1},
      {-1.0, 1.0, 0.01, 0},
      {100.0, 101.0, 0.01, 1},  // bound 1.005
  };
  for (const auto& c : cases) EXPECT_EQ(match3sym_(c.a, c.b, c.tol), c.want) << c.a << " " << c.b;
}

TEST(Symtry, SearchOffStillRelabelsTheAxes) {
  // One heavy atom on the positive x side of the plane y = 0 is turned to
  // negative x by the half turn about z; nothing is centred.
  const Mol m{{6, 1, 1}, {1.2, 0, 0.5, 0.3, 0.8, -0.4, -0.7, -0.2, 0.9}};
  const double tol = 1e-5;
  const SymmetryResult r = find_symmetry(m.Z, m.xyz, tol, 0, 0);
  EXPECT_EQ(r.family, "C1 ");
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.nops, 1);
  expect_xyz(r.xyz, {-1.2, 0, 0.5, -0.3, -0.8, -0.4, 0.7, 0.2, 0.9}, 1e-15);
  const double half_turn[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r.q[k], half_turn[k]);
}

TEST(Chkaxs, HeavyAtomPlanesAndSides) {
  struct Case {
    const char* what;
    Mol mol;
    std::vector<double> want;  // coordinates after both passes
  } cases[] = {
      // The plane z = 0 of three heavy atoms becomes y = 0: (x, y, z) -> (y, z, x).
      {"plane z = 0", {{6, 6, 6}, {1, 0, 0, -0.5, 0.8, 0, -0.5, -0.8, 0}},
       {0, 0, 1, 0.8, 0, -0.5, -0.8, 0, -0.5}},
      // The plane x = 0 becomes y = 0 by x' = y, y' = -x.
      {"plane x = 0", {{6, 6, 6}, {0, 1, 0.3, 0, -1, 0.3, 0, 0, -0.8}}, {1, 0, 0.3, -1, 0, 0.3, 0, 0, -0.8}},
      // Equal weights on both sides: ties move nothing.
      {"tie", {{8, 8, 1}, {1, 0, 0.5, -1, 0, 0.5, 0.2, 0.7, 0.1}}, {1, 0, 0.5, -1, 0, 0.5, 0.2, 0.7, 0.1}},
      // The heavier side goes to negative x; an atom off the plane z = 0
      // weighs Z squared (Cl at z = 0 weighs 17, O at z = 0.5 weighs 64).
      {"sides", {{17, 8, 6}, {-1, 0, 0, 1, 0, 0.5, 0, 0.7, 0.9}}, {1, 0, 0, -1, 0, 0.5, 0, -0.7, 0.9}},
      // Hydrogens do not count.
      {"hydrogens", {{1, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (auto& c : cases) {
    std::vector<double> x = c.mol.xyz;
    double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // One mirror operation, s_xy, goes along: it must become the plane the
    // relabelling made of z = 0.
    std::vector<double> ops(9 * kMaxOps, 0.0);
    const double sxy[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    std::copy(sxy, sxy + 9, ops.begin());
    chkaxs_(static_cast<int32_t>(c.mol.Z.size()), 1, c.mol.Z.data(), x.data(), Q, ops.data(), 1e-5);
    expect_xyz(x, c.want, 1e-15);
    // Q is the relabelling itself, and the operation is P s_xy P^T: the
    // reflection of the axis that z went to.
    const double ez[3] = {0, 0, 1};
    double pz[3];
    for (int r = 0; r < 3; ++r) pz[r] = Q[r] * ez[0] + Q[r + 3] * ez[1] + Q[r + 6] * ez[2];
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col)
        EXPECT_NEAR(ops[r + 3 * col], (r == col ? 1.0 : 0.0) - 2 * pz[r] * pz[col], 1e-15) << c.what;
  }
}

TEST(RemoveIncompleteOperations, LaterOperationsMoveDownAndTheCountIsReported) {
  ov::testing::CapturedOutput out;
  const int32_t natoms = 2;
  std::vector<int32_t> map(kMaxOps * natoms, 0);
  std::vector<double> ops(9 * kMaxOps, 0.0);
  const int32_t cols[4][2] = {{1, 2}, {2, 1}, {0, 2}, {1, 2}};
  for (int k = 1; k <= 4; ++k) {
    for (int i = 1; i <= natoms; ++i) map[map_at(k, i)] = cols[k - 1][i - 1];
    for (int m = 0; m < 9; ++m) ops[op_at(k) + m] = 10 * k + m;  // tags
  }
  int32_t nops = 4;
  EXPECT_EQ(ov::symmetry::remove_incomplete_operations("CNV", natoms, nops, map.data(), ops.data()), 1);
  ASSERT_EQ(nops, 3);
  const int kept[3] = {1, 2, 4};
  for (int k = 1; k <= 3; ++k) {
    for (int i = 1; i <= natoms; ++i) EXPECT_EQ(map[map_at(k, i)], cols[kept[k - 1] - 1][i - 1]);
    for (int m = 0; m < 9; ++m) EXPECT_EQ(ops[op_at(k) + m], 10 * kept[k - 1] + m);
  }
  const auto lines = out.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " System has approximate symmetry Group: CNV");
  EXPECT_EQ(lines[1], " Problems determining equivalent atoms.  Removing 1 operations. ");
}

TEST(RemoveIncompleteOperations, CompleteListsAreLeftAloneSilently) {
  ov::testing::CapturedOutput out;
  std::vector<int32_t> map(kMaxOps, 1);
  std::vector<double> ops(9 * kMaxOps, 0.0);
  int32_t nops = 3;
  EXPECT_EQ(ov::symmetry::remove_incomplete_operations("CS ", 1, nops, map.data(), ops.data()), 0);
  EXPECT_EQ(nops, 3);
  EXPECT_EQ(out.text(), "");
}

// Ammonia with N on z; H 1 at the azimuth given.
Mol ammonia(double deg) {
  Mol m{{7}, {0, 0, 0.1}};
  for (int k = 0; k < 3; ++k) {
    const double a = (deg + 120.0 * k) * M_PI / 180;
    m.Z.push_back(1);
    m.xyz.insert(m.xyz.end(), {0.9397 * std::cos(a), 0.9397 * std::sin(a), -0.2751});
  }
  return m;
}

TEST(Symtry, OrientationThatIsAnOperationKeepsTheInput) {
  // The standard orientation of this input is its turn by 120 degrees about
  // z, an operation of C3v.
  const Mol m = ammonia(0.0);
  const SymmetryResult r = find_symmetry(m.Z, m.xyz);
  EXPECT_EQ(r.family, "CNV");
  EXPECT_EQ(r.nops, 6);
  expect_identity(r);
  expect_xyz(r.xyz, centred(m.xyz), 1e-12);
  expect_maps_agree(r);
}

TEST(Symtry, C3vHalfTurnKeepsTheInputShiftedToItsCentre) {
  // CHF3: the relabelling turns the F of the plane y = 0 to negative x by a
  // half turn, which is no operation of C3v; the CNV rule keeps the input.
  // The input is off centre: the kept coordinates are centred, so that the
  // operations (about the origin) still carry the atoms onto each other.
  Mol m{{6, 1, 9, 9, 9}, {0, 0, 0, 0, 0, 1.09}};
  for (int k = 0; k < 3; ++k) {
    const double a = (240.0 + 120.0 * k) * M_PI / 180;
    m.xyz.insert(m.xyz.end(), {1.26 * std::cos(a), 1.26 * std::sin(a), -0.45});
  }
  for (size_t i = 0; i < m.xyz.size(); i += 3) {
    m.xyz[i] += 0.3;
    m.xyz[i + 1] -= 0.2;
    m.xyz[i + 2] += 0.5;
  }
  const SymmetryResult r = find_symmetry(m.Z, m.xyz);
  EXPECT_EQ(r.family, "CNV");
  EXPECT_EQ(r.n, 3);
  EXPECT_EQ(r.nops, 6);
  expect_identity(r);
  expect_xyz(r.xyz, centred(m.xyz), 1e-12);
  expect_maps_agree(r);
}

TEST(Symtry, CsWithThePlaneYZeroKeepsTheInput) {
  const Mol m{{8, 1, 17}, {0.1, 0, 0.2, 0.9, 0, 0.6, -1.2, 0, 0.9}};
  const SymmetryResult r = find_symmetry(m.Z, m.xyz);
  EXPECT_EQ(r.family, "CS ");
  EXPECT_EQ(r.nops, 2);
  expect_identity(r);
  expect_xyz(r.xyz, centred(m.xyz), 1e-12);
  expect_maps_agree(r);
}

TEST(Symtry, ChiralOctahedralMoleculeLosesTheImproperOperations) {
  // An octahedron of carbons and one general orbit of 24 hydrogens under the
  // rotations of O (signed permutation matrices of determinant +1): symmetry O
  // without inversion.  The improper operations written for O match no
  // hydrogen: nine are written along the fourfold axes, of which the
  // inversion (written once per axis) survives the duplicate test once, so
  // seven are removed with the report.
  Mol m;
  for (int k = 0; k < 3; ++k)
    for (double s : {1.5, -1.5}) {
      m.Z.push_back(6);
      double p[3] = {0, 0, 0};
      p[k] = s;
      m.xyz.insert(m.xyz.end(), p, p + 3);
    }
  const double g[3] = {1.1, 0.35, 0.12};
  const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
  for (int p = 0; p < 6; ++p)
    for (int signs = 0; signs < 8; ++signs) {
      const double sg[3] = {signs & 1 ? -1.0 : 1.0, signs & 2 ? -1.0 : 1.0, signs & 4 ? -1.0 : 1.0};
      const double parity = p < 3 ? 1.0 : -1.0;
      if (sg[0] * sg[1] * sg[2] * parity < 0) continue;
      m.Z.push_back(1);
      for (int k = 0; k < 3; ++k) m.xyz.push_back(sg[k] * g[perms[p][k]]);
    }
  ASSERT_EQ(m.Z.size(), 30u);
  ov::testing::CapturedOutput out;
  const SymmetryResult r = find_symmetry(m.Z, m.xyz);
  EXPECT_EQ(r.family, "O  ");
  EXPECT_EQ(r.n, 4);
  EXPECT_EQ(r.nops, 24);
  expect_maps_agree(r);
  const auto lines = out.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], " System has approximate symmetry Group: O ");
  EXPECT_EQ(lines[1], " Problems determining equivalent atoms.  Removing 7 operations. ");
}

}  // namespace
