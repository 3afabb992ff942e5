// The run-type dispatch: summary, memory model, geometry report, the energy
// run through the driver of the chosen model, the reports and the archive.
#include <algorithm>
#include <string>

#include "abinitio/drivers/driver.h"
#include "abinitio/frame/archive.h"
#include "abinitio/frame/exit.h"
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
// A driver whose MP2 step found too little work reports -1; the job then
// ends with "Insufficient memory available".
constexpr int32_t kDriverMp2Short = -1;
constexpr int32_t kExitNoMemory = 9;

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

// The MP2 density correction of an MP2DEN job: "OV2 P2A " (npair words).
struct Mp2Density {
  int64_t npair = 0;
  double* P2A = nullptr;
  Mp2Density(const JobData& job) {
    if (job.opt->iopt[kOptMp2] != 2) return;
    npair = job.basis.npair();
    P2A = memgrab_(npair, "OV2 P2A ", 1);
  }
  ~Mp2Density() {
    if (P2A) memjunk_(P2A, npair);
  }
  Mp2Density(const Mp2Density&) = delete;
  Mp2Density& operator=(const Mp2Density&) = delete;
};

// One energy through the driver of the memory model into energies: E(HF)
// and, with MP2, E(HF) + E2 (0 without).
void energy_run(JobData& job, Orbitals& mo, Mp2Density& p2, int32_t model, double* energies) {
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
  a.P2A = p2.P2A;
  ovef2_(model, 1, a);
  job.formsv_failed = a.formsv_failed;
  memjunk_(work, words);
  // No E(MP2) and no archive of an MP2 that did not run.
  if (a.status == kDriverMp2Short) ovexit_(kExitNoMemory);
  job.status = a.status == kDriverScfFailed ? kJobScfFailed : a.status;
  energies[0] = a.energy;
  energies[1] = a.energy2;
}

}  // namespace

void abinit3_(JobData& job) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  job.status = 0;
  ov::setup::job_summary(job);
  const int32_t model = ov::setup::memory_model(job);
  if (model == 0) return;  // TESTMEMORY
  ov::setup::mp2_available(job, model);
  if (!ov::setup::geometry_report(job)) return;   // CHECK

  Orbitals mo(job.basis.nbf, job.uhf);
  if (io[kOptPreopt] == kPreoptFromArchive) ov::setup::read_preoptimised_geometry(job);

  double energies[2] = {0.0, 0.0};  // E(HF), E(MP2)
  Mp2Density p2(job);
  energy_run(job, mo, p2, model, energies);

  ov::setup::energy_report(job, energies);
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
            .mp2flag = p2.P2A && io[kOptMp2Density] == 1 ? -1 : 0,
            .nmp2 = p2.P2A && io[kOptMp2Density] == 1 ? static_cast<int32_t>(p2.npair) : 0,
            .p2a = p2.P2A,
            .group = group,
            .order = job.point_group.axis_order});
  }
}
