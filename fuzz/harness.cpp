/*
 * Gives the fuzz harnesses a scratch folder, a trapped run and a first pass over a basis. The
 * first call of folder(), which write_file also makes, creates the folder and sets the job command
 * line, so it must precede any reader that relies on that command line.
 */
#include "fuzz/harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/scf/bookkeeping.h"
#include "utils/cmdline.h"
#include "utils/test_support.h"

namespace ov::fuzz {

namespace {
struct Scratch {
  std::string path;
  Scratch() {
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/ovfuzzXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("cannot create a scratch folder");
    path = tmpl;
    ov::cmdline::set_args({"orbitalis", "*PATH*" + path + "/job"});
  }
  ~Scratch() {
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& folder() {
  static const Scratch scratch;
  return scratch.path;
}

void write_file(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = folder() + "/" + name;
  // Truncates, so a shorter input keeps no tail of the previous one; size 0 leaves an empty file.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

bool run_trapped(const std::function<void()>& fn) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  OVSetExitCB(AbInitioExit);
  // Only ProcessEnd becomes false; any other exception passes to the caller.
  try {
    fn();
    return true;
  } catch (const ov::testing::ProcessEnd&) {
    return false;
  }
}

void first_readers(int32_t natoms, const double* coords, int32_t nshell, const int32_t* shells, int32_t nprim,
                   const double* exx, const double* cxx, int32_t nbf) {
  chkshl_(natoms, nshell, shells, nprim, nbf);
  const size_t ns = static_cast<size_t>(nshell);
  std::vector<int32_t> first(ns), count(ns), table(2 * static_cast<size_t>(natoms)), offsets(ns);
  int32_t maxtype = 0;
  setdim_(nshell, shells, maxtype, first.data(), count.data());
  shlat_(natoms, nshell, shells, table.data());
  int32_t nt = 0;
  // Sums the second of each shell's five integers: 3, 3 and 1 give nt = 7, hence 49 pairs.
  for (size_t s = 0; s < ns; ++s) nt += shells[5 * s + 1];
  const size_t n = static_cast<size_t>(nt);
  std::vector<double> exponents(n), pairs(n * n), coef(4 * static_cast<size_t>(nprim));
  std::vector<int32_t> atoms(n);
  exgen_(nshell, shells, nprim, exx, cxx, natoms, coords, exponents.data(), atoms.data(), nt, pairs.data(),
         offsets.data(), coef.data());
}

}  // namespace ov::fuzz
