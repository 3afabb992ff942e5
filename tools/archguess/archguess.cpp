// archguess ARCHIVE file.xyz BASIS [UHF NA NB] [GRAD]: the guess the engine
// takes from a previous archive for the atoms of an xyz file (Angstrom;
// 1 bohr = 0.529177249 Angstrom) in a built-in basis, without symmetry.
// ARCHIVE serves as the job's previous archive; the overlap comes from the
// one-electron integrals.  A closed shell puts half the electrons (the sum
// of the atomic numbers) in each spin; UHF NA NB gives the alpha and beta
// counts.  GRAD asks for the gradient call, which copies the archive's
// orbitals when its basis is the current one.
//
// Prints the engine's messages at print level 2, "flag N", the archive
// energy, and for a guess D = C C^T over the occupied columns, one line
// "i j D" per element i >= j (alpha, then beta for UHF).  Fatal conditions
// end through the engine's exit with its codes; bad arguments exit 2.
// Semi-empirical archives read their exponents from the parameter files
// beside this program.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/scf/archive_guess.h"
#include "abinitio/scf/bookkeeping.h"
#include "tools/xyz/xyz.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

std::string g_folder;  // the job folder whose previous archive is ARCHIVE

void remove_folder() {
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder);
}

int usage() {
  std::fputs("usage: archguess ARCHIVE file.xyz BASIS [UHF NA NB] [GRAD]\n", stderr);
  return 2;
}

bool count_of(const char* text, int32_t& v) {
  char* end = nullptr;
  const long x = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || x < 0 || x > 100000) return false;
  v = static_cast<int32_t>(x);
  return true;
}

void print_density(const char* title, const std::vector<double>& C, int32_t n, int32_t nocc) {
  ov::out::write_line(ov::fmt::FreeLine().text(title).str());
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      double d = 0.0;
      for (int32_t k = 1; k <= nocc; ++k)
        d += C[(i - 1) + static_cast<size_t>(k - 1) * n] * C[(j - 1) + static_cast<size_t>(k - 1) * n];
      ov::out::write_line(ov::fmt::I(i, 5) + ov::fmt::I(j, 5) + ov::fmt::F(d, 20, 10));
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  bool uhf = false, grad = false;
  int32_t na = 0, nb = 0;
  for (int k = 4; k < argc; ++k) {
    const std::string word = ov::tools::upper(argv[k]);
    if (word == "UHF" && !uhf && k + 2 < argc && count_of(argv[k + 1], na) && count_of(argv[k + 2], nb)) {
      uhf = true;
      k += 2;
    } else if (word == "GRAD" && !grad) {
      grad = true;
    } else {
      return usage();
    }
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("archguess", argv[2], mol)) return 1;
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  std::vector<double> xyz = mol.xyz;
  cvttoau_(natoms, xyz.data());
  if (!uhf) {
    int32_t electrons = 0;
    for (int32_t z : mol.z) electrons += z;
    if (electrons % 2 != 0) {
      std::fprintf(stderr, "archguess: %d electrons: give UHF NA NB\n", electrons);
      return 2;
    }
    na = nb = electrons / 2;
  }

  // The archive becomes <folder>/job.ovprevarc, the file the engine reads.
  char tmpl[] = "/tmp/archguessXXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("archguess: mkdtemp");
    return 1;
  }
  g_folder = tmpl;
  std::atexit(remove_folder);
  std::error_code ec;
  std::filesystem::create_symlink(std::filesystem::absolute(argv[1], ec), g_folder + "/job.ovprevarc", ec);
  ov::cmdline::set_args({"archguess", "*PATH*" + g_folder + "/job"});

  const BasisArrays basis = ov::oneint::harness::build_basis(ov::tools::upper(argv[3]), mol.z, 0);
  const int32_t nbf = basis.nbf;
  const ov::oneint::harness::Result ints = ov::oneint::harness::run(mol.z, xyz, basis);
  const size_t nn = static_cast<size_t>(nbf) * nbf;
  std::vector<double> S(nn);
  expand_(nbf, ints.S.data(), S.data());
  std::vector<int32_t> first(static_cast<size_t>(basis.nshell)), counts(first.size());
  int32_t maxtype = 0;
  setdim_(basis.nshell, basis.shell_info.data(), maxtype, first.data(), counts.data());

  std::vector<double> ca(nn), cb(nn), ea(static_cast<size_t>(nbf)), eb(static_cast<size_t>(nbf));
  // Room for any archive a basis of this size can take; a larger one ends
  // through the engine's memory check.
  const int64_t lwork = 2000000 + 64 * static_cast<int64_t>(nn);
  std::vector<double> work(static_cast<size_t>(lwork));
  ov::scf::ArchiveGuess got{counts.data(), ca.data(), cb.data(), ea.data(), eb.data(), 0.0, 0};
  readguess_({uhf ? 1 : 0,
              na,
              nb,
              {natoms, mol.z.data(), xyz.data()},
              {basis.nshell, basis.shell_info.data(), first.data(), basis.EXX.data(), basis.CXX.data(), nbf},
              S.data(),
              lwork,
              work.data(),
              2,
              grad ? 1 : 0},
             got);
  const double energy = got.energy;
  const int32_t flag = got.flag;

  ov::out::write_line(ov::fmt::FreeLine().text("flag").integer(flag).str());
  ov::out::write_line(" archive energy" + ov::fmt::F(energy, 20, 10));
  if (flag == 0) {
    print_density("D alpha", ca, nbf, na);
    if (uhf) print_density("D beta", cb, nbf, nb);
  }
  ov::out::flush_unit();
  return 0;
}
