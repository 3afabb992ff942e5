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

// Cells of a cubic grid over the centres, each at least as wide as the
// largest distance at which two spheres can meet, so that a sphere's
// partners lie in the 27 cells around its own.  Off (every sphere a
// candidate of every other) when the centres spread over too many cells to
// number exactly.
class SphereGrid {
 public:
  // Cells wide enough for spheres up to `max_radius` (plus room for the
  // driver's radius increases).
  void build(int32_t n, const Vec3* centre, double max_radius);
  // Whether spheres up to this radius still find each other through it.
  bool covers(double max_radius) const { return !on_ || 2 * max_radius + kSlack <= width_; }
  // Appends to `out` every sphere that may overlap a sphere centred at c (a
  // superset of the true partners), in no particular order.
  void candidates(Vec3 c, std::vector<int32_t>& out) const;

 private:
  static constexpr double kSlack = 1e-6;
  uint64_t key(Vec3 c) const;
  bool on_ = false;
  int32_t n_ = 0;
  double width_ = 0;
  Vec3 low_;
  std::vector<int32_t> sorted_;  // sphere indices by cell, increasing within a cell
  std::vector<uint64_t> keys_;   // the cell of each entry of sorted_
};

struct PlaneSet {
  std::vector<Plane> planes;
  std::vector<int32_t> count;               // planes per sphere; -1 marks an embedded sphere
  std::vector<std::vector<PlaneRef>> lists;  // per sphere, its planes by increasing partner
  SphereGrid grid;
  double max_radius = 0;  // of the radii the grid serves
  bool embedded(int32_t i) const { return count[static_cast<size_t>(i)] == -1; }
};

// Builds the planes of spheres 0..n-1 (centres and radii in Angstrom) into
// `set`, reusing its storage.  `reserve` is the expected plane count.  The
// planes are those of the pairs i < j taken in order (an embedded sphere
// makes no further plane), whatever grid finds the pairs.
void build_planes(int32_t n, const Vec3* centre, const double* radius, PlaneSet& set, size_t reserve = 0);

// After radius[i] has grown from `old_radius`, brings the planes of sphere i
// to what build_planes would now make, touching only i's pairs.  False, with
// nothing changed, when the growth changes which spheres lie inside others
// (or outgrows the grid): build_planes must then run again.
bool regrow_planes(const Vec3* centre, const double* radius, int32_t i, double old_radius, PlaneSet& set);

}  // namespace ov::spacevol
