// Time of the s/sp two-electron gradient (twldrv_, no symmetry) of H2O2 in
// 6-31G with its psi4 density: every class 1-6, class 6 on the planar
// kernel for the quartets of its three atoms at y = 0.  Built, never run by
// the tests: run build/bench/sspgrad/sspgrad_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "abinitio/deriv/deriv_testkit.h"
#include "abinitio/deriv/twldrv.h"
#include "tools/gradparts/density_file.h"

namespace {

void h2o2_gradient(benchmark::State& state) {
  const double b = 0.529177249;
  ov::deriv::testkit::QuartetBench q;
  q.atoms = {{"O", {0, 0, 0.7375 / b}},
             {"O", {0, 0, -0.7375 / b}},
             {"H", {0.9467 / b, 0, 0.8170 / b}},
             {"H", {-0.3470 / b, 0.8808 / b, -0.8170 / b}}};
  q.shells = ov::oracle::make_basis(q.atoms, ov::oracle::fixture("6-31g.gbs"), false);
  q.build();
  const auto dens = ov::tools::read_density_file(std::string(DERIV_TESTDATA) + "/h2o2_rhf.dens");
  const int32_t n = q.e.nshell;
  std::vector<int32_t> pair(static_cast<size_t>(n) * n), shell_map(48 * static_cast<size_t>(n), 0), selected(4, 1);
  for (int32_t p = 1; p <= n; ++p) {
    shell_map[48 * (p - 1)] = p;
    for (int32_t r = 1; r <= n; ++r) pair[(p - 1) + n * (r - 1)] = std::max(p, r) * (std::max(p, r) - 1) / 2 + std::min(p, r);
  }
  std::vector<double> grad(12, 0.0);
  ov::deriv::DerivWork work;
  ov::deriv::TwoElectronDerivArgs a;
  a.natoms = 4;
  a.coords = q.e.coords.data();
  a.nshell = n;
  a.shell_info = q.e.shell_info.data();
  a.EXX = q.e.EXX.data();
  a.cwork = q.cwork.data();
  a.first_bf = q.first_bf.data();
  a.shell_map = shell_map.data();
  a.D = dens.P.data();
  a.ftab = q.ftab.data();
  a.grad = grad.data();
  a.nbf = q.nbf;
  a.kpair = q.kpair.data();
  a.nprim = q.e.nprim;
  a.pair_index = pair.data();
  a.selected = selected.data();
  a.work = &work;
  for (auto _ : state) {
    std::fill(grad.begin(), grad.end(), 0.0);
    twldrv_(a);
    benchmark::DoNotOptimize(grad.data());
    benchmark::ClobberMemory();
  }
  state.counters["nbf"] = q.nbf;
}

BENCHMARK(h2o2_gradient)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
