// For the profile tests (Kinetra's and the job driver's): the reference
// energies of the hydrogen peroxide profile of testdata/h2o2_profile.ovinput
// and what the tests read back from an engine archive.
#pragma once

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "outside/qvaux/profile_input.h"

namespace ov::testing {

// psi4 1.3.2 RHF/STO-3G with the H-O-O-H dihedral held by optking
// (testdata/psi4_h2o2_profile.py), hartree, at 0, 30, ... 180 degrees.
inline constexpr double kPsi4H2o2Profile[7] = {-148.7504318159, -148.7537241589, -148.7600509900,
                                               -148.7640346005, -148.7649873020, -148.7649184517,
                                               -148.7648829994};

// The first value of an archive's ENERGY section; NaN without one.
inline double archive_energy(const std::string& text) {
  const size_t at = text.find("\nENERGY");
  if (at == std::string::npos) return NAN;
  std::string line = text.substr(text.find('\n', at + 1) + 1, 40);
  for (char& c : line)
    if (c == 'D') c = 'E';
  return std::stod(line);
}

// The dihedral a-b-c-d (degrees) of the first four atoms of an archive's
// GEOMETRY section (bohr), in the engine's convention.
inline double archive_dihedral(const std::string& text) {
  const size_t at = text.find("\nGEOMETRY");
  if (at == std::string::npos) return NAN;
  std::istringstream in(text.substr(at + 10));
  std::vector<std::array<double, 3>> x(4);
  for (auto& p : x) {
    int z = 0;
    in >> z >> p[0] >> p[1] >> p[2];
  }
  ov::qvaux::DynconRecord r;
  r.atoms = {1, 2, 3, 4};
  return ov::qvaux::coordinateValue(x, r);
}

}  // namespace ov::testing
