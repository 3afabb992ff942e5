// Test support: readers of the step fixtures in abinitio/optimise/testdata
// (psi4_step_fixtures.py, numpy_step_ref.py).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ov::opt::testing {

// The folder of the fixtures (set at build time).
std::string fixture_dir();

// Numbers separated by white space (the .grad and .hess files).
std::vector<double> read_values(const std::string& path);

// The coordinates of an xyz file as they stand (bohr in the fixtures), 3 per atom.
std::vector<double> read_xyz_coords(const std::string& path);

// "key v1 v2 ..." lines of a .stepref file; '#' lines are comments.
std::map<std::string, std::vector<double>> read_stepref(const std::string& path);

// The points of gdiis_points.txt: per point and atom "x y z gx gy gz";
// '#' lines are comments.  Each entry holds the geometry and the gradient
// (3 natoms each), oldest point first.
struct GdiisPoint {
  std::vector<double> xyz, g;
};
std::vector<GdiisPoint> read_gdiis_points(const std::string& path, int natoms);

// The distance of atoms i and j (0-based, units of xyz) and the angle
// i-j-k in degrees.
double distance(const std::vector<double>& xyz, int i, int j);
double angle_deg(const std::vector<double>& xyz, int i, int j, int k);

// A folder of its own for a test whose runs write archives: the job's
// command line names "job" in it and, with enter, it is also the working
// directory (where numbered copies go).  All is undone, the folder
// removed, at the end.
struct ArchiveFolder {
  explicit ArchiveFolder(const std::string& prefix, bool enter = false);
  ~ArchiveFolder();
  ArchiveFolder(const ArchiveFolder&) = delete;
  ArchiveFolder& operator=(const ArchiveFolder&) = delete;
  std::filesystem::path dir, home;  // home: the working directory before, with enter
};

// The optimiser's working values that last for the process back to their
// start, so that each test's search runs as the first of a process would.
void reset_optimiser();

}  // namespace ov::opt::testing
