// The previous archive as the engine reads it: the point-group label, the
// geometry (echoed), the basis of ABASIS with the first readers of what it
// returns, and the guess from the archive onto water 3-21G (unrestricted,
// so the BETA section is read too).
#include <string>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/archive.h"
#include "abinitio/frame/prevarc.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/scf/archive_guess.h"
#include "abinitio/scf/bookkeeping.h"
#include "fuzz/harness.h"

namespace {
using ov::fuzz::kWaterXyz;
using ov::fuzz::kWaterZ;

// The current basis of the guess and its overlap, built once.
struct GuessBasis {
  BasisArrays b;
  std::vector<int32_t> first;
  std::vector<double> S;
  GuessBasis() {
    const std::vector<int32_t> z(kWaterZ, kWaterZ + 3);
    const std::vector<double> xyz(kWaterXyz, kWaterXyz + 9);
    b = ov::oneint::harness::build_basis("3-21G", z);
    first = ov::oneint::harness::first_functions(b.nshell, b.shell_info.data());
    const auto r = ov::oneint::harness::run(z, xyz, b);
    S.resize(static_cast<size_t>(b.nbf) * b.nbf);
    expand_(b.nbf, r.S.data(), S.data());
  }
};

void basis_read() {
  constexpr int32_t kShells = 12, kPrims = 40;
  std::string basis = "ABASIS";
  int32_t nshell = 0, nbf = 0, nprim = 0;
  std::vector<int32_t> shells(5 * kShells);
  std::vector<double> exx(kPrims), cxx(4 * kPrims);
  readprevarc_(basis, nshell, nbf, nprim, shells.data(), exx.data(), cxx.data(), kShells, kPrims, 3);
  ov::fuzz::first_readers(3, kWaterXyz, nshell, shells.data(), nprim, exx.data(), cxx.data(), nbf);
}

void guess() {
  static const GuessBasis g;
  const int32_t nbf = g.b.nbf;
  const size_t nn = static_cast<size_t>(nbf) * nbf;
  std::vector<double> ca(nn), cb(nn), ea(static_cast<size_t>(nbf)), eb(static_cast<size_t>(nbf));
  std::vector<int32_t> counts(static_cast<size_t>(g.b.nshell));
  constexpr int64_t kWork = 200000;
  static std::vector<double> work(kWork);
  ov::scf::ArchiveGuess got{counts.data(), ca.data(), cb.data(), ea.data(), eb.data(), 0.0, 0};
  readguess_({1,
              5,
              5,
              {3, kWaterZ, kWaterXyz},
              {g.b.nshell, g.b.shell_info.data(), g.first.data(), g.b.EXX.data(), g.b.CXX.data(), nbf},
              g.S.data(),
              kWork,
              work.data(),
              1,
              0},
             got);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::write_file("job.ovprevarc", data, size);
  ov::fuzz::run_trapped([] {
    std::string group;
    get_arc_group_(group);
  });
  ov::fuzz::run_trapped([] {
    int32_t natoms = 0, z[8] = {};
    double xyz[24] = {};
    read_arc_geometry(8, 1, natoms, z, xyz);
  });
  ov::fuzz::run_trapped(basis_read);
  ov::fuzz::run_trapped(guess);
  return 0;
}
