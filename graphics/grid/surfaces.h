// The van der Waals and solvent-accessible surface functions: at every node
// of a volume grid the signed distance (Angstrom) to the union of the atom
// spheres, positive outside, and its probe-corrected form.  The request
// processor draws their zero surface by marching cubes.
//
// Both work in bohr and find nearby atoms through a SortedAtomGrid of 10-bohr
// cells, built by the first surface function that runs for a molecule and
// kept with it (molecule_record::sorted_atoms).  Results: 0 done, 2 memory
// ("!!Memory allocating scratch space\n", " ERROR: Ran out of memory in
// sorted grid\n", "!!Creating grid error?\n").
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics {

// Sphere radii by atomic number 0..103, Angstrom: H..Ne as the surface
// functions have always had them, from Na on the box radii (records.h), so
// that a heavy atom gets its sphere; 0 for entry 0 and beyond the box table.
inline constexpr int kSurfaceRadiusCount = 104;
const std::array<double, kSurfaceRadiusCount>& surface_radius_table();

// Bohr per Angstrom of the surface functions, and back.
inline constexpr double kSurfaceBohrPerAngstrom = static_cast<double>(1.8897269f);
inline constexpr double kSurfaceAngstromPerBohr = 0.5291769937761905;

// Atoms in cells of `size` bohr.  Cell (cx, cy, cz) is linear index
// cx + cy nx + cz nxy; each cell's atoms form a list from head through next
// (-1 ends it, previous points back), the last added first.  Atoms are
// numbered from 0 in archive order.
struct SortedAtomGrid {
  std::vector<int32_t> cell_of_atom, next, previous;  // one per atom
  int32_t nx = 0, ny = 0, nz = 0;
  int64_t nxy = 0, cell_count = 0;
  double origin_x = 0, origin_y = 0, origin_z = 0;  // corner of cell (0, 0, 0)
  double extent_x = 0, extent_y = 0, extent_z = 0;  // 1.1 times the atoms' extent
  double size_x = 0, size_y = 0, size_z = 0;
  double inverse_x = 0, inverse_y = 0, inverse_z = 0;
  std::vector<int32_t> head;  // one per cell, -1 for an empty cell

  // The cell along one axis of position p: trunc((p - origin) inverse) + 1,
  // clamped to 0..n-1 (a non-finite position reads 0).
  static int32_t axis_cell(double p, double origin, double inverse, int32_t n);
  int64_t cell_of(double x, double y, double z) const;
};

// Fills `grid` for the atoms (x, y, z per atom, bohr) with cells of
// `cell_size` bohr; 2 after " ERROR: Ran out of memory in sorted grid\n"
// when its arrays cannot be had (also for a cell count no memory holds).
int build_atom_bins(SortedAtomGrid& grid, int32_t atom_count, const float* coordinates, double cell_size);

// The two surface functions on the volume object of operand `term`.
int vdw_surface_grid(const graphics_request& request, int32_t term, graphical_object& object);
int sas_surface_grid(const graphics_request& request, int32_t term, graphical_object& object);

namespace testing {
// Sorted atom grids built since the start of the process.
int64_t atom_bin_builds();
}  // namespace testing

}  // namespace ov::graphics
