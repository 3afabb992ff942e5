// Volume and area of a union of atom spheres: the per-atom driver behind the
// library's export.
#pragma once

#include <cstdint>
#include <vector>

#include "libraries/spacevol/arcs.h"
#include "libraries/spacevol/atomcell.h"
#include "libraries/spacevol/planes.h"

namespace ov::spacevol {

// Radius increases of one atom before a degenerate configuration is given up.
constexpr int32_t kMaxRetries = 100;
constexpr double kRetryStep = 0.001;  // Angstrom

// The largest sizes the arithmetic holds (Angstrom): squared distances of
// centres up to kMaxCoordinate, and fourth powers of radii up to kMaxRadius,
// stay finite.
constexpr double kMaxCoordinate = 1e150;
constexpr double kMaxRadius = 1e75;

// Test hooks; the export passes none.
struct Hooks {
  int32_t degenerate = 0;    // this many measurements report a degenerate configuration; -1 all of them
  int32_t measurements = 0;  // counts the measurements made
};

// The per-call state: working copies of the atoms and every work array, sized
// from the data and grown as needed.  One per call, so calls may overlap.
struct Workspace {
  std::vector<Vec3> centre;
  std::vector<double> radius;
  std::vector<double> atom_area, atom_volume;
  PlaneSet planes;
  AtomCell cell;
  ArcSet arcs;
  std::vector<double> face_area;  // per cell plane, over 2 pi
  std::vector<int32_t> face_edges;
  explicit Workspace(int32_t n);
};

struct AtomMeasure {
  double f_area = 0, f_volume = 0;
  bool degenerate = false;
};

// Measures atom i of `ws` against the planes already in `ws.planes`, and
// records each face's state, area and edge count on the atom's side of its
// planes.  An embedded atom has nothing; one without live planes is whole.
AtomMeasure measure_atom(Workspace& ws, int32_t i, Hooks* hooks = nullptr);

// Volume (Angstrom^3) and area (Angstrom^2) of the union of n spheres with
// centres xyz (x, y, z per atom) and radii radius[type[i]].  Returns 1 with
// both written, or 0 with both 0 for bad arguments, exhausted memory or a
// configuration that stays degenerate through kMaxRetries radius increases.
// Bad arguments: a null pointer (the arrays may be null when n is 0), n < 0,
// a negative type, a negative radius, a radius above kMaxRadius or a
// coordinate above kMaxCoordinate in size (infinities and NaN included).
// `atom_area` and `atom_volume`, when not null, get the shares.
int32_t cpk_volume_area(int32_t n, const double* xyz, const int32_t* type, const double* radius, double* volume,
                        double* area, Hooks* hooks = nullptr, std::vector<double>* atom_area = nullptr,
                        std::vector<double>* atom_volume = nullptr);

}  // namespace ov::spacevol
