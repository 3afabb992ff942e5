/*
 * Parses the optimiser tests' whitespace-separated fixtures into flat vectors of doubles, measures
 * geometries held in that layout, and isolates a test from process-wide state. The readers do not
 * check that a file opened: a missing one gives an empty result, except in read_xyz_coords, which
 * throws. ArchiveFolder undoes its own changes on destruction, while reset_optimiser acts only
 * when a test calls it.
 */
#include "abinitio/optimise/testing/fixtures.h"

#include "abinitio/optimise/convergence.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/gdiis.h"
#include "abinitio/optimise/linesearch.h"
#include "abinitio/optimise/ovcopt.h"
#include "utils/cmdline.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace ov::opt::testing {

std::string fixture_dir() { return OPTIMISE_TESTDATA; }

std::vector<double> read_values(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> v;
  // Reading ends at the end of the file or at the first token that is not a number; the values
  // before it are kept.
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
    // The entry is created by the first value, so a key without numbers is absent from the map,
    // and a repeated key appends to its earlier values.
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
  // Only whole points are taken: with 2 atoms a point is 12 values, so 30 values give two points
  // and the last 6 are dropped. The per > 0 test keeps zero atoms from looping forever.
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

double distance(const std::vector<double>& xyz, int i, int j) {
  double s = 0.0;
  for (int c = 0; c < 3; ++c) s += std::pow(xyz[3 * i + c] - xyz[3 * j + c], 2);
  return std::sqrt(s);
}

double angle_deg(const std::vector<double>& xyz, int i, int j, int k) {
  double uv = 0.0, uu = 0.0, vv = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double u = xyz[3 * i + c] - xyz[3 * j + c], v = xyz[3 * k + c] - xyz[3 * j + c];
    uv += u * v;
    uu += u * u;
    vv += v * v;
  }
  return std::acos(uv / std::sqrt(uu * vv)) * 180.0 / 3.141592653589793;
}

ArchiveFolder::ArchiveFolder(const std::string& prefix, bool enter) {
  // The process id keeps test processes running at the same time out of each other's folders.
  dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ov::cmdline::set_args({"orbitalis", "*PATH*" + (dir / "job").string()});
  if (enter) {
    home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
}

ArchiveFolder::~ArchiveFolder() {
  // An empty home means the constructor never changed directory. Otherwise the folder has to be
  // left before remove_all deletes it.
  if (!home.empty()) std::filesystem::current_path(home);
  ov::cmdline::set_args({});
  std::filesystem::remove_all(dir);
}

void reset_optimiser() {
  reset_ovcopt_();
  reset_chkcvng_();
  reset_echeck_();
  reset_efstep_();
  reset_gdiis_();
  reset_linesearch_();
}

}  // namespace ov::opt::testing
