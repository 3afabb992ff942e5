// The alignment library against closed forms and the Kabsch figures of
// tools/kabsch/kabsch_ref.py (numpy's SVD form of the same fit).
#include "outside/qvaux/align.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Points = std::vector<std::array<double, 3>>;

// Right-handed rotation of a column vector about the unit axis (Rodrigues).
std::array<double, 3> turn(const std::array<double, 3>& p, std::array<double, 3> u, double degrees) {
  // The axis is scaled to length 1 first, so a caller can pass a diagonal such as {1, 1, 1} as it
  // stands.
  const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& v : u) v /= n;
  const double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
  const double d = u[0] * p[0] + u[1] * p[1] + u[2] * p[2];
  const std::array<double, 3> x{u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
  std::array<double, 3> r;
  // The part of p along u stays and the part across it turns: p cos t + (u x p) sin t + u (u.p)(1
  // - cos t). For p = (1, 0, 0), u = z and 90 degrees the middle term alone is left and gives (0,
  // 1, 0).
  for (int k = 0; k < 3; ++k) r[k] = p[k] * c + x[k] * s + u[k] * d * (1 - c);
  return r;
}

// Builds a molecule holding just these points, in their order, so index i here is atom i in the
// library. C_setAtom takes no handle; it writes to the current molecule, which is the one
// C_createMol has just made.
void* make(const Points& p) {
  void* m = C_createMol(static_cast<int>(p.size()), 0, 0, 0);
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(C_setAtom(static_cast<int>(i), 6, 0, 0, p[i][0], p[i][1], p[i][2]), 1);
  return m;
}

// C_freeMol frees the current molecule and takes no handle, so each one has to be made current
// first.
void release(const std::vector<void*>& mols) {
  for (void* m : mols) {
    C_setMolPtr(m);
    C_freeMol();
  }
}

// Applies a 4 x 4 matrix the way the library fills it: the point is a row vector, the rotation
// rows start at elements 0, 4 and 8, and the shift sits in 12 to 14. The other helpers rely on
// this layout.
std::array<double, 3> place(const double* m, const std::array<double, 3>& p) {
  std::array<double, 3> r;
  for (int c = 0; c < 3; ++c) r[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
  return r;
}

// Pairs the points by index, so both lists must be in the same order and target at least as long
// as moving.
double rmsd(const double* m, const Points& moving, const Points& target) {
  double sum = 0;
  for (size_t i = 0; i < moving.size(); ++i) {
    const auto q = place(m, moving[i]);
    for (int k = 0; k < 3; ++k) sum += (q[k] - target[i][k]) * (q[k] - target[i][k]);
  }
  return std::sqrt(sum / static_cast<double>(moving.size()));
}

// Determinant of the rotation part alone: +1 for a proper rotation, -1 for one that also reflects.
double det3(const double* m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// One 4 x 4 identity per molecule, end to end. Stepping by 5 walks the diagonal (0, 5, 10, 15),
// and molecule i starts at 16 i.
std::vector<double> identities(int n) {
  std::vector<double> m(16 * static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) m[16 * static_cast<size_t>(i) + 5 * static_cast<size_t>(k)] = 1;
  return m;
}

const Points kWater{{0, 0, 0.1173}, {0, 0.7569503273, -0.4685822766}, {0, -0.7569503273, -0.4685822766}};
// A centre with four neighbours at different distances, so no rotation brings it onto its mirror
// image.
const Points kBcf{{0, 0, 0}, {0, 0, 1.09}, {1.3, 0, -0.45}, {-0.85, 1.45, -0.6}, {-0.9, -1.6, -0.7}};

TEST(Align, TurnedAndShiftedWaterLandsOnTheFirst) {
  Points moved;
  // The turn comes before the shift, so the fit has to recover both a rotation and a translation.
  for (const auto& p : kWater) {
    auto q = turn(p, {0, 0, 1}, 30);
    moved.push_back({q[0] + 1, q[1] + 2, q[2] + 3});
  }
  // The second molecule is the active one: the first moves onto it.
  std::vector<void*> mols{make(moved), make(kWater)};
  const int marks[3] = {1, 2, 3};
  std::vector<double> m = identities(2);
  ASSERT_EQ(C_alignMols(mols.data(), 2, 1, marks, m.data(), 0), 1);
  for (size_t i = 0; i < kWater.size(); ++i) {
    const auto q = place(m.data(), moved[i]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], kWater[i][k], 1e-12);
  }
  // The active molecule's matrix must come back exactly as it went in, hence an equality test and
  // not a tolerance.
  EXPECT_EQ(std::vector<double>(m.begin() + 16, m.end()), identities(1));
  release(mols);
}

TEST(Align, UniformlyScaledCopyLeavesTheScalingAsItsResidual) {
  // Each point has squared length 1 + 1 + 0.09 = 2.09. Scaled by 1.1 it ends 0.1 of its length too
  // far out, and as no rotation can remove that, the best RMSD is 0.1 sqrt(2.09) = 0.14457.
  const Points four{{1, 1, 0.3}, {1, -1, -0.3}, {-1, 1, -0.3}, {-1, -1, 0.3}};  // centre at 0
  Points copy;
  for (const auto& p : four) {
    auto q = turn({1.1 * p[0], 1.1 * p[1], 1.1 * p[2]}, {1, 1, 1}, 40);
    copy.push_back({q[0] + 0.5, q[1] - 1.5, q[2] + 2.0});
  }
  std::vector<void*> mols{make(four), make(copy)};
  const int marks[4] = {1, 1, 1, 1};
  std::vector<double> m = identities(2);
  ASSERT_EQ(C_alignMols(mols.data(), 2, 0, marks, m.data(), 0), 1);
  const double* fit = m.data() + 16;
  // Closed form 0.1 sqrt(2.09); numpy's Kabsch gives 0.1445683229.
  EXPECT_NEAR(rmsd(fit, copy, four), 0.1 * std::sqrt(2.09), 1e-7);
  // A least-squares fit carries centroid onto centroid, so the mean of the placed points must be
  // the origin, the centre of the four.
  std::array<double, 3> c{0, 0, 0};
  for (const auto& p : copy) {
    const auto q = place(fit, p);
    for (int k = 0; k < 3; ++k) c[k] += q[k] / 4;
  }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], 0.0, 1e-12);
  // The rotation undoes the turn: (1, 0, 0) of the copy's frame goes back.
  const auto back = turn({1, 0, 0}, {1, 1, 1}, 40);
  // Only the rotation rows are applied, without the shift, because a direction is being mapped and
  // not a point.
  for (int col = 0; col < 3; ++col)
    EXPECT_NEAR(back[0] * fit[col] + back[1] * fit[4 + col] + back[2] * fit[8 + col], col == 0 ? 1.0 : 0.0, 1e-12);
  release(mols);
}

TEST(Align, AMirrorImageGetsAProperRotation) {
  Points mirror;
  // Negating x reflects the points. A fit that allowed reflections would reach RMSD 0 with
  // determinant -1, so the two checks below together show that only rotations are considered.
  for (const auto& p : kBcf) mirror.push_back({-p[0], p[1], p[2]});
  std::vector<void*> mols{make(kBcf), make(mirror)};
  const int marks[5] = {1, 2, 3, 4, 5};
  std::vector<double> m = identities(2);
  ASSERT_EQ(C_alignMols(mols.data(), 2, 0, marks, m.data(), 0), 1);
  EXPECT_NEAR(det3(m.data() + 16), 1.0, 1e-12);
  // numpy's Kabsch (proper rotations): 1.2477445711.
  EXPECT_NEAR(rmsd(m.data() + 16, mirror, kBcf), 1.2477445711, 1e-9);
  release(mols);
}

TEST(Align, PairsThatFixNoRotationAreRefusedAndTheMatricesKept) {
  const Points line{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}};
  // The third atom is off the line by 4e-7 in x, too little to fix a rotation about that line in a
  // meaningful way.
  const Points nearly{{0, 0, 0}, {1, 1, 1}, {2.0000004, 2, 2}, {0, 1, 0}};
  struct Case {
    const char* what;
    Points active;
    std::vector<int> marks;
    Points other;
  };
  // A mark of 0 leaves an atom out. In the fourth case atom 3 is marked but the other molecule has
  // only atoms 0 to 2. In the last, the marked atoms 0, 1 and 3 lie on the x axis, and the
  // unmarked (5, 5, 5) must not rescue the fit.
  const Case cases[] = {
      {"two marked atoms", line, {1, 1, 0, 0}, line},
      {"three on a line", line, {1, 1, 1, 0}, line},
      {"three on a line within 1e-6", nearly, {1, 1, 1, 0}, nearly},
      {"a marked atom the other molecule lacks", line, {1, 1, 0, 1}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
      {"the other molecule's atoms on a line", line, {1, 1, 0, 1}, {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {2, 0, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<void*> mols{make(c.active), make(c.other)};
    std::vector<double> m = identities(2);
    EXPECT_EQ(C_alignMols(mols.data(), 2, 0, c.marks.data(), m.data(), 0), 0) << c.what;
    // A refusal must leave the caller's matrices alone, so that a failed fit moves nothing.
    EXPECT_EQ(m, identities(2)) << c.what;
    release(mols);
  }
}

TEST(Align, HandlesThatAreNotLiveMoleculesAreRefused) {
  void* a = make(kWater);
  void* b = make(kWater);
  const int marks[3] = {1, 1, 1};
  std::vector<double> m = identities(2);
  void* mols[2] = {a, b};
  EXPECT_EQ(C_alignMols(mols, 2, 2, marks, m.data(), 0), 0);  // active outside
  EXPECT_EQ(C_alignMols(mols, 0, 0, marks, m.data(), 0), 0);
  EXPECT_EQ(C_alignMols(nullptr, 2, 0, marks, m.data(), 0), 0);
  // Only b is freed, so the next call meets one live and one dead handle in the same array.
  release({b});
  EXPECT_EQ(C_alignMols(mols, 2, 0, marks, m.data(), 0), 0);  // b freed
  C_setMolPtr(b);  // a freed handle is no current molecule
  EXPECT_EQ(C_setAtom(0, 1, 0, 0, 0, 0, 0), 0);
  // Checked once at the end, which covers all the refused calls above, since they share this
  // array.
  EXPECT_EQ(m, identities(2));
  release({a});
}

TEST(Align, CopiesRefuseAtomsAndBondsOutsideTheirCounts) {
  EXPECT_EQ(C_createMol(-1, 0, 0, 0), nullptr);
  // Room for two atoms and one bond, so the valid atom indices are 0 and 1 and the only bond index
  // is 0.
  void* m = C_createMol(2, 1, 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(C_setAtom(2, 1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(C_setAtom(-1, 1, 0, 0, 0, 0, 0), 0);
  // Bond 0 is in range here but its end atom 2 is not; the next call has good atoms and a bad bond
  // index.
  EXPECT_EQ(C_setBond(0, 0, 2, 1), 0);
  EXPECT_EQ(C_setBond(1, 0, 1, 1), 0);
  EXPECT_EQ(C_setBond(0, 0, 1, 1), 1);
  C_freeMol();
  EXPECT_EQ(C_setAtom(0, 1, 0, 0, 0, 0, 0), 0);  // no current molecule
  C_freeMol();                                   // nothing to free
}

}  // namespace
