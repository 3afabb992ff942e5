/*
 * Appends the 6-31G shells of each atom to the caller's basis arrays: core shells whole, the
 * valence shell split, then polbas for diffuse and polarisation shells. Shell data and scale
 * factors are both looked up by element and label, so the label strings must match between the two
 * lookups.
 */
#include "abinitio/basis/builders.h"

#include "abinitio/basis/builder_support.h"
#include "utils/format.h"

using namespace ov::basis::detail;

void b631_(int32_t npolD, int32_t npolH, int32_t diffuse, int32_t pure_d, int32_t /*sonly*/, int32_t natoms,
           const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX) {
  Appender out{nshell, shell_info, nprim, EXX, CXX};
  for (int32_t a = 1; a <= natoms; ++a) {
    const int32_t Z = z[a - 1];
    if (Z < 1 || Z > 18 || Z == 2 || Z == 10)
      not_available("  ***ERROR*** 6-31G basis set not available for atomic number" + ov::fmt::I(Z, 4));
    out.atom = a;
    // n is 6 for a core shell and 4 for a valence shell, whose 3 inner primitives and 1 outer one
    // become separate parts in split.
    auto get = [&](const char* label, int32_t n) { return fetch(e631_, Z, label, n); };
    // Inner (') and outer (") valence factors; the tables are scaled already.
    if (Z == 1) {
      out.split(kS, 0, get("1S", 4), f631_(Z, "1S'"), f631_(Z, "1S\""));
    } else if (Z <= 9) {
      out.whole(kS, 0, get("1S", 6), f631_(Z, "1S"));
      out.split(kSP, 0, get("2SP", 4), f631_(Z, "2SP'"), f631_(Z, "2SP\""));
    } else {
      out.whole(kS, 0, get("1S", 6), f631_(Z, "1S"));
      out.whole(kSP, 0, get("2SP", 6), f631_(Z, "2SP"));
      out.split(kSP, 0, get("3SP", 4), f631_(Z, "3SP'"), f631_(Z, "3SP\""));
    }
    out.polbas(Z, diffuse, npolH, npolD, pure_d);
  }
}
