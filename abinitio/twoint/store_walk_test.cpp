// Whole supermatrices from the class kernels and the store, against figures
// of Debian psi4 1.3.2 (testdata/psi4_figures.py) and the integral oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/store_test_support.h"
#include "abinitio/twoint/supermatrix.h"

using namespace ov::twoint;
using ov::oracle::Atom;
using ov::twoint::testing::kernel_supermatrix;
using ov::twoint::testing::PairTables;

namespace {

// The d shells are removed because kernel_supermatrix accepts only classes 1 to 6.
std::vector<ov::oracle::Shell> s_and_sp(const std::vector<Atom>& atoms, const char* gbs) {
  auto shells = ov::oracle::make_basis(atoms, ov::oracle::fixture(gbs), false);
  std::erase_if(shells, [](const ov::oracle::Shell& s) { return s.type == 2; });
  return shells;
}

// The tolerance scales with the expected value, so a want of zero would demand an exact match.
void expect_relative(double got, double want, double tol) { EXPECT_NEAR(got, want, tol * std::fabs(want)); }

}  // namespace

TEST(storeWalk, HydrogenMoleculeStoreRaffenettiAndExchange) {
  const std::vector<Atom> h2 = {{"H", {0, 0, 0}}, {"H", {0, 0, 1.4}}};
  const auto sm = kernel_supermatrix(s_and_sp(h2, "sto-3g.gbs"), h2);
  // Two functions make 3 pairs, and 3 pairs make 3 * 4 / 2 = 6 elements.
  ASSERT_EQ(sm.size(), 6u);
  // (11|11), (11|21), (11|22), (21|21), (21|22), (22|22): psi4 ao_eri, and
  // the textbook 0.7746, 0.4441, 0.5697, 0.2970 (Szabo and Ostlund, ch. 3).
  const double plain[6] = {0.774605943920, 0.444107658032, 0.569675925604,
                           0.297028540277, 0.444107658032, 0.774605943920};
  for (int e = 0; e < 6; ++e) EXPECT_NEAR(sm[e], plain[e], 1e-11) << e;

  const PairTables t(2);
  auto off = t.off;
  std::vector<double> K(6);
  getexs_(2, 3, sm.data(), K.data(), t.ia.data(), t.lists.data(), off.data());
  // ((ik|jl) + (il|jk))/2 of the figures above.
  const double exchange[6] = {0.774605943920, 0.444107658032, 0.297028540277,
                              0.433352232941, 0.444107658032, 0.774605943920};
  // Element 2, (11|22), takes (12|12) twice and becomes 0.2970. Element 3, (21|21), averages
  // 0.5697 and 0.2970 to 0.4334.
  for (int e = 0; e < 6; ++e) EXPECT_NEAR(K[e], exchange[e], 1e-11) << e;

  // raffs_ and unraffs_ work in place, so sm is kept as the reference for the round trip.
  auto r = sm;
  raffs_(2, 3, r.data(), t.lists.data(), t.ia.data(), off.data());
  // a - (b + c)/4 of the figures above.
  const double raff[6] = {0.387302971960, 0.222053829016, 0.421161655466,
                          0.080352423807, 0.222053829016, 0.387302971960};
  // For (21|21) this is 0.2970 - (0.5697 + 0.2970)/4 = 0.0804.
  for (int e = 0; e < 6; ++e) EXPECT_NEAR(r[e], raff[e], 1e-11) << e;
  unraffs_(2, 3, r.data(), t.lists.data(), t.ia.data(), off.data());
  for (int e = 0; e < 6; ++e) EXPECT_NEAR(r[e], sm[e], 1e-14) << e;
}

TEST(storeWalk, WaterInTheLaboratoryAndARotatedFrame) {
  // Rotation by 0.7 rad about (1, 2, 3)/sqrt 14 (Rodrigues) and a shift.
  const double n[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
  const double c = std::cos(0.7), s = std::sin(0.7);
  // The loop sets the symmetric part of the rotation; the six lines after it add sin times the
  // cross-product matrix of the axis.
  double R[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = (i == j ? c : 0) + (1 - c) * n[i] * n[j];
  R[0][1] -= s * n[2];
  R[0][2] += s * n[1];
  R[1][0] += s * n[2];
  R[1][2] -= s * n[0];
  R[2][0] -= s * n[1];
  R[2][1] += s * n[0];
  const std::vector<Atom> water = ov::oracle::water_g1();
  std::vector<Atom> turned = water;
  for (auto& a : turned) {
    // A copy of the old coordinates: each new component needs all three, and a.xyz is overwritten
    // one by one.
    const auto x = a.xyz;
    for (int i = 0; i < 3; ++i) a.xyz[i] = R[i][0] * x[0] + R[i][1] * x[1] + R[i][2] * x[2] + 0.25 * (i + 1);
  }
  const std::vector<Atom>* frames[2] = {&water, &turned};
  for (const std::vector<Atom>* atoms : frames) {
    SCOPED_TRACE(atoms == &water ? "laboratory" : "rotated");
    // The shells are made anew for each frame, since they depend on the atom positions.
    const auto shells = s_and_sp(*atoms, "6-31gs.gbs");
    const auto sm = kernel_supermatrix(shells, *atoms);
    const ov::oracle::Tensor t = ov::oracle::eri_tensor(shells);
    // With its d shell gone, oxygen keeps one s and two sp shells, 9 functions, and each hydrogen
    // two s shells: 9 + 4 = 13.
    ASSERT_EQ(t.nbf, 13);
    const ov::oracle::Sums sums = ov::oracle::sums(13, sm);
    // psi4 ao_eri, testdata/psi4_figures.py.
    expect_relative(sums.J, 105.618266329501, 1e-9);
    expect_relative(sums.K, 28.115742591312, 1e-9);
    expect_relative(sums.F, 259.184230435202, 1e-9);
    const auto want = ov::oracle::supermatrix(t);
    ASSERT_EQ(sm.size(), want.size());
    // Single elements with p functions do change under rotation, so they are compared with the
    // oracle's tensor for the same frame.
    for (size_t e = 0; e < sm.size(); ++e) ASSERT_NEAR(sm[e], want[e], 5e-9) << e;
  }
}
