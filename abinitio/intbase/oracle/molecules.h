// The test molecules of the engine's checks.  The integral checks use, in
// bohr, the water of the reference runs, O (0, 0, 0), H (+-1.43, 0, 1.11)
// (G1), and the same geometry turned by 20 degrees about z and then by 30
// degrees about x (G2), so that no pair of centres lies on an axis.  The
// symmetry, SCF and driver checks use the molecules below as atomic numbers
// and Angstrom coordinates.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"

namespace ov::oracle {

// Atomic numbers and Angstrom coordinates (3 per atom).
struct Molecule {
  std::vector<int32_t> z;
  std::vector<double> xyz;
};

// The water of the README and the psi4 fixtures: O (0, 0, 0),
// H (0, +-0.757, 0.587).
inline Molecule water_reference() { return {{8, 1, 1}, {0.0, 0.0, 0.0, 0.0, 0.757, 0.587, 0.0, -0.757, 0.587}}; }

// The methyl radical of the psi4 fixture: planar D3h, C-H 1.079.
inline Molecule methyl_reference() {
  return {{6, 1, 1, 1}, {0.0, 0.0, 0.0, 1.079, 0.0, 0.0, -0.5395, 0.9344414, 0.0, -0.5395, -0.9344414, 0.0}};
}

// The coordinates of m in bohr at the given Angstrom-per-bohr factor.
inline std::vector<double> bohr_coordinates(const Molecule& m, double angstrom_per_bohr) {
  std::vector<double> xyz = m.xyz;
  for (double& v : xyz) v /= angstrom_per_bohr;
  return xyz;
}

// Water in its standard orientation (symmetry/testdata/water_yz.xyz): the
// plane x = 0, twofold axis on +z, O-H 0.9572, HOH 104.52 degrees.
inline Molecule water_yz() {
  return {{8, 1, 1}, {0.0, 0.0, 0.1173, 0.0, 0.7569503273, -0.4685822766, 0.0, -0.7569503273, -0.4685822766}};
}

// Ammonia with one H in the plane y = 0 on +x (symmetry/testdata/ammonia.xyz).
inline Molecule ammonia_c3v() {
  return {{7, 1, 1, 1},
          {0.0, 0.0, 0.0, 0.9373469257, 0.0, -0.3814770516, -0.4686734628, 0.8117662498, -0.3814770516, -0.4686734628,
           -0.8117662498, -0.3814770516}};
}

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
