// Time of one get2e_ pass (no symmetry, 6-31G*) on water and on ethanol.
// Built, never run by the tests: run build/bench/incore2e/incore2e_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "tools/incore2e/incore_run.h"
#include "utils/output.h"

namespace {

struct Molecule {
  std::vector<int32_t> z;
  std::vector<double> xyz;  // Angstrom
};

// Water G1 of the in-core tests (planar: every block in the planar mode).
Molecule water() {
  return {{8, 1, 1}, {0.0, 0.0, 0.0, 0.7567234661, 0.0, 0.5873867464, -0.7567234661, 0.0, 0.5873867464}};
}

// Staggered ethanol, 9 atoms and 57 functions, off every coordinate plane
// in y, so its pair blocks take the general kernels.
Molecule ethanol() {
  return {{6, 6, 8, 1, 1, 1, 1, 1, 1}, {-1.1880, -0.4119, 0.0000, 0.0000,  0.5260,  0.0000, 1.2062,  -0.2425, 0.0000,
                                        1.9473,  0.3835,  0.0000, 0.0000,  1.1735,  0.8824, 0.0000,  1.1735,  -0.8824,
                                        -2.1156, 0.1676,  0.0000, -1.1549, -1.0561, 0.8830, -1.1549, -1.0561, -0.8830}};
}

void get2e(benchmark::State& state, const Molecule& m) {
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  std::vector<double> xyz = m.xyz;
  cvttoau_(static_cast<int32_t>(m.z.size()), xyz.data());
  ov::tools::IncoreRun job(m.z, xyz, "6-31G*", false);
  for (auto _ : state) {
    job.run();
    benchmark::DoNotOptimize(job.supermatrix().data());
    benchmark::ClobberMemory();
  }
  state.counters["nbf"] = job.nbf();
  state.counters["elements"] = static_cast<double>(job.supermatrix().size());
}

BENCHMARK_CAPTURE(get2e, water_631gs, water())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(get2e, ethanol_631gs, ethanol())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
