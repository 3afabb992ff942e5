// Monte Carlo references for the volume tests, run once by hand; the output
// is committed beside the tests.
//
//   spacevol_mcref methane   V and A of the methane-shaped fixture with their
//                            standard errors: 2e8 points in the bounding box,
//                            5e7 points on each sphere
//                            (libraries/spacevol/testdata/methane_montecarlo.txt)
//   spacevol_mcref cube30    30 r 1.5 spheres at random points of a 1 Angstrom
//                            cube, as "x y z r" lines
//                            (libraries/spacevol/testdata/cube30.txt)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "libraries/spacevol/montecarlo_test_support.h"

namespace mc = ov::spacevol::mc;

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "methane") == 0) {
    // C r 1.70 at the origin, four H r 1.20 at 1.09 Angstrom along
    // (+-1, +-1, +-1)/sqrt 3 with an even number of minus signs.
    const double a = 1.09 / std::sqrt(3.0);
    const std::vector<mc::Sphere> s{{0, 0, 0, 1.70}, {a, a, a, 1.20}, {a, -a, -a, 1.20}, {-a, a, -a, 1.20},
                                    {-a, -a, a, 1.20}};
    std::mt19937_64 rng(20261227);
    const mc::Estimate v = mc::union_volume(s, 200000000, rng);
    const mc::Estimate ar = mc::union_area(s, 50000000, rng);
    std::printf("# spacevol_mcref methane: seed 20261227, 2e8 box points, 5e7 points per sphere\n");
    std::printf("V %.6f %.6f\nA %.6f %.6f\n", v.value, v.sigma, ar.value, ar.sigma);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "cube30") == 0) {
    std::mt19937_64 rng(30);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::printf("# spacevol_mcref cube30: mt19937_64 seed 30, x y z r\n");
    for (int i = 0; i < 30; ++i) {
      const double x = u(rng), y = u(rng), z = u(rng);
      std::printf("%.6f %.6f %.6f 1.5\n", x, y, z);
    }
    return 0;
  }
  std::fprintf(stderr, "usage: spacevol_mcref methane|cube30\n");
  return 2;
}
