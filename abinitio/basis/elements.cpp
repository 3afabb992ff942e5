/*
 * Looks up one shell of one element in the built-in basis tables and copies its primitives into
 * the caller's arrays. The STO-3G and both 3-21G routines share lookup, which checks the label,
 * then the element, then the table; e631_ does its own checks and answers an element out of range
 * with 0. fsto_ and f631_ return scale factors or polarisation exponents and read no shell table.
 * Failures end in stop, which does not return, so the code after a check can rely on it.
 */
#include "abinitio/basis/elements.h"

#include <initializer_list>
#include <string>

#include "abinitio/basis/basis_data.h"
#include "abinitio/basis/shells.h"
#include "abinitio/frame/exit.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {
using ov::basis::data::Family;
using ov::basis::data::LabelledShell;
using ov::basis::data::Primitive;

[[noreturn]] void stop(const std::string& message) {
  ov::out::write_line("");
  ov::out::write_line(message);
  ov::out::write_line("");
  ovexit_(1);
}

std::string_view trimmed(std::string_view label) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

bool one_of(std::string_view s, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (s == n) return true;
  return false;
}

// The labels every shell routine answers; "3SPD" and "4SPD" are their sp part.
std::string_view shell_label(std::string_view label) {
  if (label == "3SPD") return "3SP";
  if (label == "4SPD") return "4SP";
  return label;
}

bool known_label(std::string_view label) {
  return one_of(label, {"1S", "2SP", "3SP", "3D", "3SPD", "4SP", "4D", "4SPD", "5SP"});
}

const LabelledShell* find(const Family& f, int32_t z, std::string_view label) {
  for (int32_t i = 0; i < f.nshells; ++i)
    if (f.shells[i].z == z && label == f.shells[i].label) return &f.shells[i];
  return nullptr;
}

// Fills all four arrays whatever the shell type, so each needs room for s.n values; s.first is the
// shell's 0-based start in the family's shared primitive list.
int32_t copy_out(const Family& f, const LabelledShell& s, double* e, double* cs, double* cp, double* cd) {
  for (int32_t k = 0; k < s.n; ++k) {
    const Primitive& p = f.primitives[s.first + k];
    e[k] = static_cast<double>(p.e);
    cs[k] = static_cast<double>(p.s);
    cp[k] = static_cast<double>(p.p);
    cd[k] = static_cast<double>(p.d);
  }
  return s.n;
}

std::string label_field(std::string_view label) { return ov::fmt::A(label, 6); }

// Shared lookup of the labelled families: element range, label, presence.
struct Messages {
  const char* label_prefix;
  const char* label_suffix;
  const char* element_text;
};

// The order of the checks decides the message: an unknown label is reported even when the element
// is out of range too. For carbon in STO-3G, 6SP fails the first check, while 3D passes it and
// stops only after find comes back null.
int32_t lookup(const Family& f, bool element_ok, int32_t z, std::string_view label, const Messages& m,
               double* e, double* cs, double* cp, double* cd) {
  const std::string_view l = trimmed(label);
  if (!known_label(l)) stop(m.label_prefix + label_field(label) + m.label_suffix);
  if (!element_ok) stop(m.element_text + ov::fmt::I(z, 2));
  const LabelledShell* s = find(f, z, shell_label(l));
  if (!s) stop(m.label_prefix + label_field(label) + m.label_suffix);
  return copy_out(f, *s, e, cs, cp, cd);
}

// Splits the one 3-21G table between e321_ and e321tm_: within Z 1 to 54 an element is accepted by
// exactly one of them.
bool transition_metal(int32_t z) { return (z >= 21 && z <= 30) || (z >= 39 && z <= 48); }
}  // namespace

int32_t esto_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd) {
  static const Messages m{"   ***ERROR*** Shell type ", " not presently defined for STO-3G basis sets",
                          "   ***ERROR*** STO-3G basis set not available for atomic number "};
  return lookup(ov::basis::data::sto3g, z >= 1 && z <= 53, z, label, m, e, cs, cp, cd);
}

double fsto_(int32_t z, int32_t k) {
  if (z < 1 || z > 54) stop("   ***ERROR*** STO-3G basis set not available for atomic number " + ov::fmt::I(z, 2));
  if (k >= 1 && k <= 6) return 1.0;
  // An element outside 11 to 18 falls through to the final 0.0. The float literals are widened, so
  // the result keeps single-precision rounding and differs from the double 0.09.
  if (k == 15) {
    // STO-3G* d exponents, the engine's own single-precision values.
    if (z == 11 || z == 12) return static_cast<double>(0.09f);
    if (z >= 13 && z <= 18) return static_cast<double>(0.39f);
  }
  return 0.0;
}

int32_t e321_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd) {
  static const Messages m{"  Shell type ", " not presently defined for main-group 3-21G basis sets",
                          "  Main-group 3-21G library does not contain basis set for atomic number "};
  return lookup(ov::basis::data::b321, z >= 1 && z <= 54 && !transition_metal(z), z, label, m, e, cs, cp, cd);
}

int32_t e321tm_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd) {
  static const Messages m{"  Shell type ", " not presently defined for transition metal 3-21G basis sets",
                          "  Transition metal 3-21G library does not contain basis set for atomic number "};
  return lookup(ov::basis::data::b321, transition_metal(z), z, label, m, e, cs, cp, cd);
}

int32_t e631_(int32_t z, std::string_view label, double* e, double* cs, double* cp, double* cd) {
  const std::string_view l = trimmed(label);
  if (!one_of(l, {"1S", "2SP", "3SP", "3D", "3SPD", "4SP"}))
    stop("  Shell type " + label_field(label) + " not presently defined for 6-31G basis sets");
  // Tested after the label: Z 19 with 1S gives 0 and leaves the arrays untouched, but with 4D it
  // has already stopped.
  if (z < 1 || z > 18) return 0;
  const LabelledShell* s = find(ov::basis::data::b631, z, shell_label(l));
  if (!s) stop("  Shell type " + label_field(label) + " not presently defined for 6-31G basis sets");
  return copy_out(ov::basis::data::b631, *s, e, cs, cp, cd);
}

double f631_(int32_t z, std::string_view label) {
  const std::string_view l = trimmed(label);
  std::string_view base = l;
  const bool primed = !l.empty() && (l.back() == '\'' || l.back() == '"');
  // Only one trailing mark is removed. 3SPD and 4SPD are accepted bare only, and PS, PP and PD are
  // compared with the mark still on, so 3SPD' and PD' are refused.
  if (primed) base.remove_suffix(1);
  const bool shell = one_of(base, {"1S", "2SP", "3SP", "3D", "4SP", "4D", "5SP"}) ||
                     (!primed && one_of(base, {"3SPD", "4SPD"}));
  const bool polarization = one_of(l, {"PS", "PP", "PD"});
  if (!shell && !polarization)
    stop("  ***ERROR*** Shell type " + label_field(label) + " not presently defined for 6-31G basis sets");
  if (z < 1 || z > 18)
    stop("  ***ERROR*** 6-31G library does not contain basis set for atomic number " + ov::fmt::I(z, 2));
  if (polarization) return ov::basis::polarization_exponent(z);
  // The 1S of H and He is split, so the label must say which part is meant: for Z 1, 1S stops and
  // 1S' gives 1.0. Polarisation labels have already returned above.
  if (!primed && z <= 2)
    stop("  ***ERROR*** Requested shell type not defined for 6-31G basis sets with atomic number" +
         ov::fmt::I(z, 2));
  return 1.0;
}
