// The finite-difference gradient over the real single-point energy, water
// 3-21G at examples/water's geometry (O at the origin, H at y = +-0.757,
// z = 0.587 Angstrom; 0.529177249 Angstrom per bohr).
//
// Reference: psi4 1.3.2 analytic SCF gradient at that geometry (scf_type pk,
// cartesian d, no reorientation), testdata/psi4_numgrad_ref.py; its output
// is in the script's closing comment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/single_point.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/options.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/optimise/numgrad.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

constexpr double kBohr = 0.529177249;  // Angstrom per bohr, the engine's
// psi4's gradient, hartree/bohr, atoms O, H(+y), H(-y).
constexpr double kPsi4Grad[9] = {0.0, 0.0, 0.0027951150, 0.0, -0.0136036727, -0.0013975575,
                                 0.0, 0.0136036727, -0.0013975575};
constexpr double kPsi4Energy = -75.5854013663;

// One numerical-gradient call over water with everything its callers pass.
struct WaterRun {
  std::vector<int32_t> z{8, 1, 1};
  std::vector<double> xyz;  // bohr: the input frame, or the standard orientation
  ov::symmetry::SymmetryResult sym;
  std::vector<int32_t> unique;
  int32_t nunique = 3;
  BasisArrays basis;
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  std::vector<double> work, disp, eiga, cmoa, eigb, cmob, onee, grad, prev_step, prev_grad;
  std::vector<int32_t> frozen{1, 1, 1};
  double rot[9] = {};
  NumgradArgs a;
  std::string text;
  int32_t exit_code = -1;

  explicit WaterRun(bool use_sym) {
    const double y = 0.757 / kBohr, zz = 0.587 / kBohr;
    xyz = {0.0, 0.0, 0.0, 0.0, y, zz, 0.0, -y, zz};
    const int32_t natoms = 3;
    if (use_sym) {
      sym = ov::symmetry::find_symmetry(z, xyz);
      xyz = sym.xyz;
      unique.assign(natoms, 0);
      std::vector<int32_t> scratch(natoms * natoms);
      int32_t ndof = 0, status = 0;
      mmnumdof_(natoms, sym.nops, sym.family.c_str(), sym.n, ndof, nunique, unique.data(), sym.atmap.data(),
                sym.ops.data(), scratch.data(), status, 3);
      EXPECT_EQ(status, 0);
    } else {
      sym.atmap.assign(static_cast<size_t>(ov::symmetry::kMaxOps) * natoms, 0);
      sym.ops.assign(static_cast<size_t>(ov::symmetry::kMaxOps) * 9, 0.0);
      unique = {1, 2, 3};
    }
    maxorbs = ov::basis::estimate_basis_limits(natoms, z.data(), false);
    basis.allocate(maxorbs);
    const int32_t flags[2] = {0, 0};
    getbas_("3-21G", flags, natoms, z.data(), basis.nshell, basis.shell_info.data(), basis.nprim, basis.EXX.data(),
            basis.CXX.data(), basis.nbf);
    const size_t nbf = static_cast<size_t>(basis.nbf);
    work.assign(1000000, 0.0);
    disp.assign(9, 0.0);
    eiga.assign(nbf, 0.0);
    cmoa.assign(nbf * nbf, 0.0);
    eigb = eiga;
    cmob = cmoa;
    onee.assign(static_cast<size_t>(onee_scratch_words(natoms)), 0.0);
    grad.assign(9, 7.0);
    prev_step.assign(9, 0.0);
    prev_grad.assign(9, 0.0);
    // A job without keywords as the set-up leaves it, with the SCF test of
    // the optimisers (1e-8).
    iopt[kOptNoDamp] = 1;
    iopt[kOptGuess] = 4;
    iopt[kOptSmallMem] = 1;
    iopt[kOptPrint] = 1;
    iopt[kOptModel] = 0;
    iopt[kOptConvSet] = 1;
    ropt[kRoptConv] = 1e-8;
    ropt[kRoptJkRatio] = 1.0;

    a.natoms = natoms;
    a.n = 9;
    a.ian = z.data();
    a.coord = xyz.data();
    a.disp = disp.data();
    a.basis.nbf = basis.nbf;
    a.basis.nshell = basis.nshell;
    a.basis.shell_info = basis.shell_info.data();
    a.basis.nprim = basis.nprim;
    a.basis.EXX = basis.EXX.data();
    a.basis.CXX = basis.CXX.data();
    a.use_sym = use_sym ? -1 : 0;
    std::memcpy(a.group.group, use_sym ? sym.family.c_str() : "C1 ", 4);
    a.group.axis_order = use_sym ? sym.n : 1;
    a.group.nops = use_sym ? sym.nops : 1;
    a.group.atom_map = sym.atmap.data();
    a.group.op_mat = sym.ops.data();
    a.nunique = nunique;
    a.unique = unique.data();
    a.rot = rot;
    a.iopt = iopt;
    a.ropt = ropt;
    a.work = work.data();
    a.work_size = static_cast<int64_t>(work.size());
    a.EIGA = eiga.data();
    a.CMOA = cmoa.data();
    a.EIGB = eigb.data();
    a.CMOB = cmob.data();
    a.onee_scr = onee.data();
    a.onee_scr_words = static_cast<int64_t>(onee.size());
    a.prev_step = prev_step.data();
    a.prev_grad = prev_grad.data();
    a.grad = grad.data();
    a.frozen = frozen.data();
  }

  template <class F>
  void run(F fn) {
    ov::testing::ExitTrap trap;
    OVSetExitCB(AbInitioExit);
    ov::testing::CapturedOutput out;
    sfsmalli_();
    srysinit_();
    vrysinit_();
    try {
      fn();
    } catch (const ov::testing::ProcessEnd& e) {
      exit_code = e.code;
    }
    text = out.text();
  }

  // The energy at the reference geometry, as the optimiser's driver call
  // leaves it, then the numerical gradient.
  void gradient() {
    run([&] {
      OvegArgs o = numgrad_energy_record(a, a.work, a.work_size);
      oveg_(o);
      a.energy = o.energy[0];
    });
    ASSERT_EQ(exit_code, -1) << text;
    ASSERT_NEAR(a.energy, kPsi4Energy, 1e-6);
    run([&] { numgrad_(a); });
  }

  // The gradient in the input frame: the standard orientation's turned back.
  std::vector<double> input_frame_gradient() const {
    if (!(a.use_sym & 1)) return grad;
    std::vector<double> g(9, 0.0);
    for (int at = 0; at < 3; ++at)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g[3 * at + r] += sym.qrc(c + 1, r + 1) * grad[3 * at + c];
    return g;
  }
  int count(const std::string& want) const {
    int k = 0;
    for (size_t at = text.find(want); at != std::string::npos; at = text.find(want, at + 1)) ++k;
    return k;
  }
  // numgrad_'s own energy line at print level 3, one per displaced energy.
  int energy_calls() const { return count("\n  E(HF)  = "); }
};

void expect_psi4(const std::vector<double>& g, const char* what) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(g[k], kPsi4Grad[k], 1e-6) << what << " component " << k;
}

}  // namespace

// Symmetry on, cycle 1: O's z and the unique H's y and z by central
// differences (6 energies), the rest zero by site symmetry or generated by
// symgrad_; the caller's geometry, tables and print level come back.
TEST(numgrad, SymmetricWaterMatchesPsi4) {
  WaterRun w(true);
  ASSERT_EQ(w.sym.family, "CNV");
  ASSERT_EQ(w.nunique, 2);
  w.iopt[kOptPrint] = 3;
  const std::vector<double> xyz0 = w.xyz;
  const std::vector<int32_t> map0 = w.sym.atmap;
  const std::vector<double> ops0 = w.sym.ops;
  w.gradient();
  ASSERT_EQ(w.exit_code, -1) << w.text;
  EXPECT_EQ(w.energy_calls(), 6) << w.text;
  EXPECT_EQ(w.count(" using central-differences"), 3);
  EXPECT_EQ(w.count(" gradient component zero by symmetry"), 3);
  expect_psi4(w.input_frame_gradient(), "symmetric");
  EXPECT_EQ(std::memcmp(w.xyz.data(), xyz0.data(), sizeof(double) * 9), 0) << "coordinates bitwise unchanged";
  EXPECT_EQ(w.iopt[kOptPrint], 3);
  EXPECT_EQ(w.iopt[kOptSkipGuess], 1);
  EXPECT_EQ(w.a.status, 0);
  EXPECT_EQ(std::string(w.a.group.group, 3), "CNV");
  EXPECT_EQ(w.a.group.nops, w.sym.nops);
  for (int at = 1; at <= 3; ++at)
    for (int k = 1; k <= w.sym.nops; ++k)
      EXPECT_EQ(w.sym.atmap[ov::symmetry::map_at(k, at)], map0[ov::symmetry::map_at(k, at)]);
  for (int k = 0; k < 9 * w.sym.nops; ++k) EXPECT_NEAR(w.sym.ops[k], ops0[k], 1e-12);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(w.disp[k], xyz0[k], 1e-10) << "the reference geometry back in 5";
}

// Symmetry off, O at the origin: all nine components computed (18
// energies), O's z included.
TEST(numgrad, NoSymmetryComputesEveryComponent) {
  WaterRun w(false);
  w.iopt[kOptPrint] = 3;
  const std::vector<double> xyz0 = w.xyz;
  w.gradient();
  ASSERT_EQ(w.exit_code, -1) << w.text;
  EXPECT_EQ(w.energy_calls(), 18);
  EXPECT_EQ(w.count(" gradient component zero by symmetry"), 0);
  EXPECT_EQ(w.count("Point Group ="), 0);
  expect_psi4(w.grad, "no symmetry");
  EXPECT_NEAR(w.grad[2], 0.00279512, 1e-6);
  EXPECT_EQ(std::memcmp(w.xyz.data(), xyz0.data(), sizeof(double) * 9), 0);
  // Argument 5 keeps the last displaced geometry: H(-y) moved back along z.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(w.disp[k], xyz0[k]) << k;
  EXPECT_EQ(w.disp[8], xyz0[8] - 0.001);
}

// A later cycle uses one forward energy where both the previous gradient
// and step are large, central differences elsewhere.
TEST(numgrad, LaterCycleUsesForwardDifferences) {
  WaterRun w(true);
  w.iopt[kOptPrint] = 3;
  w.a.cycle = 2;
  std::fill(w.prev_grad.begin(), w.prev_grad.end(), 0.003);
  std::fill(w.prev_step.begin(), w.prev_step.end(), 0.001);
  w.prev_grad[2] = 0.0029;  // O's z: central
  w.gradient();
  ASSERT_EQ(w.exit_code, -1) << w.text;
  EXPECT_EQ(w.count(" using forward-differences"), 2);
  EXPECT_EQ(w.count(" using central-differences"), 1);
  EXPECT_EQ(w.energy_calls(), 4);
  // Forward differences carry the h/2 curvature term: within 1e-3 of psi4,
  // O's central z within 1e-6.
  const std::vector<double> g = w.input_frame_gradient();
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(g[k], kPsi4Grad[k], 1e-3) << k;
  EXPECT_NEAR(g[2], kPsi4Grad[2], 1e-6);
}

// Frozen atoms are not displaced and their gradient is left as it was;
// print level 1 prints nothing of the routine or of the displaced SCFs.
TEST(numgrad, FrozenAtomsAndQuietDefault) {
  WaterRun w(false);
  w.a.partial = 1;
  w.frozen = {0, 1, 1};
  w.a.frozen = w.frozen.data();
  w.gradient();
  ASSERT_EQ(w.exit_code, -1) << w.text;
  EXPECT_EQ(w.text, "");
  EXPECT_EQ(w.iopt[kOptPrint], 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(w.grad[k], 7.0);
  for (int k = 3; k < 9; ++k) EXPECT_NEAR(w.grad[k], kPsi4Grad[k], 1e-6) << k;
}

// Print level 2: the header, each atom, each forward line and the three
// site-symmetry zeros, nothing of the level-3 detail.
TEST(numgrad, PrintLevelTwoListing) {
  WaterRun w(true);
  w.iopt[kOptPrint] = 2;
  w.run([&] {
    w.a.energy = kPsi4Energy;
    numgrad_(w.a);
  });
  ASSERT_EQ(w.exit_code, -1) << w.text;
  EXPECT_EQ(w.text.find(" Estimating gradient numerically\n\n"), 0u) << w.text;
  EXPECT_EQ(w.count(" Displacing atom number:   1\n"), 1);
  EXPECT_EQ(w.count(" Displacing atom number: "), 2);
  EXPECT_EQ(w.count("  Forward X displacement\n"), 2);
  EXPECT_EQ(w.count("  Forward Z displacement\n"), 2);
  EXPECT_EQ(w.count(" gradient component zero by symmetry\n"), 3);
  EXPECT_EQ(w.count("differences"), 0);
  EXPECT_EQ(w.count("  E(HF)  = "), 0);
}

// An SCF that fails at a displaced geometry ends the job with code 22.
TEST(numgrad, ScfFailureEndsWithCode22) {
  WaterRun w(false);
  w.run([&] {
    w.a.energy = kPsi4Energy;
    w.iopt[kOptMaxCycles] = 1;
    numgrad_(w.a);
  });
  EXPECT_EQ(w.exit_code, 22) << w.text;
  EXPECT_NE(w.text.find("\n  ***ERROR*** SCF did not converge - Abort numerical gradient\n"), std::string::npos)
      << w.text;
  EXPECT_NE(w.text.find("SCF failed to converge"), std::string::npos) << w.text;
}

// A work array that cannot hold the saved operation table ends with code 9
// before any energy.
TEST(numgrad, ShortWorkEndsWithCode9) {
  WaterRun w(true);
  w.a.work_size = numgrad_reserved_words(3, w.a.group.nops) - 1;
  w.run([&] { numgrad_(w.a); });
  EXPECT_EQ(w.exit_code, 9) << w.text;
  EXPECT_EQ(w.a.status, 0);
}
