// The numerical Hessian of real RHF gradients (ovef2_ job kind 2, in core)
// at psi4's optimised geometries: the harmonic frequencies of the result
// against psi4's analytic-Hessian table (testdata/psi4_freq_refs.py), and
// symmetry on against off.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/deriv/spderiv.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/optimise/ovfreq.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/optimise/testing/freq_harness.h"
#include "abinitio/optimise/testing/harmonic.h"
#include "utils/cmdline.h"
#include "utils/test_support.h"

namespace {

using ov::opt::testing::fixture_dir;

// psi4's frequencies by case.
std::map<std::string, std::vector<double>> psi4_table() {
  std::map<std::string, std::vector<double>> t;
  std::ifstream in(fixture_dir() + "/psi4_freq_refs.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string name, basis;
    double e = 0.0;
    ls >> name >> basis >> e;
    for (double v; ls >> v;) t[name].push_back(v);
  }
  return t;
}

// The geometry of freq_<name>.xyz: atomic numbers and bohr.
void read_case(const std::string& name, std::vector<int32_t>& Z, std::vector<double>& xyz) {
  std::ifstream in(fixture_dir() + "/freq_" + name + ".xyz");
  for (int32_t z; in >> z;) {
    Z.push_back(z);
    for (int k = 0; k < 3; ++k) {
      double v = 0.0;
      in >> v;
      xyz.push_back(v);
    }
  }
}

// ovfreq_ on the RHF gradients of one case; the frequencies of its Hessian.
struct HfFreq {
  std::vector<int32_t> Z;
  std::vector<double> bohr;
  BasisArrays basis;
  std::vector<double> eiga, cmoa, eigb, cmob, onee, scf_work;
  std::vector<int32_t> free_atoms;

  std::vector<double> run(const std::string& name, const char* basis_name, bool usesym, int32_t fd_mode = 0) {
    read_case(name, Z, bohr);
    ov::opt::testing::FreqHarness h(Z, bohr, usesym);
    const int32_t natoms = h.a.natoms;
    maxorbs = ov::basis::estimate_basis_limits(natoms, Z.data(), false);
    basis.allocate(maxorbs);
    const int32_t flags[2] = {0, 0};
    getbas_(basis_name, flags, natoms, Z.data(), basis.nshell, basis.shell_info.data(), basis.nprim,
            basis.EXX.data(), basis.CXX.data(), basis.nbf);
    const size_t nbf = static_cast<size_t>(basis.nbf);
    eiga.assign(nbf, 0.0);
    cmoa.assign(nbf * nbf, 0.0);
    eigb = eiga;
    cmob = cmoa;
    onee.assign(static_cast<size_t>(onee_scratch_words(natoms)), 0.0);
    free_atoms.assign(static_cast<size_t>(natoms), 1);
    scf_work.assign(2000000, 0.0);
    h.iopt[kOptNoDamp] = 1;
    h.iopt[kOptGuess] = 1;
    h.iopt[kOptSmallMem] = 1;
    h.iopt[kOptArchive] = 0;
    h.iopt[kOptFdFreq] = fd_mode;
    h.ropt[kRoptJkRatio] = 1.0;
    h.a.basis_name = basis_name;
    h.a.basis = {basis.nshell, basis.nprim, basis.nbf, basis.shell_info.data(), basis.EXX.data(), basis.CXX.data()};
    h.a.work = scf_work.data();
    h.a.work_size = static_cast<int64_t>(scf_work.size());
    h.a.EIGA = eiga.data();
    h.a.CMOA = cmoa.data();
    h.a.EIGB = eigb.data();
    h.a.CMOB = cmob.data();
    h.a.onee_scr = onee.data();
    h.a.onee_scr_words = static_cast<int64_t>(onee.size());
    h.a.free_atoms = free_atoms.data();
    h.a.gradient_call = nullptr;  // ovef2_
    h.a.model = 3;

    ov::testing::ExitTrap trap;
    OVSetExitCB(AbInitioExit);
    ov::testing::CapturedOutput out;
    sfsmalli_();
    srysinit_();
    vrysinit_();
    vrysinitg_();
    if (onedrv_scratch.n < 8) onedrv_0_(8);
    try {
      ovfreq_(h.a);
    } catch (const ov::testing::ProcessEnd& e) {
      ADD_FAILURE() << "ended with code " << e.code << "\n" << out.text();
      return {};
    }
    EXPECT_EQ(h.a.status, 0);

    return ov::opt::testing::harmonic_frequencies(natoms, Z.data(), h.xyz.data(), h.H.data());
  }
};

struct Case {
  const char* name;
  const char* basis;
  double to_psi4, sym_plain;  // tolerances, cm^-1
};

TEST(OvFreqHf, CentralDifferencesGivePsi4FrequenciesWithAndWithoutSymmetry) {
  const auto table = psi4_table();
  // Central differences at 0.005 bohr stay within 0.06 cm^-1 of psi4's
  // analytic figures where the SCF threshold of the gradient (1e-7) leaves
  // the gradients exact enough (0.05 measured); formaldehyde reaches 0.33
  // from that threshold alone (0.06 with 1e-10), and water 3-21G 0.16 on
  // and 0.28 between symmetry on and off whatever the threshold: that is
  // the screens of the s/sp two-electron derivative terms (next test).
  for (const Case& c : {Case{"water_sto3g", "STO-3G", 0.06, 0.1}, Case{"ammonia_sto3g", "STO-3G", 0.06, 0.1},
                        Case{"formaldehyde_sto3g", "STO-3G", 0.5, 0.5}, Case{"water_321g", "3-21G", 0.5, 0.35}}) {
    SCOPED_TRACE(c.name);
    const std::vector<double>& want = table.at(c.name);
    const std::vector<double> sym = HfFreq().run(c.name, c.basis, true);
    const std::vector<double> plain = HfFreq().run(c.name, c.basis, false);
    ASSERT_EQ(sym.size(), want.size());
    ASSERT_EQ(plain.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_NEAR(sym[k], want[k], c.to_psi4) << k;
      EXPECT_NEAR(plain[k], sym[k], c.sym_plain) << k;
    }
  }
}

// The screens of the s/sp two-electron derivative terms bound a quartet by
// its largest density factor, which depends on the orientation: an
// axis-aligned geometry (the input frame without symmetry, the standard
// orientation with it) drops up to 5e-7 Eh/bohr of some displaced water
// 3-21G gradients that the same geometry turned by 45 degrees keeps, so the
// stretches come out 0.27 cm^-1 apart.  With the screens off both runs give
// psi4's own gradients differenced alike (testdata/psi4_freq_fd.py).
TEST(OvFreqHf, WithoutDerivativeScreensWater321gMatchesPsi4CentralDifferences) {
  const std::vector<double> want = {1799.233, 3812.407, 3945.861};
  ov::deriv::set_screens_off_for_testing(true);
  const std::vector<double> sym = HfFreq().run("water_321g", "3-21G", true);
  const std::vector<double> plain = HfFreq().run("water_321g", "3-21G", false);
  ov::deriv::set_screens_off_for_testing(false);
  ASSERT_EQ(sym.size(), want.size());
  ASSERT_EQ(plain.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(sym[k], want[k], 0.02) << k;
    EXPECT_NEAR(plain[k], want[k], 0.02) << k;
  }
}

// Backward differences at 0.0025 bohr are first order in the step, and
// with symmetry the mirrored hydrogen's rows are forward differences of its
// image: psi4's own gradients differenced the same way
// (testdata/psi4_freq_fd.py) give these figures, 4.5 cm^-1 above the
// analytic ones with symmetry and 1.6 without.
TEST(OvFreqHf, BackwardDifferencesMatchPsi4GradientsDifferencedAlike) {
  struct Fd {
    bool usesym;
    std::vector<double> want;
  };
  for (const Fd& c : {Fd{true, {2168.04, 4144.72, 4395.55}}, Fd{false, {2169.03, 4141.15, 4392.68}}}) {
    const std::vector<double> got = HfFreq().run("water_sto3g", "STO-3G", c.usesym, 1);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t k = 0; k < c.want.size(); ++k) EXPECT_NEAR(got[k], c.want[k], 0.1) << c.usesym << " " << k;
  }
}

}  // namespace
