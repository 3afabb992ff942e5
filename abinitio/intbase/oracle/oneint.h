// Reference one-electron integrals of the integral oracle: overlap, kinetic
// energy and nuclear attraction by McMurchie-Davidson (Helgaker et al. eq.
// 9.3.11, 9.3.40 and 9.9.32), long double, on the oracle's own Boys function.
// Test use only; shares nothing with the engine's one-electron code.
#pragma once

#include <cstdint>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"

namespace ov::oracle {

// S, T and V (V = -sum_C Z_C <a|1/|r - C||b>) over the cartesian components
// of all shells in order (components(): s 1; sp, or p with its empty s, 4;
// d 6 as xx, yy, zz, xy, xz, yz with xy, xz, yz times 1.73205080756888),
// pure marks ignored.  Each n x n, element (i, j) at i n + j.
struct OneElectron {
  int32_t n = 0;
  std::vector<double> S, T, V;
  // First moments <a|x|b>, <a|y|b>, <a|z|b> about the origin (eq. 9.3.32
  // with E^{ij}_1 + X_P E^{ij}_0), the same layout.
  std::vector<double> Mx, My, Mz;
};
OneElectron one_electron(const std::vector<Shell>& shells, const std::vector<double>& charges,
                         const std::vector<double>& coords);

}  // namespace ov::oracle
