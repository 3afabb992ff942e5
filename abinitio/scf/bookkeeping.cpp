/*
 * Sums the Coulomb repulsion of point charges over the pairs b < a, so that each pair enters once.
 */
#include "abinitio/scf/bookkeeping.h"

#include <cmath>

double enuc_(const int32_t& natoms, const int32_t* ian, const double* coord) {
  double e = 0.0;
  for (int32_t a = 2; a <= natoms; ++a)
    for (int32_t b = 1; b < a; ++b) {
      // Atoms count from 1: atom 2 starts at coord[3].
      const double* ra = coord + 3 * (a - 1);
      const double* rb = coord + 3 * (b - 1);
      const double dx = ra[0] - rb[0], dy = ra[1] - rb[1], dz = ra[2] - rb[2];
      const double zz = static_cast<double>(ian[a - 1] * ian[b - 1]);
      e += zz / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  return e;
}
