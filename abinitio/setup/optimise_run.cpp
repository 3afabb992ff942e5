// Run type 3 of the dispatch: the unconstrained geometry optimisation from
// the initial Hessian to the final geometry report.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/matrix/printing.h"
#include "abinitio/optimise/conopt.h"
#include "abinitio/optimise/gethes.h"
#include "abinitio/optimise/ovcopt.h"
#include "abinitio/optimise/penopt.h"
#include "abinitio/optimise/readcon.h"
#include "abinitio/setup/dispatch.h"
#include "abinitio/setup/memest.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

constexpr int32_t kOptimiserScfFailed = -29;
constexpr int32_t kJobScfFailed = -22;

}  // namespace

namespace ov::setup {

double* optimisation_run(JobData& job, int32_t model, const OrbitalArrays& mo, const int32_t* free_atoms,
                         double* energies) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  // No path method exists: the job ends rather than archive a geometry
  // nothing has computed.
  if (io[kOptPath] != 0) {
    ov::out::write_line("Warning! LST not implemented");
    ovexit_(1);
  }
  const int64_t words =
      memest_(job.natoms, job.nreal, job.IAN, job.basis.nbf, job.basis.nshell, job.basis.shell_info, job.basis.nprim,
              job.point_group.use_sym ? 1 : 0, job.point_group.nops, job.charge, job.mult, io, kKeyDirect, 3);
  double* work = memgrab_(words, "OV SCR  ", 1);

  const int32_t nvar = 3 * job.nreal;
  double* hess = memgrab_(int64_t{nvar} * nvar, "OV HESS ", 1);
  if (io[kOptUnits] == 0) {
    cvttoau_(job.nreal, job.CZ4);
    cvttoau_(job.nreal, job.CZ2);
  }
  int32_t symcheck = -1;
  double rot_work[9];
  gethes_(job.nreal, nvar, job.IAN, job.Q, io, symcheck, rot_work, hess);

  OptimiserArgs a;
  a.natoms = job.nreal;
  a.n = nvar;
  a.ian = job.IAN;
  a.coord = job.CZ4;
  a.basis_name = opt.basis;
  a.basis = job.basis;
  a.usesym = job.point_group.use_sym ? -1 : 0;
  a.charge = job.charge;
  a.mult = job.mult;
  a.iopt = io;
  a.ropt = opt.ropt;
  a.work = work;
  a.work_size = words;
  a.symcheck = symcheck;
  a.hess = hess;
  a.EIGA = mo.EIGA;
  a.CMOA = mo.CMOA;
  a.EIGB = mo.EIGB;
  a.CMOB = mo.CMOB;
  a.onee_scr = job.DXYZ;
  a.onee_scr_words = job.dxyz_words;
  a.frozen = free_atoms;
  a.label_list = job.MAPA;
  a.labels = &job.labels[0][0];
  a.model = model;
  a.print_fix = print_fix;
  a.formsv_failed = job.formsv_failed;

  // The constraint method: CONSTRAIN=PENALTY (2), or CONSTRAIN alone (3)
  // when the reader advises the penalty; CONSTRAIN=LAGRANGE (1) and
  // CONSTRAIN alone otherwise take the Lagrange multipliers.  A block with
  // no constraint turns the method off.
  int32_t method = io[kOptConstrain];
  const int32_t maxcon = max_constraints(job.nreal);
  std::vector<int32_t> kind(maxcon), i1(maxcon), i2(maxcon), i3(maxcon), i4(maxcon);
  std::vector<double> target(maxcon), sigma(maxcon);
  int32_t ncon = 0;
  if (method != 0) {
    ov::out::flush_unit();
    int32_t iflag = 0;
    readcon_(job.nreal, maxcon, ncon, kind.data(), target.data(), sigma.data(), i1.data(), i2.data(), i3.data(),
             i4.data(), iflag, std::span<const int32_t>(job.MAPA, static_cast<size_t>(job.natoms)));
    if (ncon == 0) {
      // Later steps read the option word, not this copy.
      method = 0;
      io[kOptConstrain] = 0;
    } else if (method == 3 && (iflag & 1)) {
      method = 2;
    }
  }
  // The unconstrained optimiser takes analytic MP2 gradients only.
  if (method == 0 && io[kOptMp2] > 0) analytic_mp2_checks(job);
  if (method == 0) {
    ovcopt_(a);
  } else if (method == 2) {
    const ConstraintTables c{ncon, kind.data(), target.data(), sigma.data(), i1.data(), i2.data(), i3.data(),
                             i4.data()};
    penopt_(a, c);
  } else {
    const ConstraintTables c{ncon, kind.data(), target.data(), sigma.data(), i1.data(), i2.data(), i3.data(),
                             i4.data()};
    conopt_(a, c);
  }
  job.formsv_failed = a.formsv_failed;
  job.point_group.use_sym = (a.usesym & 1) != 0;
  energies[0] = a.energies[0];
  energies[1] = a.energies[1];
  // An SCF that failed ends the job as "SCF failed to converge".
  job.status = a.status == kOptimiserScfFailed ? kJobScfFailed : a.status;

  if (job.status >= 0) {
    const int32_t prt = io[kOptPrint];
    ov::out::write_line("");
    ov::out::write_line(ov::fmt::A(job.title, 79));
    ov::out::write_line("");
    std::copy_n(job.CZ4, nvar, job.CZ2);
    if (io[kOptUnits] == 0) cvttoan_(nvar, job.CZ2);
    if (prt > 1 || io[kOptPrintCoords] != 0)
      proptl_(6, io[kOptUnits], job.nreal, job.IAN, job.CZ2, &job.labels[0][0], job.MAPA, free_atoms,
              io[kOptPartial], print_fix);
    if (prt > 2) {
      std::vector<int32_t> list(static_cast<size_t>(job.nreal));
      std::vector<double> R(static_cast<size_t>(job.nreal) * static_cast<size_t>(job.nreal));
      int32_t bad = 0;
      prntgeom_(job.nreal, job.CZ2, list.data(), R.data(), bad);
    }
  }
  memjunk_(work, words);
  return hess;
}

}  // namespace ov::setup
