// The finite-difference gradient over the real single-point energy: water
// 3-21G at examples/water's geometry (O at the origin, H at y = +-0.757,
// z = 0.587 Angstrom; 0.529177249 Angstrom per bohr), and the molecules of
// abinitio/testdata/gradient_cases.txt (formaldehyde, H2S, CHFClOH).
//
// References: psi4 1.3.2 analytic SCF gradients at those geometries
// (scf_type pk, cartesian d, no reorientation): water from
// testdata/psi4_numgrad_ref.py (its output in the script's closing
// comment), the others from abinitio/testdata/gradient_cases.psi4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/psi4_gradients_testing.h"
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

// A molecule: atomic numbers and the input geometry in Angstrom.
struct Molecule {
  std::vector<int32_t> z;
  std::vector<double> xyz_ang;
};
const Molecule kWater{{8, 1, 1}, {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587}};

// One numerical-gradient call with everything its callers pass, water
// 3-21G in core unless told otherwise.
struct WaterRun {
  std::vector<int32_t> z;
  std::vector<double> xyz;  // bohr: the input frame, or the standard orientation
  ov::symmetry::SymmetryResult sym;
  std::vector<int32_t> unique;
  int32_t nunique = 3;
  BasisArrays basis;
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  std::vector<double> work, disp, eiga, cmoa, eigb, cmob, onee, grad, prev_step, prev_grad;
  std::vector<int32_t> frozen;
  NumgradArgs a;
  std::string text;
  int32_t exit_code = -1;

  explicit WaterRun(bool use_sym, const Molecule& m = kWater, const char* basis_name = "3-21G",
                    int32_t model = kKeyIncore, int32_t pured = 0)
      : z(m.z) {
    xyz = m.xyz_ang;
    for (double& v : xyz) v /= kBohr;
    const int32_t natoms = static_cast<int32_t>(z.size());
    const int32_t n = 3 * natoms;
    nunique = natoms;
    frozen.assign(static_cast<size_t>(natoms), 1);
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
      unique.resize(static_cast<size_t>(natoms));
      for (int32_t k = 0; k < natoms; ++k) unique[static_cast<size_t>(k)] = k + 1;
    }
    maxorbs = ov::basis::estimate_basis_limits(natoms, z.data(), false);
    basis.allocate(maxorbs);
    const int32_t flags[2] = {pured, 0};
    getbas_(basis_name, flags, natoms, z.data(), basis.nshell, basis.shell_info.data(), basis.nprim, basis.EXX.data(),
            basis.CXX.data(), basis.nbf);
    const size_t nbf = static_cast<size_t>(basis.nbf);
    work.assign(2000000, 0.0);
    disp.assign(static_cast<size_t>(n), 0.0);
    eiga.assign(nbf, 0.0);
    cmoa.assign(nbf * nbf, 0.0);
    eigb = eiga;
    cmob = cmoa;
    onee.assign(static_cast<size_t>(onee_scratch_words(natoms)), 0.0);
    grad.assign(static_cast<size_t>(n), 7.0);
    prev_step.assign(static_cast<size_t>(n), 0.0);
    prev_grad.assign(static_cast<size_t>(n), 0.0);
    // A job without keywords as the set-up leaves it, with the SCF test of
    // the optimisers (1e-8).
    iopt[kOptNoDamp] = 1;
    iopt[kOptGuess] = 4;
    iopt[kOptSmallMem] = 1;
    iopt[kOptPrint] = 1;
    iopt[kOptModel] = model;
    iopt[kOptConvSet] = 1;
    ropt[kRoptConv] = 1e-8;
    ropt[kRoptJkRatio] = 1.0;

    a.natoms = natoms;
    a.n = n;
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

  // The energy and orbitals at the reference geometry, as the optimiser's
  // driver call leaves them.
  void reference() {
    run([&] {
      OvegArgs o = numgrad_energy_record(a, a.work, a.work_size);
      oveg_(o);
      a.energy = o.energy[0];
    });
  }
  // The reference (its energy within 1e-6 of psi4's), then the numerical
  // gradient.
  void gradient(double psi4_energy = kPsi4Energy) {
    reference();
    ASSERT_EQ(exit_code, -1) << text;
    ASSERT_NEAR(a.energy, psi4_energy, 1e-6);
    run([&] { numgrad_(a); });
  }

  // The gradient in the input frame: the standard orientation's turned back.
  std::vector<double> input_frame_gradient() const {
    if (!(a.use_sym & 1)) return grad;
    std::vector<double> g(grad.size(), 0.0);
    for (size_t at = 0; at < z.size(); ++at)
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

// psi4's gradient of "molecule basis" in gradient_cases.txt, input frame.
const ov::drivers::testing::Psi4Gradient& psi4_case(const std::string& molecule, const std::string& basis) {
  static const std::map<std::string, ov::drivers::testing::Psi4Gradient> table =
      ov::drivers::testing::read_psi4_gradients(GRADIENT_CASES);
  return table.at(molecule + " " + basis);
}

const Molecule kFormaldehyde{{6, 8, 1, 1}, {0, 0, 0, 0, 0, 1.205, 0, 0.9375, -0.5877, 0, -0.9375, -0.5877}};
const Molecule kH2S{{16, 1, 1}, {0, 0, 0, 0, 0.9618474955, 0.9272245658, 0, -0.9618474955, 0.9272245658}};
const Molecule kChfcloh{{6, 1, 9, 17, 8, 1},
                        {0, 0, 0, 0.05, 0.02, 1.09, 1.33, 0.03, -0.45, -0.85, 1.45, -0.55, -0.75, -1.15, -0.45, -0.3,
                         -1.95, -0.2}};

void expect_gradient(const std::vector<double>& g, const std::vector<double>& want, double tol, const std::string& what) {
  ASSERT_EQ(g.size(), want.size());
  for (size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], want[k], tol) << what << " component " << k;
}

// The closed-shell density 2 C_occ C_occ^T (nbf x nbf) of orbitals by columns.
std::vector<double> density(const std::vector<double>& C, size_t nbf, size_t nocc) {
  std::vector<double> P(nbf * nbf, 0.0);
  for (size_t i = 0; i < nbf; ++i)
    for (size_t j = 0; j < nbf; ++j)
      for (size_t k = 0; k < nocc; ++k) P[i + nbf * j] += 2.0 * C[i + nbf * k] * C[j + nbf * k];
  return P;
}

// Orbitals turned with the molecule: the SCF of a turned (and of a
// mirrored and turned) formaldehyde has the density of the first one's
// orbitals turned by turn_orbitals, over sp, cartesian d, pure d and the
// p-only shells of 6-311G**.
TEST(numgrad, TurnedOrbitalsCarryTheDensityOfTheTurnedMolecule) {
  // A turn by 0.7 rad about (1, 2, 3) / |(1, 2, 3)|, by columns.
  const double u[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
  const double c = std::cos(0.7), s = std::sin(0.7);
  double turn[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double cross = (i == j) ? 0.0 : ((j == (i + 1) % 3) ? -u[3 - i - j] : u[3 - i - j]);
      turn[i + 3 * j] = (i == j ? c : 0.0) + (1 - c) * u[i] * u[j] + s * cross;
    }
  double mirror[9];  // the same turn after x -> -x
  for (int k = 0; k < 9; ++k) mirror[k] = k < 3 ? -turn[k] : turn[k];
  struct Case {
    const char* basis;
    int32_t pured;
  };
  for (const Case& b : {Case{"6-31G*", 0}, Case{"6-31G*", 1}, Case{"6-311G**", 0}}) {
    for (const double* R : {turn, mirror}) {
      WaterRun first(false, kFormaldehyde, b.basis, kKeyIncore, b.pured);
      Molecule turned = kFormaldehyde;
      for (int at = 0; at < 4; ++at)
        for (int r = 0; r < 3; ++r) {
          turned.xyz_ang[3 * at + r] = 0.0;
          for (int q = 0; q < 3; ++q) turned.xyz_ang[3 * at + r] += R[r + 3 * q] * kFormaldehyde.xyz_ang[3 * at + q];
        }
      WaterRun second(false, turned, b.basis, kKeyIncore, b.pured);
      for (WaterRun* w : {&first, &second}) {
        w->iopt[kOptGuess] = kGuessCore;
        w->ropt[kRoptConv] = 1e-10;
        w->reference();
        ASSERT_EQ(w->exit_code, -1) << w->text;
      }
      const std::string what = std::string(b.basis) + (b.pured ? " PURED" : "") + (R == turn ? "" : " mirrored");
      // The engine's energy itself moves by up to 1.3e-8 with the turn.
      EXPECT_NEAR(first.a.energy, second.a.energy, 1e-7) << what;
      const size_t nbf = static_cast<size_t>(first.basis.nbf);
      std::vector<double> C = first.cmoa;
      ASSERT_TRUE(turn_orbitals(first.a.basis, R, C.data())) << what;
      const std::vector<double> P = density(C, nbf, 8), want = density(second.cmoa, nbf, 8);
      double worst = 0.0;
      for (size_t k = 0; k < P.size(); ++k) worst = std::max(worst, std::fabs(P[k] - want[k]));
      EXPECT_LT(worst, 1e-7) << what;
      // Turning back restores the orbitals.
      double back[9];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) back[i + 3 * j] = R[j + 3 * i];
      ASSERT_TRUE(turn_orbitals(first.a.basis, back, C.data()));
      for (size_t k = 0; k < C.size(); ++k) ASSERT_NEAR(C[k], first.cmoa[k], 1e-12) << what << " " << k;
    }
  }
}

// A shell type no builder makes leaves the orbitals as they are.
TEST(numgrad, TurnRefusesAnUnknownShellType) {
  const int32_t info[5] = {3, 1, 1, 1, 0};
  ov::basis::BasisView b;
  b.nshell = 1;
  b.nbf = 10;
  b.shell_info = info;
  std::vector<double> C(100, 0.5);
  const double R[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  EXPECT_FALSE(turn_orbitals(b, R, C.data()));
  for (double v : C) EXPECT_EQ(v, 0.5);
}

// The displaced energies of one numerical gradient, read from its listing
// at print level 3: the atom, the coordinate, the sign and E(HF).
struct Displaced {
  int32_t atom, coord, sign;
  double energy;
};
std::vector<Displaced> displaced_energies(const std::string& text) {
  std::vector<Displaced> out;
  std::istringstream in(text);
  int32_t atom = 0, coord = 0, sign = 0;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(" Displacing atom number: ", 0) == 0) atom = std::stoi(l.substr(25));
    for (int c = 0; c < 3; ++c) {
      const std::string axis(1, "XYZ"[c]);
      if (l == "  Forward " + axis + " displacement") coord = c, sign = 1;
      if (l == " Backward " + axis + " displacement") coord = c, sign = -1;
    }
    if (l.rfind("  E(HF)  = ", 0) == 0) out.push_back({atom, coord, sign, std::stod(l.substr(11, 17))});
  }
  return out;
}

// The single point at geom (bohr) in its own point group and standard
// orientation, in core, from the job's own guess, as a user would run it.
double single_point(WaterRun& w, std::vector<double> geom) {
  const ov::symmetry::SymmetryResult s = ov::symmetry::find_symmetry(w.z, geom);
  std::vector<int32_t> atmap = s.atmap;
  std::vector<double> ops = s.ops, xyz = s.xyz;
  const int32_t skip = w.iopt[kOptSkipGuess], model = w.iopt[kOptModel];
  w.iopt[kOptSkipGuess] = 0;
  w.iopt[kOptModel] = kKeyIncore;
  double e = 0.0;
  w.run([&] {
    OvegArgs o = numgrad_energy_record(w.a, w.a.work, w.a.work_size);
    o.coord = xyz.data();
    std::memcpy(o.point_group.group, s.family.c_str(), 4);
    o.point_group.axis_order = s.n;
    o.point_group.nops = s.nops;
    o.point_group.atom_map = atmap.data();
    o.point_group.op_mat = ops.data();
    o.point_group.use_sym = s.family != "C1 ";
    oveg_(o);
    e = o.energy[0];
  });
  w.iopt[kOptSkipGuess] = skip;
  w.iopt[kOptModel] = model;
  return e;
}

// Formaldehyde 6-31G*, direct, symmetry on: the displaced geometries of
// the hydrogens' y and of every z fall to Cs or stay C2v in standard
// orientations turned or mirrored against the molecule's; each displaced
// SCF reaches the energy of a single point at its geometry (the backward y
// of atom 3 stopped 1.2e-5 above it when it started from the orbitals of
// the forward one), and the gradient is psi4's.  The caller's orbitals come
// back as they went in.
TEST(numgrad, FormaldehydeDisplacedEnergiesAreTheSinglePoints) {
  WaterRun w(true, kFormaldehyde, "6-31G*", kKeyDirect);
  const ov::drivers::testing::Psi4Gradient& ref = psi4_case("formaldehyde", "6-31G*");
  w.reference();
  ASSERT_EQ(w.exit_code, -1) << w.text;
  ASSERT_NEAR(w.a.energy, ref.energy, 1e-6);
  const std::vector<double> eiga = w.eiga, cmoa = w.cmoa;
  w.iopt[kOptPrint] = 3;
  w.run([&] { numgrad_(w.a); });
  ASSERT_EQ(w.exit_code, -1) << w.text;
  EXPECT_EQ(w.eiga, eiga);
  EXPECT_EQ(w.cmoa, cmoa);
  expect_gradient(w.input_frame_gradient(), ref.g, 1e-6, "formaldehyde 6-31G*");
  const std::vector<Displaced> points = displaced_energies(w.text);
  ASSERT_EQ(points.size(), 8u) << w.text;
  w.iopt[kOptPrint] = 0;
  for (const Displaced& d : points) {
    std::vector<double> geom = w.xyz;
    geom[3 * static_cast<size_t>(d.atom - 1) + static_cast<size_t>(d.coord)] += 0.001 * d.sign;
    EXPECT_NEAR(d.energy, single_point(w, geom), 1e-7) << "atom " << d.atom << " coordinate " << d.coord
                                                       << " sign " << d.sign;
  }
}

// H2S STO-3G with symmetry: the SCF at atom 2's forward y displacement
// diverged (exit 22) from the orbitals of atom 1's z displacement, whose
// standard orientation lies turned a quarter about z; each displaced SCF
// now converges and the gradient is psi4's.
TEST(numgrad, H2sDisplacementsConverge) {
  for (int32_t model : {kKeyIncore, kKeyDirect}) {
    WaterRun w(true, kH2S, "STO-3G", model);
    const ov::drivers::testing::Psi4Gradient& ref = psi4_case("h2s", "STO-3G");
    w.gradient(ref.energy);
    ASSERT_EQ(w.exit_code, -1) << w.text;
    expect_gradient(w.input_frame_gradient(), ref.g, 2e-6, model == kKeyIncore ? "in core" : "direct");
  }
}

// A C1 molecule, without symmetry as the job runs it: every component in
// the input frame, component by component, psi4's within 1e-5.
TEST(numgrad, C1MoleculeInItsInputFrame) {
  for (const char* basis : {"STO-3G", "3-21G"}) {
    WaterRun w(false, kChfcloh, basis);
    const ov::drivers::testing::Psi4Gradient& ref = psi4_case("chfcloh", basis);
    w.gradient(ref.energy);
    ASSERT_EQ(w.exit_code, -1) << w.text;
    expect_gradient(w.grad, ref.g, 1e-5, basis);
  }
}
