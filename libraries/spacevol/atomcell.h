// One atom's share of the union: its live radical planes in the atom's own
// frame, the crossings of their circles on its sphere, the planes hidden by
// others and the buried case.
#pragma once

#include <cstdint>
#include <vector>

#include "libraries/spacevol/planes.h"

namespace ov::spacevol {

// A live plane of the atom, origin at the atom's centre.
struct CellPlane {
  int32_t plane = 0;    // index in PlaneSet::planes
  int32_t side = 0;     // the atom's side of it
  int32_t partner = 0;  // the other sphere
  Vec3 n;               // unit normal from the atom towards the partner
  double e = 0;         // signed offset s h: the atom keeps x . n <= e
  double rho_sq = 0;    // squared radius of the plane's circle on the sphere
  int32_t state = kNotFormed;  // kHidden once hidden; the arc count or kKilled / kFullCircle once traced
};

// The two points where the circles of planes p < q cross on the sphere
// (relative to the centre).  Walking each circle with the kept region on the
// left, `minus` starts the part of p's circle that q keeps and ends the part
// of q's circle that p keeps; `plus` is the other way round.
struct Crossing {
  int32_t p = 0, q = 0;
  Vec3 minus, plus;
};

struct AtomCell {
  double radius = 0;
  std::vector<CellPlane> planes;
  std::vector<Crossing> crossings;
  bool buried = false;
};

// Gathers the planes of `atom` whose partner is not embedded.
void gather_planes(const PlaneSet& set, int32_t atom, double radius, AtomCell& cell);

// Plane pairs: records every crossing of two circles, marks a plane hidden
// when its cut-away cap lies inside another's, and sets `buried` when the kept
// parts of two planes do not meet (the share is then empty).
void pair_planes(AtomCell& cell);

// Whether plane p is still in play (not hidden).
inline bool live(const CellPlane& p) { return p.state != kHidden; }

}  // namespace ov::spacevol
