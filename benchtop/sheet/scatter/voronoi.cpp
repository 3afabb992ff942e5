/*
 * Builds the Voronoi cells of nodes inside a convex region, one node at a time. Each cell and
 * polygon line has a record in one integer store: owner, count, then the neighbouring sites,
 * positive for a node and negative for a line. BuildDiagram fixes the region polygon first, then
 * passes each point to InsertNode, which finds the nearest node, walks round the new cell and
 * rewrites the records it touches. Rewritten records go to the free end and leave dead ones for
 * CompactStore to squeeze out, so a record position must not be held across a compaction.
 */
#include "voronoi.h"

#include <cmath>
#include <limits>

#include "stop.h"

namespace ov::benchtop {
namespace {

// A NaN fails both comparisons and gives 0, the same answer as for parallel lines.
int sign_of(double g) { return g > 0 ? 1 : g < 0 ? -1 : 0; }

double distance2(const Diagram& d, int k, double x, double y) {
  const double dx = x - d.node_x(k), dy = y - d.node_y(k);
  return dx * dx + dy * dy;
}

// The position of a site seen from P: a node's own, or P's mirror image in a
// line.
void site_position(const Diagram& d, double px, double py, int site, double& qx, double& qy) {
  if (site > 0) {
    qx = d.node_x(site);
    qy = d.node_y(site);
    return;
  }
  double dx, dy;
  LineMirrorOffset(d.line(-site), px, py, dx, dy);
  qx = px + dx;
  qy = py + dy;
}

// 0-based index of `site` in the record at `position`, or -1.
int index_in_record(const Diagram& d, int position, int site) {
  const int count = d.at(position + 1);
  for (int i = 0; i < count; ++i)
    if (d.at(position + 2 + i) == site) return i;
  return -1;
}

// Takes the first free slot for the point; its record position is set when
// the node's record is written.
int take_slot(Diagram& d, double x, double y) {
  // A free slot holds the negated number of the next free slot where a used one holds its record
  // position. The caller must have checked that the head is not beyond n.
  const int h = d.free_head;
  d.free_head = -d.node_pos(h);
  d.node_xy[2 * (h - 1)] = x;
  d.node_xy[2 * (h - 1) + 1] = y;
  ++d.inserted;
  return h;
}

// Slot k, the head of the free chain, goes behind the last free slot, so
// that the next point takes the slot after it.
void move_head_slot_to_end(Diagram& d) {
  // With n = 3 and slot 1 taken, refusing point 2 turns the chain 2, 3, end into 3, 2, end, so
  // point 3 still lands in slot 3. BuildDiagram depends on this: it reads point k from slot k, and
  // taking a slot overwrites its coordinates.
  const int k = d.free_head;
  const int next = -d.node_pos(k);
  if (next > d.n) return;  // k is the only free slot left
  d.free_head = next;
  int last = next;
  while (-d.node_pos(last) <= d.n) last = -d.node_pos(last);
  d.node_pos(last) = -k;
  d.node_pos(k) = -(d.n + 1);
}

// The part of site c's old record that its new record keeps after H: from
// `next` (or the entry c's scan tied on) cyclically up to `previous` (or the
// entry before it when the step that chose c tied).
struct KeptRun {
  int position;  // of the old record
  int count;     // of the old record
  int first;     // 0-based index of the first kept entry
  int length;    // kept entries
};

// With 6 old entries, previous at index 1 and next at index 4, the run starts at 4 and has (1 - 4
// + 6) % 6 + 1 = 4 entries: 4, 5, 0, 1. Entries 2 and 3 are dropped. With tie_before the run ends
// at index 0 and has 3.
KeptRun kept_run(const Diagram& d, int c, int previous, int next, int tied_self, bool tie_before, int find_stop) {
  KeptRun run{};
  run.position = d.record_of(c);
  run.count = d.at(run.position + 1);
  const int ip = index_in_record(d, run.position, previous);
  const int in = index_in_record(d, run.position, tied_self != 0 ? tied_self : next);
  if (ip < 0 || in < 0 || ip == in) throw ScatterStop(find_stop);
  const int last = tie_before ? (ip - 1 + run.count) % run.count : ip;
  run.first = in;
  run.length = (last - in + run.count) % run.count + 1;
  return run;
}

// Positions `top` .. lsize of an insertion's scratch: walk site k (0-based)
// at lsize - 2k and the entry its scan tied on at lsize - 2k - 1.
struct WalkList {
  Diagram& d;
  int top;  // lowest position in use
  int length = 0;

  int site(int k) const { return d.at(d.lsize - 2 * k); }
  int tied(int k) const { return d.at(d.lsize - 2 * k - 1); }
  // False when the store has no room even after a compaction.
  bool push(int s, int t) {
    // The list grows down from the end of the store while the records grow up. Compaction writes
    // only below next_free, so entries already pushed survive it, and they stay valid because they
    // are site numbers, not record positions.
    const int position = top - 2;
    if (position < d.next_free + 2) {
      CompactStore(d);
      ++d.compactions;
      if (position < d.next_free + 2) return false;
    }
    d.at(position + 1) = s;
    d.at(position) = t;
    top = position;
    ++length;
    return true;
  }
};

// The first cell is the whole region: its neighbours are the polygon lines, and each line's record
// holds the line before, the node and the line after.
int insert_first_node(Diagram& d, double x, double y, int& node) {
  const int m = d.at(2);
  if (d.free_head > d.n) return 7;
  // The records take m + 2 positions for the node and 5 for each line, 26 for a rectangle; the
  // last one is next_free + 6m + 1.
  if (d.next_free + 6 * m + 1 > d.lsize) return 6;
  const int h = take_slot(d, x, y);
  int position = d.next_free;
  d.node_pos(h) = position;
  d.at(position) = h;
  d.at(position + 1) = m;
  // The polygon is stored clockwise but a node's record runs anticlockwise, so it is read
  // backwards: -1, -4, -2, -3 becomes -3, -2, -4, -1.
  for (int i = 0; i < m; ++i) d.at(position + 2 + i) = d.at(m + 2 - i);
  position += m + 2;
  for (int i = 0; i < m; ++i) {
    const int site = d.at(3 + i);
    d.line_pos(-site) = position;
    d.at(position) = site;
    d.at(position + 1) = 3;
    d.at(position + 2) = d.at(3 + (i - 1 + m) % m);
    d.at(position + 3) = h;
    d.at(position + 4) = d.at(3 + (i + 1) % m);
    position += 5;
  }
  d.next_free = position;
  d.start_node = h;
  node = h;
  return 0;
}

}  // namespace

// Points of the first line are its foot from the origin plus t (B, -A); there the second line's
// expression equals g t - f. A positive sign therefore makes t an upper bound of the stretch
// inside the second line, a negative sign a lower bound. For parallel lines t returns f, which is
// negative when the first line lies outside the second.
int LineCrossing(const double first[3], const double second[3], double& t) {
  const double A = first[0], B = first[1], C = first[2];
  const double a = second[0], b = second[1], c = second[2];
  const double f = (A * a + B * b) * C / (A * A + B * B) - c;
  const double g = B * a - A * b;
  t = g != 0 ? f / g : f;
  return sign_of(g);
}

// Points of the bisector of P and Q are their midpoint plus t/2 (qy - py, px - qx), and t is where
// e's bisector with P, or line e itself, crosses it. For P = (0, 0), Q = (2, 0) and e at (0, -2),
// g = 4 and t = 1, the point (1, -1), equally far from all three.
int BisectorCrossing(const Diagram& d, double px, double py, double qx, double qy, int e, double& t) {
  if (e == 0) throw ScatterStop(715);
  double g, numerator;
  if (e > 0) {
    const double xe = d.node_x(e), ye = d.node_y(e);
    g = (qy - py) * (xe - px) - (qx - px) * (ye - py);
    numerator = (xe - qx) * (xe - px) + (ye - qy) * (ye - py);
  } else {
    const double* l = d.line(-e);
    g = l[0] * (qy - py) - l[1] * (qx - px);
    numerator = -(2 * l[2] + l[0] * (px + qx) + l[1] * (py + qy));
  }
  t = g != 0 ? numerator / g : numerator;
  return sign_of(g);
}

void LineMirrorOffset(const double line[3], double px, double py, double& dx, double& dy) {
  const double a = line[0], b = line[1], c = line[2];
  // The division by a * a + b * b lets lines come unnormalised. For P at the origin and the line
  // (1, 0, -3), tau is -6 and the offset (6, 0).
  const double tau = 2 * (a * px + b * py + c) / (a * a + b * b);
  dx = -a * tau;
  dy = -b * tau;
}

int TestInsideRegion(const Diagram& d, double tolerance, double x, double y, int& site, double& distance) {
  site = 0;
  distance = -std::numeric_limits<double>::infinity();
  for (int j = 1; j <= d.nl; ++j) {
    // Redundant lines carry -1 here and take no part.
    if (d.line_pos(j) <= 0) continue;
    const double* l = d.line(j);
    const double dj = (l[0] * x + l[1] * y + l[2]) / std::sqrt(l[0] * l[0] + l[1] * l[1]);
    if (site == 0 || dj > distance) {
      site = -j;
      distance = dj;
    }
  }
  // Distances are negative inside, so a point exactly on the boundary counts as outside, and a
  // positive tolerance demands that much clearance.
  const double threshold = tolerance > 0 ? -tolerance : 0.0;
  return distance < threshold ? 0 : 4;
}

// Moves to the first neighbour that is nearer until there is none. In a Voronoi structure a node
// that is not the nearest has a nearer neighbour, so the end is the global minimum, and the strict
// comparison rules out cycling between equal distances.
int WalkToNearestNode(const Diagram& d, int start, double tolerance, double x, double y, int& nearest,
                      double& distance2_out) {
  nearest = start;
  distance2_out = 0;
  if (!d.has_node(start)) return 8;
  int current = start;
  double best = distance2(d, current, x, y);
  for (bool moved = true; moved;) {
    moved = false;
    const int position = d.node_pos(current);
    const int count = d.at(position + 1);
    for (int i = 0; i < count; ++i) {
      const int e = d.at(position + 2 + i);
      if (e <= 0) continue;
      const double de = distance2(d, e, x, y);
      if (de < best) {
        current = e;
        best = de;
        moved = true;
        break;
      }
    }
  }
  nearest = current;
  distance2_out = best;
  // Nodes coincide within twice the tolerance: 0.01 accepts distances up to 0.02. Without a
  // tolerance only an exact hit counts.
  const bool coincides = tolerance > 0 ? best <= 4 * tolerance * tolerance : best <= 0;
  return coincides ? 5 : 0;
}

int FindCentralNode(const Diagram& d, int& node) {
  node = 0;
  if (d.inserted == 0) return 4;
  double sx = 0, sy = 0;
  int count = 0;
  for (int k = 1; k <= d.n; ++k) {
    if (d.node_pos(k) <= 0) continue;
    sx += d.node_x(k);
    sy += d.node_y(k);
    ++count;
  }
  double d2;
  const int status = WalkToNearestNode(d, d.start_node, 0.0, sx / count, sy / count, node, d2);
  // A centroid that falls exactly on a node is still a valid answer.
  return status == 5 ? 0 : status;
}

// Slides live records down over dead ones, whose owner is 0 but whose count is still needed to
// step past them. The target never passes the source, so copying forwards is correct even when the
// two overlap.
void CompactStore(Diagram& d) {
  if (d.next_free == d.records_start) return;
  const int end = d.next_free;
  int to = d.records_start;
  for (int from = d.records_start; from + 1 < end;) {
    const int owner = d.at(from);
    const int length = d.at(from + 1) + 2;
    if (owner != 0) {
      for (int i = 0; i < length; ++i) d.at(to + i) = d.at(from + i);
      d.record_of(owner) = to;
      to += length;
    }
    from += length;
  }
  d.next_free = to;
}

int BuildRegionPolygon(Diagram& d) {
  if (d.lsize <= 4) return 6;
  if (d.nl < 2) return 2;
  // Until the records exist, line_pos serves as a mark: 0 undecided, -1 redundant, 1 on the
  // polygon.
  for (int j = 1; j <= d.nl; ++j) d.line_pos(j) = 0;
  for (int j = 1; j <= d.nl; ++j)
    if (d.line(j)[0] == 0 && d.line(j)[1] == 0) return 1;
  const auto parallel_ratio = [&](int i, int j) {
    const double* a = d.line(i);
    const double* b = d.line(j);
    return (a[0] * b[0] + a[1] * b[1]) / (a[0] * a[0] + a[1] * a[1]);
  };

  // The first polygon line: a candidate whose stretch inside all the others
  // is not empty.
  int first = 0, next = 0, redundant = 0;
  for (int i = 1; i <= d.nl && first == 0; ++i) {
    if (d.line_pos(i) != 0) continue;
    bool have_low = false, have_high = false, drop = false;
    double tmax = 0, tmin = 0;
    int high_line = 0;
    for (int j = 1; j <= d.nl && !drop; ++j) {
      if (j == i || d.line_pos(j) != 0) continue;
      double t;
      const int s = LineCrossing(d.line(i), d.line(j), t);
      if (s < 0) {
        if (!have_low || t > tmax) tmax = t;
        have_low = true;
      } else if (s > 0) {
        if (!have_high || t < tmin) {
          tmin = t;
          high_line = j;
        }
        have_high = true;
      } else {
        // Negative for parallel lines that face opposite ways. With t <= 0 those leave no area,
        // while lines facing the same way make line i redundant; with t > 0 and the same facing it
        // is line j that is redundant.
        const double r = parallel_ratio(i, j);
        if (t <= 0) {
          if (r > 0)
            drop = true;
          else
            return r < 0 ? 3 : 1;
        } else if (r > 0) {
          d.line_pos(j) = -1;
        } else if (r == 0) {
          return 1;
        }
      }
    }
    if (!drop) {
      if (!have_low || !have_high) return 2;
      // An empty stretch, or one shrunk to a single point, means the line adds no edge.
      if (tmax < tmin) {
        first = i;
        next = high_line;
        continue;
      }
    }
    d.line_pos(i) = -1;
    ++redundant;
  }
  if (first == 0) return 3;

  // The walk round the polygon.
  int position = 3;
  d.at(position++) = -first;
  d.line_pos(first) = 1;
  int steps = redundant, previous = first, j = next;
  for (;;) {
    if (++steps >= d.nl) throw ScatterStop(706);
    double tmax;
    if (LineCrossing(d.line(j), d.line(previous), tmax) >= 0) throw ScatterStop(707);
    int after = 0;
    double tmin = 0;
    for (int k = 1; k <= d.nl; ++k) {
      // The first line is already marked but must stay a candidate, because meeting it again
      // closes the polygon.
      if (k == j || (k != first && d.line_pos(k) != 0)) continue;
      double t;
      const int s = LineCrossing(d.line(j), d.line(k), t);
      if (s < 0) {
        if (k != first && t > tmax) throw ScatterStop(710);
      } else if (s == 0) {
        const double r = parallel_ratio(j, k);
        if (t <= 0) {
          if (r > 0) throw ScatterStop(710);
          return r == 0 ? 1 : 3;
        }
        if (r == 0) return 1;
      } else if (after == 0 || t < tmin) {
        tmin = t;
        after = k;
      }
    }
    if (after == 0) return 2;
    if (position > d.lsize) return 6;
    d.at(position++) = -j;
    d.line_pos(j) = 1;
    if (after == first) {
      // Position 2 holds the number of lines and the lines follow from 3, so for a rectangle the
      // records start at 7.
      d.at(2) = position - 3;
      d.records_start = position;
      return 0;
    }
    previous = j;
    j = after;
  }
}

// Finds the end of the edge between P and node k: among the crossings with a positive sign the
// smallest t cuts the edge off first. Equal t means that several sites meet at that vertex; the
// first in cyclic order is returned and the next one goes into tied.
int FirstCellSite(const Diagram& d, double px, double py, int k, int cycle_stop, int& tied) {
  const double qx = d.node_x(k), qy = d.node_y(k);
  const int position = d.node_pos(k);
  const int count = d.at(position + 1);
  int best = 0, best_index = -1;
  double tbest = 0;
  tied = 0;
  for (int i = 0; i < count; ++i) {
    const int e = d.at(position + 2 + i);
    double t;
    if (BisectorCrossing(d, px, py, qx, qy, e, t) <= 0) continue;
    if (best == 0 || t < tbest) {
      best = e;
      best_index = i;
      tbest = t;
      tied = 0;
    } else if (t == tbest) {
      // The last entry precedes the first one in the cycle.
      if (i == count - 1 && best_index == 0) {
        tied = best;
        best = e;
        best_index = i;
      } else if (tied == 0) {
        tied = e;
      }
    }
  }
  if (best == 0) throw ScatterStop(cycle_stop);
  return best;
}

// Continues the walk clockwise round P on the edge shared with site. For a line, Q is P's mirror
// image, which makes the bisector the line itself.
int NextCellSite(const Diagram& d, double px, double py, int site, int previous, int find_stop, int cycle_stop,
                 int& tied) {
  double qx, qy;
  site_position(d, px, py, site, qx, qy);
  const int position = d.record_of(site);
  const int count = d.at(position + 1);
  const int ip = index_in_record(d, position, previous);
  if (ip < 0) throw ScatterStop(find_stop);
  int candidate = 0;
  double tc = 0;
  tied = 0;
  // The scan starts just after previous and reaches previous itself last. Once a crossing has a
  // positive sign, t falls towards the wanted vertex, so the first entry that does not lower it
  // ends the search.
  for (int step = 1; step <= count; ++step) {
    const int e = d.at(position + 2 + (ip + step) % count);
    double t;
    const int s = BisectorCrossing(d, px, py, qx, qy, e, t);
    if (candidate == 0) {
      if (s > 0) {
        candidate = e;
        tc = t;
      }
      continue;
    }
    if (s <= 0) break;
    if (t < tc) {
      candidate = e;
      tc = t;
      continue;
    }
    if (t == tc) tied = e;
    break;
  }
  if (candidate == 0) throw ScatterStop(cycle_stop);
  return candidate;
}

int InsertNode(Diagram& d, double inside_tolerance, double coincidence_tolerance, double x, double y, int& node) {
  node = 0;
  int line_site;
  double distance;
  if (TestInsideRegion(d, inside_tolerance, x, y, line_site, distance) != 0) return 4;
  if (d.inserted == 0) return insert_first_node(d, x, y, node);

  int k;
  double d2;
  const int status = WalkToNearestNode(d, d.start_node, coincidence_tolerance, x, y, k, d2);
  if (status != 0) {
    node = k;
    return status;
  }
  if (d.free_head > d.n) return 7;

  // The walk first, into the scratch at the top of the store, so that a full
  // store is found before anything of the structure changes.
  WalkList walk{d, d.lsize + 1};
  int tied_k;
  int previous = k, site = FirstCellSite(d, x, y, k, 712, tied_k);
  for (;;) {
    int tied;
    const int next = NextCellSite(d, x, y, site, previous, 713, 712, tied);
    if (!walk.push(site, tied)) return 6;
    // Back at K the cell is closed. K is pushed after the loop and so ends up last in the list.
    if (next == k) break;
    previous = site;
    site = next;
  }
  if (!walk.push(k, tied_k)) return 6;

  // Room for every rewritten record and the new node's.
  const int length = walk.length;
  const auto run_of = [&](int i) {
    const int before = (i - 1 + length) % length, after = (i + 1) % length;
    return kept_run(d, walk.site(i), walk.site(before), walk.site(after), walk.tied(i), walk.tied(before) != 0, 713);
  };
  // H's record needs its length plus 2; each rewritten one needs its kept run, H, and the owner
  // and count.
  int needed = length + 2;
  for (int i = 0; i < length; ++i) needed += run_of(i).length + 3;
  // The new records must end below the walk list, which is still read while they are written.
  if (d.next_free + needed > walk.top) {
    CompactStore(d);
    ++d.compactions;
    if (d.next_free + needed > walk.top) return 6;
  }

  // Each site's record moves to the free end with H in place of the entries
  // whose shared edge the new cell takes over.
  const int h = take_slot(d, x, y);
  for (int i = 0; i < length; ++i) {
    // Computed afresh because a compaction may have moved the old record, and before that record
    // is marked dead below.
    const KeptRun run = run_of(i);
    const int c = walk.site(i);
    const int position = d.next_free;
    d.at(position) = c;
    d.at(position + 1) = run.length + 1;
    // H goes first and the run from next round to previous follows, so in the cycle H stands
    // exactly where the dropped entries were.
    d.at(position + 2) = h;
    for (int r = 0; r < run.length; ++r) d.at(position + 3 + r) = d.at(run.position + 2 + (run.first + r) % run.count);
    d.at(run.position) = 0;
    d.record_of(c) = position;
    d.next_free = position + run.length + 3;
  }
  // H's own record: the walk reversed, K first.
  const int position = d.next_free;
  d.at(position) = h;
  d.at(position + 1) = length;
  for (int i = 0; i < length; ++i) d.at(position + 2 + i) = walk.site(length - 1 - i);
  d.node_pos(h) = position;
  d.next_free = position + length + 2;
  node = h;
  return 0;
}

int BuildDiagram(Diagram& d, double inside_tolerance, double coincidence_tolerance) {
  if (d.lsize <= 0 || d.nl <= 0 || d.n <= 0) throw ScatterStop(734);
  const int polygon = BuildRegionPolygon(d);
  if (polygon != 0) return polygon;
  // For n = 3 the slots hold -2, -3 and -4; a link beyond n marks the end of the chain.
  for (int k = 1; k <= d.n; ++k) d.node_pos(k) = -(k + 1);
  d.free_head = 1;
  d.start_node = 0;
  d.inserted = 0;
  d.next_free = d.records_start;
  d.compactions = 0;
  int threshold = 2, overall = 0;
  for (int k = 1; k <= d.n; ++k) {
    int node;
    const int status = InsertNode(d, inside_tolerance, coincidence_tolerance, d.node_x(k), d.node_y(k), node);
    switch (status) {
      case 0:
        // At 2, 4, 8 and so on nodes the start moves to a central one, which keeps the walks to
        // later points short at little cost.
        if (d.inserted >= threshold) {
          threshold *= 2;
          int central;
          const int found = FindCentralNode(d, central);
          if (found == 4) throw ScatterStop(737);
          if (found == 8) throw ScatterStop(740);
          d.start_node = central;
        }
        break;
      case 6:
        return 6;
      case 7:
        // There is a slot for each point, so running out means the chain is broken.
        throw ScatterStop(735);
      case 8:
        throw ScatterStop(736);
      default:  // 4 or 5: the point stays out
        move_head_slot_to_end(d);
        // A point outside the region outranks a repeated one: once 4 has occurred it stays the
        // overall result.
        if (status == 4 || overall == 4)
          overall = 4;
        else
          overall = 5;
        break;
    }
  }
  CompactStore(d);
  return overall;
}

}  // namespace ov::benchtop
