/*
 * Carries a grid through its life: new_graphical_object makes the list entry, create_grid gives it
 * a box, counts and values, make_grid_points adds coordinates, combine_graphical_objects does
 * arithmetic on the values, and release_request_objects drops what carries no label. molecule_box
 * can supply the box for create_grid. The two list vectors are the owners, so a plain pointer to
 * an entry is good until that entry is deleted or its list cleared. Failures come back as codes or
 * null pointers. Nothing here locks, so use from several threads needs locking outside.
 */
#include "graphics/common/objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/text.h"

namespace ov::graphics {
namespace {

// Holding entries through unique_ptr keeps their addresses fixed when the vector grows or an
// earlier entry is erased, which the plain pointers in requests depend on.
std::vector<std::unique_ptr<graphical_object>> g_objects;
std::vector<std::unique_ptr<molecule_record>> g_molecules;

// The lengths must agree first, because the comparison covers only the given number of characters:
// "pot" would otherwise match "potential".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compare_prefix_nocase(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

// Appends a record to a list of owned records; nullptr when memory fails.
template <class T>
T* append_new(std::vector<std::unique_ptr<T>>& list) {
  if (!detail::allocation_allowed(static_cast<int64_t>(sizeof(T)))) return nullptr;
  try {
    // With the room reserved, push_back cannot reallocate, and a failure in either step leaves the
    // list's entries as they were.
    list.reserve(list.size() + 1);
    list.push_back(std::make_unique<T>());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return list.back().get();
}

// One axis of create_grid: the point count, and the value the 32-bit field
// of the message shows.  A quotient that is not finite or does not fit
// shows as the x86 conversion would make it (0x80000000) plus one.
struct axis_count {
  bool fits;
  int64_t n;
  int32_t shown;
};

axis_count count_axis(float lo, float hi, float step) {
  // The difference is taken in double, so it is not rounded to float before the division.
  const double q = (static_cast<double>(hi) - static_cast<double>(lo)) / static_cast<double>(step);
  // The limit leaves room for the added 1: a quotient of 2147483646.5 still gives 2147483647
  // points, the largest int32_t.
  if (!std::isfinite(q) || q >= 2147483647.0)
    return {false, 0, std::numeric_limits<int32_t>::min() + 1};
  // Both ends count when the step divides the range: 0 to 1 by 0.25 gives 4 + 1 = 5 points. With
  // step 0.3 the quotient 3.33 gives 4 points, the last near 0.9, short of the upper end.
  const int64_t n = static_cast<int64_t>(q) + 1;  // q > 0: truncation toward zero
  return {true, n, static_cast<int32_t>(n)};
}

// Keeps the low 32 bits, for the message only: 2048 x 2048 x 1024 is 2^32 and shows as 0.
int32_t wrap32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

// --- object list ---------------------------------------------------------

graphical_object* new_graphical_object() { return append_new(g_objects); }

// The search compares addresses and does not read through the argument, so a pointer to an object
// outside the list gives kFailMemory. Erasing shifts later entries down, so an index for object_at
// is no lasting handle.
int delete_graphical_object(graphical_object* object) {
  const auto it = std::find_if(g_objects.begin(), g_objects.end(),
                               [object](const std::unique_ptr<graphical_object>& p) { return p.get() == object; });
  if (object == nullptr || it == g_objects.end()) return kFailMemory;
  g_objects.erase(it);
  if (g_objects.empty()) g_objects.shrink_to_fit();
  return kDone;
}

int copy_graphical_object(graphical_object** out, const graphical_object* source) {
  // Cleared before the checks, so an early failure does not leave the caller with an old pointer.
  if (out) *out = nullptr;
  if (!out || !source) return kFailMemory;
  graphical_object* copy = new_graphical_object();
  if (!copy) return kFailMemory;
  *out = copy;
  copy->geometry_kind = source->geometry_kind;
  copy->value_layout = source->value_layout;
  copy->point_capacity = source->point_capacity;
  copy->point_count = source->point_count;
  copy->xmin = source->xmin, copy->xmax = source->xmax;
  copy->ymin = source->ymin, copy->ymax = source->ymax;
  copy->zmin = source->zmin, copy->zmax = source->zmax;
  copy->dx = source->dx, copy->dy = source->dy, copy->dz = source->dz;
  copy->nx = source->nx, copy->ny = source->ny, copy->nz = source->nz;
  copy->mesh_entry_count = source->mesh_entry_count;
  // An empty array is one the source does not have: copying it is a no-op.
  for (auto [dst, src] : {std::pair{&copy->x, &source->x}, std::pair{&copy->y, &source->y},
                          std::pair{&copy->z, &source->z}, std::pair{&copy->gx, &source->gx},
                          std::pair{&copy->gy, &source->gy}, std::pair{&copy->gz, &source->gz},
                          std::pair{&copy->values, &source->values}})
    if (!src->empty() && !copy_array(*dst, *src)) return kFailMemory;
  if (!source->meshes.empty() && !copy_array(copy->meshes, source->meshes)) return kFailMemory;
  return kDone;
}

int32_t object_count() { return static_cast<int32_t>(g_objects.size()); }

graphical_object* object_at(int32_t index) {
  if (index < 0 || index >= object_count()) return nullptr;
  return g_objects[static_cast<size_t>(index)].get();
}

// Every plain pointer to an entry dangles after this, including those held by requests and
// operands.
void clear_object_list() {
  g_objects.clear();
  g_objects.shrink_to_fit();
}

// --- molecule list -------------------------------------------------------

molecule_record* add_molecule(std::unique_ptr<molecule_record> molecule) {
  // The record is taken by value, so when this returns nullptr it is freed on the way out and the
  // caller has nothing left to clean up.
  if (!molecule || !detail::allocation_allowed(static_cast<int64_t>(sizeof(void*)))) return nullptr;
  try {
    g_molecules.push_back(std::move(molecule));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return g_molecules.back().get();
}

int32_t molecule_count() { return static_cast<int32_t>(g_molecules.size()); }

molecule_record* molecule_at(int32_t index) {
  if (index < 0 || index >= molecule_count()) return nullptr;
  return g_molecules[static_cast<size_t>(index)].get();
}

void clear_molecule_list() { g_molecules.clear(); }

// --- lookup by name ------------------------------------------------------

density_entry* find_density_entry(std::string_view name, const molecule_record* molecule) {
  if (!molecule) return nullptr;
  // The alias works one way: "potential" accepts an entry "elpot", but asking for "elpot" does not
  // find "potential". Whichever of the two stands first in the list wins.
  const bool potential = same_name(name, "potential");
  for (const auto& e : molecule->density_entries) {
    if (!e->name) continue;
    if (same_name(*e->name, name) || (potential && same_name(*e->name, "elpot"))) return e.get();
  }
  return nullptr;
}

// Objects without a label are passed over. When labels repeat, the one created first is returned.
graphical_object* find_object_by_label(std::string_view name) {
  for (const auto& o : g_objects)
    if (o->label && same_name(*o->label, name)) return o.get();
  return nullptr;
}

molecule_record* find_molecule_by_name(std::string_view name) {
  for (const auto& m : g_molecules)
    if (same_name(m->name, name)) return m.get();
  return nullptr;
}

// The caller must cast the result to the type that belongs to the kind. Only kind 1 looks at the
// molecule argument.
void* find_by_name(int kind, std::string_view name, const molecule_record* molecule) {
  switch (kind) {
    case 1: return find_density_entry(name, molecule);
    case 2: return find_object_by_label(name);
    case 3: return find_molecule_by_name(name);
    default: return nullptr;
  }
}

// --- operations ------------------------------------------------------------

int combine_graphical_objects(graphical_object* left, const graphical_object* right, int op) {
  // Every check comes before the first write, so a refused call leaves the left object unchanged.
  if (!left || !right) return kFailMissing;
  if (left->value_layout != right->value_layout || left->geometry_kind != right->geometry_kind)
    return kFailMissing;
  if (left->values.empty() || right->values.empty()) return kFailMissing;
  if (left->point_count != right->point_count || left->point_count <= 0) return kFailMissing;
  // Only grids have their layout compared. For other kinds, equal point counts are all that is
  // asked, so the caller must know that the points correspond.
  if (left->geometry_kind == kGeometryGrid) {
    // Exact comparisons: grids agree only when laid out from the same numbers.
    const bool same = left->xmin == right->xmin && left->xmax == right->xmax && left->ymin == right->ymin &&
                      left->ymax == right->ymax && left->zmin == right->zmin && left->zmax == right->zmax &&
                      left->dx == right->dx && left->dy == right->dy && left->dz == right->dz &&
                      left->nx == right->nx && left->ny == right->ny && left->nz == right->nz;
    if (!same) return kFailMissing;
  }
  // Checked before the loop, so the default branch of the switch can only mean the quotient.
  if (op < kOpSum || op > kOpQuotient) return kFailMissing;
  const size_t n = static_cast<size_t>(left->point_count);
  // The arrays are sized separately from point_count, so both are checked before indexing.
  if (left->values.size() < n || right->values.size() < n) return kFailMissing;
  float* a = left->values.data();
  const float* b = right->values.data();
  for (size_t i = 0; i < n; ++i) {
    switch (op) {
      case kOpSum: a[i] = a[i] + b[i]; break;
      case kOpDifference: a[i] = a[i] - b[i]; break;
      case kOpProduct: a[i] = a[i] * b[i]; break;
      // A divisor of -0.0 compares equal to 0.0 and gives 0 as well.
      default: a[i] = b[i] == 0.0f ? 0.0f : a[i] / b[i]; break;
    }
  }
  return kDone;
}

void molecule_box(const molecule_record& molecule, double factor, float& xmin, float& xmax, float& ymin,
                  float& ymax, float& zmin, float& zmax, bool reset) {
  // The inverted start lets the first atom set all six sides. With no atoms the box stays
  // inverted, and create_grid refuses it with kFailEmptyRange.
  if (reset) {
    xmin = ymin = zmin = 100000.0f;
    xmax = ymax = zmax = -100000.0f;
  }
  // The smallest of the three bounds the loop, and a negative atom_count becomes 0. With
  // atom_count 3, three atomic numbers and 7 coordinates, 7 / 3 = 2 atoms are used.
  const size_t atoms = std::min({static_cast<size_t>(std::max(molecule.atom_count, 0)),
                                 molecule.atomic_numbers.size(), molecule.coordinates.size() / 3});
  for (size_t a = 0; a < atoms; ++a) {
    const int32_t zn = molecule.atomic_numbers[a];
    // An atomic number outside the table gets radius 0, so the atom still widens the box, as a
    // bare point.
    const double radius = zn >= 0 && zn < kRadiusTableSize ? kBoxRadiusAngstrom[static_cast<size_t>(zn)] : 0.0;
    // The margin is in bohr, so the coordinates must be too.
    const double r = radius * factor * kBohrPerAngstrom;
    const double x = molecule.coordinates[3 * a], y = molecule.coordinates[3 * a + 1],
                 z = molecule.coordinates[3 * a + 2];
    xmin = static_cast<float>(std::min<double>(xmin, x - r));
    xmax = static_cast<float>(std::max<double>(xmax, x + r));
    ymin = static_cast<float>(std::min<double>(ymin, y - r));
    ymax = static_cast<float>(std::max<double>(ymax, y + r));
    zmin = static_cast<float>(std::min<double>(zmin, z - r));
    zmax = static_cast<float>(std::max<double>(zmax, z + r));
  }
}

int create_grid(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax,
                const graphics_request& request, graphical_object& object) {
  // Written as a negated comparison so that a NaN bound is refused as well; xmax <= xmin would let
  // it through. The step test below works the same way.
  if (!(xmax > xmin) || !(ymax > ymin) || !(zmax > zmin)) return kFailEmptyRange;
  const float dx = request.resolution_x, dy = request.resolution_y, dz = request.resolution_z;
  if (!(dx > 0.0f) || !(dy > 0.0f) || !(dz > 0.0f)) return kFailEmptyRange;
  const axis_count cx = count_axis(xmin, xmax, dx), cy = count_axis(ymin, ymax, dy), cz = count_axis(zmin, zmax, dz);
  bool too_many = !(cx.fits && cy.fits && cz.fits);
  int32_t shown_product;
  if (!too_many) {
    // Three counts of up to 2^31 - 1 can multiply to nearly 2^93, which would overflow 64 bits and
    // could slip under the limit.
    const unsigned __int128 p = static_cast<unsigned __int128>(cx.n) * static_cast<unsigned __int128>(cy.n) *
                                static_cast<unsigned __int128>(cz.n);
    too_many = p > static_cast<unsigned __int128>(std::numeric_limits<int32_t>::max());
    shown_product = wrap32(static_cast<uint64_t>(p));
  } else {
    // Unsigned arithmetic wraps without harm, and the low 32 bits stay right. An axis that does
    // not fit, with 2 and 3 points on the others, prints 6 = -2147483647 x 2 x 3.
    shown_product = wrap32(static_cast<uint64_t>(static_cast<uint32_t>(cx.shown)) *
                           static_cast<uint32_t>(cy.shown) * static_cast<uint32_t>(cz.shown));
  }
  if (too_many) {
    output_printf(" Too many grid points required.  %d = %d x %d x %d\n", shown_product, cx.shown, cy.shown,
                  cz.shown);
    return kFailMemory;
  }
  object.geometry_kind = kGeometryGrid;
  object.xmin = xmin, object.xmax = xmax;
  object.ymin = ymin, object.ymax = ymax;
  object.zmin = zmin, object.zmax = zmax;
  object.dx = dx, object.dy = dy, object.dz = dz;
  object.nx = static_cast<int32_t>(cx.n), object.ny = static_cast<int32_t>(cy.n), object.nz = static_cast<int32_t>(cz.n);
  // The box, steps and counts are already stored here, so a failure from this line or the next
  // leaves them in the object.
  if (object.value_layout != kValuesPerPoint) return kFailMissing;
  if (!size_array(object.values, object.grid_size())) return kFailMemory;
  // The cast cannot lose anything, since the product was held to the int32_t range above.
  object.point_count = object.point_capacity = static_cast<int32_t>(object.grid_size());
  return kDone;
}

int make_grid_points(graphical_object& object, bool with_gradient) {
  const int64_t n = object.grid_size();
  // Each count is tested by itself because two negative ones multiply to a positive size: -2 x -3
  // x 4 is 24.
  if (object.nx < 0 || object.ny < 0 || object.nz < 0 || n > std::numeric_limits<int32_t>::max())
    return kFailMemory;
  if (object.point_count == 0) object.point_count = static_cast<int32_t>(n);
  // This return also comes before the gradient step, so with_gradient has no effect on an object
  // that already has coordinates.
  if (!object.x.empty()) return kDone;
  // Running sums along each axis, as the system lays its grids out.
  auto axis = [](float start, float step, int32_t count) {
    std::vector<float> c(static_cast<size_t>(count));
    // Only the stored copy is rounded to float; the sum keeps its precision, so float rounding
    // does not build up along the axis. Computing start + i * step instead could change the last
    // bits.
    long double s = start;
    for (float& v : c) {
      v = static_cast<float>(s);
      s += step;
    }
    return c;
  };
  std::vector<float> xs, ys, zs;
  try {
    xs = axis(object.xmin, object.dx, object.nx);
    ys = axis(object.ymin, object.dy, object.ny);
    zs = axis(object.zmin, object.dz, object.nz);
  } catch (const std::bad_alloc&) {
    return kFailMemory;
  }
  if (!size_array(object.x, n) || !size_array(object.y, n) || !size_array(object.z, n)) return kFailMemory;
  // x runs fastest, then y, then z, so point (ix, iy, iz) lies at ix + nx * (iy + ny * iz). With
  // nx 2 and ny 3, point (1, 2, 1) is at 1 + 2 * (2 + 3) = 11.
  size_t p = 0;
  for (float zv : zs)
    for (float yv : ys)
      for (float xv : xs) {
        object.x[p] = xv;
        object.y[p] = yv;
        object.z[p] = zv;
        ++p;
      }
  if (with_gradient && (!size_array(object.gx, n) || !size_array(object.gy, n) || !size_array(object.gz, n)))
    return kFailMemory;
  return kDone;
}

int release_request_objects(graphics_request* request) {
  if (!request) return kDone;
  // The label of the request decides here, while for operands below it is the label of the list
  // object itself.
  if (request->result && !request->label) {
    const int r = delete_graphical_object(request->result);
    if (r != kDone) return r;
    // Cleared once the object is gone, so a second call skips it instead of reporting a failed
    // deletion.
    request->result = nullptr;
  }
  for (auto& operand : request->operands) {
    if (!operand->list_object || operand->list_object->label) continue;
    const int r = delete_graphical_object(operand->list_object);
    if (r != kDone) return r;
    operand->list_object = nullptr;
  }
  return kDone;
}

int add_operand(graphics_request& request, std::unique_ptr<request_operand> operand) {
  if (!operand || !detail::allocation_allowed(static_cast<int64_t>(sizeof(void*)))) return kFailMemory;
  try {
    // The parameter owns the operand until push_back succeeds, so an exception here leaves it to
    // be freed on return.
    request.operands.push_back(std::move(operand));
  } catch (const std::bad_alloc&) {
    return kFailMemory;
  }
  return kDone;
}

// These three leave the caller's pointer null, and a null one passes through unchanged.
void free_graphical_object(std::unique_ptr<graphical_object>& object) { object.reset(); }
void free_operand(std::unique_ptr<request_operand>& operand) { operand.reset(); }
void free_density_entry(std::unique_ptr<density_entry>& entry) { entry.reset(); }

}  // namespace ov::graphics
