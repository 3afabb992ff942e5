// Test support of the batch and bound tests: the engine's tables of a basis
// (exgen_, setnorm_) held together as a BatchBasis, from the engine's own
// shell arrays or from the integral oracle's shells, and the oracle's shells
// back from engine arrays.  Test use only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/twoint/batch.h"

namespace ov::twoint::testing {

inline void ensure_integral_tables() {
  static const bool built = [] {
    sfsmalli_();
    srysinit_();
    return true;
  }();
  (void)built;
}

struct BatchJob {
  // shell_info, EXX, CXX and coords as the engine holds them.
  BatchJob(const ov::oracle::EngineArrays& e) : arrays(e) { build(); }
  BatchJob(const std::vector<ov::oracle::Shell>& shells, const std::vector<ov::oracle::Atom>& atoms)
      : arrays(ov::oracle::engine_arrays(shells, atoms)) {
    build();
  }

  void build() {
    ensure_integral_tables();
    const int32_t nt = arrays.nprim;
    exps.assign(nt, 0.0);
    prim_atoms.assign(nt, 0);
    E.assign(static_cast<size_t>(nt) * nt, 0.0);
    offsets.assign(arrays.nshell, 0);
    coef.assign(4 * static_cast<size_t>(nt), 0.0);
    if (arrays.nshell > 0)
      exgen_(arrays.nshell, arrays.shell_info.data(), arrays.nprim, arrays.EXX.data(), arrays.CXX.data(),
             arrays.natoms, arrays.coords.data(), exps.data(), prim_atoms.data(), nt, E.data(), offsets.data(),
             coef.data());
    setnorm_(products.data(), ranges.data());
    b.nshell = arrays.nshell;
    b.shell_info = arrays.shell_info.data();
    b.coords = arrays.coords.data();
    b.EXX = arrays.EXX.data();
    b.coef = coef.data();
    b.nt = nt;
    b.pair_factors = E.data();
    b.prim_offsets = offsets.data();
    b.ranges = ranges.data();
    b.products = products.data();
  }

  int32_t type(int32_t s) const { return arrays.shell_info[5 * (s - 1)]; }
  bool has_d() const {
    for (int32_t s = 1; s <= arrays.nshell; ++s)
      if (type(s) == 2) return true;
    return false;
  }

  // The oracle's shell s (1-based) from the engine arrays: exponents and the
  // s, p and d coefficients as the engine holds them.
  ov::oracle::Shell oracle_shell(int32_t s) const {
    const int32_t* rec = arrays.shell_info.data() + 5 * (s - 1);
    ov::oracle::Shell sh;
    sh.type = rec[0];
    sh.pure = rec[4];
    sh.atom = rec[3];
    for (int x = 0; x < 3; ++x) sh.centre[x] = arrays.coords[3 * (rec[3] - 1) + x];
    for (int32_t p = rec[2] - 1; p < rec[2] - 1 + rec[1]; ++p) {
      sh.exps.push_back(arrays.EXX[p]);
      sh.cs.push_back(sh.type == 2 ? 0.0 : arrays.CXX[4 * p]);
      sh.cp.push_back(arrays.CXX[4 * p + 1]);
      sh.cd.push_back(arrays.CXX[4 * p + 2]);
    }
    return sh;
  }

  ov::oracle::EngineArrays arrays;
  std::vector<double> exps, E, coef;
  std::vector<int32_t> prim_atoms, offsets;
  std::array<double, 4518> products{};
  std::array<int32_t, 42> ranges{};
  BatchBasis b;
};

}  // namespace ov::twoint::testing
