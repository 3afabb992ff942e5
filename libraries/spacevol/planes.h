// Radical planes of every overlapping sphere pair, with the embedded spheres
// marked.
//
// The radical plane of spheres i and j is where the two power functions
// |x - c|^2 - r^2 agree; it carries the circle in which the spheres meet, and
// the union of the spheres splits along these planes into one share per atom.
#pragma once

#include <cstdint>
#include <vector>

#include "libraries/spacevol/geometry.h"

namespace ov::spacevol {

// Per-side states of a plane's face (in `PlaneSide::num_arcs`); a face with
// arcs holds their number instead.
enum : int32_t {
  kNotFormed = -999,  // not measured yet
  kKilled = -1,       // no exposed arc, or its sphere embedded
  kHidden = -2,       // inside the cut-away cap of another plane
  kFullCircle = -3,   // the whole circle is exposed
};

struct PlaneSide {
  int32_t flag = 1;     // sign of the centre's offset along the side's normal; 0 through the centre
  double dist = 0;      // distance of the sphere's centre from the plane (Angstrom)
  int32_t num_arcs = kNotFormed;    // exposed arcs of the face, or a state above
  int32_t true_edges = kNotFormed;  // straight edges of the face
  double area = 0;      // flat area of the face over 2 pi
};

// Side 0 belongs to the first sphere of the pair, side 1 to the second.
struct Plane {
  int32_t sphere[2] = {0, 0};  // i < j, 0-based
  Vec3 normal;                 // unit, from sphere i towards sphere j
  double rho_sq = 0;           // squared radius of the circle cut from both spheres
  PlaneSide side[2];
  // Signed offset of the plane from side s's centre along that side's normal
  // (which points to the partner): the sphere keeps x . n <= offset.
  double offset(int s) const { return side[s].flag * side[s].dist; }
};

// A plane as seen from one of its spheres.
struct PlaneRef {
  int32_t plane;
  int32_t side;
  int32_t partner;
};

struct PlaneSet {
  std::vector<Plane> planes;
  std::vector<int32_t> count;               // planes per sphere; -1 marks an embedded sphere
  std::vector<std::vector<PlaneRef>> lists;  // per sphere, its planes in order of creation
  bool embedded(int32_t i) const { return count[static_cast<size_t>(i)] == -1; }
};

// Builds the planes of spheres 0..n-1 (centres and radii in Angstrom) into
// `set`, reusing its storage.  `reserve` is the expected plane count.
void build_planes(int32_t n, const Vec3* centre, const double* radius, PlaneSet& set, size_t reserve = 0);

}  // namespace ov::spacevol
