// The penalty optimiser with numerical gradients over the real in-core
// energy driver: water RHF/STO-3G from examples/water (0.529177249 Angstrom
// per bohr) with the H-O-H angle held near 109.5 degrees by sigma = 1.0
// hartree/rad^2.
//
// Reference: a relaxed psi4 1.3.2 scan of the angle, E'(theta) + sigma
// (theta - theta0) = 0 solved on its quartic fit (testdata/
// psi4_penalty_scan.py, figures in its closing comment).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/options.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/gdiis.h"
#include "abinitio/optimise/penopt.h"
#include "abinitio/optimise/readcon.h"
#include "utils/test_support.h"

namespace {

constexpr double kBohr = 0.529177249;
constexpr double kDeg = 3.141592653589793 / 180.0;
// psi4's penalty optimum (quartic fit of the relaxed scan).
constexpr double kTheta = 107.4523;    // degrees
constexpr double kROH = 0.985478;      // Angstrom
constexpr double kEnergy = -74.9635383;

// The search resumes one character past each match's start, so overlapping matches count too: "aa"
// in "aaa" gives 2.
int count(const std::string& text, const std::string& want) {
  int k = 0;
  for (size_t at = text.find(want); at != std::string::npos; at = text.find(want, at + 1)) ++k;
  return k;
}

TEST(PenoptNumerical, WaterAngleHeldByThePenalty) {
  // The optimiser's step and GDIIS modules keep static state, so an earlier run in this process
  // must not leak into this one.
  reset_efstep_();
  reset_gdiis_();
  const std::vector<int32_t> Z = {8, 1, 1};
  // Start at O-H 0.958 Angstrom and about 104.4 degrees, below both the target angle and the
  // expected optimum, so the penalty has to open the angle.
  std::vector<double> xyz = {0.0, 0.0, 0.0, 0.0, 0.757 / kBohr, 0.587 / kBohr, 0.0, -0.757 / kBohr, 0.587 / kBohr};
  maxorbs = ov::basis::estimate_basis_limits(3, Z.data(), false);
  BasisArrays basis;
  basis.allocate(maxorbs);
  const int32_t flags[2] = {0, 0};
  getbas_("STO-3G", flags, 3, Z.data(), basis.nshell, basis.shell_info.data(), basis.nprim, basis.EXX.data(),
          basis.CXX.data(), basis.nbf);
  const size_t nbf = static_cast<size_t>(basis.nbf);
  std::vector<double> eiga(nbf), cmoa(nbf * nbf), eigb(nbf), cmob(nbf * nbf), onee(onee_scratch_words(3));
  std::vector<double> work(2000000), H(81, 0.0);
  // 10 * i is the diagonal of the 9 x 9 matrix and i / 3 the atom: 1.08 for the oxygen rows, 1.01
  // for the hydrogens.
  for (int i = 0; i < 9; ++i) H[10 * i] = 1.0 + 0.01 * Z[i / 3];
  std::vector<int32_t> frozen(3, 1);
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  iopt[kOptNoDamp] = 1;
  iopt[kOptGuess] = 4;
  iopt[kOptSmallMem] = 1;
  // The banner and gradient listing counted below appear only above print level 1.
  iopt[kOptPrint] = 2;
  iopt[kOptNumerical] = 1;
  // The integer word marks the real one as set; 1e-5 then replaces the default gradient tolerance
  // of 3e-4.
  iopt[kOptTolGrad] = 1;
  ropt[kRoptTolGrad] = 1e-5;
  ropt[kRoptJkRatio] = 1.0;

  // Atoms are 1-based with the vertex in the middle, so 2-1-3 is H-O-H; an angle has no fourth
  // atom.
  const int32_t kind = kConAngle, i1 = 2, i2 = 1, i3 = 3, i4 = 0;
  const double target = 109.5 * kDeg, sigma = 1.0;
  OptimiserArgs a;
  a.natoms = 3;
  a.n = 9;
  a.ian = Z.data();
  // The optimiser moves the atoms in this array, so xyz holds the final geometry, in bohr, for the
  // checks below.
  a.coord = xyz.data();
  a.basis_name = "STO-3G         ";
  a.basis.nbf = basis.nbf;
  a.basis.nshell = basis.nshell;
  a.basis.shell_info = basis.shell_info.data();
  a.basis.nprim = basis.nprim;
  a.basis.EXX = basis.EXX.data();
  a.basis.CXX = basis.CXX.data();
  a.iopt = iopt;
  a.ropt = ropt;
  a.work = work.data();
  a.work_size = static_cast<int64_t>(work.size());
  a.hess = H.data();
  a.EIGA = eiga.data();
  a.CMOA = cmoa.data();
  a.EIGB = eigb.data();
  a.CMOB = cmob.data();
  a.onee_scr = onee.data();
  a.onee_scr_words = static_cast<int64_t>(onee.size());
  a.frozen = frozen.data();
  a.model = 0;
  const ConstraintTables c{1, &kind, &target, &sigma, &i1, &i2, &i3, &i4};

  ov::testing::ExitTrap trap;
  OVSetExitCB(AbInitioExit);
  ov::testing::CapturedOutput out;
  sfsmalli_();
  srysinit_();
  vrysinit_();
  // Stays -1 when penopt_ returns normally; a job that ends early throws through the trap and
  // leaves its exit code here.
  int32_t code = -1;
  try {
    penopt_(a, c);
  } catch (const ov::testing::ProcessEnd& e) {
    code = e.code;
  }
  const std::string& text = out.text();
  ASSERT_EQ(code, -1) << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
  EXPECT_EQ(a.status, 0);
  auto dist = [&](int i, int j) {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += std::pow(xyz[3 * i + k] - xyz[3 * j + k], 2);
    return std::sqrt(s) * kBohr;
  };
  double uv = 0.0;
  for (int k = 0; k < 3; ++k) uv += (xyz[3 + k] - xyz[k]) * (xyz[6 + k] - xyz[k]);
  // uv is in bohr squared while dist gives Angstrom, hence the division by kBohr squared.
  const double theta = std::acos(uv / (dist(0, 1) * dist(0, 2) / (kBohr * kBohr))) / kDeg;
  // The angle stops short of 109.5: there the penalty's pull, 1.0 * 2.048 degrees = 0.0357
  // hartree/rad, balances the slope of the energy.
  EXPECT_NEAR(theta, kTheta, 0.01);
  EXPECT_NEAR(dist(0, 1), kROH, 1e-4);
  EXPECT_NEAR(dist(0, 2), kROH, 1e-4);
  // The penalty is left out of this energy; including it would add 0.5 * 0.0357^2, about 6.4e-4
  // hartree, far outside the tolerance.
  EXPECT_NEAR(a.energies[0], kEnergy, 1e-6);
  const int cycles = count(text, "    Optimization Step: ");
  EXPECT_GE(cycles, 2);
  EXPECT_EQ(count(text, " Estimating gradient numerically"), cycles);
  // Three per cycle fits the symmetry-unique atoms: two components of the oxygen, which lies on
  // the twofold axis, and the out-of-plane one of a single hydrogen.
  EXPECT_EQ(count(text, " gradient component zero by symmetry"), 3 * cycles);
  EXPECT_EQ(count(text, "  Using Quadratic Penalty Function algorithm"), cycles);
  EXPECT_EQ(count(text, "Constrained Cartesian gradient (a.u.)"), cycles);
  EXPECT_NE(text.find("** Final Values for requested Constraints **"), std::string::npos);
  EXPECT_NE(text.find("107.45"), std::string::npos);
}

}  // namespace
