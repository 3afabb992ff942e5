// The process-wide lists of graphical objects and molecules, and the grid.
//
// Every grid and surface Isosurf makes is an entry of one object list, so a
// later request can find an earlier result by its label.  The list owns its
// objects; requests and operands hold plain pointers to entries.  Results
// are the request-level codes of records.h (0 done, 2 memory or an object
// not in the list, 3 missing or mismatched data, 5 empty grid range).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/common/records.h"

namespace ov::graphics {

// --- object list ---------------------------------------------------------

// A new zeroed object appended to the list; nullptr when memory fails (the
// list is then unchanged).
graphical_object* new_graphical_object();
// Removes the object from the list and frees it with all its arrays; 2 when
// it is not in the list.
int delete_graphical_object(graphical_object* object);
// A new list entry with the source's kinds, counts, box and steps but no
// label; each array the source has is copied.  2 without a source or when
// memory fails (a partial copy made so far stays in the list and in *out).
int copy_graphical_object(graphical_object** out, const graphical_object* source);

int32_t object_count();
graphical_object* object_at(int32_t index);  // nullptr outside 0..count-1
// Deletes every object (end of a run; tests).
void clear_object_list();

// --- molecule list -------------------------------------------------------

// Isosurf loads one molecule, the archive's; the list lets requests name it.
molecule_record* add_molecule(std::unique_ptr<molecule_record> molecule);  // nullptr: memory
int32_t molecule_count();
molecule_record* molecule_at(int32_t index);
void clear_molecule_list();

// --- lookup by name ------------------------------------------------------

// Names compare without regard to case; the first match or nullptr.
// "potential" also finds an entry named "elpot".
density_entry* find_density_entry(std::string_view name, const molecule_record* molecule);
graphical_object* find_object_by_label(std::string_view name);
molecule_record* find_molecule_by_name(std::string_view name);

// The system's one entry over the three: kind 1 a density entry of
// `molecule` (nullptr without one), kind 2 a graphical object, kind 3 a
// molecule; the result points to a density_entry, graphical_object or
// molecule_record accordingly; nullptr for another kind or no match.
void* find_by_name(int kind, std::string_view name, const molecule_record* molecule);

// --- operations ------------------------------------------------------------

// left = left (op) right point by point, op kOpSum..kOpQuotient (a quotient
// by 0 gives 0).  3 when either is missing, their layouts, kinds or point
// counts differ, a point count is 0, either lacks values, for grids any of
// box, steps or counts differ, or op is another code.
int combine_graphical_objects(graphical_object* left, const graphical_object* right, int op);

// Widens the box to hold every atom of the molecule with a margin of
// radius(Z) * factor (Angstrom radii turned into bohr).  With `reset` the box
// starts from +-100000 inverted, so the molecule alone defines it.
void molecule_box(const molecule_record& molecule, double factor, float& xmin, float& xmax, float& ymin,
                  float& ymax, float& zmin, float& zmax, bool reset);

// Lays a regular grid over the box with the request's steps into `object`
// (whose value layout the caller has set) and allocates its zeroed values.
// n = truncate((max - min) / step) + 1 per axis.  5 when a range is not
// above 0 or a step is not above 0; 2 after " Too many grid points
// required." when a count is not finite or the product exceeds 2^31 - 1
// (nothing is stored or allocated then), or when memory fails; 3 for a
// value layout other than 2.
int create_grid(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax,
                const graphics_request& request, graphical_object& object);

// Completes a grid's point coordinates (and with `with_gradient` zeroed
// gradient arrays).  A point count of 0 becomes nx*ny*nz; an object that
// already has coordinates is left alone.  Coordinates are running sums
// min + step + step ... kept in extended precision and stored as float.  0,
// or 2 when memory fails (arrays made so far stay).
int make_grid_points(graphical_object& object, bool with_gradient);

// After a request: deletes its result when the request has no label, then
// the list object of every operand whose object carries no label.  0, or the
// code of the first failing deletion.  nullptr releases nothing.
int release_request_objects(graphics_request* request);

// Appends the operand to the request; 2 when memory fails (the operand is
// then freed).
int add_operand(graphics_request& request, std::unique_ptr<request_operand> operand);

// Free a record with everything it owns.  An object of the list is freed
// through delete_graphical_object instead.
void free_graphical_object(std::unique_ptr<graphical_object>& object);
void free_operand(std::unique_ptr<request_operand>& operand);
void free_density_entry(std::unique_ptr<density_entry>& entry);

}  // namespace ov::graphics
