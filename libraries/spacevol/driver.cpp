/*
 * Sums the volume and area of a union of spheres from one share per atom. The entry point checks
 * its input, copies the atoms into a Workspace and builds the planes; each atom's planes are then
 * turned into fractions of its own sphere, scaled by its radius and added up. The planes must
 * match the current radii, so a degenerate atom is grown, its planes remade and the measurement
 * repeated. Cell, arcs and face arrays are scratch that the next atom overwrites.
 */
#include "libraries/spacevol/driver.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "libraries/spacevol/fractions.h"

namespace ov::spacevol {

Workspace::Workspace(int32_t n)
    : centre(static_cast<size_t>(n)),
      radius(static_cast<size_t>(n)),
      atom_area(static_cast<size_t>(n), 0.0),
      atom_volume(static_cast<size_t>(n), 0.0) {
  // The first sizes of the work arrays: 12n + 12 planes, 128 vertices and
  // arcs and 16 loops on one sphere.  All of them grow when a molecule needs
  // more.
  planes.planes.reserve(12 * static_cast<size_t>(n) + 12);
  arcs.vertices.reserve(128);
  arcs.arcs.reserve(128);
  arcs.loop_arcs.reserve(128);
  // One more than the 16 loops, because loop_begin also holds the end of the last loop.
  arcs.loop_begin.reserve(17);
}

AtomMeasure measure_atom(Workspace& ws, int32_t i, Hooks* hooks) {
  AtomMeasure m;
  if (ws.planes.embedded(i)) return m;
  const double R = ws.radius[static_cast<size_t>(i)];
  AtomCell& cell = ws.cell;
  gather_planes(ws.planes, i, R, cell);
  if (cell.planes.empty()) {
    // The caller adds both fractions for the volume, so 1 + 0 gives the full ball.
    m.f_area = 1;
    return m;
  }
  if (hooks) {
    ++hooks->measurements;
    if (hooks->degenerate != 0) {
      // A negative value is not decremented, so it never runs out.
      if (hooks->degenerate > 0) --hooks->degenerate;
      m.degenerate = true;
      return m;
    }
  }
  pair_planes(cell);
  // Writes this atom's side only; the partner's side of the same plane is left alone.
  auto record = [&](const CellPlane& cp, int32_t state, int32_t edges, double area) {
    PlaneSide& side = ws.planes.planes[static_cast<size_t>(cp.plane)].side[cp.side];
    side.num_arcs = state;
    side.true_edges = edges;
    side.area = area;
  };
  if (cell.buried) {
    for (const CellPlane& cp : cell.planes) record(cp, cp.state == kHidden ? kHidden : kKilled, 0, 0);
    return m;
  }
  // Returning before record keeps a failed trace out of the plane set.
  if (!trace_arcs(cell, ws.arcs)) {
    m.degenerate = true;
    return m;
  }
  ws.face_area.assign(cell.planes.size(), 0.0);
  ws.face_edges.assign(cell.planes.size(), 0);
  m.f_volume = volume_fraction(cell, ws.face_area.data(), ws.face_edges.data());
  m.f_area = area_fraction(cell, ws.arcs);
  for (size_t p = 0; p < cell.planes.size(); ++p) record(cell.planes[p], cell.planes[p].state, ws.face_edges[p], ws.face_area[p]);
  return m;
}

namespace {

bool arguments_valid(int32_t n, const double* xyz, const int32_t* type, const double* radius) {
  if (n < 0) return false;
  if (n == 0) return true;
  if (!xyz || !type || !radius) return false;
  for (int32_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(xyz[3 * i + k]) <= kMaxCoordinate)) return false;  // NaN fails too
    if (type[i] < 0) return false;
    // The sign check must come first, since the type is an index here.
    const double r = radius[type[i]];
    if (!(r >= 0 && r <= kMaxRadius)) return false;
  }
  return true;
}

}  // namespace

int32_t cpk_volume_area(int32_t n, const double* xyz, const int32_t* type, const double* radius, double* volume,
                        double* area, Hooks* hooks, std::vector<double>* atom_area,
                        std::vector<double>* atom_volume) {
  if (volume) *volume = 0;
  if (area) *area = 0;
  if (!volume || !area || !arguments_valid(n, xyz, type, radius)) return 0;
  try {
    Workspace ws(n);
    for (int32_t i = 0; i < n; ++i) {
      ws.centre[static_cast<size_t>(i)] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
      ws.radius[static_cast<size_t>(i)] = radius[type[i]];
    }
    build_planes(n, ws.centre.data(), ws.radius.data(), ws.planes, 12 * static_cast<size_t>(n) + 12);
    for (int32_t i = 0; i < n; ++i) {
      double& r = ws.radius[static_cast<size_t>(i)];
      AtomMeasure m = measure_atom(ws, i, hooks);
      // A degenerate configuration is shaken loose by growing the atom a
      // little; the larger radius then holds for the rest of the call.
      // Only the atom's own planes move, so only they are made again.
      for (int32_t tries = 0; m.degenerate; ++tries) {
        // Tested before growing, so there are at most 101 measurements and the radius gains at
        // most about 0.1.
        if (tries == kMaxRetries) return 0;
        const double before = r;
        r += kRetryStep;
        // ws.radius already holds the grown value through r, so the old one is passed separately.
        if (!regrow_planes(ws.centre.data(), ws.radius.data(), i, before, ws.planes))
          build_planes(n, ws.centre.data(), ws.radius.data(), ws.planes, ws.planes.planes.size());
        m = measure_atom(ws, i, hooks);
      }
      // The sector under the exposed area takes the same fraction, f_area, of the ball; f_volume
      // adds the rest. For two unit spheres 1 apart these are 0.75 and 0.09375, giving area 3 pi
      // and volume 9 pi / 8 per atom.
      ws.atom_area[static_cast<size_t>(i)] = m.f_area * kFourPi * r * r;
      ws.atom_volume[static_cast<size_t>(i)] = (m.f_area + m.f_volume) * kFourThirdsPi * r * r * r;
    }
    double v = 0, a = 0;
    for (int32_t i = 0; i < n; ++i) {
      v += ws.atom_volume[static_cast<size_t>(i)];
      a += ws.atom_area[static_cast<size_t>(i)];
    }
    if (!std::isfinite(v) || !std::isfinite(a)) return 0;  // never a failure as a result
    // These copies can throw bad_alloc, so the totals are written after them and stay 0 on that
    // path.
    if (atom_area) *atom_area = ws.atom_area;
    if (atom_volume) *atom_volume = ws.atom_volume;
    *volume = v;
    *area = a;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {  // an atom count too large to size the arrays
    return 0;
  }
}

}  // namespace ov::spacevol
