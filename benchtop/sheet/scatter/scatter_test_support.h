// Test support of the scattered-data routines: a structure over arrays of
// any size, a consistency check of a built structure, and the slow, plainly
// correct references: bounded Voronoi cells by clipping the region polygon
// with one half-plane per other node, and Sibson coordinates as areas of
// cell intersections.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchtop/sheet/scatter/naturalneighbour.h"
#include "benchtop/sheet/scatter/stop.h"
#include "benchtop/sheet/scatter/voronoi.h"

namespace ov::benchtop::testing {

struct Pt {
  double x, y;
};

// The rectangle of the interpolator: the points' box, 5 % larger each way,
// as the lines (-1, 0, xmin), (1, 0, -xmax), (0, -1, ymin), (0, 1, -ymax).
inline std::vector<double> region_lines(const std::vector<Pt>& p) {
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Pt& q : p) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  const double mx = (x1 - x0) * 0.05, my = (y1 - y0) * 0.05;
  x0 -= mx, x1 += mx, y0 -= my, y1 += my;
  return {-1, 0, x0, 1, 0, -x1, 0, -1, y0, 0, 1, -y1};
}

// The stop code a call throws, 0 when it returns.
template <class F>
int stop_code(F&& call) {
  try {
    call();
  } catch (const ScatterStop& stop) {
    return stop.code();
  }
  return 0;
}

// Per-neighbour scratch arrays of the usual capacity, with their view.
struct ScratchArrays {
  static constexpr int kCapacity = 50;
  double lambda[kCapacity], offsets[2 * kCapacity], derivatives[2 * kCapacity];
  NeighbourScratch view() { return {kCapacity, lambda, offsets, derivatives}; }
};

// Arrays and counters of one structure, with its view.
struct TestStructure {
  std::vector<double> lines;
  std::vector<int> line_record;
  std::vector<double> xy;
  std::vector<int> node_record;
  std::vector<int> store;
  int free_head = 0, start_node = 0, inserted = 0, next_free = 0, records_start = 0, compactions = 0;

  TestStructure(const std::vector<Pt>& points, std::vector<double> region, int lsize)
      : lines(std::move(region)),
        line_record(lines.size() / 3),
        xy(2 * points.size()),
        node_record(points.size()),
        store(lsize) {
    for (size_t k = 0; k < points.size(); ++k) xy[2 * k] = points[k].x, xy[2 * k + 1] = points[k].y;
  }
  TestStructure(const std::vector<Pt>& points, int lsize = 9000) : TestStructure(points, region_lines(points), lsize) {}

  Diagram view() {
    return Diagram{.lines = lines.data(),
                   .nl = static_cast<int>(line_record.size()),
                   .line_record = line_record.data(),
                   .node_xy = xy.data(),
                   .n = static_cast<int>(node_record.size()),
                   .node_record = node_record.data(),
                   .free_head = free_head,
                   .start_node = start_node,
                   .inserted = inserted,
                   .store = store.data(),
                   .lsize = static_cast<int>(store.size()),
                   .next_free = next_free,
                   .records_start = records_start,
                   .compactions = compactions};
  }
};

// The sites of a record, in stored order.
inline std::vector<int> record_sites(const Diagram& d, int position) {
  std::vector<int> s;
  for (int i = 0; i < d.at(position + 1); ++i) s.push_back(d.at(position + 2 + i));
  return s;
}

inline bool contains(const std::vector<int>& v, int x) {
  for (int e : v)
    if (e == x) return true;
  return false;
}

// Equal as cyclic sequences.
inline bool same_cycle(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  for (size_t shift = 0; shift < b.size(); ++shift) {
    bool same = true;
    for (size_t i = 0; i < a.size() && same; ++i) same = a[i] == b[(i + shift) % b.size()];
    if (same) return true;
  }
  return false;
}

inline std::string cycle_text(const std::vector<int>& v) {
  std::ostringstream o;
  for (int e : v) o << ' ' << e;
  return o.str();
}

// Every rule a built structure keeps; the empty text when it keeps them all.
inline std::string check_structure(const Diagram& d) {
  std::ostringstream problems;
  const int m = d.at(2);
  std::vector<int> polygon;
  for (int i = 0; i < m; ++i) polygon.push_back(d.at(3 + i));
  int in = 0;
  for (int k = 1; k <= d.n; ++k) {
    const int p = d.node_pos(k);
    if (p <= 0) continue;
    ++in;
    if (p < d.records_start || p >= d.next_free) problems << "node " << k << " record outside the records\n";
    if (d.at(p) != k) problems << "node " << k << " record owned by " << d.at(p) << "\n";
    const std::vector<int> s = record_sites(d, p);
    if (s.size() < 3) problems << "node " << k << " has " << s.size() << " sites\n";
    for (size_t i = 0; i < s.size(); ++i) {
      const int e = s[i];
      for (size_t j = i + 1; j < s.size(); ++j)
        if (s[j] == e) problems << "node " << k << " lists " << e << " twice\n";
      if (e > 0) {
        if (!d.has_node(e))
          problems << "node " << k << " lists node " << e << " not in the structure\n";
        else if (!contains(record_sites(d, d.node_pos(e)), k))
          problems << "node " << k << " lists " << e << " but not the other way round\n";
      } else if (e < 0) {
        if (!contains(polygon, e))
          problems << "node " << k << " lists line " << e << " not on the polygon\n";
        else if (!contains(record_sites(d, d.line_pos(-e)), k))
          problems << "node " << k << " lists line " << e << " but the line does not list it\n";
      } else {
        problems << "node " << k << " lists site 0\n";
      }
    }
    // Anticlockwise: the turns between successive neighbours add up to one
    // full turn, each turn positive.
    double turn = 0;
    const auto direction = [&](int e) {
      double dx, dy;
      if (e > 0)
        dx = d.node_x(e) - d.node_x(k), dy = d.node_y(e) - d.node_y(k);
      else
        LineMirrorOffset(d.line(-e), d.node_x(k), d.node_y(k), dx, dy);
      return std::atan2(dy, dx);
    };
    for (size_t i = 0; i < s.size(); ++i) {
      double a = direction(s[(i + 1) % s.size()]) - direction(s[i]);
      while (a <= 0) a += 2 * M_PI;
      turn += a;
    }
    if (std::fabs(turn - 2 * M_PI) > 1e-9) problems << "node " << k << " neighbours not anticlockwise\n";
  }
  if (in != d.inserted) problems << in << " nodes have records, inserted count " << d.inserted << "\n";
  if (d.inserted > 0) {
    for (int i = 0; i < m; ++i) {
      const int j = -polygon[i];
      const int p = d.line_pos(j);
      if (p <= 0 || d.at(p) != -j) {
        problems << "line " << j << " has no record of its own\n";
        continue;
      }
      // A cycle: rotated to start at the line before, it ends at the line
      // after with nodes between.
      std::vector<int> s = record_sites(d, p);
      for (size_t turn = 0; turn < s.size() && s.front() != polygon[(i - 1 + m) % m]; ++turn)
        std::rotate(s.begin(), s.begin() + 1, s.end());
      if (s.size() < 3 || s.front() != polygon[(i - 1 + m) % m] || s.back() != polygon[(i + 1) % m])
        problems << "line " << j << " record does not run from the line before to the line after\n";
      for (size_t q = 1; q + 1 < s.size(); ++q)
        if (s[q] <= 0 || !d.has_node(s[q]) || !contains(record_sites(d, d.node_pos(s[q])), -j))
          problems << "line " << j << " lists " << s[q] << " which does not list the line\n";
    }
  }
  return problems.str();
}

// A convex polygon, anticlockwise, with the site that made each edge
// (edge i runs from vertex i to vertex i + 1).
struct Cell {
  std::vector<Pt> v;
  std::vector<int> site;

  // Keeps the part where a x + b y + c <= 0; the new edge belongs to `s`.
  void clip(double a, double b, double c, int s) {
    Cell out;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
      const Pt A = v[i], B = v[(i + 1) % n];
      const double fa = a * A.x + b * A.y + c, fb = a * B.x + b * B.y + c;
      const auto cut = [&] {
        const double t = fa / (fa - fb);
        return Pt{A.x + t * (B.x - A.x), A.y + t * (B.y - A.y)};
      };
      if (fa <= 0) {
        out.v.push_back(A), out.site.push_back(site[i]);
        if (fb > 0) out.v.push_back(cut()), out.site.push_back(s);
      } else if (fb <= 0) {
        out.v.push_back(cut()), out.site.push_back(site[i]);
      }
    }
    *this = out;
  }
  double area() const {
    double a = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      const Pt p = v[i], q = v[(i + 1) % v.size()];
      a += p.x * q.y - p.y * q.x;
    }
    return a / 2;
  }
  // The sites of the edges longer than `shortest`, anticlockwise.
  std::vector<int> neighbours(double shortest) const {
    std::vector<int> s;
    for (size_t i = 0; i < v.size(); ++i) {
      const Pt p = v[i], q = v[(i + 1) % v.size()];
      if (std::hypot(q.x - p.x, q.y - p.y) > shortest && (s.empty() || s.back() != site[i])) s.push_back(site[i]);
    }
    if (s.size() > 1 && s.front() == s.back()) s.pop_back();
    return s;
  }
};

// The rectangle of four region lines (as region_lines gives them) as a cell.
inline Cell region_cell(const std::vector<double>& l) {
  const double x0 = l[2], x1 = -l[5], y0 = l[8], y1 = -l[11];
  return Cell{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {-3, -2, -4, -1}};
}

// The half-plane of points nearer p than q, as a x + b y + c <= 0.
inline void nearer(Pt p, Pt q, double& a, double& b, double& c) {
  a = q.x - p.x, b = q.y - p.y;
  c = -(a * (p.x + q.x) + b * (p.y + q.y)) / 2;
}

// The bounded cell of `centre` among `others` (indices 1-based as sites;
// skip names an index to leave out, 0 for none).
inline Cell bounded_cell(Pt centre, const std::vector<Pt>& others, const std::vector<double>& lines, int skip = 0,
                         int self = 0) {
  Cell cell = region_cell(lines);
  for (size_t k = 0; k < others.size(); ++k) {
    const int site = static_cast<int>(k) + 1;
    if (site == skip || site == self) continue;
    double a, b, c;
    nearer(centre, others[k], a, b, c);
    cell.clip(a, b, c, site);
  }
  return cell;
}

// Numbers from a file of "x y [z] ..." lines; '#' lines are comments.
inline std::vector<std::vector<double>> read_rows(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::vector<double> row;
    for (std::string word; w >> word;) {  // from_chars: "nan" too, in any locale
      double v = 0;
      std::from_chars(word.data(), word.data() + word.size(), v);
      row.push_back(v);
    }
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

}  // namespace ov::benchtop::testing
