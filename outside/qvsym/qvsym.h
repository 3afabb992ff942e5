// The symmetry library of the main window: the point group of a molecule
// by the engine's own element search, so that the window and the engine
// agree on the same atoms, and the display form of a group's name.
#pragma once

#include <cstdint>
#include <functional>

namespace ov::qvsym {

// The engine's symaxs_ (abinitio/symmetry/group_search.h), arguments in its
// order: atom count, atomic numbers, coordinates (3 per atom), work space
// for the turned coordinates (3 per atom), the 3 x 3 orientation, the group
// family (3 characters written, blank-padded: "C1 ", "CNV", "S2N", "IH "
// ...), the order n of its main axis, the tolerance (may be enlarged),
// usesym, force, and the family's length (3).
void symaxs_(const int32_t& natoms, const int32_t* Z, const double* xyz, double* work, double* Q,
             char* family, int32_t& n, double& tol, const int32_t& usesym, const int32_t& force,
             int family_len);

// Rewrites the family in `name` (read up to the first zero byte, never past
// 8 bytes; trailing blanks ignored) as it is shown: C1, CS, CI -> C1, Cs,
// Ci; CN, CNV, CNH -> Cn, Cnv, Cnh; DN, DND, DNH -> Dn, Dnd, Dnh; S2N ->
// S(2n); TD, TH, O, OH, IH -> Td, Th, O, Oh, Ih; CIV -> C*v; DIH -> D*h,
// with n written in.  Other names are kept (without their trailing
// blanks).  At most 8 bytes are written, ended by a zero byte when shorter.
void prettygroup_(char* name, int32_t n);

namespace hooks {
// Called at the end of each symaxs_ with the family it wrote and n (tests
// count the calls and may change the answer); empty for none.
void set_symaxs_observer(std::function<void(char* family, int32_t& n)> observer);
}  // namespace hooks

}  // namespace ov::qvsym
