// Van der Waals and solvent-accessible surface functions on grid nodes.
#include "graphics/grid/surfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"

namespace ov::graphics {

namespace {

// Edge of a sorting cell in bohr. scan_atoms looks one cell to each side, so atoms within this
// distance are found, while those two or more cells away are not visited.
constexpr double kCellSize = 10.0;
// Start of vdw's distance and of the candidate slots (k + 1) x 1e30.
constexpr double kVdwFar = 1e22;
// Empty slots start at rising distances, so the array is ordered from the start and an empty slot
// lies beyond real distances.
constexpr double kSlotFar = 1e30;
constexpr int kSlots = 12;
constexpr int kMaxTriples = 11;
// The worst value a node that no probe serves can take: -5 Angstrom.
constexpr double kWorstStart = -9.448634;
// The radii H..Ne of the surface functions (Angstrom).
constexpr double kLightRadii[11] = {0.0, 1.35, 1.3, 1.225, 1.372, 2.042, 1.926, 1.83, 1.75, 1.682, 1.622};

// Counts calls of build_atom_bins, failed ones included, and so shows whether prepare reused a
// molecule's grid.
int64_t g_builds = 0;

// The term's molecule, or null.
molecule_record* molecule_of(const graphics_request& request, int32_t term) {
  if (term < 0 || term >= request.operand_count()) return nullptr;
  const request_operand* op = request.operands[static_cast<size_t>(term)].get();
  return op ? op->molecule : nullptr;
}

// The shared first steps: radii (bohr), the molecule's sorted grid, the
// object's points.  0 or 2.
int prepare(molecule_record& m, graphical_object& object, std::vector<double>& radii) {
  if (!size_array(radii, m.atom_count)) {
    output_printf("!!Memory allocating scratch space\n");
    return kFailMemory;
  }
  const std::array<double, kSurfaceRadiusCount>& table = surface_radius_table();
  for (int32_t a = 0; a < m.atom_count; ++a) {
    // An atom without a stored number counts as 0 and gets radius 0, so it acts as a bare point.
    const int32_t z = static_cast<size_t>(a) < m.atomic_numbers.size() ? m.atomic_numbers[static_cast<size_t>(a)] : 0;
    const double r = z >= 0 && z < kSurfaceRadiusCount ? table[static_cast<size_t>(z)] : 0.0;
    radii[static_cast<size_t>(a)] = r * kSurfaceBohrPerAngstrom;
  }
  // The grid stays on the molecule and is reused by later calls. Nothing here compares it with the
  // coordinates, so code that moves atoms must reset sorted_atoms.
  if (!m.sorted_atoms) {
    auto grid = std::make_shared<SortedAtomGrid>();
    if (build_atom_bins(*grid, m.atom_count, m.coordinates.data(), kCellSize) != kDone) return kFailMemory;
    // Stored only after a successful build, so a failure leaves the pointer null and the next call
    // tries again.
    m.sorted_atoms = std::move(grid);
  }
  if (make_grid_points(object, false) != kDone) {
    output_printf("!!Creating grid error?\n");
    return kFailMemory;
  }
  return kDone;
}

// Calls visit(atom, distance) for every atom of the 27 cells around P's
// cell that exist: z outermost, then y, then x, each list from its head.
template <class Visit>
void scan_atoms(const SortedAtomGrid& g, const float* xyz, double px, double py, double pz, Visit&& visit) {
  // The node is binned by the same axis_cell as the atoms. A node outside the atom box is clamped
  // to a border cell and still sees the atoms next to it.
  const int32_t cx = SortedAtomGrid::axis_cell(px, g.origin_x, g.inverse_x, g.nx);
  const int32_t cy = SortedAtomGrid::axis_cell(py, g.origin_y, g.inverse_y, g.ny);
  const int32_t cz = SortedAtomGrid::axis_cell(pz, g.origin_z, g.inverse_z, g.nz);
  for (int32_t z = std::max(cz - 1, 0); z <= std::min(cz + 1, g.nz - 1); ++z)
    for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, g.ny - 1); ++y)
      for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, g.nx - 1); ++x) {
        const int64_t cell = x + int64_t{y} * g.nx + int64_t{z} * g.nxy;
        // Lists are filled at the head, so the atom added last comes first. This decides which of
        // two equally distant atoms gets the nearer slot.
        for (int32_t a = g.head[static_cast<size_t>(cell)]; a != -1; a = g.next[static_cast<size_t>(a)]) {
          const float* A = xyz + 3 * static_cast<int64_t>(a);
          visit(a, std::sqrt((px - A[0]) * (px - A[0]) + (py - A[1]) * (py - A[1]) + (pz - A[2]) * (pz - A[2])));
        }
      }
}

// Writes the function's value (bohr) of every node, in Angstrom.
template <class NodeValue>
int run_surface_function(const graphics_request& request, int32_t term, graphical_object& object,
                         NodeValue&& node_value) {
  molecule_record* m = molecule_of(request, term);
  if (!m) return kFailMissing;
  std::vector<double> radii;
  // Relies on kDone being 0; another code goes straight back to the caller.
  if (const int r = prepare(*m, object, radii)) return r;
  // The caller must have sized the values; they are not allocated here.
  if (static_cast<int64_t>(object.values.size()) < object.point_count) return kFailMissing;
  for (int32_t p = 0; p < object.point_count; ++p) {
    const size_t i = static_cast<size_t>(p);
    // Node functions work in bohr throughout, and the conversion happens once, on storing.
    const double value = node_value(*m, radii, double{object.x[i]}, double{object.y[i]}, double{object.z[i]});
    object.values[i] = static_cast<float>(value * kSurfaceAngstromPerBohr);
  }
  return kDone;
}

// The result is the smallest d - R over the visited atoms, negative inside a sphere. With radii 2
// and 3 at distances 2.5 and 2, it goes from 0.5 to -1. With no atom visited it stays at the far
// start value.
double vdw_node(const molecule_record& m, const std::vector<double>& radii, double px, double py, double pz) {
  double d_min = kVdwFar;
  scan_atoms(*m.sorted_atoms, m.coordinates.data(), px, py, pz, [&](int32_t a, double d) {
    const double R = radii[static_cast<size_t>(a)];
    if (d_min > 0)
      d_min = d < R ? d - R : std::min(d_min, d - R);
    else if (d < R)
      d_min = std::min(d_min, d - R);
  });
  return d_min;
}

// The nearest sphere surfaces of a node, nearest first (atom -1: empty).
struct candidates {
  double distance[kSlots];
  int32_t atom[kSlots];

  candidates() {
    for (int k = 0; k < kSlots; ++k) {
      distance[k] = (k + 1) * kSlotFar;
      atom[k] = -1;
    }
  }
  void offer(int32_t a, double d, double R) {
    // As long as the node is outside the spheres seen so far, offers are sorted into the slots.
    // After the first hit inside a sphere only the depth in slot 0 matters, and the other slots
    // stay as they were.
    if (distance[0] > 0) {
      // Inside a sphere the nearest slot turns negative and keeps its atom.
      if (d < R) {
        distance[0] = d - R;
        return;
      }
      const double t = d - R;
      // Insertion into ascending order: offering 0.8 to 0.5, 1.2 puts it in slot 1 and moves 1.2
      // to slot 2. When the slots are full the farthest drops out, and an offer farther than the
      // twelve held is ignored. Ties keep the earlier atom first.
      for (int k = 0; k < kSlots; ++k)
        if (atom[k] == -1 || distance[k] > t) {
          for (int s = kSlots - 1; s > k; --s) {
            distance[s] = distance[s - 1];
            atom[s] = atom[s - 1];
          }
          distance[k] = t;
          atom[k] = a;
          return;
        }
    } else if (d < R) {
      // Inside several spheres the deepest penetration wins.
      distance[0] = std::min(distance[0], d - R);
    }
  }
  // Slots in use: up to the first empty one.
  int used() const {
    int k = 0;
    while (k < kSlots && atom[k] != -1) ++k;
    return k;
  }
};

struct vec3 {
  double x, y, z;
};
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator*(double s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(vec3 a) { return std::sqrt(dot(a, a)); }

// A unit vector perpendicular to the unit vector e.
vec3 perpendicular(vec3 e) {
  // Taking y when e is nearly along x keeps the remainder long: at least sqrt(1 - 0.81) = 0.44 for
  // x, and 0.9 for y. The division by its length is therefore well behaved.
  const vec3 axis = std::fabs(e.x) < 0.9 ? vec3{1, 0, 0} : vec3{0, 1, 0};
  const vec3 t = axis - dot(axis, e) * e;
  return (1.0 / norm(t)) * t;
}

// Starts from V, the distance to the nearest sphere, and tries probes of radius rp that touch one
// atom, then two. A free one-atom probe confirms V. Otherwise the first two-atom probe with a
// smaller non-negative distance gives the result. If each probe tried clashes or leaves the node
// outside it, the result is negative.
double sas_node(const molecule_record& m, const std::vector<double>& radii, double rp, double px, double py,
                double pz) {
  candidates c;
  scan_atoms(*m.sorted_atoms, m.coordinates.data(), px, py, pz,
             [&](int32_t a, double d) { c.offer(a, d, radii[static_cast<size_t>(a)]); });
  // Cuts the list at the first atom a probe on the node's side cannot reach. With rp = 1.5 and
  // distances 0.4, 2.1, 3.3, 4.0, slot 2 is emptied and used() returns 2. Slots behind the cut
  // keep their atoms but are no longer read.
  for (int k = 0; k < kSlots && c.atom[k] != -1; ++k)
    if (c.distance[k] > 2 * rp) {
      c.atom[k] = -1;
      break;
    }
  const double V = c.distance[0];
  // A node inside a sphere, or with no atom in reach, needs no probe. Past this test V > 0, so the
  // node coincides with no candidate centre and the unit vectors below are defined.
  if (c.atom[0] == -1 || !(V > 0 && V < 2 * rp) || !(c.atom[1] == -1 || c.distance[1] < 2 * rp)) return V;

  const int used = c.used();
  auto centre = [&](int slot) {
    const float* X = m.coordinates.data() + 3 * static_cast<int64_t>(c.atom[slot]);
    return vec3{X[0], X[1], X[2]};
  };
  auto radius = [&](int slot) { return radii[static_cast<size_t>(c.atom[slot])]; };
  const vec3 P{px, py, pz};
  double best = V, worst = kWorstStart;
  int tried = 0, failed = 0, triples = 0;

  // One-atom probe on the nearest atom.
  const vec3 A0 = centre(0);
  const vec3 u0 = (1.0 / norm(P - A0)) * (P - A0);
  {
    // The probe touches the nearest sphere on the line through P. As V is below 2 rp, P lies
    // inside this probe.
    const vec3 M = A0 + (radius(0) + rp) * u0;
    bool clash = false;
    // Another sphere overlaps the probe when its centre is closer than the sum of the two radii.
    for (int k = 1; k < used && !clash; ++k) clash = norm(M - centre(k)) < rp + radius(k);
    ++tried;
    if (!clash || used < 2) return best;  // Q = V: the sphere surface itself
    ++failed;
  }
  // Two-atom probes, b running fastest.
  for (int a = 0; a < used; ++a) {
    const vec3 A = centre(a);
    const double Ra = radius(a);
    const vec3 u = (1.0 / norm(P - A)) * (P - A);
    for (int b = a + 1; b < used; ++b) {
      const vec3 B = centre(b);
      const double Rb = radius(b);
      const vec3 w = B - A;
      const double L = norm(w);
      // Skips b when its sphere does not reach beyond a's surface in the direction of P, or when
      // the gap between the spheres is wider than the probe. With radii 3 and 3 and rp = 2.5,
      // centres up to 11 apart can be bridged.
      if (!(dot(w, u) + Rb > Ra) || !(L <= Ra + Rb + 2 * rp)) continue;
      // Coincident centres make L zero. The cosine is then not finite, and the test on its square
      // drops the pair.
      const vec3 e = (1.0 / L) * w;
      const double Y = Ra + rp;
      // Law of cosines at A in the triangle of A, B and the probe centre, with sides Ra + rp, Rb +
      // rp and L. For Ra = Rb = 3, rp = 2, L = 6 it is 18 / 30 = 0.6, which puts the probe 3 along
      // the axis and 5 * 0.8 = 4 off it.
      const double cosine = (Ra * Ra - Rb * Rb + 2 * rp * (Ra - Rb) + L * L) * 0.5 / (L * Y);
      // One sphere inside the other's reach: no probe touches both.
      if (!(cosine * cosine <= 1)) continue;
      // Probes touching both spheres have their centres on a ring around the axis. The part of u
      // perpendicular to the axis picks the ring point on P's side.
      vec3 n = u - dot(u, e) * e;
      const double nn = norm(n);
      // P on the axis: every probe of the ring is as near; take one.
      n = nn > 0 ? (1.0 / nn) * n : perpendicular(e);
      const vec3 M = A + (Y * cosine) * e + (Y * std::sqrt(1 - cosine * cosine)) * n;
      bool clash = false;
      // The loop does not stop at the first clash, because later atoms still add to triples. Atoms
      // a and b are skipped since the probe touches them and rounding could count that as overlap.
      for (int k = 0; k < used; ++k) {
        if (k == a || k == b || !(norm(M - centre(k)) < rp + radius(k))) continue;
        clash = true;
        if (k > b && triples < kMaxTriples) ++triples;
      }
      ++tried;
      if (clash) {
        ++failed;
        continue;
      }
      const vec3 D = P - M;
      // Distance from P to the probe's surface, measured through the centre if P lies beyond it.
      // In the example above, P at 3 along and 2.5 off the axis is 1.5 from the centre, so Q =
      // 0.5. That is less than V = 0.905 and is returned.
      const double Q = dot(D, n) <= 0 ? rp - norm(D) : rp + norm(D);
      // P is outside this probe, on the atoms' side. Of such values the one closest to zero is
      // kept.
      if (Q < 0) {
        ++failed;
        worst = std::max(worst, Q);
      } else if (Q < V) {
        return Q;  // the probe-smoothed surface is nearer
      }
    }
  }
  // Probes touching three atoms are not placed.
  if (triples > 0) output_printf("DEBUG: oops\n");
  // The one-atom probe has already failed here, so V survives only if some pair probe gave Q >= V.
  // If no pair probe improved on it, worst is still its start value.
  return tried == failed ? worst : best;
}

}  // namespace

const std::array<double, kSurfaceRadiusCount>& surface_radius_table() {
  // Built on the first call and shared afterwards. Entry 0 and numbers beyond both source tables
  // stay 0.
  static const std::array<double, kSurfaceRadiusCount> table = [] {
    std::array<double, kSurfaceRadiusCount> t{};
    for (int z = 1; z < kSurfaceRadiusCount; ++z)
      t[static_cast<size_t>(z)] = z <= 10 ? kLightRadii[z] : z < kRadiusTableSize ? kBoxRadiusAngstrom[static_cast<size_t>(z)] : 0.0;
    return t;
  }();
  return table;
}

int32_t SortedAtomGrid::axis_cell(double p, double origin, double inverse, int32_t n) {
  // The added 1 leaves cell 0 free below the atoms. With origin 0, inverse 0.1 and n = 4, p = 25
  // gives cell 3, p = 40 is clamped to 3 and p = -25 to 0.
  const double c = std::trunc((p - origin) * inverse) + 1;
  if (!(c > 0)) return 0;  // negative, or not a number
  // The limit is tested in double, before the cast, because a far point may not fit an int32_t.
  return c >= n ? n - 1 : static_cast<int32_t>(c);
}

int64_t SortedAtomGrid::cell_of(double x, double y, double z) const {
  return axis_cell(x, origin_x, inverse_x, nx) + int64_t{axis_cell(y, origin_y, inverse_y, ny)} * nx +
         int64_t{axis_cell(z, origin_z, inverse_z, nz)} * nxy;
}

int build_atom_bins(SortedAtomGrid& grid, int32_t atom_count, const float* coordinates, double cell_size) {
  ++g_builds;
  double low[3] = {2e23, 2e23, 2e23}, high[3] = {-2e23, -2e23, -2e23};
  // Without atoms the inverted start bounds would remain, so they collapse to zero, giving an
  // extent of 0 and three cells per axis.
  if (atom_count <= 0) low[0] = low[1] = low[2] = high[0] = high[1] = high[2] = 0;
  for (int32_t a = 0; a < atom_count; ++a)
    for (int x = 0; x < 3; ++x) {
      low[x] = std::min(low[x], double{coordinates[3 * a + x]});
      high[x] = std::max(high[x], double{coordinates[3 * a + x]});
    }
  int32_t* n[3] = {&grid.nx, &grid.ny, &grid.nz};
  double* origin[3] = {&grid.origin_x, &grid.origin_y, &grid.origin_z};
  double* extent[3] = {&grid.extent_x, &grid.extent_y, &grid.extent_z};
  double* size[3] = {&grid.size_x, &grid.size_y, &grid.size_z};
  double* inverse[3] = {&grid.inverse_x, &grid.inverse_y, &grid.inverse_z};
  bool too_many = false;
  for (int x = 0; x < 3; ++x) {
    *extent[x] = (high[x] - low[x]) * 1.1;
    // Two cells more than the extent needs leave an empty border on both sides. Atoms spanning 40
    // give an extent of 44 and trunc(4.4 + 3) = 7 cells, of which the atoms use 1 to 5.
    const double cells = std::trunc(*extent[x] / cell_size + 3);
    // No atoms (or coordinates no cell grid can span): a count memory refuses.
    too_many = too_many || !(cells >= 1 && cells <= std::numeric_limits<int32_t>::max());
    *n[x] = too_many ? 1 : static_cast<int32_t>(cells);
    *origin[x] = (low[x] + high[x]) * 0.5 - *extent[x] * 0.5;
    *size[x] = cell_size;
    *inverse[x] = 1.0 / cell_size;
  }
  grid.nxy = int64_t{grid.nx} * grid.ny;
  // Dividing the limit tests the product without overflowing; nz is at least 1 here.
  too_many = too_many || grid.nxy > std::numeric_limits<int64_t>::max() / grid.nz;
  grid.cell_count = too_many ? -1 : grid.nxy * grid.nz;
  if (too_many || !size_array(grid.head, grid.cell_count) || !size_array(grid.cell_of_atom, atom_count) ||
      !size_array(grid.next, atom_count) || !size_array(grid.previous, atom_count)) {
    output_printf(" ERROR: Ran out of memory in sorted grid\n");
    return kFailMemory;
  }
  // -1 marks an empty list and also ends the chains in next and previous.
  std::fill(grid.head.begin(), grid.head.end(), -1);
  // Each atom is pushed at the head of its cell's doubly linked list. Atoms 0, 3, 7 in one cell
  // give head 7 and next 7 -> 3 -> 0 -> -1, while previous leads from 0 back to 7.
  for (int32_t j = 0; j < atom_count; ++j) {
    const float* X = coordinates + 3 * static_cast<int64_t>(j);
    const int64_t cell = grid.cell_of(X[0], X[1], X[2]);
    const size_t s = static_cast<size_t>(j);
    grid.cell_of_atom[s] = static_cast<int32_t>(cell);
    const int32_t old = grid.head[static_cast<size_t>(cell)];
    grid.next[s] = old;
    grid.previous[s] = -1;
    if (old != -1) grid.previous[static_cast<size_t>(old)] = j;
    grid.head[static_cast<size_t>(cell)] = j;
  }
  return kDone;
}

int vdw_surface_grid(const graphics_request& request, int32_t term, graphical_object& object) {
  return run_surface_function(request, term, object, vdw_node);
}

int sas_surface_grid(const graphics_request& request, int32_t term, graphical_object& object) {
  // Read once per call, so the nodes of one grid share the same probe radius.
  const double rp = settings().solvent_radius * kSurfaceBohrPerAngstrom;
  return run_surface_function(request, term, object,
                              [rp](const molecule_record& m, const std::vector<double>& radii, double x, double y,
                                   double z) { return sas_node(m, radii, rp, x, y, z); });
}

namespace testing {
int64_t atom_bin_builds() { return g_builds; }
}  // namespace testing

}  // namespace ov::graphics
