// Test support: one cycle of a constrained optimisation as the convergence
// test sees it (two atoms, one constraint, nt = 7), not converged by the
// default tolerances.
#pragma once

#include <cstdint>
#include <vector>

#include "abinitio/frame/options.h"
#include "abinitio/optimise/constraints_check.h"

namespace ov::opt::testing {

// Two atoms and one constraint: nt = 7.
struct Cycle {
  std::vector<double> g{0.0001, -0.0002, 0.00025, -0.0001, 0.0002, -0.00025, 0.0004};
  std::vector<double> d{0.001, -0.002, 0.0005, 0.0, 0.003, -0.001, 0.0002};
  std::vector<double> x{0.0, 0.0, 0.0, 0.0, 0.0, 1.8, 0.05};
  std::vector<int32_t> frozen{1, 1};
  int32_t iopt[kNumOptionWords] = {};
  ChkconArgs args() {
    ChkconArgs a;
    a.nt = 7;
    a.energy = -1.0;
    a.previous = -0.9;
    a.print = 2;
    a.g = g.data();
    a.d = d.data();
    a.x = x.data();
    a.iopt = iopt;
    a.natoms = 2;
    a.frozen = frozen.data();
    return a;
  }
};

}  // namespace ov::opt::testing
