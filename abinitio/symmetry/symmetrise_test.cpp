// Symmetrisation of geometries and gradients from orbit representatives.
// Reference: an exactly symmetric set satisfies x(map(k, a)) = W_k x(a) for
// every operation and atom (closed form of the images).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/symmetrise.h"
#include "abinitio/symmetry/tables_test_support.h"

namespace {

using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::SymmetryResult;
namespace tmol = ov::symmetry::testmol;

// An operation list in owned storage.
struct OpList {
  int32_t nops = 0;
  std::vector<int32_t> map;
  std::vector<double> ops = std::vector<double>(9 * kMaxOps, 0.0);
  explicit OpList(int32_t natoms) : map(static_cast<size_t>(kMaxOps * natoms), 0) {}
};

// eqatm_ on atoms already in the standard orientation.
OpList operations(const std::string& family, int32_t n, const tmol::Mol& m) {
  OpList l(m.natoms());
  std::vector<double> xyz = m.xyz;
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  eqatm_(family.c_str(), n, m.natoms(), m.Z.data(), xyz.data(), Q, l.nops, l.map.data(), l.ops.data(), 1e-5, 3);
  return l;
}

// NH3 with its threefold axis on z and the plane y = 0: N, then the
// hydrogens at 120, 0 and 240 degrees.
tmol::Mol c3v_ammonia(double z) {
  tmol::Mol m;
  m.add(7, 0, 0, 0.3);
  m.add(1, -0.5, std::sqrt(3.0) / 2, z);
  m.add(1, 1, 0, z);
  m.add(1, -0.5, -std::sqrt(3.0) / 2, z);
  return m;
}

TEST(Tidysym, ZeroSnapAloneWhenEveryAtomIsItsOwnOrbit) {
  const double tol = 1e-3;
  tmol::Mol m;
  m.add(6, 0.4 * tol, 0.6 * tol, -0.4 * tol);
  m.add(8, 1.000002, 0.25, -0.6 * tol);
  m.add(8, -1.0, 0.25, 3.0);
  const OpList l = operations("C1 ", 1, m);
  std::vector<double> x = m.xyz;
  int32_t reps[3] = {1, 2, 3}, work[3];
  tidysym_(3, 3, reps, l.nops, l.map.data(), l.ops.data(), work, x.data(), tol);
  const std::vector<double> want = {0, 0.6 * tol, 0, 1.000002, 0.25, -0.6 * tol, -1.0, 0.25, 3.0};
  EXPECT_EQ(x, want);
  EXPECT_FALSE(std::signbit(x[2]));  // -0.4 tol snaps to +0
}

TEST(Tidysym, EqualMagnitudesTakeTheEarlierAtomsValue) {
  // Operations E and s_xy: atom 1 lies in the plane, atoms 2 and 3 are
  // mirror images.  |x2| is within 0.005 tol of |x1| and becomes 1.000002
  // with its own sign; atom 3 is then regenerated from atom 2.
  const double tol = 0.001;
  tmol::Mol exact;
  exact.add(6, 1.0, 0.5, 0);
  exact.add(8, -1.0, 0.7, 0.4);
  exact.add(8, -1.0, 0.7, -0.4);
  const OpList l = operations("CS ", 1, exact);
  ASSERT_EQ(l.nops, 2);
  std::vector<double> x = {1.000002, 0.5, 0, -1.0, 0.7, 0.4, -1.0, 0.7, -0.4};
  int32_t reps[2] = {1, 2}, work[3];
  tidysym_(3, 2, reps, l.nops, l.map.data(), l.ops.data(), work, x.data(), tol);
  EXPECT_EQ(x, (std::vector<double>{1.000002, 0.5, 0, -1.000002, 0.7, 0.4, -1.000002, 0.7, -0.4}));
  EXPECT_EQ(reps[0], 1);
  EXPECT_EQ(reps[1], 2);
  // A magnitude 5.2e-6 away (more than 0.005 tol) is left alone.
  x = {1.0000052, 0.5, 0, -1.0, 0.7, 0.4, -1.0, 0.7, -0.4};
  tidysym_(3, 2, reps, l.nops, l.map.data(), l.ops.data(), work, x.data(), tol);
  EXPECT_EQ(x[3], -1.0);
}

TEST(Tidysym, TheMemberWithMostZerosRepresentsTheOrbit) {
  const double z = -0.1;
  const OpList l = operations("CNV", 3, c3v_ammonia(z));
  ASSERT_EQ(l.nops, 6);
  // The hydrogens as read, the first of them the representative.
  std::vector<double> x = {0, 0, 0.3, -0.5, 0.866, z, 1, 0, z, -0.5, -0.866, z};
  int32_t reps[2] = {1, 2}, work[4];
  tidysym_(4, 2, reps, l.nops, l.map.data(), l.ops.data(), work, x.data(), 1e-3);
  EXPECT_EQ(reps[0], 1);
  EXPECT_EQ(reps[1], 3);
  // The others regenerated from (1, 0, z): turned by 120 and 240 degrees.
  const double c = std::cos(2 * M_PI / 3), s = std::sin(2 * M_PI / 3);
  const double want[12] = {0, 0, 0.3, c, s, z, 1, 0, z, c, -s, z};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], want[i], 1e-14) << i;
  EXPECT_EQ(x[6], 1.0);
  EXPECT_EQ(x[7], 0.0);
}

TEST(Forcesym, RepresentativesStayAndTheFirstOperationWins) {
  const double z = -0.1;
  const OpList l = operations("CNV", 3, c3v_ammonia(z));
  // N slightly off the axis and the representative hydrogen off the plane:
  // the images then differ by operation.
  std::vector<double> x = {0.01, 0.02, 0.3, 9, 9, 9, 1, 0.05, z, 9, 9, 9};
  const int32_t reps[2] = {1, 3};
  forcesym_(4, 2, reps, l.nops, l.map.data(), l.ops.data(), x.data());
  EXPECT_EQ(x[0], 0.01);
  EXPECT_EQ(x[1], 0.02);
  EXPECT_EQ(x[2], 0.3);
  EXPECT_EQ(x[6], 1.0);
  EXPECT_EQ(x[7], 0.05);
  // Each other hydrogen is the image under the first operation reaching it,
  // a rotation (operations 2 and 3, W_k = Rot(2 pi (k - 1)/3)^T), not under
  // the later planes.
  for (int32_t k = 2; k <= 3; ++k) {
    const int32_t e = l.map[map_at(k, 3)];
    ASSERT_NE(e, 3);
    const double phi = -2 * M_PI * (k - 1) / 3;
    EXPECT_NEAR(x[3 * (e - 1)], std::cos(phi) - 0.05 * std::sin(phi), 1e-13);
    EXPECT_NEAR(x[3 * (e - 1) + 1], std::sin(phi) + 0.05 * std::cos(phi), 1e-13);
    EXPECT_EQ(x[3 * (e - 1) + 2], z);
  }
}

TEST(Symgrad, RegeneratesTheGradientFromTheRepresentatives) {
  const tmol::Mol m = tmol::ammonia();
  const SymmetryResult r = tmol::symmetry_of(m);
  ASSERT_EQ(r.nops, 6);
  const int32_t natoms = m.natoms();
  int32_t ndof = 0, norbits = 0, status = -1, reps[4], work[16];
  mmnumdof_(natoms, r.nops, r.family.c_str(), r.n, ndof, norbits, reps, r.atmap.data(), r.ops.data(), work,
            status, 3);
  ASSERT_EQ(norbits, 2);
  std::vector<double> x = r.xyz;
  tidysym_(natoms, norbits, reps, r.nops, r.atmap.data(), r.ops.data(), work, x.data(), 1e-5);
  // g(a) = Z_a x_a is symmetric by construction.
  std::vector<double> g(x.size());
  for (int32_t a = 0; a < natoms; ++a)
    for (int c = 0; c < 3; ++c) g[3 * a + c] = m.Z[a] * x[3 * a + c];
  std::vector<double> got(g.size(), 1234.5);
  for (int32_t i = 0; i < norbits; ++i)
    for (int c = 0; c < 3; ++c) got[3 * (reps[i] - 1) + c] = g[3 * (reps[i] - 1) + c];
  symgrad_(natoms, norbits, reps, r.nops, r.atmap.data(), r.ops.data(), work, got.data());
  for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(got[i], g[i], 1e-13) << i;
  for (int32_t i = 0; i < norbits; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got[3 * (reps[i] - 1) + c], g[3 * (reps[i] - 1) + c]);

  // Every atom its own orbit: nothing changes.
  std::vector<double> same(g.size(), 1234.5);
  const int32_t own[4] = {1, 2, 3, 4};
  symgrad_(natoms, natoms, own, r.nops, r.atmap.data(), r.ops.data(), work, same.data());
  for (double v : same) EXPECT_EQ(v, 1234.5);
}

TEST(Symmetrise, RepresentativesAndMapsOutsideTheAtomsEndTheJob) {
  const OpList l = operations("CNV", 3, c3v_ammonia(-0.1));
  std::vector<int32_t> bad = l.map;
  bad[map_at(4, 2)] = 5;
  struct Case {
    const char* what;
    int32_t rep;
    const int32_t* map;
    int32_t nops;
    const char* message;
  } cases[] = {
      {"representative 0", 0, l.map.data(), 6, "  Symmetrisation: representative outside the atoms:          0"},
      {"representative 5", 5, l.map.data(), 6, "representative outside the atoms:          5"},
      {"map entry 5", 2, bad.data(), 6, "atom map entry outside the atoms:          5"},
      {"49 operations", 2, l.map.data(), 49, "exceeds maximum allowed  48"},
  };
  for (const Case& c : cases) {
    for (int routine = 0; routine < 3; ++routine) {
      ov::testing::ExitTrap trap;
      ov::testing::CapturedOutput out;
      std::vector<double> x = c3v_ammonia(-0.1).xyz;
      int32_t reps[2] = {1, c.rep}, work[4];
      try {
        if (routine == 0) tidysym_(4, 2, reps, c.nops, c.map, l.ops.data(), work, x.data(), 1e-5);
        if (routine == 1) forcesym_(4, 2, reps, c.nops, c.map, l.ops.data(), x.data());
        if (routine == 2) symgrad_(4, 2, reps, c.nops, c.map, l.ops.data(), work, x.data());
        ADD_FAILURE() << c.what << " routine " << routine << " returned";
      } catch (const ov::testing::ProcessEnd& e) {
        EXPECT_EQ(e.code, 1);
      }
      EXPECT_NE(out.text().find(c.message), std::string::npos) << c.what << "\n" << out.text();
    }
  }
}

}  // namespace
