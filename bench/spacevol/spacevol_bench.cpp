// Time of GetCPKVolumeArea through libspacevol.so on blocks of atoms of
// radius 1.7 Angstrom: a simple cubic lattice of spacing 1.5 Angstrom (every
// cell corner is met by several radical planes at once, the degenerate case
// that grows radii), the same lattice with every coordinate moved by up to
// 0.3 Angstrom (seeded), and the lattice with every atom given twice
// (coincident atoms).  Built, never run by the tests:
//   build-rel/bench/spacevol/spacevol_bench [-g lattice|jittered|twice] [REPEATS [ATOMS ...]]
// (default all three geometries, 3 repeats of 1000, 10000 and 100000 atoms,
// the best shown; each block is as near a cube as the count allows).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "libraries/spacevol/spacevol.h"

namespace {

// Sides a <= b <= c with a b c = n, as equal as possible.
std::array<int, 3> block(int n) {
  std::array<int, 3> best{1, 1, n};
  for (int a = 1; a * a * a <= n; ++a) {
    if (n % a != 0) continue;
    for (int b = a; a * b * b <= n; ++b)
      if ((n / a) % b == 0) best = {a, b, n / a / b};
  }
  return best;
}

struct Atoms {
  std::string kind;
  std::vector<double> xyz;
};

Atoms lattice(int n, double jitter, bool twice) {
  const std::array<int, 3> s = block(n);
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> shift(-jitter, jitter);
  Atoms a{jitter > 0 ? "jittered lattice" : twice ? "lattice, every atom twice" : "lattice", {}};
  for (int i = 0; i < s[0]; ++i)
    for (int j = 0; j < s[1]; ++j)
      for (int k = 0; k < s[2]; ++k) {
        const double p[3] = {1.5 * i + (jitter > 0 ? shift(rng) : 0), 1.5 * j + (jitter > 0 ? shift(rng) : 0),
                             1.5 * k + (jitter > 0 ? shift(rng) : 0)};
        for (int copy = 0; copy < (twice ? 2 : 1); ++copy) a.xyz.insert(a.xyz.end(), p, p + 3);
      }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  if (argc > 2 && std::string(argv[1]) == "-g") {
    only = argv[2];
    argc -= 2;
    argv += 2;
  }
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::printf("| atoms | block | geometry | seconds | status | volume A^3 | area A^2 |\n|---|---|---|---|---|---|---|\n");
  for (int n : sizes) {
    const std::array<int, 3> s = block(n);
    std::vector<Atoms> sets;
    if (only.empty() || only == "lattice") sets.push_back(lattice(n, 0, false));
    if (only.empty() || only == "jittered") sets.push_back(lattice(n, 0.3, false));
    if (only.empty() || only == "twice") sets.push_back(lattice(n, 0, true));
    for (const Atoms& a : sets) {
      int count = static_cast<int>(a.xyz.size() / 3);
      std::vector<int> type(static_cast<size_t>(count), 0);
      double radius = 1.7, volume = 0, area = 0, best = 1e300;
      int status = 0;
      std::vector<double> xyz = a.xyz;
      for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        status = GetCPKVolumeArea(&count, xyz.data(), type.data(), &radius, &volume, &area);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
      std::printf("| %d | %dx%dx%d | %s | %.3f | %d | %.6f | %.6f |\n", count, s[0], s[1], s[2], a.kind.c_str(), best,
                  status, volume, area);
      std::fflush(stdout);
    }
  }
  return 0;
}
