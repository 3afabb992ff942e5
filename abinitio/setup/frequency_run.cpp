// The frequency step of the dispatch: the numerical Hessian after any run
// that did not fail, on copies of the job's orbitals so that the archive
// keeps the reference geometry's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "abinitio/frame/startup.h"
#include "abinitio/optimise/ovfreq.h"
#include "abinitio/setup/dispatch.h"
#include "abinitio/setup/memest.h"
#include "utils/alloc.h"
#include "utils/output.h"

namespace {

// A labelled copy of n words of from (zeros when from is null or the copy
// is not to be filled).
double* orbital_copy(const double* from, int64_t n, const char* label, bool fill) {
  if (!from) return nullptr;
  double* to = memgrab_(n, label, 1);
  if (fill) std::copy_n(from, n, to);
  return to;
}

}  // namespace

namespace ov::setup {

double* frequency_run(JobData& job, int32_t model, const OrbitalArrays& mo, const int32_t* free_atoms, double* hess) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  // Direct and open-shell MP2 jobs were refused before their SCF
  // (mp2_frequency_checks).
  // The displaced gradients of an MP2 job are MP2 gradients: the drivers
  // see the MP2 word of a derivative run (an energy run's word is 1 or 2),
  // and only while the step lasts; the work is sized for them.
  // Their SCFs converge to 1e-8 unless a threshold is set, as in the
  // optimiser's cycles.
  const int32_t mp2_word = io[kOptMp2], conv_word = io[kOptConvSet];
  const double conv = opt.ropt[kRoptConv];
  if (mp2_word == 1 || mp2_word == 2) io[kOptMp2] = mp2_word + 2;
  if (mp2_word > 0 && conv_word == 0) {
    io[kOptConvSet] = 1;
    opt.ropt[kRoptConv] = 1.0e-8;
  }
  const int32_t natoms = job.nreal, n = 3 * natoms;
  const int64_t nn = int64_t{n} * n;
  if (!hess) hess = memgrab_(nn, "OV HESS ", 1);
  ov::symmetry::PointGroup& pg = job.point_group;
  // The undisplaced atom map, nsymop x nreal integers (two to a word).
  const int64_t neqa_words = (int64_t{pg.nops} * natoms + 1) / 2;
  double* neqa = memgrab_(neqa_words, " OV NEQA ", 1);

  const int64_t nbf = job.basis.nbf;
  const bool fill = io[kOptSkipGuess] == 1;
  double* EIGA = orbital_copy(mo.EIGA, nbf, "OV EIGA ", fill);
  double* CMOA = orbital_copy(mo.CMOA, nbf * nbf, "OV CMOA ", fill);
  double* EIGB = orbital_copy(mo.EIGB, nbf, "OV EIGB ", fill);
  double* CMOB = orbital_copy(mo.CMOB, nbf * nbf, "OV CMOB ", fill);

  // symtrize_ needs three n x n blocks, which the gradient estimate may
  // not cover.
  const int64_t words = std::max(
      memest_(job.natoms, job.nreal, job.IAN, job.basis.nbf, job.basis.nshell, job.basis.shell_info,
              job.basis.nprim, pg.use_sym ? 1 : 0, pg.nops, job.charge, job.mult, io, kKeyDirect, 2),
      ovfreq_words(n));
  double* work = memgrab_(words, "OV SCR  ", 1);

  std::vector<double> work_xyz(static_cast<size_t>(n)), gf(static_cast<size_t>(n)), gb(static_cast<size_t>(n));
  std::vector<int32_t> unique(static_cast<size_t>(std::max(natoms, 1)));
  double Q[9];
  std::copy_n(job.Q, 9, Q);

  FreqArgs a;
  a.natoms = natoms;
  a.n = n;
  a.ian = job.IAN;
  a.coord = job.CZ4;
  a.work_xyz = work_xyz.data();
  a.basis_name = opt.basis;
  a.basis = job.basis;
  a.usesym = pg.use_sym ? -1 : 0;
  std::memcpy(a.group, pg.group, 4);
  a.order = pg.axis_order;
  a.unique = unique.data();
  a.nops = pg.nops;
  a.Q = Q;
  a.atom_map = pg.atom_map;
  a.saved_map = reinterpret_cast<int32_t*>(neqa);
  a.ops = pg.op_mat;
  a.charge = job.charge;
  a.mult = job.mult;
  a.iopt = io;
  a.ropt = opt.ropt;
  a.grad_cut = 1.0e-7;
  a.work = work;
  a.work_size = words;
  a.EIGA = EIGA;
  a.CMOA = CMOA;
  a.EIGB = EIGB;
  a.CMOB = CMOB;
  a.onee_scr = job.DXYZ;
  a.onee_scr_words = job.dxyz_words;
  a.grad_fwd = gf.data();
  a.grad_bwd = gb.data();
  a.hess = hess;
  a.free_atoms = free_atoms;
  a.model = model;
  a.formsv_failed = job.formsv_failed;
  // A termination request that came during the run leaves the Hessian
  // the run had.
  if (!do_soft_kill_()) {
    ovfreq_(a);
    job.formsv_failed = a.formsv_failed;
    // The coordinates are restored; so is the group of the undisplaced
    // molecule the archive names.
    std::memcpy(pg.group, a.group, 4);
    pg.axis_order = a.order;
    pg.nops = a.nops;
  }
  io[kOptMp2] = mp2_word;
  io[kOptConvSet] = conv_word;
  opt.ropt[kRoptConv] = conv;

  memjunk_(work, words);
  if (CMOB) memjunk_(CMOB, nbf * nbf);
  if (EIGB) memjunk_(EIGB, nbf);
  memjunk_(CMOA, nbf * nbf);
  memjunk_(EIGA, nbf);
  memjunk_(neqa, neqa_words);
  return hess;
}

}  // namespace ov::setup
