// Reference gradient tables for tests: each molecule's header line
// ("molecule basis energy") followed by indented "atom x y z" rows, as
// written by the psi4 scripts in abinitio/testdata.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ov::drivers::testing {

struct Psi4Gradient {
  double energy = 0.0;
  std::vector<double> g;
};

// The table at path keyed by "molecule basis"; '#' lines and blank lines
// are skipped.
inline std::map<std::string, Psi4Gradient> read_psi4_gradients(const std::string& path) {
  std::map<std::string, Psi4Gradient> t;
  std::ifstream in(path);
  std::string line, key;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    if (line[0] != ' ') {
      std::string mol, basis;
      ls >> mol >> basis;
      key = mol + " " + basis;
      ls >> t[key].energy;
    } else {
      int atom = 0;
      double x, y, z;
      ls >> atom >> x >> y >> z;
      for (double v : {x, y, z}) t[key].g.push_back(v);
    }
  }
  return t;
}

}  // namespace ov::drivers::testing
