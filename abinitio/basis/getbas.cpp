/*
 * Turns a built-in basis set name such as 6-31+G(D,P) into shells and primitives. The name is
 * split after its first G; one table gives the family, diffuse level and default D type, the other
 * the polarization counts. The family's builder then fills the arrays, which are normalised and
 * counted last. A name that matches no row, or a pair the family does not take, ends the job.
 */
#include "abinitio/basis/getbas.h"

#include <string>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/builders.h"
#include "abinitio/frame/exit.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {
enum Family { kSto3g = 1, k321g = 2, k631g = 3, k6311g = 4 };

// diffuse equals the number of plus signs in the name. pure_d is the default that applies when the
// caller's flag is zero.
struct BaseName {
  const char* name;
  int32_t family;
  int32_t diffuse;
  int32_t pure_d;
};
constexpr BaseName kBaseNames[] = {
    {"STO-3G", kSto3g, 0, 1}, {"3-21G", k321g, 0, 0},   {"3-21+G", k321g, 1, 0},   {"3-21++G", k321g, 2, 0},
    {"6-31G", k631g, 0, 0},   {"6-31+G", k631g, 1, 0},  {"6-31++G", k631g, 2, 0},  {"6-311G", k6311g, 0, 1},
    {"6-311+G", k6311g, 1, 1}, {"6-311++G", k6311g, 2, 1},
};

// npolH and npolD are polarization counts: (2D,P) gives npolD 2 and npolH 1. star_paren is what
// tells (*) from *, whose counts are equal.
struct Suffix {
  const char* text;
  int32_t npolH;
  int32_t npolD;
  int32_t star_paren;
};
constexpr Suffix kSuffixes[] = {
    {"", 0, 0, 0},        {"*", 0, 1, 0},        {"(*)", 0, 1, 1},      {"**", 1, 1, 0},     {"(D)", 0, 1, 0},
    {"(D,P)", 1, 1, 0},   {"(2D)", 0, 2, 0},     {"(2D,P)", 1, 2, 0},   {"(2D,2P)", 2, 2, 0}, {"(3D)", 0, 3, 0},
    {"(3D,P)", 1, 3, 0},  {"(3D,2P)", 2, 3, 0},  {"(3D,3P)", 3, 3, 0},
};

void blank() { ov::out::write_line(""); }

// Must not return: the caller dereferences its table pointers right after the checks that lead
// here.
[[noreturn]] void invalid_name(const std::string& name15) {
  blank();
  ov::out::write_line("    " + name15 + " is not a valid basis set ");
  blank();
  ovexit_(1);
}

// STO-3G takes "" and "*"; 3-21G also "(*)"; 6-31G and 6-311G all but "(*)".
bool allowed(int32_t family, const Suffix& s) {
  const std::string_view t = s.text;
  switch (family) {
    case kSto3g: return t.empty() || t == "*";
    case k321g: return t.empty() || t == "*" || t == "(*)";
    default: return t != "(*)";
  }
}
}  // namespace

void getbas_(std::string_view name, const int32_t* flags, int32_t natoms, const int32_t* z, int32_t& nshell,
             int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX, int32_t& nbf) {
  const std::string name15 = ov::fmt::A(name, 15);
  // Like g, this is a 1-based position and so also a length. For 6-31+G(D,P), g is 6 and last is
  // 11, leaving a suffix of 5 characters. A lower-case g is not found, so the base stays blank and
  // matches no row.
  const size_t last = name15.find_last_not_of(' ') + 1;  // 0 when all blank
  const size_t gpos = name15.find('G');
  const size_t g = gpos == std::string::npos ? 0 : gpos + 1;  // 1-based, 0 when none

  // Base name up to and including the first G (8 characters); the suffix is
  // the rest up to the last non-blank, of which only 7 characters count.
  const std::string base = ov::fmt::A(std::string_view(name15).substr(0, g), 8);
  const std::string suffix = g == last ? std::string(7, ' ') : ov::fmt::A(std::string_view(name15).substr(g, last - g), 7);

  const BaseName* b = nullptr;
  for (const BaseName& row : kBaseNames)
    if (base == ov::fmt::A(row.name, 8)) b = &row;
  if (!b) invalid_name(name15);

  // Diffuse sets exist for H-Ar only; checked before the suffix is looked at.
  if (b->diffuse != 0)
    for (int32_t a = 0; a < natoms; ++a)
      if (z[a] > 18) {
        blank();
        ov::out::write_line("  Polarization functions are only supported for atoms H - Ar");
        blank();
        ovexit_(1);
      }

  const Suffix* s = nullptr;
  for (const Suffix& row : kSuffixes)
    if (suffix == ov::fmt::A(row.text, 7)) s = &row;
  if (!s) invalid_name(name15);

  // The flag can only switch pure D shells on; zero keeps the default, which is already 1 for
  // STO-3G and 6-311G.
  const int32_t pure_d = flags[0] != 0 ? 1 : b->pure_d;
  // Catches suffixes that exist for other families, such as ** on 3-21G.
  if (!allowed(b->family, *s)) invalid_name(name15);

  const int32_t sonly = flags[1];
  // The builders take npolD before npolH, the reverse of the field order in Suffix.
  switch (b->family) {
    case kSto3g:
      bsto_(s->npolD, s->npolH, b->diffuse, pure_d, sonly, natoms, z, nshell, shell_info, nprim, EXX, CXX);
      break;
    case k321g:
      b321_(s->npolD, s->npolH, b->diffuse, pure_d, sonly, s->star_paren, natoms, z, nshell, shell_info, nprim, EXX,
            CXX);
      break;
    case k631g:
      b631_(s->npolD, s->npolH, b->diffuse, pure_d, sonly, natoms, z, nshell, shell_info, nprim, EXX, CXX);
      break;
    default:
      b6311_(s->npolD, s->npolH, b->diffuse, pure_d, sonly, natoms, z, nshell, shell_info, nprim, EXX, CXX);
      break;
  }
  // Needs the shells and primitives the builder has just stored.
  ov::basis::normalize_shells(nshell, shell_info, EXX, CXX, false);
  nbf = ov::basis::count_functions(nshell, shell_info);
}
