// Time of the in-place Raffenetti map of a random double store (raffs_)
// against the walk it replaced (kept below), the two taking turns on the
// same starting values, and a check that both give the same bits.  Also
// unraffs_ and the single-precision raffsp_ alone.  Built, never run by the
// tests:
//   build-rel/bench/raffenetti/raffenetti_bench [-b BOUND] [REPEATS [NBF ...]]
// (default 5 repeats of 102, 166 and 194 functions; 194 takes 2.9 GB).
// -b gives raffs_'s working buffer bound in elements (raffenetti_form)
// in place of its own.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "abinitio/twoint/raffenetti.h"
#include "abinitio/twoint/supermatrix.h"

using namespace ov::twoint;

namespace {

// The previous walk: i from nbf down, then tiles of 16 values of j, k and l,
// each set's three positions from the pair offsets.
void tiled_raffs(int32_t nbf, int64_t npair, double* sm, int64_t* off) {
  constexpr int32_t kTile = 16;
  const auto tri = [](int64_t a) { return a * (a - 1) / 2; };
  set_pair_offsets(npair, off);
  for (int32_t i = nbf; i >= 1; --i)
    for (int32_t j0 = 1; j0 <= i; j0 += kTile) {
      const int32_t j1 = std::min(i, j0 + kTile - 1);
      for (int32_t k0 = 1; k0 <= j1; k0 += kTile) {
        const int32_t k1 = std::min(j1, k0 + kTile - 1);
        for (int32_t l0 = 1; l0 <= k1; l0 += kTile) {
          const int32_t l1 = std::min(k1, l0 + kTile - 1);
          for (int32_t j = std::max(j0, k0); j <= j1; ++j) {
            const int64_t ij = tri(i) + j;
            for (int32_t k = k0; k <= std::min(k1, j); ++k) {
              const int64_t ik = tri(i) + k, jk = tri(j) + k;
              for (int32_t l = l0; l <= std::min(l1, k); ++l) {
                const int64_t f = off[tri(k) + l - 1] + ij - 1;
                const int64_t h = off[tri(j) + l - 1] + ik - 1;
                const int64_t m = position(tri(i) + l, jk, off) - 1;
                const double a = sm[f], b = sm[h], c = sm[m];
                sm[f] = a - 0.25 * (b + c);
                sm[h] = b - 0.25 * (a + c);
                sm[m] = c - 0.25 * (a + b);
              }
            }
          }
        }
      }
    }
}

template <class F>
double seconds(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void one_size(int32_t nbf, int repeats, int64_t bound) {
  const int64_t npair = pair_count(nbf), n = supermatrix_elements(npair);
  std::vector<double> start(n), sm(n);
  std::mt19937_64 gen(nbf);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& x : start) x = u(gen);
  std::vector<int64_t> off(npair);
  std::vector<int32_t> none(1);
  std::vector<double> old_t, new_t, back_t, single_t;
  std::vector<double> old_result;
  for (int r = 0; r < repeats; ++r) {
    std::copy(start.begin(), start.end(), sm.begin());
    old_t.push_back(seconds([&] { tiled_raffs(nbf, npair, sm.data(), off.data()); }));
    if (r == 0) old_result = sm;
    std::copy(start.begin(), start.end(), sm.begin());
    new_t.push_back(seconds([&] {
      if (bound > 0)
        raffenetti_form(nbf, npair, sm.data(), off.data(), bound);
      else
        raffs_(nbf, npair, sm.data(), none.data(), none.data(), off.data());
    }));
    if (r == 0 && std::memcmp(sm.data(), old_result.data(), n * sizeof(double)) != 0) {
      std::printf("%d functions: raffs_ differs from the previous walk\n", nbf);
      std::exit(1);
    }
    back_t.push_back(seconds([&] { unraffs_(nbf, npair, sm.data(), none.data(), none.data(), off.data()); }));
  }
  old_result = {};
  sm = {};
  std::vector<float> single(n);
  for (int r = 0; r < repeats; ++r) {
    std::copy(start.begin(), start.end(), single.begin());
    single_t.push_back(seconds([&] { raffsp_(nbf, npair, single.data(), none.data(), none.data(), off.data()); }));
  }
  const auto show = [](const char* what, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    std::printf("  %-22s best %.4f s  median %.4f s\n", what, t.front(), t[t.size() / 2]);
  };
  std::printf("%d functions, %lld elements (%.0f MiB), %d repeats\n", nbf, static_cast<long long>(n),
              n * 8.0 / (1 << 20), repeats);
  show("previous walk (raffs)", old_t);
  show("raffs_", new_t);
  show("unraffs_", back_t);
  show("raffsp_ (single)", single_t);
  std::vector<double> ratio(repeats);
  for (int r = 0; r < repeats; ++r) ratio[r] = old_t[r] / new_t[r];
  std::sort(ratio.begin(), ratio.end());
  std::printf("  previous / raffs_ per repeat: median %.2f (%.2f .. %.2f)\n", ratio[repeats / 2], ratio.front(),
              ratio.back());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  int64_t bound = 0;
  if (argc > 2 && std::strcmp(argv[1], "-b") == 0) {
    bound = std::atoll(argv[2]);
    first = 3;
  }
  const int repeats = argc > first ? std::max(1, std::atoi(argv[first])) : 5;
  std::vector<int32_t> sizes;
  for (int a = first + 1; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
  if (sizes.empty()) sizes = {102, 166, 194};
  for (int32_t nbf : sizes) one_size(nbf, repeats, bound);
}
