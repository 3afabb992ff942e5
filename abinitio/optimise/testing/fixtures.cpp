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

std::vector<GdiisPoint> read_gdiis_points(const std::string& path, int natoms) {
  std::ifstream in(path);
  std::vector<double> v;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '#') continue;
    std::istringstream s(line);
    for (double x; s >> x;) v.push_back(x);
  }
  std::vector<GdiisPoint> points;
  const size_t per = 6 * static_cast<size_t>(natoms);
  for (size_t p = 0; per > 0 && p + per <= v.size(); p += per) {
    GdiisPoint q;
    for (int a = 0; a < natoms; ++a)
      for (int c = 0; c < 3; ++c) {
        q.xyz.push_back(v[p + 6 * a + c]);
        q.g.push_back(v[p + 6 * a + 3 + c]);
      }
    points.push_back(q);
  }
  return points;
}

}  // namespace ov::opt::testing
