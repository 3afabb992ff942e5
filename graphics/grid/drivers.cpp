// The property drivers: each checks the term's molecule, completes the
// object's points, picks the density matrix, sizes the kernel's scratch and
// calls one kernel.  The kernels some drivers need are not part of this build
// yet; those drivers refuse with kFailNotAvailable and leave the object as it
// was, so a request fails cleanly instead of drawing zeros.
#include "graphics/grid/drivers.h"

#include <cmath>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/grid/elpot.h"
#include "graphics/grid/gaussian.h"
#include "graphics/grid/numerical/evaluators.h"
#include "graphics/grid/numerical/potential.h"
#include "graphics/grid/polpot.h"

namespace ov::graphics {

namespace {

// Result of a point-charge term whose charge set is absent or unknown.
constexpr int kFailCharges = 1;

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

// The numerical-basis tables ready for the molecule.  The processor sets
// them up before each operand grid, but a request over a point list makes no
// grid, so the drivers finish the set-up themselves (setdft does nothing once
// it is done).  The tables describe the first numerical-basis molecule of the
// run: another one is refused (false) rather than evaluated with them.
bool numerical_ready(molecule_record& molecule) {
  graphics_settings& s = settings();
  if (s.numerical_basis != 2) setdft(molecule, s.numerical_basis);
  const grid::NumericalBasisTables& t = grid::dft_tables();
  return t.Natoms == molecule.atom_count && t.Norbs == molecule.basis_count;
}

// One row of kBatchPoints floats per basis function.
bool size_basis_rows(std::vector<float>& rows, const molecule_record& molecule) {
  return size_array(rows, int64_t{molecule.basis_count} * kBatchPoints);
}

// The density matrix holds the basis's packed triangle.
bool density_fits(const density_entry& density, const molecule_record& molecule) {
  const int64_t pairs = int64_t{molecule.basis_count} * (molecule.basis_count + 1) / 2;
  return static_cast<int64_t>(density.matrix.size()) >= pairs;
}

// The object's value array covers its points.
bool values_fit(const graphical_object& o) { return static_cast<int64_t>(o.values.size()) >= o.point_count; }

// The object's value and gradient arrays cover its points.
bool gradients_fit(const graphical_object& o) {
  const auto n = static_cast<int64_t>(o.point_count);
  return values_fit(o) && static_cast<int64_t>(o.gx.size()) >= n && static_cast<int64_t>(o.gy.size()) >= n &&
         static_cast<int64_t>(o.gz.size()) >= n;
}

// The coefficients of orbital `number` (from 1) of the set the sub-kind
// names (alpha for 1, beta otherwise); null for a number outside the stored
// orbitals or a beta orbital of a closed-shell molecule, which the request
// parser refuses but which must not read past the coefficients here.
const float* orbital_set(const molecule_record& m, int32_t number, int32_t subkind) {
  const bool alpha = subkind == kSubkindAlpha;
  if (!alpha && !m.open_shell) return nullptr;
  const std::vector<float>& set = alpha ? m.alpha_orbitals : m.beta_orbitals;
  if (number < 1 || number > m.orbital_count || m.basis_count < 0) return nullptr;
  if (static_cast<int64_t>(set.size()) < int64_t{number} * m.basis_count) return nullptr;
  return set.data();
}

}  // namespace

int density_on_grid(const graphics_request& request, int32_t term, graphical_object& object, bool fdensity) {
  const molecule_term t = term_of(request, term);
  if (const int r = basis_check(t.molecule)) return r;
  const molecule_record& m = *t.molecule;
  const int core_fill = m.max_core_atomic_number > kCoreFillAbove ? 1 : 0;
  if (const int r = f_shell_check(m)) return r;
  const int diagonal_only = fdensity && m.semiempirical_kind != -1 ? 1 : 0;
  const bool numerical = settings().numerical_basis != 0;
  if (numerical && !numerical_ready(*t.molecule)) return kFailMissing;

  std::vector<float> basis_rows, core_mask;
  if (!size_basis_rows(basis_rows, m)) return kFailMemory;
  if (core_fill && !size_array(core_mask, kBatchPoints)) return kFailMemory;
  if (make_grid_points(object, false)) return kFailMemory;
  const density_entry* density = density_of(*t.op, m);
  if (!density) return kFailMissing;
  if (!density_fits(*density, m)) return kFailMissing;
  if (!values_fit(object)) return kFailMissing;

  if (numerical) {
    grid::dft_density(&m.atom_count, m.coordinates.data(), &object.point_count, object.x.data(), object.y.data(),
                      object.z.data(), object.values.data(), &m.basis_count, density->matrix.data(), m.shells.data(),
                      m.exponents.data(), m.contractions.data(), m.atom_shells.data(), basis_rows.data());
    return kDone;
  }
  density_on_points(&m.atom_count, m.coordinates.data(), &object.point_count, object.x.data(), object.y.data(),
                    object.z.data(), object.values.data(), &m.basis_count, density->matrix.data(), m.shells.data(),
                    m.exponents.data(), m.contractions.data(), m.atom_shells.data(), &core_fill,
                    core_radius2.data(), m.atomic_numbers.data(), core_fill ? core_mask.data() : nullptr,
                    basis_rows.data(), &diagonal_only);
  return kDone;
}

int density_gradient_on_grid(const graphics_request& request, int32_t term, graphical_object& object,
                             const density_entry* density) {
  // No basis check here: a molecule without functions gives length 0.
  const molecule_term t = term_of(request, term);
  if (!t.molecule) return kFailMissing;
  const molecule_record& m = *t.molecule;
  if (const int r = f_shell_check(m)) return r;
  const bool numerical = settings().numerical_basis != 0;
  if (numerical && !numerical_ready(*t.molecule)) return kFailMissing;

  std::vector<float> dx, dy, dz, rows;
  if (!size_basis_rows(dx, m) || !size_basis_rows(dy, m) || !size_basis_rows(dz, m) || !size_basis_rows(rows, m))
    return kFailMemory;
  if (make_grid_points(object, true)) return kFailMemory;
  if (!density) density = density_of(*t.op, m);
  if (!density) return kFailMissing;
  if (!density_fits(*density, m) || !gradients_fit(object)) return kFailMissing;

  const auto kernel = numerical ? grid::dft_density_gradient : density_gradient_on_points;
  kernel(&m.atom_count, m.coordinates.data(), &object.point_count, object.x.data(),
                             object.y.data(), object.z.data(), object.gx.data(), object.gy.data(), object.gz.data(),
                             &m.basis_count, density->matrix.data(), m.shells.data(), m.exponents.data(),
                             m.contractions.data(), m.atom_shells.data(), dx.data(), dy.data(), dz.data(),
                             rows.data(), object.values.data());
  return kDone;
}
int mo_on_grid(const graphics_request& request, int32_t term, graphical_object& object) {
  const molecule_term t = term_of(request, term);
  if (const int r = basis_check(t.molecule)) return r;
  const molecule_record& m = *t.molecule;
  if (const int r = f_shell_check(m)) return r;
  const float* orbitals = orbital_set(m, t.op->spin_or_orbital, t.op->subkind);
  if (!orbitals) return kFailMissing;
  const bool numerical = settings().numerical_basis != 0;
  if (numerical && !numerical_ready(*t.molecule)) return kFailMissing;

  std::vector<float> rows;
  if (!size_basis_rows(rows, m)) return kFailMemory;
  if (make_grid_points(object, false)) return kFailMemory;
  if (!values_fit(object)) return kFailMissing;
  const int orbital = t.op->spin_or_orbital;
  const auto kernel = numerical ? grid::dft_mo_value : mo_on_points;
  kernel(&m.atom_count, m.coordinates.data(), &object.point_count, object.x.data(), object.y.data(),
               object.z.data(), object.values.data(), &m.basis_count, &orbital, orbitals, m.shells.data(),
               m.exponents.data(), m.contractions.data(), m.atom_shells.data(), rows.data());
  return kDone;
}

int mo_gradient_on_grid(const graphics_request& request, int32_t term, graphical_object& object,
                        graphical_object* second_surface, int32_t orbital, int32_t spin) {
  // No basis check here, as for the density gradient.
  const molecule_term t = term_of(request, term);
  if (!t.molecule) return kFailMissing;
  const molecule_record& m = *t.molecule;
  if (make_grid_points(object, true)) return kFailMemory;
  if (second_surface && make_grid_points(*second_surface, true)) return kFailMemory;
  if (const int r = f_shell_check(m)) return r;
  const float* orbitals = orbital_set(m, orbital, spin);
  if (!orbitals) return kFailMissing;
  const bool numerical = settings().numerical_basis != 0;
  if (numerical && !numerical_ready(*t.molecule)) return kFailMissing;

  std::vector<float> dx, dy, dz;
  if (!size_basis_rows(dx, m) || !size_basis_rows(dy, m) || !size_basis_rows(dz, m)) return kFailMemory;
  for (graphical_object* o : {&object, second_surface}) {
    if (!o) continue;
    if (!gradients_fit(*o)) return kFailMissing;
    const auto kernel = numerical ? grid::dft_mo_gradient : mo_gradient_on_points;
    kernel(&m.atom_count, m.coordinates.data(), &o->point_count, o->x.data(), o->y.data(),
                          o->z.data(), o->gx.data(), o->gy.data(), o->gz.data(), &m.basis_count, &orbital, orbitals,
                          m.shells.data(), m.exponents.data(), m.contractions.data(), m.atom_shells.data(),
                          dx.data(), dy.data(), dz.data(), o->values.data());
  }
  return kDone;
}

int local_ip_on_grid(const graphics_request& request, int32_t term, graphical_object& object) {
  const molecule_term t = term_of(request, term);
  if (const int r = basis_check(t.molecule)) return r;
  const molecule_record& m = *t.molecule;
  if (const int r = f_shell_check(m)) return r;
  std::vector<float> rows;
  if (!size_basis_rows(rows, m)) return kFailMemory;
  if (make_grid_points(object, false)) return kFailMemory;
  const density_entry* density = density_of(*t.op, m);
  if (!density) return kFailMissing;
  if (t.op->subkind != kSubkindAlpha) return kFailMissing;
  if (!density_fits(*density, m)) return kFailMissing;
  if (!values_fit(object)) return kFailMissing;
  const int64_t nbf = m.basis_count;
  const int occupied = m.alpha_electrons;
  if (occupied < 0 || occupied > m.basis_count || occupied > m.orbital_count ||
      static_cast<int64_t>(m.alpha_orbitals.size()) < int64_t{occupied} * nbf ||
      static_cast<int64_t>(m.alpha_energies.size()) < occupied)
    return kFailMissing;

  std::vector<float> weights, coefficients, retained_density;
  std::vector<int32_t> flags;
  if (!size_array(weights, occupied) || !size_array(coefficients, nbf * nbf) ||
      !size_array(retained_density, nbf * (nbf + 1) / 2) || !size_array(flags, nbf)) {
    output_printf("\n   Not enough memory available for 'Local Ionization Potential'\n\n");
    return kFailMemory;
  }
  const int code = m.semiempirical_kind;
  const float missing = missing_value();
  local_ip_on_points(&m.atom_count, m.coordinates.data(), &object.point_count, object.x.data(), object.y.data(),
                     object.z.data(), object.values.data(), &m.basis_count, density->matrix.data(),
                     m.alpha_orbitals.data(), m.shells.data(), m.exponents.data(), m.contractions.data(),
                     m.atom_shells.data(), rows.data(), &code, &occupied, m.alpha_energies.data(), weights.data(),
                     coefficients.data(), flags.data(), retained_density.data(), &missing);
  return kDone;
}

namespace {

// The charge set a point-charge term's selector names (2 Mulliken, 3 NPA,
// 4 CHELP, 5 MM); null when the selector is outside 2..5 or the set absent.
const float* charge_set(const molecule_record& m, int32_t selector) {
  const std::vector<float>* set = nullptr;
  switch (selector) {
    case 2: set = &m.mulliken_charges; break;
    case 3: set = &m.npa_charges; break;
    case 4: set = &m.chelp_charges; break;
    case 5: set = &m.mm_charges; break;
    default: return nullptr;
  }
  return static_cast<int64_t>(set->size()) >= m.atom_count && !set->empty() ? set->data() : nullptr;
}

// The potential inputs the two potential drivers share.
struct potential_call {
  const molecule_record* m = nullptr;
  const density_entry* density = nullptr;
  elpot_workspace work;
  int64_t words = 0;
  int32_t kind = 0;
  float scale = 1.0f;
  bool numerical = false;

  // The polarization scratch grows with the basis; it is given back after
  // the term.
  ~potential_call() {
    if (kind == kPotentialPolarization || kind == kPotentialBoth) release_polarization_scratch();
  }

  // The potential at (x, y, z) into values: added by the Gaussian kernel,
  // written by the numerical-basis one (the drivers pass zeros, so both
  // agree).
  void run(const int32_t* count, const float* x, const float* y, const float* z, float* values) {
    const auto kernel = numerical ? grid::dft_elpot : elpot_on_points;
    kernel(&m->atom_count, m->core_charges.data(), m->coordinates.data(), &m->basis_count,
                    &m->shell_count, m->shells.data(), m->exponents.data(), m->contractions.data(), &work, &words,
                    density->matrix.data(), &scale, count, x, y, z, values, &m->semiempirical_kind, &kind,
                    m->alpha_orbitals.data(), m->alpha_energies.data(), &m->alpha_electrons);
  }
};

// The polarization sum runs over all nbf orbitals: a molecule holding fewer
// (or fewer energies) is refused before anything reads past them.
bool polarization_orbitals_fit(const molecule_record& m) {
  const int64_t nbf = m.basis_count;
  const bool fit = m.orbital_count >= m.basis_count && static_cast<int64_t>(m.alpha_orbitals.size()) >= nbf * nbf &&
                   static_cast<int64_t>(m.alpha_energies.size()) >= nbf && m.alpha_electrons >= 0 &&
                   m.alpha_electrons <= m.basis_count;
  if (!fit) output_printf("\n Polarization potential needs all basis-function orbitals\n");
  return fit;
}

// Sizes the kernel's workspace (the drivers' word count, split by the
// layout's typed parts) and, for the polarization kinds, the polarization
// scratch; 2 when memory fails, 3 when the orbitals do not cover the basis.
int size_potential_work(potential_call& call) {
  const molecule_record& m = *call.m;
  // Numerical-basis molecules never reach the polarization kinds (the
  // request parser refuses them) and hold no Gaussian orbitals to check.
  const bool polarization =
      !call.numerical && (call.kind == kPotentialPolarization || call.kind == kPotentialBoth);
  if (polarization && !polarization_orbitals_fit(m)) return kFailMissing;
  call.words = elpot_driver_words(m.basis_count, m.shell_count);
  const elpot_layout layout = elpot_layout_of(m.shell_count, m.shells.data(), m.basis_count);
  if (!size_array(call.work.ints, layout.ints) || !size_array(call.work.reals, layout.reals)) return kFailMemory;
  if (polarization && !reserve_polarization_scratch(m.basis_count, m.alpha_electrons)) return kFailMemory;
  return kDone;
}

// The gradient of the wave-function potential by forward differences of
// four evaluations, steps a tenth of the grid's.  gx, gy, gz become the unit
// vector down the potential and values the length, negated where V > 0.
// A zero gradient gives length 0 and direction (0, 0, 0); a point on a
// nucleus gets the missing value throughout.
void elpot_gradient_by_differences(potential_call& call, graphical_object& object, std::vector<float> (&shifted)[3],
                                   const float (&steps)[3]) {
  const int32_t* count = &object.point_count;
  const size_t n = static_cast<size_t>(object.point_count);
  float* x = object.x.data();
  float* y = object.y.data();
  float* z = object.z.data();
  call.run(count, x, y, z, object.values.data());
  const float h[3] = {steps[0] / 10, steps[1] / 10, steps[2] / 10};
  float* g[3] = {object.gx.data(), object.gy.data(), object.gz.data()};
  for (size_t p = 0; p < n; ++p) {
    g[0][p] = x[p] + h[0];
    g[1][p] = y[p] + h[1];
    g[2][p] = z[p] + h[2];
  }
  call.run(count, g[0], y, z, shifted[0].data());
  call.run(count, x, g[1], z, shifted[1].data());
  call.run(count, x, y, g[2], shifted[2].data());
  const float inverse[3] = {1.0f / h[0], 1.0f / h[1], 1.0f / h[2]};
  for (size_t p = 0; p < n; ++p) {
    const float v = object.values[p];
    for (int c = 0; c < 3; ++c) g[c][p] = (shifted[c][p] - v) * inverse[c];
    const float length = std::sqrt(g[0][p] * g[0][p] + g[1][p] * g[1][p] + g[2][p] * g[2][p]);
    if (std::isnan(length)) {
      g[0][p] = g[1][p] = g[2][p] = object.values[p] = missing_value();
      continue;
    }
    for (int c = 0; c < 3; ++c) g[c][p] = length > 0 ? -g[c][p] / length : 0.0f;
    object.values[p] = v > 0 ? -length : length;
  }
}

}  // namespace

int elpot_on_grid(const graphics_request& request, int32_t term, graphical_object& object) {
  const molecule_term t = term_of(request, term);
  if (const int r = basis_check(t.molecule)) return r;
  const molecule_record& m = *t.molecule;
  if (make_grid_points(object, false)) return kFailMemory;
  if (!values_fit(object)) return kFailMissing;
  const density_entry* density = density_of(*t.op, m);
  if (!density) return kFailMissing;
  const float scale = 1.0f;
  if (t.op->subkind == kSubkindAtomicCharges) {
    const float* charges = charge_set(m, t.op->option);
    if (!charges) return kFailCharges;
    charge_potential_on_points(&m.atom_count, m.coordinates.data(), charges, &scale, &object.point_count,
                               object.x.data(), object.y.data(), object.z.data(), object.values.data());
    return kDone;
  }
  if (const int r = f_shell_check(m)) return r;
  const bool numerical = settings().numerical_basis != 0;
  if (numerical && !numerical_ready(*t.molecule)) return kFailMissing;
  if (!density_fits(*density, m)) return kFailMissing;
  potential_call call;
  call.numerical = numerical;
  call.m = &m;
  call.density = density;
  call.kind = t.op->subkind;
  if (const int r = size_potential_work(call)) return r;
  call.run(&object.point_count, object.x.data(), object.y.data(), object.z.data(), object.values.data());
  return kDone;
}

int elpot_gradient_on_grid(const graphics_request& request, int32_t term, graphical_object& object,
                           const density_entry* density, int32_t subkind) {
  const molecule_term t = term_of(request, term);
  if (const int r = basis_check(t.molecule)) return r;
  const molecule_record& m = *t.molecule;
  if (make_grid_points(object, true)) return kFailMemory;
  const int64_t n = object.point_count;
  if (!values_fit(object)) return kFailMissing;
  // A point list or surface made without gradient rows gets them here.
  for (std::vector<float>* g : {&object.gx, &object.gy, &object.gz})
    if (static_cast<int64_t>(g->size()) < n && !size_array(*g, n)) return kFailMemory;
  float steps[3] = {request.resolution_x, request.resolution_y, request.resolution_z};
  if (request.result) {
    steps[0] = request.result->dx;
    steps[1] = request.result->dy;
    steps[2] = request.result->dz;
  }
  if (steps[0] == 0 || steps[1] == 0 || steps[2] == 0) return kFailMissing;
  if (subkind == kSubkindAtomicCharges) {
    const float* charges = charge_set(m, t.op->option);
    if (!charges) return kFailCharges;
    const float scale = 1.0f;
    charge_potential_gradient_on_points(&m.atom_count, m.coordinates.data(), charges, &scale, &object.point_count,
                                        object.x.data(), object.y.data(), object.z.data(), object.gx.data(),
                                        object.gy.data(), object.gz.data(), object.values.data());
    return kDone;
  }
  if (const int r = f_shell_check(m)) return r;
  // A numerical-basis molecule holds no shells, so the Gaussian kernel would
  // give the nuclei alone: its gradient comes from differences of its own
  // potential.
  const bool numerical = settings().numerical_basis != 0;
  if (numerical && !numerical_ready(*t.molecule)) return kFailMissing;
  std::vector<float> shifted[3];
  for (auto& row : shifted)
    if (!size_array(row, n)) return kFailMemory;
  potential_call call;
  call.numerical = numerical;
  call.m = &m;
  call.kind = subkind;
  if (const int r = size_potential_work(call)) return r;
  call.density = density ? density : density_of(*t.op, m);
  if (!call.density || !density_fits(*call.density, m)) return kFailMissing;
  elpot_gradient_by_differences(call, object, shifted, steps);
  return kDone;
}

}  // namespace ov::graphics
