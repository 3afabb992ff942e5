// The exposed boundary of one atom's sphere: the crossing points that no
// other plane cuts away (vertices), the exposed arcs of each circle between
// them, and the closed loops the arcs make.
#pragma once

#include <cstdint>
#include <vector>

#include "libraries/spacevol/atomcell.h"

namespace ov::spacevol {

// An exposed vertex, relative to the centre: an arc of `start_plane` starts
// here and an arc of `end_plane` ends here.
struct Vertex {
  Vec3 x;
  int32_t start_plane = 0, end_plane = 0;  // cell-plane indices
};

// An exposed arc of a circle, walked with the kept region on its left.
struct Arc {
  int32_t plane = 0;
  int32_t v_start = 0, v_end = 0;
  double theta = 0;  // turning angle about the plane's normal, [0, 2 pi)
};

struct ArcSet {
  std::vector<Vertex> vertices;
  std::vector<Arc> arcs;
  std::vector<int32_t> loop_arcs;   // the arcs of every loop in order, loop after loop
  std::vector<int32_t> loop_begin;  // loop k is loop_arcs[loop_begin[k] .. loop_begin[k+1])
  // Scratch, kept between atoms so that its storage is reused.
  std::vector<int32_t> by_plane_begin, by_plane;
  std::vector<double> angle;
  std::vector<int32_t> start_arc;
  std::vector<char> used;
  size_t loops() const { return loop_begin.empty() ? 0 : loop_begin.size() - 1; }
};

// Angle through which a point turns, clockwise about the unit normal n, from
// a to b (both relative to the circle's centre), in [0, 2 pi).  atan2 of the
// cross and dot products keeps full precision for short arcs and for arcs
// near a half turn, where the chord's arc cosine loses half the digits.
double arc_angle(Vec3 a, Vec3 b, Vec3 n);

// Traces the exposed arcs and loops of `cell` (after pair_planes) and sets
// each live plane's state: its arc count, kKilled, or kFullCircle.  Returns
// false for a degenerate configuration: a vertex on a third plane, two
// vertices of one circle that coincide, arc starts and ends that do not
// alternate around a circle, or a loop that does not close.
bool trace_arcs(AtomCell& cell, ArcSet& arcs);

}  // namespace ov::spacevol
