// Time of the window's point-group search (outside/qvsym's symaxs_, the
// engine's element search, as FindPointGroup calls it) on symmetric grids of
// carbon atoms, spacing 1.5 Angstrom, of square section: 2000 atoms
// (10 x 10 x 20) and 5000 atoms (10 x 10 x 50), both D4h.  The
// status pane keeps each molecule's answer for this reason.  Built, never
// run by the tests:
//   build/bench/symaxs/symaxs_bench [--benchmark_filter=Grid/2000]
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "outside/qvsym/qvsym.h"

namespace {

// Sides a, a, c with a a c = n: the largest a whose square divides n and
// is at most c (a square section: the grid is D4h, or Oh when a = c).
std::array<int, 3> square_block(int n) {
  std::array<int, 3> best{1, 1, n};
  for (int a = 1; a * a * a <= n; ++a)
    if (n % (a * a) == 0) best = {a, a, n / (a * a)};
  return best;
}

void Grid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::array<int, 3> s = square_block(n);
  std::vector<double> xyz;
  for (int i = 0; i < s[0]; ++i)
    for (int j = 0; j < s[1]; ++j)
      for (int k = 0; k < s[2]; ++k) xyz.insert(xyz.end(), {1.5 * i, 1.5 * j, 1.5 * k});
  const std::vector<int32_t> z(static_cast<size_t>(n), 6);
  std::vector<double> work(xyz.size());
  const int32_t natoms = n, usesym = 1, force = 0;
  for (auto _ : state) {
    double q[9];
    char name[8];
    std::memset(name, 0, sizeof name);
    int32_t order = 0;
    double tol = 1e-5;
    ov::qvsym::symaxs_(natoms, z.data(), xyz.data(), work.data(), q, name, order, tol, usesym, force, 3);
    ov::qvsym::prettygroup_(name, order);
    benchmark::DoNotOptimize(name);
  }
}
BENCHMARK(Grid)->Arg(2000)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
