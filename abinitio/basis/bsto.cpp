/*
 * Appends the STO-3G shells of each atom, in list order, to the basis arrays. The atomic number
 * picks the pattern of shells; esto_ supplies the three primitives of a tabulated shell and fsto_
 * its scale, and the Appender passes both on to setinf_. The Appender holds nshell and nprim by
 * reference, so one pair of counts serves all atoms.
 */
#include "abinitio/basis/builders.h"

#include "abinitio/basis/builder_support.h"
#include "utils/format.h"

using namespace ov::basis::detail;

void bsto_(int32_t npolD, int32_t /*npolH*/, int32_t /*diffuse*/, int32_t /*pure_d*/, int32_t sonly, int32_t natoms,
           const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX) {
  Appender out{nshell, shell_info, nprim, EXX, CXX};
  for (int32_t a = 1; a <= natoms; ++a) {
    const int32_t Z = z[a - 1];
    // Xe is in neither psi4's nor nwchem's STO-3G library.
    if (Z < 1 || Z > 53)
      not_available("   ***ERROR*** STO-3G basis set not available for atomic number" + ov::fmt::I(Z, 4));
    // The shells appended below carry this 1-based atom number, so it is set before the first
    // append.
    out.atom = a;
    auto get = [&](const char* label) { return fetch(esto_, Z, label, 3); };
    auto zeta = [&](int32_t k) { return fsto_(Z, k); };
    const int32_t outer_type = sonly ? kS : kSP;

    out.whole(kS, 0, get("1S"), zeta(1));
    if (Z <= 2) continue;
    out.whole(kSP, 0, get("2SP"), zeta(2));
    if (Z <= 10) continue;
    if (Z <= 18) {
      out.whole(kSP, 0, get("3SP"), zeta(3));
      if (npolD > 0) {
        // One uncontracted primitive with only a d coefficient; fsto_ index 15 gives its exponent,
        // 0.09 for Na and 0.39 for Cl. An npolD of 2 still adds a single shell.
        ShellData d;
        d.n = 1;
        d.e[0] = zeta(15);
        d.cd[0] = 1.0;
        out.whole(kD, 1, d);
      }
    } else if (Z <= 20) {
      out.whole(kSP, 0, get("3SP"), zeta(3));
      out.whole(kSP, 0, get("4SP"), zeta(4));
    } else if (Z <= 30) {
      out.whole(kSP, 0, get("3SP"), zeta(3));
      // The zeta index differs between ranges, 4 for this 3D and 3 for the next range's, without
      // effect: fsto_ returns 1.0 for k from 1 to 6.
      out.whole(kD, 1, get("3D"), zeta(4));
      out.whole(outer_type, 0, get("4SP"), zeta(5));
    } else if (Z <= 36) {
      out.whole(kSP, 0, get("3SP"), zeta(3));
      out.whole(kD, 1, get("3D"), zeta(3));
      out.whole(kSP, 0, get("4SP"), zeta(4));
    } else if (Z <= 38) {
      out.whole(kSP, 0, get("3SP"), zeta(3));
      out.whole(kD, 1, get("3D"), zeta(3));
      out.whole(kSP, 0, get("4SP"), zeta(4));
      out.whole(kSP, 0, get("5SP"), zeta(5));
    } else if (Z <= 48) {
      out.whole(kSP, 0, get("3SP"), zeta(3));
      out.whole(kD, 1, get("3D"), zeta(3));
      out.whole(kSP, 0, get("4SP"), zeta(4));
      out.whole(kD, 1, get("4D"), zeta(5));
      out.whole(outer_type, 0, get("5SP"), zeta(6));
    } else {
      out.whole(kSP, 0, get("3SP"), zeta(3));
      out.whole(kD, 1, get("3D"), zeta(3));
      out.whole(kSP, 0, get("4SP"), zeta(4));
      out.whole(kD, 1, get("4D"), zeta(4));
      out.whole(kSP, 0, get("5SP"), zeta(5));
    }
  }
}
