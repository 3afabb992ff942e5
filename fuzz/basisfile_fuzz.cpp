// The general basis file of XBASIS for water, with the first readers of the
// basis it returns.  The file is "basis" in the harness's folder (the
// current directory of the run); odd-length inputs run with PURED.
#include <unistd.h>

#include <stdexcept>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/genbasis.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool moved = chdir(ov::fuzz::folder().c_str()) == 0;
  if (!moved) throw std::runtime_error("cannot enter the scratch folder");
  ov::fuzz::write_file("basis", data, size);
  const int32_t pured = static_cast<int32_t>(size & 1);
  ov::fuzz::run_trapped([pured] {
    maxorbs = ov::basis::estimate_basis_limits(3, ov::fuzz::kWaterZ, false);
    // The job set-up's room for the basis.
    const int64_t shells = maxorbs.at(1) + 50, prims = maxorbs.at(2) + 500;
    std::vector<int32_t> info(5 * static_cast<size_t>(shells));
    std::vector<double> exx(static_cast<size_t>(prims)), cxx(4 * static_cast<size_t>(prims));
    const int32_t flags[2] = {pured, 0};
    int32_t nshell = 0, nbf = 0, nprim = 0;
    fndgbas_(3, ov::fuzz::kWaterZ, flags, shells, nshell, info.data(), nbf, prims, nprim, exx.data(), cxx.data());
    ov::fuzz::first_readers(3, ov::fuzz::kWaterXyz, nshell, info.data(), nprim, exx.data(), cxx.data(), nbf);
  });
  return 0;
}
