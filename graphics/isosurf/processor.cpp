/*
 * Carries one request from its operands to its files and prints its row in the run's table.
 * process_steps follows the request's flags: the SURFACE and VOLUME operands are combined in
 * stored order into one grid, the grid is handed to the request, surfaces are cut from it,
 * properties are mapped onto the first surface, and the files come last. A list request starts
 * from its point set instead of a grid. The steps share a `processing` record, and a nonzero code
 * from one ends the sequence and makes process_request release the request's objects. Between
 * requests this code itself remembers only whether the table header was printed.
 */
#include "graphics/isosurf/processor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/grid/drivers.h"
#include "graphics/isosurf/gfiles.h"
#include "graphics/isosurf/mcubes.h"

namespace ov::graphics {

namespace {

// Set with the first printed row, so later rows of the same run come without the header.
bool g_header_printed = false;
// Twelve spaces, the width of the label columns, so a row without a type or property stays
// aligned.
constexpr const char* kBlank = "            ";

bool is_orbital(const request_operand& op) { return (op.kind & kKindOrbital) != 0; }

// The 12-character label of one operand in the type (role 1) or the
// property (role 2) column.
const char* operand_label(const request_operand& op, bool property) {
  const bool gradient = (op.kind & kKindGradient) != 0;
  // The first matching test wins, so the label bit hides whatever other kind bits the operand has.
  if (op.kind & kKindLabel) return "  Grid op.  ";
  if (op.kind & (kKindDensity | kKindDensityVariant)) {
    if (op.spin_or_orbital == kSpinSetTotal) return gradient ? "  DensityG  " : "   Density  ";
    if (op.spin_or_orbital == kSpinSetSpin) return gradient ? " Spin Dens.G" : "Spin Density";
    return kBlank;
  }
  if (op.kind & kKindSurfaceFunction) {
    if (property) return kBlank;
    // Options 0 and 1 are also the two that evaluate can compute; another option prints question
    // marks here and fails there with code 3.
    return op.option == 0 ? "    VDW     " : op.option == 1 ? "    SASA    " : "    ????    ";
  }
  if (op.kind & kKindPotential) {
    switch (op.subkind) {
      case kSubkindWaveFunctionPotential: return gradient ? "   ElpotG   " : "    Elpot   ";
      case kSubkindPolarization: return "   Polpot   ";
      case kSubkindPotentialAndPolarization: return "Elpot+Polpot";
      case kSubkindAtomicCharges: return gradient ? "   ElchgG   " : "    Elchg   ";
      default: return kBlank;
    }
  }
  if (op.kind & kKindLocalIonization) return gradient ? "   LocalIG  " : "   LocalI   ";
  if (op.kind & kKindLipophilicity) {
    if (property) return gradient ? "    LipoG   " : "    Lipo    ";
    // Only the type column tells the variants apart. If more than one variant bit is set, the
    // lowest number is shown.
    if (op.kind & kKindLipoVariant1) return "    Lipo1   ";
    if (op.kind & kKindLipoVariant2) return "    Lipo2   ";
    if (op.kind & kKindLipoVariant3) return "    Lipo3   ";
    if (op.kind & kKindLipoVariant4) return "    Lipo4   ";
    return kBlank;
  }
  if (is_orbital(op)) {
    // An operand without a molecule counts as closed shell and gets the plain MO label instead of
    // an alpha or beta one.
    const bool open = op.molecule && op.molecule->open_shell == 1;
    if (!open) return gradient && !property ? "     MOG    " : "     MO     ";
    if (op.subkind == kSubkindBeta) {
      if (property) return gradient ? "   Beta MOG " : "   Beta MO  ";
      return gradient ? "  Beta MOG  " : "   Beta MO  ";
    }
    return gradient ? "  Alpha MOG " : "  Alpha MO  ";
  }
  return kBlank;
}

// The label of one column and the orbital number of its single operand.
const char* column(const graphics_request& r, int32_t role, int& orbital) {
  // Empty slots and operands of the other role are passed over. The pointer is used only when
  // exactly one operand matched, so it does not matter that it ends on the last match.
  const request_operand* only = nullptr;
  int count = 0;
  for (const auto& op : r.operands)
    if (op && op->role == role) {
      only = op.get();
      ++count;
    }
  orbital = 0;
  if (count == 0) return kBlank;
  if (count > 1) return "  Grid op.  ";
  // The number is set only for a single, unlabelled orbital operand; for the rest it stays 0,
  // which print_request_row takes as "leave the S.mo or P.mo column empty".
  if (is_orbital(*only) && !(only->kind & kKindLabel)) orbital = only->spin_or_orbital;
  return operand_label(*only, role == kRoleProperty);
}

// --- process_request ------------------------------------------------------

int fail(int code, const char* message) {
  // Printed through "%s", so a percent sign in a message is not read as a format. Returning the
  // code lets a step report and leave in one statement.
  output_printf("%s", message);
  return code;
}

// A list entry this call made and does not keep: deleted on every way out.
class scratch_object {
 public:
  scratch_object() = default;
  ~scratch_object() {
    // The result of the delete is lost here; a caller that has to know whether it worked calls
    // drop first.
    if (m_object) delete_graphical_object(m_object);
  }
  // A copy would make two owners, and the same list entry would be deleted twice.
  scratch_object(const scratch_object&) = delete;
  scratch_object& operator=(const scratch_object&) = delete;

  graphical_object* get() const { return m_object; }
  graphical_object& operator*() const { return *m_object; }
  graphical_object* operator->() const { return m_object; }
  // Where a maker stores the new entry; a partial copy it leaves is owned too.
  graphical_object** place() { return &m_object; }
  // Moves the entry without deleting one already held, so the receiver must be empty.
  // build_result_grid keeps to this by calling it for the first operand only.
  void take(scratch_object& other) {
    m_object = other.m_object;
    other.m_object = nullptr;
  }
  // Deletes the entry now; 2 when it has left the list.
  int drop() {
    // The pointer is cleared before the delete, so the destructor does not try again even when the
    // delete fails.
    graphical_object* o = m_object;
    m_object = nullptr;
    return delete_graphical_object(o);
  }
  // The entry stays in the list; the caller keeps it.
  graphical_object* keep() {
    graphical_object* o = m_object;
    m_object = nullptr;
    return o;
  }

 private:
  graphical_object* m_object = nullptr;
};

// A surface kind with the gradient bit counts as a grid operation.
int32_t effective_kind(int32_t kind) { return (kind & kKindGradient) ? kKindLabel : kind; }

// Operand `i` evaluated at the points of `o` by its kind: on a grid for the
// SURFACE/VOLUME operands, at surface vertices for the PROPERTY operands.
// 0, or the code after its message.
int evaluate(const graphics_request& r, int32_t i, graphical_object& o, bool property) {
  const request_operand& op = *r.operands[static_cast<size_t>(i)];
  const int32_t kind = op.kind;
  const bool gradient = (kind & kKindGradient) != 0;
  if (kind & kKindDensity) {
    if (gradient)
      return density_gradient_on_grid(r, i, o, op.density)
                 ? fail(kFailEvaluation, "\nDensity gradient calculation failed\n")
                 : kDone;
    // The variant bit matters only for this call, as its last argument; the gradient call above
    // does not receive it.
    return density_on_grid(r, i, o, (kind & kKindDensityVariant) != 0)
               ? fail(kFailEvaluation, "\nDensity calculation failed\n")
               : kDone;
  }
  if (kind & kKindLocalIonization)
    return local_ip_on_grid(r, i, o) ? fail(kFailEvaluation, "\nAvg. local IP calculation failed\n") : kDone;
  // Refused with code 7 in either role, with or without the gradient bit.
  if (kind & kKindLipophilicity)
    return fail(kFailEvaluation, property ? "\nlipophilicity potential calculation not supported\n"
                                          : "\nLipophilic potential calculation not supported\n");
  if (kind & kKindPotential) {
    if (gradient)
      return elpot_gradient_on_grid(r, i, o, op.density, op.subkind)
                 ? fail(kFailEvaluation, "\nElectrostatic gradient calculation failed\n")
                 : kDone;
    return elpot_on_grid(r, i, o) ? fail(kFailEvaluation, "\nElectrostatic calculation failed\n") : kDone;
  }
  if (kind & kKindOrbital) {
    // The null stands where a second object can go; build_surfaces uses that place to pass both
    // orbital surfaces in one call.
    if (gradient)
      return mo_gradient_on_grid(r, i, o, nullptr, op.spin_or_orbital, op.subkind)
                 ? fail(kFailEvaluation, "\nMO gradient calculation failed\n")
                 : kDone;
    if (mo_on_grid(r, i, o)) return fail(kFailEvaluation, "\nMO calculation failed\n");
    // A mapped orbital shows its size; the lobes' signs are the surfaces'.
    if (property)
      for (float& v : o.values) v = std::abs(v);
    return kDone;
  }
  if (property) {
    // Labels get here only as properties, since build_result_grid copies a named grid without
    // calling evaluate. The mapper's own code appears in the message alone and the request fails
    // with 7: in the tests a point at x = 3.5 on a grid ending at 3.0 prints 6, and an unknown
    // label prints 17.
    if (kind & kKindLabel) {
      if (const int m = map_grid_to_surface(r, i, o)) {
        output_printf("\nGrid-mapping failed (%d)\n", m);
        return kFailEvaluation;
      }
      return kDone;
    }
    // Extrema and surface functions are handled below for grids only; as a property they end here
    // with code 3.
    return fail(kFailMissing, "No grid made (2)\n");
  }
  if (kind & kKindExtrema) {
    output_printf("\nDensity Extrema Search (1) not implemented\n.");
    // Counts as success, so a surface request goes on: build_surfaces then makes no surface and
    // write_results has nothing to write.
    return kDone;
  }
  if (kind & kKindSurfaceFunction) {
    int v = 0;
    if (op.option == 0)
      v = vdw_surface_grid(r, i, o);
    else if (op.option == 1)
      v = sas_surface_grid(r, i, o);
    else
      return fail(kFailMissing, "No Grid Made");
    return v ? fail(kFailEvaluation, "\nVdW surface calculation failure\n") : kDone;
  }
  return fail(kFailMissing, "No Grid Made");
}

// The working state of one request.
struct processing {
  // Both arguments are held by reference and must outlive this record.
  processing(graphics_request& r, const std::string& base_path) : request(r), base(base_path) {}
  graphics_request& request;
  const std::string& base;
  scratch_object result;  // until the finished grid is stored in the request
  // Taken from the first SURFACE or VOLUME operand, like the three fields below. It becomes
  // kKindLabel once a second operand is combined, while the others keep the first operand's
  // values; they serve only the computed normals, which a combined grid does not get.
  int32_t kind = 0;       // surface kind
  int32_t spin_or_orbital = 0, subkind = 0;
  density_entry* density = nullptr;
  // Not owned by this record. For a list request, `first` is the operand's own point set and
  // `second` stays null.
  graphical_object* first = nullptr;   // the surfaces, entries of the list
  graphical_object* second = nullptr;
  // Set by the local correlation and similarity operators; process_steps acts on it once the
  // surfaces exist.
  bool flip = false;

  bool flag(uint32_t f) const { return (request.flags & f) != 0; }
};

// Step 1: every SURFACE/VOLUME operand on a grid, combined into the result.
int build_result_grid(processing& p) {
  graphics_request& r = p.request;
  // An operator is stored with the operand on its left, so previous->op joins the result so far
  // with the current grid. There is no precedence: A.-.B.*.C combines A with B first and that
  // result with C.
  const request_operand* previous = nullptr;
  for (int32_t i = 0; i < r.operand_count(); ++i) {
    const request_operand& op = *r.operands[static_cast<size_t>(i)];
    // Skipped inside the loop so that `i` remains the position in the full operand list, which is
    // the index the grid routines are given.
    if (op.role != kRoleSurface) continue;
    scratch_object work;
    if (op.kind & kKindLabel) {
      const auto* named = static_cast<const graphical_object*>(find_by_name(2, op.label.value_or(""), nullptr));
      if (!named) {
        output_printf("\nUndefined label (%s)\n", op.label.value_or("").c_str());
        return kFailNoLabel;
      }
      // Work on a copy: the result is labelled and combined in place, and other requests may still
      // name the original grid.
      if (copy_graphical_object(work.place(), named) != kDone)
        return fail(kFailMemory, "\nUnable to copy graphical object\n");
    } else {
      *work.place() = new_graphical_object();
      if (!work.get()) return fail(kFailMemory, "\nUnable to create intermediate graphical object\n");
      work->geometry_kind = kGeometryGrid;
      work->value_layout = kValuesPerPoint;
      // Six exact zeros mean that no box was given. The box found from the molecule is stored in
      // the request, so later computed operands find it set and use the same box.
      if (r.xmin == 0 && r.xmax == 0 && r.ymin == 0 && r.ymax == 0 && r.zmin == 0 && r.zmax == 0 && op.molecule)
        molecule_box(*op.molecule, r.size, r.xmin, r.xmax, r.ymin, r.ymax, r.zmin, r.zmax, true);
      // Tested before each computed grid is made, so a flag set beforehand ends the request with
      // 14 without evaluating this operand.
      if (stop_requested()) return kFailStopped;
      if (create_grid(r.xmin, r.xmax, r.ymin, r.ymax, r.zmin, r.zmax, r, *work) != kDone)
        return fail(kFailMemory, "\nUnable to create grid in graphical object\n");
      if (settings().numerical_basis && op.molecule) setdft(*op.molecule, settings().numerical_basis);
      if (const int e = evaluate(r, i, *work, false)) return e;
    }
    if (!previous) {
      p.kind = op.kind;
      p.spin_or_orbital = op.spin_or_orbital;
      p.subkind = op.subkind;
      p.density = op.density;
      // The first grid becomes the result itself: a copy would only double
      // the peak memory of a large grid.
      p.result.take(work);
      // The label lets later requests use this grid as an operand; the tests label a difference Z
      // and divide by it in the next request. A failed string copy becomes code 2 instead of an
      // exception leaving the function.
      if (r.label) {
        try {
          p.result->label = r.label;
        } catch (const std::bad_alloc&) {
          return fail(kFailMemory, "\nUnable to allocate room for label");
        }
      }
    } else {
      // The combination matches no single kind of operand any more, so build_surfaces will
      // estimate its normals instead of computing them from the first operand.
      p.kind = kKindLabel;
      switch (previous->op) {
        // Two operands without an operator between them end the request with code 3 and no message
        // of its own.
        case kOpNone: return kFailMissing;
        case kOpLocalCorrelation:
          if (local_correlation(p.result.get(), work.get()) != kDone)
            return fail(kFailEvaluation, "\nUnable to calculate local correlation\n");
          p.flip = true;
          break;
        case kOpLocalSimilarity:
          if (local_similarity(p.result.get(), work.get()) != kDone)
            return fail(kFailEvaluation, "\nUnable to calculate local Petke similarity measure\n");
          p.flip = true;
          break;
        default:
          if (combine_graphical_objects(p.result.get(), work.get(), previous->op) != kDone)
            return fail(kFailEvaluation, "\nUnable to perform graphical object operation\n");
      }
      // The destructor would delete the grid as well, but silently; drop turns a failed delete
      // into code 2.
      if (work.drop() != kDone) return fail(kFailMemory, "\nUnable to delete graphical object\n");
    }
    previous = &op;
  }
  return kDone;
}

// A null surface is skipped as success, so build_surfaces can pass both of its slots unchecked.
// The two functions below do the same and share this signature, which lets it choose one by
// pointer.
int normals_by_estimate(processing& p, graphical_object* s) {
  if (s && estimate_normals(p.request, *s) != kDone) return fail(kFailNormals, "\nFailure in estimating normals\n");
  return kDone;
}

// Puts the density gradient at the vertices of `s` into its normals, using the first operand's
// density matrix.
int density_normals(processing& p, graphical_object* s) {
  if (s && density_gradient_on_grid(p.request, 0, *s, p.density) != kDone)
    return fail(kFailNormals, "\nError in calculating normals\n");
  return kDone;
}

// Same scheme for the potential, which also needs the subkind to tell which potential to
// differentiate.
int potential_normals(processing& p, graphical_object* s) {
  if (s && elpot_gradient_on_grid(p.request, 0, *s, p.density, p.subkind) != kDone)
    return fail(kFailNormals, "\nFailure in calculating normals\n");
  return kDone;
}

// Step 5: the surface or the two of opposite sign, with their normals.
int build_surfaces(processing& p) {
  // A gradient operand becomes kKindLabel here and so gets estimated normals: the gradient
  // routines differentiate the quantity itself, not its gradient.
  const int32_t c = effective_kind(p.kind);
  const bool dual = p.flag(kRequestDual), estimate = p.flag(kRequestEstimateNormals);
  if (c == kKindExtrema) {
    output_printf("\nExtrema Surfaces not implemented\n.");
    return kDone;
  }
  // Kinds are compared whole from here on, not bit by bit as in evaluate. The density variant is
  // the one extra bit accepted; another combination ends in "No Surface Made" with code 3.
  const bool density = c == kKindDensity || c == (kKindDensity | kKindDensityVariant);
  const bool other = c == kKindLabel || c == kKindLocalIonization || c == kKindLipophilicity;
  if (!density && !other && c != kKindOrbital && c != kKindPotential && c != kKindSurfaceFunction)
    return fail(kFailMissing, "No Surface Made");
  // An orbital is cut at both signs even without kRequestDual, while a surface function gets one
  // surface even with it.
  const bool two_sign = c == kKindOrbital || (dual && c != kKindSurfaceFunction);
  const int built = two_sign ? extract_two_sign_surfaces(p.request, &p.first, &p.second)
                             : extract_surface(p.request, &p.first);
  if (built != kDone) return fail(kFailSurface, "\nMarching-cubes failure\n");

  int (*normals)(processing&, graphical_object*) = normals_by_estimate;
  if (!estimate && density) normals = density_normals;
  if (!estimate && c == kKindPotential) normals = potential_normals;
  if (!estimate && c == kKindOrbital) {
    // Either sign may have no surface. The call needs an existing object in first place, so the
    // second surface moves up when the first is missing; with neither, there is nothing to do and
    // the step succeeds.
    graphical_object* on = p.first ? p.first : p.second;
    graphical_object* also = p.first ? p.second : nullptr;
    if (on && mo_gradient_on_grid(p.request, 0, *on, also, p.spin_or_orbital, p.subkind) != kDone)
      return fail(kFailNormals, "\nFailure in calculating normals\n");
    return kDone;
  }
  for (graphical_object* s : {p.first, p.second})
    if (const int e = normals(p, s)) return e;
  // Around a region of negative density, as in a spin density cut at -0.002, the gradient points
  // the opposite way relative to the enclosed region than it does around a positive one. Negating
  // makes single surfaces of both signs agree.
  if (!estimate && density && !dual && p.request.value < 0 && p.first) flip_normals(*p.first);
  return kDone;
}

// Step 8: every PROPERTY operand at the vertices of the first surface.
int map_properties(processing& p) {
  graphics_request& r = p.request;
  const request_operand* previous = nullptr;
  for (int32_t i = 0; i < r.operand_count(); ++i) {
    const request_operand& op = *r.operands[static_cast<size_t>(i)];
    if (op.role != kRoleProperty) continue;
    scratch_object work;
    // The copy supplies the vertices at which the operand is evaluated, while p.first collects the
    // combined values.
    if (copy_graphical_object(work.place(), p.first) != kDone)
      return fail(kFailMemory, "\nUnable to copy graphical object\n");
    // Clears the copied values and normals, so none of the surface's own numbers enter the
    // evaluation.
    for (auto* v : {&work->values, &work->gx, &work->gy, &work->gz}) std::fill(v->begin(), v->end(), 0.0f);
    if (const int e = evaluate(r, i, *work, true)) return e;
    switch (previous ? previous->op : kOpNone) {
      // Only the values change hands; gx, gy and gz of the copy are dropped with it, so the
      // surface keeps its normals. A later operand with no operator before it also lands here and
      // replaces the values, where build_result_grid would return code 3.
      case kOpNone: p.first->values.swap(work->values); break;
      case kOpLocalCorrelation: return fail(kFailEvaluation, "\nLocal correlation cannot be mapped directly\n");
      case kOpLocalSimilarity:
        return fail(kFailEvaluation, "\nPetke similarity measure cannot be mapped directly\n");
      default:
        if (combine_graphical_objects(p.first, work.get(), previous->op) != kDone)
          return fail(kFailEvaluation, "\nUnable to perform graphical object operation\n");
    }
    if (work.drop() != kDone) return fail(kFailMemory, "\nUnable to delete graphical object\n");
    previous = &op;
  }
  return kDone;
}

// A missing surface counts as a write failure, code 11, whereas write_double hands null surfaces
// on to its writer.
int write_single(processing& p) {
  if (!p.first || write_surface_file(p.base, p.request, 0, *p.first) != kDone)
    return fail(kFailWrite, "Unable to write single object\n");
  return kDone;
}

// Both surfaces go into one file; either pointer may be null when that sign gave no surface.
int write_double(processing& p) {
  if (write_two_sign_surface_file(p.base, p.request, 0, p.first, p.second) != kDone)
    return fail(kFailWrite, "Unable to write double object\n");
  return kDone;
}

// Step 9: the result file over the request file.
int write_results(processing& p) {
  // Tested first, so a volume request writes its grid and never reaches the surface formats below.
  if (p.flag(kRequestVolume)) {
    if (write_volume_file(p.base, p.request, 0) != kDone) return fail(kFailWrite, "Unable to write volume\n");
    return kDone;
  }
  // A list request has no result file here; its output is the point list written at the end of
  // process_steps.
  if (!p.flag(kRequestGridBased)) return kDone;
  const int32_t c = effective_kind(p.kind);
  const bool dual = p.flag(kRequestDual);
  switch (c) {
    case kKindDensity:
    case kKindPotential:
    case kKindDensity | kKindDensityVariant:
    case kKindSurfaceFunction:
    case kKindLabel:
    case kKindLocalIonization: return dual ? write_double(p) : write_single(p);
    // Written as a pair whatever kRequestDual says, because build_surfaces always cuts an orbital
    // at both signs.
    case kKindOrbital: return write_double(p);
    case kKindExtrema:
      // The extrema make no surface, so nothing is written; a failure is
      // told but does not fail the request.
      if (p.first) write_single(p);
      return kDone;
    default: output_printf("Don't know how to write this format (%d)\n", c); return kFailMissing;
  }
}

// Runs the steps the flags ask for and returns the first nonzero code. The stop flag is polled
// between steps here, so a step already running is not interrupted by these tests.
int process_steps(processing& p) {
  graphics_request& r = p.request;
  if (p.flag(kRequestGridBased)) {
    if (const int e = build_result_grid(p)) return e;
    // Has to come before keep(), which empties p.result. A request that built no grid fails here
    // with code 11.
    if (p.flag(kRequestWriteVolume) &&
        (!p.result.get() || write_grid_list(p.base, r, *p.result) != kDone))
      return fail(kFailWrite, "\nUnable to write output grid\n");
    // From here the request holds the grid, and the surface extraction and volume writer, which
    // receive only the request, find it there. Until this line an early return deletes it through
    // p.result.
    r.result = p.result.keep();
  }
  if (p.flag(kRequestList)) {
    if (r.operand_count() == 0 || r.operands[0]->role != kRoleList || !r.operands[0]->list_object)
      return fail(kFailMissing, "No Grid Made error (2)");
    // Borrowed from the operand, not copied, so map_properties changes the values of the request's
    // own point set.
    p.first = r.operands[0]->list_object;
  }
  if (stop_requested()) return kFailStopped;
  if (p.flag(kRequestSurface))
    if (const int e = build_surfaces(p)) return e;
  // Applies to comparison grids only. With value 0.5 the first surface is flipped; with -0.5 it is
  // flipped only in a dual request. The second surface is left as it is.
  if (p.flip && p.first && (p.flag(kRequestDual) || r.value > 0)) flip_normals(*p.first);
  if (stop_requested()) return kFailStopped;
  if (p.flag(kRequestProperty))
    if (const int e = map_properties(p)) return e;
  if (const int e = write_results(p)) return e;
  // Comes after the mapping, so the list carries the property values; without a surface or point
  // set it fails with code 11.
  if (p.flag(kRequestWriteSurface) && (!p.first || write_point_list(p.base, r, *p.first) != kDone))
    return fail(kFailWrite, "Unable to write list\n");
  return kDone;
}

}  // namespace

void print_request_row(const std::vector<graphics_request*>& table, int row, float seconds) {
  const graphics_request* r =
      row >= 0 && row < static_cast<int>(table.size()) ? table[static_cast<size_t>(row)] : nullptr;
  if (!r || r->failed || !(r->flags & kRequestGridBased)) return;
  if (!g_header_printed) {
    output_printf("\n%s\n\n", "Surface    Type        Property    S.mo P.mo Resolution  Value   Size   Time");
    g_header_printed = true;
  }
  int s_mo = 0, p_mo = 0;
  const char* type = column(*r, kRoleSurface, s_mo);
  const char* property = column(*r, kRoleProperty, p_mo);
  // Rows count from 0 in the table but from 1 in print, matching the request numbers in the run's
  // messages.
  const int n = row + 1;
  const double res = r->resolution_x, value = r->value, size = r->size;
  // The four formats differ only in the orbital numbers; blanks of equal width replace an absent
  // one, so the later columns stay in line.
  if (s_mo && p_mo)
    output_printf("  %3d  %12s  %12s  %4d %4d   %6.3f   %6.3f %6.3f", n, type, property, s_mo, p_mo, res, value, size);
  else if (s_mo)
    output_printf("  %3d  %12s  %12s  %4d        %6.3f   %6.3f %6.3f", n, type, property, s_mo, res, value, size);
  else if (p_mo)
    output_printf("  %3d  %12s  %12s       %4d   %6.3f   %6.3f %6.3f", n, type, property, p_mo, res, value, size);
  else
    output_printf("  %3d  %12s  %12s              %6.3f   %6.3f %6.3f", n, type, property, res, value, size);
  // Short times switch to exponent form, as two decimals would lose them: 0.5 prints as 0.50,
  // 0.001 as 1.0e-03, and anything below 0.00001, negative values included, as 0.00.
  if (seconds >= 0.00001f) {
    if (seconds >= 0.02f)
      output_printf(" %7.2f\n", static_cast<double>(seconds));
    else
      output_printf("   %8.1e\n", static_cast<double>(seconds));
  } else {
    output_printf(" %7.2f\n", 0.0);
  }
  // Flushed so that the row shows as soon as its request is done, even when the output is
  // buffered.
  std::fflush(stdout);
}

int process_request(graphics_request* request, const std::string& base_path) {
  if (!request) return kFailMissing;
  // When this goes out of scope it deletes a grid that was never handed over; one already in the
  // request is left to release_request_objects below.
  processing p(*request, base_path);
  const int code = process_steps(p);
  // A failed request keeps no grid nobody can name, nor its point set.
  if (code != kDone) release_request_objects(request);
  return code;
}

void flip_normals(graphical_object& surface) {
  // Only the vectors change sign; vertex positions, values and the order of the meshes stay, so a
  // second call restores the surface.
  for (auto* g : {&surface.gx, &surface.gy, &surface.gz})
    for (float& v : *g) v = -v;
}

namespace testing {
void reset_request_table() { g_header_printed = false; }
}  // namespace testing

}  // namespace ov::graphics
