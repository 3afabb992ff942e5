/*
 * Appends the 3-21G shells of a molecule to the caller's basis arrays, atom by atom, through one
 * Appender. The atomic number picks a branch that adds core shells whole and valence shells split,
 * each looked up by element and shell label. Diffuse and polarisation shells follow in the
 * branches that reach polbas, so they come last within their atom.
 */
#include "abinitio/basis/builders.h"

#include "abinitio/basis/builder_support.h"
#include "utils/format.h"

using namespace ov::basis::detail;

void b321_(int32_t npolD, int32_t npolH, int32_t diffuse, int32_t pure_d, int32_t sonly, int32_t star_paren,
           int32_t natoms, const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX,
           double* CXX) {
  Appender out{nshell, shell_info, nprim, EXX, CXX};
  for (int32_t a = 1; a <= natoms; ++a) {
    const int32_t Z = z[a - 1];
    // e321_ holds He and Ne, but the set is not offered for them.
    if (Z < 1 || Z > 54 || Z == 2 || Z == 10)
      not_available("  ***ERROR*** 3-21G basis set not available for atomic number" + ov::fmt::I(Z, 4));
    out.atom = a;
    const bool metal = (Z >= 21 && Z <= 30) || (Z >= 39 && Z <= 48);
    // Each label is fetched with 3 primitives, which form either one contracted shell or the 2
    // inner plus 1 outer primitives of a split one.
    auto get = [&](const char* label) { return metal ? fetch(e321tm_, Z, label, 3) : fetch(e321_, Z, label, 3); };
    // Read in the two metal branches only: with sonly set, their outermost 4SP or 5SP data goes in
    // as s shells.
    const int32_t outer_type = sonly ? kS : kSP;

    if (Z == 1) {
      out.split(kS, 0, get("1S"));
      out.polbas(Z, diffuse, 0, 0, pure_d);  // only "++" adds (an s shell)
      continue;
    }
    out.whole(kS, 0, get("1S"));
    if (Z <= 9) {
      out.split(kSP, 0, get("2SP"));
      if (star_paren) out.polbas(Z, diffuse, 0, 0, pure_d);  // "(*)": d shells from Na on only
      else out.polbas(Z, diffuse, npolH, npolD, pure_d);
      continue;
    }
    if (Z <= 18) {
      out.whole(kSP, 0, get("2SP"));
      out.split(kSP, 0, get("3SP"));
      out.polbas(Z, diffuse, npolH, npolD, pure_d);
      continue;
    }
    out.whole(kSP, 0, get("2SP"));
    out.whole(kSP, 0, get("3SP"));
    if (Z <= 20) {
      out.split(kSP, 0, get("4SP"));
    } else if (Z <= 30) {
      out.split(kD, 0, get("3D"));
      out.split(outer_type, 0, get("4SP"));
      // Metals leave before polbas and so get no diffuse or polarisation shells; iron (26) ends
      // with 3D and 4SP, both split.
      continue;
    } else if (Z <= 36) {
      out.whole(kD, pure_d, get("3D"));
      out.split(kSP, 0, get("4SP"));
    } else if (Z <= 38) {
      out.whole(kD, 0, get("3D"));
      out.whole(kSP, 0, get("4SP"));
      out.split(kSP, 0, get("5SP"));
    } else if (Z <= 48) {
      out.whole(kD, 0, get("3D"));
      out.whole(kSP, 0, get("4SP"));
      out.split(kD, 0, get("4D"));
      out.split(outer_type, 0, get("5SP"));
      continue;
    } else {
      out.whole(kD, 0, get("3D"));
      out.whole(kSP, 0, get("4SP"));
      out.whole(kD, 0, get("4D"));
      out.split(kSP, 0, get("5SP"));
    }
    // Reached by Z 19-20, 31-38 and 49-54; diffuse goes in as 0, so here only npolD has an effect.
    out.polbas(Z, 0, 0, npolD, pure_d);
  }
}
