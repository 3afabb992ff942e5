// Test support of the driver tests: a molecule and one job of it with
// every array the dispatch gives an energy or gradient driver (the basis
// by built-in name, the point group when asked for, the option words a job
// without keywords leaves), run with the process end trapped and the
// output captured.  Test use only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/options.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace ov::drivers::testing {

constexpr double kBohr = 0.529177249;  // the engine's Angstrom per bohr

struct Molecule {
  const char* name;
  std::vector<int32_t> z;
  std::vector<double> xyz_ang;  // input orientation
  int32_t mult;
  int32_t charge = 0;
};

// One job with every array the dispatch gives a driver.  With symmetry the
// molecule is turned into its standard orientation; gradient_input() turns
// the result back.
struct DriverJob {
  ov::symmetry::SymmetryResult sym;
  BasisArrays basis;
  std::vector<double> xyz;
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  std::vector<int32_t> atom_map, free_atoms;
  std::vector<double> op_mat, work, eiga, cmoa, eigb, cmob, onee, grad;
  DriverArgs a;
  std::string text;
  int32_t exit_code = -1;
  bool use_sym;

  DriverJob(const Molecule& m, const char* basis_name, bool use_symmetry, int32_t pured = 0,
          int64_t work_words = 2000000)
      : use_sym(use_symmetry) {
    const int32_t natoms = static_cast<int32_t>(m.z.size());
    std::vector<double> bohr = m.xyz_ang;
    for (double& v : bohr) v /= kBohr;
    if (use_sym) {
      sym = ov::symmetry::find_symmetry(m.z, bohr);
      xyz = sym.xyz;
      atom_map = sym.atmap;
      op_mat = sym.ops;
    } else {
      xyz = bohr;
      atom_map.assign(48 * static_cast<size_t>(natoms), 0);
      for (int32_t i = 0; i < natoms; ++i) atom_map[48 * static_cast<size_t>(i)] = i + 1;
      op_mat.assign(48 * 9, 0.0);
      op_mat[0] = op_mat[4] = op_mat[8] = 1.0;
    }
    maxorbs = ov::basis::estimate_basis_limits(natoms, m.z.data(), false);
    basis.allocate(maxorbs);
    const int32_t flags[2] = {pured, 0};
    getbas_(basis_name, flags, natoms, m.z.data(), basis.nshell, basis.shell_info.data(), basis.nprim,
            basis.EXX.data(), basis.CXX.data(), basis.nbf);
    const size_t n = static_cast<size_t>(basis.nbf);
    work.assign(static_cast<size_t>(work_words), 0.0);
    eiga.assign(n, 0.0);
    cmoa.assign(n * n, 0.0);
    eigb = eiga;
    cmob = cmoa;
    onee.assign(static_cast<size_t>(onee_scratch_words(natoms)), 0.0);
    grad.assign(3 * static_cast<size_t>(natoms), 7.0);
    free_atoms.assign(static_cast<size_t>(natoms), 1);
    iopt[kOptUhf] = m.mult > 1 ? 1 : 0;
    iopt[kOptNoDamp] = 1;
    iopt[kOptGuess] = 1;
    iopt[kOptSmallMem] = 1;
    iopt[kOptPrint] = 1;
    ropt[kRoptJkRatio] = 1.0;

    a.natoms = natoms;
    a.ian = m.z.data();
    a.coord = xyz.data();
    a.basis = {basis.nshell, basis.nprim, basis.nbf, basis.shell_info.data(), basis.EXX.data(), basis.CXX.data()};
    a.point_group.use_sym = use_sym;
    std::copy_n(use_sym ? sym.family.c_str() : "C1 ", 4, a.point_group.group);
    a.point_group.axis_order = use_sym ? sym.n : 1;
    a.point_group.nops = use_sym ? sym.nops : 1;
    a.point_group.atom_map = atom_map.data();
    a.point_group.op_mat = op_mat.data();
    a.charge = m.charge;
    a.mult = m.mult;
    a.iopt = iopt;
    a.ropt = ropt;
    a.work = work.data();
    a.work_size = work_words;
    a.EIGA = eiga.data();
    a.CMOA = cmoa.data();
    a.EIGB = eigb.data();
    a.CMOB = cmob.data();
    a.onee_scr = onee.data();
    a.onee_scr_words = static_cast<int64_t>(onee.size());
    a.gradient = grad.data();
    a.free_atoms = free_atoms.data();
  }

  template <class F>
  void run(F fn) {
    ov::testing::ExitTrap trap;
    OVSetExitCB(AbInitioExit);
    ov::testing::CapturedOutput out;
    sfsmalli_();
    srysinit_();
    vrysinit_();
    vrysinitg_();
    if (onedrv_scratch.n < 8) onedrv_0_(8);
    exit_code = -1;
    try {
      fn(a);
    } catch (const ov::testing::ProcessEnd& e) {
      exit_code = e.code;
    }
    text = out.text();
  }
  // One call of the memory model (3 in core) with job kind 1 or 2.
  void call(int32_t kind, int32_t model = 3) {
    run([&](DriverArgs& x) { ovef2_(model, kind, x); });
  }
  // The gradient in the input orientation.
  std::vector<double> gradient_input() const {
    if (!use_sym) return grad;
    std::vector<double> g(grad.size());
    for (size_t i = 0; i < grad.size() / 3; ++i)
      for (int c = 1; c <= 3; ++c) {
        double s = 0.0;
        for (int r = 1; r <= 3; ++r) s += sym.qrc(r, c) * grad[3 * i + (r - 1)];
        g[3 * i + (c - 1)] = s;
      }
    return g;
  }
};

}  // namespace ov::drivers::testing
