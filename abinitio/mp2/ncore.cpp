#include "abinitio/mp2/ncore.h"

namespace {

// Core orbitals of atomic number z.  From Cs on the count is 0: the
// f-shell atoms have no core that a fixed table could name.
int32_t core_orbitals(int32_t z) {
  if (z < 3 || z > 104) return 0;
  if (z <= 10) return 1;
  if (z <= 18) return 5;
  if (z <= 30) return 9;
  if (z <= 36) return 14;
  if (z <= 48) return 18;
  if (z <= 54) return 23;
  return 0;
}

}  // namespace

int32_t ncore_(int32_t natoms, const int32_t* z) {
  int32_t n = 0;
  for (int32_t a = 0; a < natoms; ++a) n += core_orbitals(z[a]);
  return n;
}
