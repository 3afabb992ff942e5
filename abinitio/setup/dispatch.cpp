// The run-type dispatch: summary, memory model, geometry report, the energy
// run through the driver of the chosen model, the reports and the archive.
#include <algorithm>
#include <string>

#include "abinitio/drivers/driver.h"
#include "abinitio/frame/archive.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/setup/dispatch.h"
#include "abinitio/setup/memest.h"
#include "utils/alloc.h"

namespace {

constexpr int32_t kPreoptFromArchive = 2;

// The drivers report an SCF that did not converge as -29; the job ends
// with "SCF failed to converge".
constexpr int32_t kDriverScfFailed = -29;
constexpr int32_t kJobScfFailed = -22;

// Orbital arrays of the job: alpha, and beta for an unrestricted job.
struct Orbitals {
  int64_t nbf = 0;
  double *EIGA = nullptr, *CMOA = nullptr, *EIGB = nullptr, *CMOB = nullptr;
  Orbitals(int32_t n, bool uhf) : nbf(n) {
    EIGA = memgrab_(nbf, "OV EIGA ", 1);
    CMOA = memgrab_(nbf * nbf, "OV CMOA ", 1);
    if (uhf) {
      EIGB = memgrab_(nbf, "OV EIGB ", 1);
      CMOB = memgrab_(nbf * nbf, "OV CMOB ", 1);
    }
  }
  ~Orbitals() {
    memjunk_(EIGA, nbf);
    memjunk_(CMOA, nbf * nbf);
    if (EIGB) memjunk_(EIGB, nbf);
    if (CMOB) memjunk_(CMOB, nbf * nbf);
  }
  Orbitals(const Orbitals&) = delete;
  Orbitals& operator=(const Orbitals&) = delete;
};

// One energy through the driver of the memory model; returns the total
// energy.
double energy_run(JobData& job, Orbitals& mo, int32_t model) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  if (io[kOptUnits] == 0) cvttoau_(job.nreal, job.CZ4);
  const int64_t words =
      memest_(job.natoms, job.nreal, job.IAN, job.basis.nbf, job.basis.nshell, job.basis.shell_info, job.basis.nprim,
              job.point_group.use_sym ? 1 : 0, job.point_group.nops, job.charge, job.mult, io, kKeyDirect, 1);
  double* work = memgrab_(words, "OV SCR  ", 1);

  DriverArgs a;
  a.natoms = job.nreal;
  a.ian = job.IAN;
  a.coord = job.CZ4;
  a.basis = job.basis;
  a.point_group = job.point_group;
  a.charge = job.charge;
  a.mult = job.mult;
  a.iopt = io;
  a.ropt = opt.ropt;
  a.grad_cut = 1.0e-7;
  a.work = work;
  a.work_size = words;
  a.EIGA = mo.EIGA;
  a.CMOA = mo.CMOA;
  a.EIGB = mo.EIGB;
  a.CMOB = mo.CMOB;
  a.onee_scr = job.DXYZ;
  a.onee_scr_words = job.dxyz_words;
  a.gradient = job.CGRD;
  a.free_atoms = job.FRZA;
  a.job_kind = 1;
  a.formsv_failed = job.formsv_failed;
  ovef2_(model, 1, a);
  job.formsv_failed = a.formsv_failed;
  memjunk_(work, words);
  job.status = a.status == kDriverScfFailed ? kJobScfFailed : a.status;
  return a.energy;
}

}  // namespace

void abinit3_(JobData& job) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  job.status = 0;
  ov::setup::job_summary(job);
  const int32_t model = ov::setup::memory_model(job);
  if (model == 0) return;  // TESTMEMORY
  if (!ov::setup::geometry_report(job)) return;   // CHECK

  Orbitals mo(job.basis.nbf, job.uhf);
  if (io[kOptPreopt] == kPreoptFromArchive) ov::setup::read_preoptimised_geometry(job);

  double energies[2] = {0.0, 0.0};  // E(HF), E(MP2)
  energies[0] = energy_run(job, mo, model);

  ov::setup::energy_report(job, energies[0]);
  ov::setup::orbital_report(job, mo.EIGA, mo.CMOA, mo.EIGB, mo.CMOB);

  if (io[kOptArchive] != 0) {
    char group[4];
    std::copy_n(job.point_group.group, 4, group);
    const int32_t flag = job.status == 0 || job.status == 99 ? 0 : -1;
    wrarc_({.unrestricted = job.uhf ? 1 : 0,
            .title1 = std::string_view(job.banner, 80),
            .title2 = job.title,
            .runtype = opt.runtype,
            .ncentres = job.nreal,
            .ian = job.IAN,
            .xyz = job.CZ4,
            .basis = opt.basis,
            .nbf = job.basis.nbf,
            .nshell = job.basis.nshell,
            .shells = job.basis.shell_info,
            .nprim = job.basis.nprim,
            .exx = job.basis.EXX,
            .cxx = job.basis.CXX,
            .iopt = io,
            .charge = job.charge,
            .mult = job.mult,
            .status = flag,
            .nmo = job.basis.nbf,
            .energies = energies,
            .eva = mo.EIGA,
            .ca = mo.CMOA,
            .evb = mo.EIGB,
            .cb = mo.CMOB,
            .group = group,
            .order = job.point_group.axis_order});
  }
}
