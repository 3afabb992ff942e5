#include "abinitio/optimise/testing/fixtures.h"

#include <fstream>
#include <sstream>

namespace ov::opt::testing {

std::string fixture_dir() { return OPTIMISE_TESTDATA; }

std::vector<double> read_values(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

std::vector<double> read_xyz_coords(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  const int natoms = std::stoi(line);
  std::getline(in, line);
  std::vector<double> xyz;
  for (int a = 0; a < natoms && std::getline(in, line); ++a) {
    std::istringstream s(line);
    std::string symbol;
    double x = 0, y = 0, z = 0;
    s >> symbol >> x >> y >> z;
    xyz.insert(xyz.end(), {x, y, z});
  }
  return xyz;
}

std::map<std::string, std::vector<double>> read_stepref(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::vector<double>> ref;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key;
    s >> key;
    for (double x; s >> x;) ref[key].push_back(x);
  }
  return ref;
}

}  // namespace ov::opt::testing
