// Helpers the family builders share (private to abinitio/basis/): one shell
// of element data, and an appender bound to the running basis arrays of one
// atom.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>

#include "abinitio/basis/elements.h"
#include "abinitio/basis/shells.h"
#include "abinitio/frame/exit.h"
#include "utils/output.h"

namespace ov::basis::detail {

// Primitives of one labelled shell as the element-data routines return them.
struct ShellData {
  int32_t n = 0;
  double e[kMaxShellPrimitives] = {};
  double cs[kMaxShellPrimitives] = {};
  double cp[kMaxShellPrimitives] = {};
  double cd[kMaxShellPrimitives] = {};
};

template <class Lookup>
ShellData fetch(Lookup lookup, int32_t z, const char* label, int32_t expected) {
  ShellData d;
  d.n = lookup(z, label, d.e, d.cs, d.cp, d.cd);
  // The converter checked every element against the builders' patterns.
  assert(d.n == expected && "basis table does not match the builder's shell pattern");
  (void)expected;
  return d;
}

inline constexpr int32_t kS = 0, kSP = 1, kD = 2;

struct Appender {
  int32_t& nshell;
  int32_t* shell_info;
  int32_t& nprim;
  double* EXX;
  double* CXX;
  int32_t atom = 0;

  // n primitives of d from primitive `from` (0-based) as one shell.
  void shell(int32_t type, int32_t pure, const ShellData& d, int32_t from, int32_t n, double scale = 1.0) {
    setinf_(type, atom, pure, scale, n, d.e + from, d.cs + from, d.cp + from, d.cd + from, nullptr, nshell,
            shell_info, nprim, EXX, CXX);
  }
  void whole(int32_t type, int32_t pure, const ShellData& d, double scale = 1.0) {
    shell(type, pure, d, 0, d.n, scale);
  }
  // A split shell: the inner primitives, then the last one alone with
  // coefficient 1.0 in every slot its type uses.
  void split(int32_t type, int32_t pure, const ShellData& d, double inner_scale = 1.0, double outer_scale = 1.0) {
    shell(type, pure, d, 0, d.n - 1, inner_scale);
    const double one = 1.0;
    setinf_(type, atom, pure, outer_scale, 1, d.e + (d.n - 1), &one, &one, &one, nullptr, nshell, shell_info,
            nprim, EXX, CXX);
  }
  void polbas(int32_t z, int32_t diffuse, int32_t npolH, int32_t npolD, int32_t pure) {
    polbas_(z, atom, diffuse, npolH, npolD, pure, nshell, shell_info, nprim, EXX, CXX);
  }
};

// A builder's stop for an element it does not cover.
[[noreturn]] inline void not_available(const std::string& message) {
  ov::out::write_line("");
  ov::out::write_line(message);
  ov::out::write_line("");
  ovexit_(1);
}

}  // namespace ov::basis::detail
