// The run-type dispatch: summary, memory model, geometry report, the energy
// run through the driver of the chosen model, the reports and the archive.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/gradient.h"
#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/frame/archive.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/setup/dispatch.h"
#include "abinitio/setup/memest.h"
#include "abinitio/scf/archive_guess.h"
#include "utils/alloc.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

constexpr int32_t kPreoptFromArchive = 2;

// The drivers report an SCF that did not converge as -29; the job ends
// with "SCF failed to converge".
constexpr int32_t kDriverScfFailed = -29;
constexpr int32_t kJobScfFailed = -22;
// A driver whose MP2 step found too little work reports -1 (-9 direct); the job then
// ends with "Insufficient memory available".
constexpr int32_t kDriverMp2Short = -1;
constexpr int32_t kDriverDirectMp2Short = -9;  // the direct MP2's batch found no room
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

// The MP2 density correction of an MP2DEN job that computes it: "OV2 P2A "
// (npair words), and for an open shell the beta correction "OV2 P2B ".
struct Mp2Density {
  int64_t npair = 0;
  double* P2A = nullptr;
  double* P2B = nullptr;
  Mp2Density(const JobData& job, bool computed) {
    if (!computed) return;
    npair = job.basis.npair();
    P2A = memgrab_(npair, "OV2 P2A ", 1);
    if (job.uhf) P2B = memgrab_(npair, "OV2 P2B ", 1);
  }
  ~Mp2Density() {
    if (P2B) memjunk_(P2B, npair);
    if (P2A) memjunk_(P2A, npair);
  }
  Mp2Density(const Mp2Density&) = delete;
  Mp2Density& operator=(const Mp2Density&) = delete;
};

// The free-atom flags of the real atoms: FROZEN numbers input centres, the
// drivers count real atoms.
std::vector<int32_t> free_real_atoms(const JobData& job) {
  std::vector<int32_t> free(static_cast<size_t>(std::max(job.nreal, 1)), 1);
  const int32_t centres = ov::setup::input_centres(job);
  for (int32_t c = 0; c < centres; ++c) {
    const int32_t real = job.MAPA[c];
    if (real >= 1 && real <= job.nreal) free[static_cast<size_t>(real - 1)] = job.FRZA[c];
  }
  return free;
}

// The orbitals of the previous archive for the gradient of a stored wave
// function; any failure ends the job.  Returns the archive's energy.
double archive_orbitals(JobData& job, Orbitals& mo, double* work, int64_t words, int32_t nalpha, int32_t nbeta) {
  const int32_t nbf = job.basis.nbf, nshell = job.basis.nshell;
  std::vector<int32_t> first(static_cast<size_t>(nshell)), count(static_cast<size_t>(nshell));
  int32_t maxtype = 0;
  setdim_(nshell, job.basis.shell_info, maxtype, first.data(), count.data());
  std::vector<double> eb(job.uhf ? 0 : static_cast<size_t>(nbf)), cb(job.uhf ? 0 : static_cast<size_t>(nbf) * nbf);
  ov::scf::ArchiveGuess got{count.data(), mo.CMOA, job.uhf ? mo.CMOB : cb.data(), mo.EIGA,
                            job.uhf ? mo.EIGB : eb.data(), 0.0, 0};
  const int64_t skip = int64_t{nbf} + 1;
  readguess_({job.uhf ? 1 : 0,
              nalpha,
              nbeta,
              {job.nreal, job.IAN, job.CZ4},
              {nshell, job.basis.shell_info, first.data(), job.basis.EXX, job.basis.CXX, nbf},
              nullptr,
              words - skip,
              work + skip,
              job.opt->iopt[kOptPrint],
              1},
             got);
  return got.energy;
}

// One energy, or energy and gradient, through the driver of the memory
// model (the gradient of a stored wave function through the gradient-only
// driver) into energies: E(HF) and, with MP2, E(HF) + E2 (0 without).
void driver_run(JobData& job, Orbitals& mo, Mp2Density& p2, int32_t model, const std::vector<int32_t>& free_atoms,
                double* energies) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  if (io[kOptUnits] == 0) cvttoau_(job.nreal, job.CZ4);
  const int64_t words =
      memest_(job.natoms, job.nreal, job.IAN, job.basis.nbf, job.basis.nshell, job.basis.shell_info, job.basis.nprim,
              job.point_group.use_sym ? 1 : 0, job.point_group.nops, job.charge, job.mult, io, kKeyDirect,
              opt.runtype);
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
  a.free_atoms = free_atoms.data();
  a.formsv_failed = job.formsv_failed;
  a.P2A = p2.P2A;
  a.P2B = p2.P2B;
  const int32_t kind = opt.runtype == kRunGradient ? 2 : 1;
  a.job_kind = kind;
  if (kind == 2 && io[kOptGradKind] == 2) {
    int32_t nel = 0, nalpha = 0, nbeta = 0;
    ov::setup::electron_counts(job, nel, nalpha, nbeta);
    a.energy = archive_orbitals(job, mo, work, words, nalpha, nbeta);
    orvanegrad_(a, 0, job.uhf, nalpha, nbeta);
    a.status = 0;
  } else {
    ovef2_(model, kind, a);
  }
  job.formsv_failed = a.formsv_failed;
  memjunk_(work, words);
  // No E(MP2) and no archive of an MP2 that did not run.
  if (a.status == kDriverMp2Short || a.status == kDriverDirectMp2Short) ovexit_(kExitNoMemory);
  job.status = a.status == kDriverScfFailed ? kJobScfFailed : a.status;
  energies[0] = a.energy;
  energies[1] = a.energy2;
}

// The gradient in the input orientation: g' = Q^T g, Q (column order) the
// turn from the input into the job's orientation.
std::vector<double> input_orientation(const JobData& job, const double* g) {
  std::vector<double> out(3 * static_cast<size_t>(job.nreal));
  for (int32_t i = 0; i < job.nreal; ++i)
    for (int c = 0; c < 3; ++c) {
      double s = 0.0;
      for (int r = 0; r < 3; ++r) s += job.Q[r + 3 * c] * g[3 * i + r];
      out[3 * static_cast<size_t>(i) + c] = s;
    }
  return out;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void gradient_file_error(const std::string& path) {
  ov::out::write_line(" Error opening temporary gradient file " + path);
  static const char kReason[] = "Internal file error";
  ovexitsf_(1, kReason, static_cast<int>(sizeof kReason - 1));
}

// The gradient files of a GRADIENT=n run, both created new: QCGRAD one
// 24-byte record of three little-endian doubles per atom, JBGRAD the
// energy and the rows as text.  A file that exists, or a write or close
// that fails, ends the job; neither file is left half written.
void gradient_files(const JobData& job, double ehf) {
  const std::vector<double> g = input_orientation(job, job.CGRD);
  std::string qc, jb = "$energy\n" + ov::fmt::X(10) + ov::fmt::F(ehf, 20, 14) + "\n$gradient\n";
  for (int32_t i = 0; i < job.nreal; ++i) {
    jb += ov::fmt::X(10);
    for (int c = 0; c < 3; ++c) {
      const double v = g[3 * static_cast<size_t>(i) + c];
      jb += ov::fmt::F(v, 20, 14);
      uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      for (int b = 0; b < 8; ++b) qc.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
    }
    jb += "\n";
  }
  jb += "$end\n";

  const std::string paths[2] = {ov::cmdline::file_for("QCGRAD"), ov::cmdline::file_for("JBGRAD")};
  int fd[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    fd[k] = ::open(paths[k].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd[k] < 0) {
      if (k == 1) {
        ::close(fd[0]);
        std::remove(paths[0].c_str());
      }
      gradient_file_error(paths[k]);
    }
  }
  bool ok = write_all(fd[0], qc) && write_all(fd[1], jb);
  for (int k = 0; k < 2; ++k) ok = ::close(fd[k]) == 0 && ok;
  if (!ok) {
    for (const std::string& p : paths) std::remove(p.c_str());
    gradient_file_error(paths[0] + " " + paths[1]);
  }
}

}  // namespace

int32_t ov::setup::input_centres(const JobData& job) {
  int32_t centres = job.natoms;
  for (int32_t c = 0; c < job.maxat && job.nreal > 0; ++c)
    if (job.MAPA[c] == job.nreal) {
      centres = std::max(centres, c + 1);
      break;
    }
  return centres;
}

void abinit3_(JobData& job) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  job.status = 0;
  ov::setup::job_summary(job);
  const int32_t model = ov::setup::memory_model(job);
  if (model == 0) return;  // TESTMEMORY
  ov::setup::mp2_frequency_checks(job);
  // Only the in-core MP2 of a single point computes the MP2 density; other
  // MP2DEN jobs say so at once rather than archive zeros, or nothing, in
  // silence.
  const bool mp2_density = io[kOptMp2Density] == 1 && io[kOptMp2] == 2 && model == kModelIncore;
  if (io[kOptMp2Density] == 1 && !mp2_density) {
    ov::out::write_line("");
    ov::out::write_line("  MP2DEN applies to single points under INCORE: no MP2 density is computed");
    ov::out::write_line("");
  }
  if (!ov::setup::geometry_report(job)) return;   // CHECK

  Orbitals mo(job.basis.nbf, job.uhf);
  if (io[kOptPreopt] == kPreoptFromArchive) ov::setup::read_preoptimised_geometry(job);

  double energies[2] = {0.0, 0.0};  // E(HF), E(MP2)
  Mp2Density p2(job, mp2_density);
  const std::vector<int32_t> free_atoms = free_real_atoms(job);
  double* hess = nullptr;  // the optimiser's last Hessian
  const int32_t nvar = 3 * job.nreal;
  if (opt.runtype == kRunOptimise)
    hess = ov::setup::optimisation_run(job, model, {mo.EIGA, mo.CMOA, mo.EIGB, mo.CMOB}, free_atoms.data(), energies);
  else
    driver_run(job, mo, p2, model, free_atoms, energies);
  if (opt.runtype == kRunGradient && job.status == 0) {
    prgrad_(job.nreal, job.IAN, job.CGRD);
    // An MP2 gradient belongs to E(MP2).
    if (io[kOptGradKind] != 0) gradient_files(job, io[kOptMp2] > 0 ? energies[1] : energies[0]);
  }

  if (job.status >= 0 && io[kOptFreq] > 0)
    hess = ov::setup::frequency_run(job, model, {mo.EIGA, mo.CMOA, mo.EIGB, mo.CMOB}, free_atoms.data(), hess);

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
            .p2b = p2.P2B,
            .nhess = hess ? nvar : 0,
            .hess = hess,
            .group = group,
            .order = job.point_group.axis_order});
  }
  if (hess) memjunk_(hess, int64_t{nvar} * nvar);
}
