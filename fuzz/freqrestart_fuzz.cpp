// The previous archive as the frequency restart reads it: rstfreq_ for
// water at the geometry of the committed checkpoint
// (abinitio/setup/testdata/freq_water_sto3g.ovprevarc), then the checks on
// the two unique atoms.  Besides crashes it looks for a restart that
// returns a Hessian holding a value whose square is not finite (the later
// steps cannot carry it), or a start position out of its range; such a
// finding aborts.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "abinitio/optimise/rstfreq.h"
#include "fuzz/harness.h"

namespace {
// The checkpoint's geometry, bohr (its GEOMETRY section).
constexpr double kCoord[9] = {0.0, 0.0, -0.8009947, 0.0, 1.4325649, 0.4004974, 0.0, -1.4325649, 0.4004974};
constexpr int32_t kUnique[2] = {1, 2};

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "frequency restart harness: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::write_file("job.ovprevarc", data, size);
  constexpr int32_t n = 9;
  double H[n * n];
  int32_t start = 0;
  if (!ov::fuzz::run_trapped([&] { rstfreq_(n, start, H, kCoord); })) return 0;
  for (const double h : H)
    if (!std::isfinite(h * h)) finding("a restored Hessian value's square is not finite");
  if (start < 2) finding("the restart begins before the first position");
  ov::fuzz::run_trapped([&] { check_restart_rows(n, start, 2, kUnique, H); });
  return 0;
}
