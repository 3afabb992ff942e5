// The property drivers: each checks the term's molecule, completes the
// object's points, picks the density matrix, sizes the kernel's scratch and
// calls one kernel.  The kernels some drivers need are not part of this build
// yet; those drivers refuse with kFailNotAvailable and leave the object as it
// was, so a request fails cleanly instead of drawing zeros.
#include "graphics/grid/drivers.h"

#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/grid/gaussian.h"

namespace ov::graphics {

namespace {

// Heaviest atom with a replaced nuclear charge above this: core fill.
constexpr int32_t kCoreFillAbove = 10;

// The steps every molecule-based driver shares.
struct molecule_term {
  const request_operand* op = nullptr;
  molecule_record* molecule = nullptr;
};

// The term's operand and molecule; null parts when the index or the
// molecule is missing.
molecule_term term_of(const graphics_request& request, int32_t term) {
  molecule_term t;
  if (term < 0 || term >= request.operand_count()) return t;
  t.op = request.operands[static_cast<size_t>(term)].get();
  if (t.op) t.molecule = t.op->molecule;
  return t;
}

// 3 after the message when the molecule has no basis functions (or the term
// no molecule at all).
int basis_check(const molecule_record* molecule) {
  if (molecule && molecule->basis_count >= 1) return kDone;
  output_printf(" Invalid archive for this surface\n");
  return kFailMissing;
}

// f shells are counted in the numbering but never evaluated: a molecule
// holding one is refused rather than given a wrong value.
int f_shell_check(const molecule_record& molecule) {
  for (int32_t s = 0; s < molecule.shell_count; ++s)
    if (molecule.shells[static_cast<size_t>(5 * s)] == 3) {
      output_printf("\n f functions are not supported for grid properties\n");
      return kFailMissing;
    }
  return kDone;
}

// The term's density matrix, else the molecule's "total" entry; null when
// neither is there.
const density_entry* density_of(const request_operand& op, const molecule_record& molecule) {
  if (op.density) return op.density;
  return static_cast<const density_entry*>(find_by_name(1, "total", &molecule));
}

// One row of kBatchPoints floats per basis function.
bool size_basis_rows(std::vector<float>& rows, const molecule_record& molecule) {
  return size_array(rows, int64_t{molecule.basis_count} * kBatchPoints);
}

}  // namespace

void RYSINIT() {}

int density_on_grid(const graphics_request& request, int32_t term, graphical_object& object, bool fdensity) {
  const molecule_term t = term_of(request, term);
  if (const int r = basis_check(t.molecule)) return r;
  const molecule_record& m = *t.molecule;
  const int core_fill = m.max_core_atomic_number > kCoreFillAbove ? 1 : 0;
  if (const int r = f_shell_check(m)) return r;
  const int diagonal_only = fdensity && m.semiempirical_kind != -1 ? 1 : 0;
  // The numerical-basis density evaluator is not part of this build.
  if (settings().numerical_basis) return kFailNotAvailable;

  std::vector<float> basis_rows, core_mask;
  if (!size_basis_rows(basis_rows, m)) return kFailMemory;
  if (core_fill && !size_array(core_mask, kBatchPoints)) return kFailMemory;
  if (make_grid_points(object, false)) return kFailMemory;
  const density_entry* density = density_of(*t.op, m);
  if (!density) return kFailMissing;
  const int64_t pairs = int64_t{m.basis_count} * (m.basis_count + 1) / 2;
  if (static_cast<int64_t>(density->matrix.size()) < pairs) return kFailMissing;
  if (static_cast<int64_t>(object.values.size()) < object.point_count) return kFailMissing;

  density_on_points(&m.atom_count, m.coordinates.data(), &object.point_count, object.x.data(), object.y.data(),
                    object.z.data(), object.values.data(), &m.basis_count, density->matrix.data(), m.shells.data(),
                    m.exponents.data(), m.contractions.data(), m.atom_shells.data(), &core_fill,
                    core_radius2.data(), m.atomic_numbers.data(), core_fill ? core_mask.data() : nullptr,
                    basis_rows.data(), &diagonal_only);
  return kDone;
}

int density_gradient_on_grid(const graphics_request&, int32_t, graphical_object&, const density_entry*) {
  return kFailNotAvailable;
}
int elpot_on_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int elpot_gradient_on_grid(const graphics_request&, int32_t, graphical_object&, const density_entry*, int32_t) {
  return kFailNotAvailable;
}
int mo_on_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int mo_gradient_on_grid(const graphics_request&, int32_t, graphical_object&, graphical_object*, int32_t, int32_t) {
  return kFailNotAvailable;
}
int local_ip_on_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int vdw_surface_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int sas_surface_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }

}  // namespace ov::graphics
