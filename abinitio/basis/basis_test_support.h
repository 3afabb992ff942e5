// Helpers of the basis tests: build a basis by name for a list of atoms, and
// run code to its end with the job output captured.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "utils/test_support.h"
#include "utils/timing.h"

namespace ov::basis::testing {

inline BasisArrays build(std::string_view name, const std::vector<int32_t>& z, int32_t pured = 0,
                         int32_t sonly = 0) {
  const int32_t natoms = static_cast<int32_t>(z.size());
  maxorbs = estimate_basis_limits(natoms, z.data(), false);
  BasisArrays b;
  b.allocate(maxorbs);
  const int32_t flags[2] = {pured, sonly};
  getbas_(name, flags, natoms, z.data(), b.nshell, b.shell_info.data(), b.nprim, b.EXX.data(), b.CXX.data(), b.nbf);
  return b;
}

struct Ended {
  int32_t code = -1;  // -1: the code returned instead of ending
  std::vector<std::string> lines;
};

inline double zero_clock() { return 0.0; }

template <class F>
Ended run_to_end(F f) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  ov::timing::set_clock(zero_clock);
  Ended r;
  try {
    f();
  } catch (const ov::testing::ProcessEnd& e) {
    r.code = e.code;
  }
  ov::timing::set_clock(nullptr);
  r.lines = out.lines();
  return r;
}

// The shells of one atom as (type, pure, exponent of the first primitive).
struct ShellSummary {
  int32_t type, pure;
  double exponent;
};
inline std::vector<ShellSummary> shells_on(const BasisArrays& b, int32_t atom) {
  std::vector<ShellSummary> out;
  for (int32_t i = 1; i <= b.nshell; ++i)
    if (b.atom(i) == atom) out.push_back({b.type(i), b.pure(i), b.exponent(b.first(i))});
  return out;
}

}  // namespace ov::basis::testing
