// The Voronoi diagram of scattered nodes clipped to a convex region, kept as
// adjacency lists in one integer array (the neighbour store), built one node
// at a time.  A region line takes part like a site whose position is the
// mirror image of the point under consideration, so that the bisector of a
// point and a line site is the line itself.
//
// Everything here works inside arrays owned by the caller (the fields of
// CScatterInterpolator); nothing is allocated.  Node, site, line and store
// indices are 1-based and go through the helpers of `Diagram`.
//
// Sites: node k is written k (k >= 1), region line j is written -j; 0 is
// never a valid site.
//
// Neighbour store, positions 1..lsize:
//   1            unused
//   2            m, the number of lines on the region polygon
//   3 .. m+2     those lines as sites -j, in the order of the polygon walk
//                (clockwise)
//   m+3 ..       the records area, from records_start up to next_free - 1;
//                each record is
//                  [owner, count, site_1 .. site_count]
//                owner k > 0: node k, its natural neighbours (nodes and
//                  lines whose cells share an edge with its cell) in
//                  anticlockwise order;
//                owner -j: region line j, the polygon line before it, the
//                  nodes whose cells touch the line in order along it, the
//                  polygon line after it;
//                owner 0: a dead record, dropped by CompactStore.
//   next_free .. lsize   free; traces and insertions use the top of it as
//                scratch, which leaves the structure unchanged.
//
// Node record positions: per slot, the position of the node's record when
// the node is in the structure; a free slot holds -(the next free slot), and
// a value above n ends the chain.  Line record positions: 1 once the line is
// found on the polygon, then the position of its record once a node is in;
// 0 or -1 for a line that is not on the polygon.  A line takes part only
// while this value is positive.
//
// Statuses (shared with the interpolator): 0 success; 1 a degenerate region
// line (a = b = 0); 2 fewer than two lines or an unbounded region; 3 an
// empty region; 4 a point outside the region or on its boundary; 5 a point
// on a node; 6 the store is full even after compaction; 7 no free node slot;
// 8 a start node that is not in the structure; 9 a node not in the
// structure; 10 more natural neighbours than the neighbour capacity.
// Broken structures throw ScatterStop (stop.h).
#pragma once

namespace ov::benchtop {

// Views of the caller's arrays and counters that make up one structure.
struct Diagram {
  const double* lines;  // nl triples (a, b, c): inside is a x + b y + c < 0
  int nl;
  int* line_record;  // nl line record positions
  double* node_xy;   // n pairs (x, y), one per node slot
  int n;
  int* node_record;  // n node record positions (or the free-slot chain)
  int& free_head;    // first free node slot
  int& start_node;   // where nearest-node walks begin; 0 before the build
  int& inserted;     // nodes in the structure
  int* store;        // the neighbour store, lsize ints
  int lsize;
  int& next_free;      // end of the used part of the store
  int& records_start;  // first position after the polygon lines
  int& compactions;    // store compactions so far

  int& at(int position) const { return store[position - 1]; }
  int& node_pos(int k) const { return node_record[k - 1]; }
  int& line_pos(int j) const { return line_record[j - 1]; }
  double node_x(int k) const { return node_xy[2 * (k - 1)]; }
  double node_y(int k) const { return node_xy[2 * (k - 1) + 1]; }
  const double* line(int j) const { return lines + 3 * (j - 1); }
  // The record position of a site (node or line).
  int& record_of(int site) const { return site > 0 ? node_pos(site) : line_pos(-site); }
  // Node k is in the structure.
  bool has_node(int k) const { return k >= 1 && k <= n && node_pos(k) > 0; }
};

// Builds the polygon of the region lines and inserts slot positions 1..n in
// order.  Points outside or repeating an earlier one stay out (status 4 or 5,
// 4 winning); their slots move to the end of the free-slot chain so that
// the following points keep their own slot numbers.  Status 6 stops at once
// and leaves the structure valid for the nodes already in.  The start node is
// re-centred after 2, 4, 8, ... insertions.  The store is compacted at the
// end.
int BuildDiagram(Diagram& d, double inside_tolerance, double coincidence_tolerance);

// The region polygon: positions 2 .. m+2 of the store, records_start, and
// line record positions 1 for the polygon's lines.  Status 0, 1, 2, 3 or 6.
int BuildRegionPolygon(Diagram& d);

// Inserts the point (x, y) into the first free slot.  On status 0 `node` is
// the new node, on status 5 the node it repeats.  A status other than 0
// leaves the structure as it was (a compaction apart).
int InsertNode(Diagram& d, double inside_tolerance, double coincidence_tolerance, double x, double y, int& node);

// Status 0 when the point is strictly inside every line of the polygon (by
// more than the tolerance when it is positive), else 4.  `site` is the line of
// largest signed distance (as -j; 0 with no line) and `distance` that
// distance.
int TestInsideRegion(const Diagram& d, double tolerance, double x, double y, int& site, double& distance);

// Walks from the start node to the node nearest the point, moving to the
// first strictly closer neighbour of each record.  Status 0, 5 (the point is
// that node: d2 <= 4 tolerance^2, or d2 <= 0 with no positive tolerance) or 8
// (a start node that is not in the structure).  `distance2` is the squared
// distance to `nearest`.
int WalkToNearestNode(const Diagram& d, int start, double tolerance, double x, double y, int& nearest,
                      double& distance2);

// The node nearest the centroid of the nodes in the structure.  Status 0, 4
// (no node) or 8.
int FindCentralNode(const Diagram& d, int& node);

// Where, along the bisector of P and Q, the bisector of Q and site e crosses
// it (for a line e, the line itself); only crossings with a positive sign
// count, and t orders them.  Returns the sign of g; t is left undivided when
// g is 0.  Site 0 is stop code 715.
int BisectorCrossing(const Diagram& d, double px, double py, double qx, double qy, int e, double& t);

// Where the second line crosses the first, as a parameter t along the first
// line in the direction (B, -A); the sign is that of g = B a - A b (0 for
// parallel lines, with t = f undivided).
int LineCrossing(const double first[3], const double second[3], double& t);

// Moves every live record down over the dead ones and updates the record
// positions.
void CompactStore(Diagram& d);

// The offset from P to a line's site: P's mirror image in line j minus P.
void LineMirrorOffset(const double line[3], double px, double py, double& dx, double& dy);

// The cell walk around the cell P would have, from its nearest node K.
// FirstCellSite gives the first site after K (step 1 over K's whole record;
// `tied` is the entry whose crossing met the winner's exactly, else 0).
// NextCellSite gives the site after `site`, whose predecessor in the walk is
// `previous` (step 2: a cyclic scan of the site's record from the entry after
// `previous`; `tied` is the entry the scan stopped on with a crossing equal to
// the winner's, else 0).  The walk ends when the next site is K; the sites met,
// K last, go clockwise around P.  `find_stop` is thrown when `previous` is not
// in the record and `cycle_stop` when no entry qualifies.
int FirstCellSite(const Diagram& d, double px, double py, int k, int cycle_stop, int& tied);
int NextCellSite(const Diagram& d, double px, double py, int site, int previous, int find_stop, int cycle_stop,
                 int& tied);

}  // namespace ov::benchtop
