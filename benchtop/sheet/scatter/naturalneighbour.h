// Sibson's C1 natural-neighbour interpolant and its gradient at a point P of
// the region, over the structure of voronoi.h, the node values and the node
// gradients.  P's neighbours are traced as if P were inserted, without
// changing the structure; its natural-neighbour coordinates are the areas its
// cell would take from theirs.  Nothing is allocated: the per-neighbour
// values live in the caller's scratch arrays and the traced list in the free
// top of the neighbour store.
#pragma once

#include "voronoi.h"

namespace ov::benchtop {

// Per-neighbour scratch of the caller, indexed by a site's place in the
// neighbour list (0-based), `capacity` entries each.
struct NeighbourScratch {
  int capacity;
  double* coordinates;  // lambda_i: the area P's cell takes from neighbour i
  double* offsets;      // pairs d_i: the neighbour's position minus P (for a
                        // line, P's mirror image in it minus P)
  double* derivatives;  // pairs (d lambda_i / dx, d lambda_i / dy)
};

// P's natural neighbours, written at the next free position as a record
// [0, count, sites] in anticlockwise order, the nearest node first.  Status
// 0, 4 (P outside), 5 (P is node `nearest`), 6 (no room) or 8.  With no node
// in the structure the record holds the polygon lines.
int TraceNaturalNeighbours(Diagram& d, double inside_tolerance, double coincidence_tolerance, int start, double px,
                           double py, int& nearest);

// The offset from P to site e: a node's position minus P, or for a line the
// offset to P's mirror image in it.  Site 0 is stop code 742.
void SiteOffset(const Diagram& d, double px, double py, int e, double& dx, double& dy);

// P's coordinates over the traced record at the next free position: lambda_i,
// offsets and, with derivatives in the scratch, d lambda_i / dP.  `boundary`
// is 5 when a neighbour is a region line, else 0; `count` the number of
// neighbours.  Status 0, or 10 for more neighbours than the capacity.
int PointCoordinates(const Diagram& d, const NeighbourScratch& scratch, double px, double py, int& boundary,
                     int& count);

// The areas lambda_i (and, when `derivatives` is not null, their gradients by
// the centre) for `count` sites in anticlockwise order around the centre at
// `offsets` from it (pairs).  Shared by the point and node coordinates.
void NeighbourAreas(int count, const int* sites, const double* offsets, double* coordinates, double* derivatives);

// The interpolant at P.  Status 0: f and (fx, fy) from the blend of the
// neighbours' values and first-order extrapolations, with the boundary
// correction when P's cell touches a region line; 5: P is node `nearest`,
// whose value and gradient it takes; 4, 6, 8 or 10 with no value (8 also
// when no node is in the structure).
// `values` holds one z per node slot, `gradients` one pair per slot.
int InterpolateAtPoint(Diagram& d, double inside_tolerance, double coincidence_tolerance, int start, double px,
                       double py, const NeighbourScratch& scratch, const double* values, const double* gradients,
                       int& nearest, double& f, double& fx, double& fy);

}  // namespace ov::benchtop
