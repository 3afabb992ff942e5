// Job summary and memory model of the dispatch.
#include <algorithm>
#include <limits>
#include <string>

#include "abinitio/deriv/onederiv.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/setup/dispatch.h"
#include "abinitio/setup/memest.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;



constexpr const char* kNumericalMp2 = "***ERROR*** Numerical MP2 gradients are only available in constrained optimizations";

[[noreturn]] void refuse(const std::string& message) {
  ov::out::write_line("");
  ov::out::write_line("  " + message);
  ov::out::write_line("");
  ovexit_(1);
}

constexpr const char* kFrozenCoreMp2Frequencies =
    "***ERROR*** Frozen-core MP2 frequencies are not computed: give THAW (or MP2=FU)";

// The frequency step's not-supported line, between empty lines, with the
// models that do compute them; the job ends with code 1.
[[noreturn]] void refuse_frequencies(const char* line) {
  ov::out::write_line("");
  ov::out::write_line(line);
  ov::out::write_line("  MP2 frequencies are computed under INCORE or HYBRIDSCF, for closed shells");
  ov::out::write_line("");
  ovexit_(1);
}

// Megabytes of a word count, as printed.
double megabytes(int64_t words) { return static_cast<double>(words) * 8.0 / 1048576.0; }

}  // namespace

namespace ov::setup {

void electron_counts(const JobData& job, int32_t& nel, int32_t& nocc, int32_t& nbeta) {
  int64_t n = -int64_t{job.charge};
  for (int32_t i = 0; i < job.nreal; ++i) n += job.IAN[i];
  const int64_t m = job.mult, half = n / 2;
  int64_t na = half, nb = 0;
  if (job.uhf) {
    if (m % 2 == 0) {
      na = m / 2 + half;
      nb = half - m / 2 + 1;
    } else {
      na = half + (m - 1) / 2;
      nb = half - (m - 1) / 2;
    }
  }
  // The count test alone lets H2 with multiplicity 5 through (3 alpha, -1
  // beta), and He with multiplicity 3 in a minimal basis needs two orbitals
  // of one.
  const bool bad = (job.uhf && (na + nb != n || nb < 0)) || na > job.basis.nbf;
  if (bad) {
    static const char kReason[] = "***ERROR*** Spin Multiplicity inconsitent with charge";
    ovexitsf_(1, kReason, static_cast<int>(sizeof kReason - 1));
  }
  nel = static_cast<int32_t>(n);
  nocc = static_cast<int32_t>(na);
  nbeta = static_cast<int32_t>(nb);
}

void job_summary(JobData& job) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  const bool print = io[kOptPrint] > 0;

  int32_t ns = 0, np = 0, nsp = 0, n6d = 0, n5d = 0, maxtype = 1;
  for (int32_t k = 0; k < job.basis.nshell; ++k) {
    const int32_t type = job.basis.shell_info[5 * k], pure = job.basis.shell_info[5 * k + 4];
    if (type == 0) ++ns;
    if (type == 1) ++(pure == 1 ? np : nsp);
    if (type == 2) ++(pure == 1 ? n5d : n6d);
    maxtype = std::max(maxtype, type);
  }
  int32_t nel = 0, nocc = 0, nbeta = 0;
  if (print) {
    ov::out::write_line("  Number of shells: " + fmt::I(job.basis.nshell, 3));
    const std::pair<int32_t, const char*> kinds[] = {
        {ns, " S shells"}, {np, " P shells"}, {nsp, " SP shells"}, {n6d, " 6D shells"}, {n5d, " 5D shells"}};
    for (const auto& [count, name] : kinds)
      if (count != 0) ov::out::write_line(fmt::X(3) + fmt::I(count, 3) + name);
    ov::out::write_line("  Number of basis functions: " + fmt::I(job.basis.nbf, 3));
  }
  int64_t electrons = -int64_t{job.charge};
  for (int32_t i = 0; i < job.nreal; ++i) electrons += job.IAN[i];
  if (print) ov::out::write_line("  Number of electrons:       " + fmt::I(electrons, 3));
  electron_counts(job, nel, nocc, nbeta);
  if (print) {
    const int32_t hydrogens = static_cast<int32_t>(std::count(job.IAN, job.IAN + job.nreal, 1));
    ov::out::write_line("  Number of heavy atoms:     " + fmt::I(job.nreal - hydrogens, 3));
    ov::out::write_line("  Number of hydrogens:       " + fmt::I(hydrogens, 3));
  }
  if (ns == job.basis.nshell) io[kOptNoDiis] = 1;

  sfsmalli_();
  if (maxtype >= 2) {
    vrysinit_();
    srysinit_();
  }
  // The derivative integrals' Rys tables: gradients, and the gradients the
  // optimiser and the frequencies take.
  if (opt.runtype != kRunEnergy || io[kOptFreq] > 0) vrysinitg_();

  if (print) {
    if (job.point_group.use_sym)
      ov::out::write_line("  Use of molecular symmetry enabled");
    else if (io[kOptTidySym] != 0)
      ov::out::write_line("  Use of molecular symmetry disabled (tidysym performed)");
    else
      ov::out::write_line("  Use of molecular symmetry disabled");
    ov::out::write_line("  Molecular charge:  " + fmt::I(job.charge, 2));
    ov::out::write_line("  Spin multiplicity: " + fmt::I(job.mult, 2));
  }

  // Jobs whose methods are not built stop here: none reports a figure that
  // nothing computed.
  // MP2 runs for energies on every memory model, closed and open shells.
  // MP2 gradients: analytic for closed shells with every electron
  // correlated; anything else is refused before any SCF rather than given a
  // Hartree-Fock gradient under an MP2 label.
  const bool gradient_run = opt.runtype == kRunGradient;
  if (io[kOptMp2] > 0 && gradient_run) ov::setup::analytic_mp2_checks(job);
  // GRADIENT=2 reads Hartree-Fock orbitals from the archive: no MP2 there.
  if (io[kOptMp2] > 0 && gradient_run && io[kOptGradKind] == 2) refuse("***ERROR*** MP2 is not available yet");
}

void analytic_mp2_checks(const JobData& job) {
  if (job.uhf) {
    static const char kReason[] = "Open-shell MP2 gradients not yet implemented";
    ovexitsf_(26, kReason, static_cast<int>(sizeof kReason - 1));
  }
  if (job.opt->iopt[kOptNumerical] != 0) refuse(kNumericalMp2);
}

void mp2_frequency_checks(const JobData& job) {
  const int32_t* io = job.opt->iopt;
  if (io[kOptMp2] <= 0 || io[kOptFreq] <= 0) return;
  // MP2 frequencies that are not computed end the job here, before any SCF,
  // with the frequency step's own line: a job that skipped them would end
  // as a success without them.
  if (io[kOptModel] == kKeyDirect) refuse_frequencies(" DIRECT MP2 Frequencies are not supported at this time");
  if (job.uhf) refuse_frequencies(" UMP2 Frequencies are not supported at this time");
  // The frequencies difference analytic MP2 gradients, which correlate
  // every electron; frozen-core ones (MP2 FC, RMP2) exist only as numerical
  // gradients, which stay with the constrained optimisations.
  if (io[kOptMp2Window] == 0) refuse(kFrozenCoreMp2Frequencies);
  if (io[kOptNumerical] != 0) refuse(kNumericalMp2);
}

int32_t memory_model(JobData& job) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  const int64_t nbf = job.basis.nbf, spins = job.uhf ? 2 : 1;
  const int64_t P = nbf * (nbf + 1) / 2;
  const int64_t Wa = 4 * (int64_t{job.natoms} + 1) + spins * (nbf + nbf * nbf) + int64_t{job.nreal} * job.nreal;
  const int64_t Ws = spins * (P * (P + 1) / 2);
  const int32_t key = io[kOptModel];
  const int64_t Wd = memest_(job.natoms, job.nreal, job.IAN, job.basis.nbf, job.basis.nshell, job.basis.shell_info,
                             job.basis.nprim, job.point_group.use_sym ? 1 : 0, job.point_group.nops, job.charge,
                             job.mult, io, kKeyDirect, opt.runtype) +
                     Wa;

  const int64_t M = opt.availram_words >= 1 ? opt.availram_words : readmaxmemory_(0);
  const int64_t twoM = M > std::numeric_limits<int64_t>::max() / 2 ? std::numeric_limits<int64_t>::max() : 2 * M;
  const int32_t Lc = maxbfn_(M) - 1, Lh = maxbfn_(twoM) - 2, Lo = maxbfn_(M / 2) - 1;

  if (key == kKeyTestMemory) {
    ov::out::write_line(" Basis Function Limits for " + fmt::F(megabytes(M), 7, 1) + " Mb of Ram");
    ov::out::write_line("          hybrid closed shell < " + fmt::I(Lh, 3));
    ov::out::write_line("          incore closed shell < " + fmt::I(Lc, 3));
    ov::out::write_line("          incore open shell   < " + fmt::I(Lo, 3));
    ov::out::write_line("");
    ov::out::write_line("");
    ov::out::write_line("  Memory tested.  No calculation is done");
    return 0;
  }

  int32_t model = kModelDirect;
  // An unrestricted job (a UHF singlet too) follows the open-shell rule: the
  // hybrid model's first SCF is closed shell.
  if (job.mult == 1 && !job.uhf) {
    if (job.basis.nbf <= Lh) model = kModelHybrid;
    if (job.basis.nbf <= Lc) model = kModelIncore;
  } else if (job.basis.nbf <= Lo) {
    model = kModelIncore;
  }
  if (key == kKeyIncore) model = kModelIncore;
  if (key == kKeyDirect) model = kModelDirect;
  if (key == kKeyHybrid) model = kModelHybrid;
  if (model == kModelHybrid && job.uhf) {
    ov::out::write_line("  HYBRIDSCF applies to closed-shell jobs only: the direct model is used");
    model = kModelDirect;
  }
  // The automatic choice leaves the word at direct: later tests of the word
  // (frequencies with MP2) see "direct".
  if (key == kKeyAutomatic) io[kOptModel] = kKeyDirect;

  int64_t Wn = Wd;
  if (model == kModelIncore || key == kKeyIncore)
    Wn = Ws + Wd;
  else if (model == kModelHybrid)
    Wn = Ws / 2 + Wd;
  static const char kNames[] = "directhybridincore";
  const std::string name(kNames + 6 * (model - 1), 6);
  const float mb = static_cast<float>(megabytes(Wn));
  ov::out::write_line("  Memory model: " + name + " " + fmt::F(static_cast<double>(mb), 6, 1) + " Mb");
  return model;
}

}  // namespace ov::setup
