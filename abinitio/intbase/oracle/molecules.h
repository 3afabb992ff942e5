// The test molecules of the integral checks, in bohr: the water of the
// reference runs, O (0, 0, 0), H (+-1.43, 0, 1.11) (G1), and the same
// geometry turned by 20 degrees about z and then by 30 degrees about x (G2),
// so that no pair of centres lies on an axis.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"

namespace ov::oracle {

inline std::vector<Atom> water_g1() {
  return {{"O", {0.0, 0.0, 0.0}}, {"H", {1.43, 0.0, 1.11}}, {"H", {-1.43, 0.0, 1.11}}};
}

inline std::vector<Atom> water_g2() {
  const double a = 20.0 * std::numbers::pi / 180.0, b = 30.0 * std::numbers::pi / 180.0;
  std::vector<Atom> atoms = water_g1();
  for (auto& at : atoms) {
    const double x = at.xyz[0], y = at.xyz[1], z = at.xyz[2];
    const double x1 = std::cos(a) * x - std::sin(a) * y, y1 = std::sin(a) * x + std::cos(a) * y, z1 = z;
    at.xyz = {x1, std::cos(b) * y1 - std::sin(b) * z1, std::sin(b) * y1 + std::cos(b) * z1};
  }
  return atoms;
}

}  // namespace ov::oracle
