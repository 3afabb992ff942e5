#include "graphics/isosurf/processor.h"

#include <cstdio>

#include "graphics/common/text.h"

namespace ov::graphics {

namespace {

bool g_header_printed = false;
constexpr const char* kBlank = "            ";

bool is_orbital(const request_operand& op) { return (op.kind & kKindOrbital) != 0; }

// The 12-character label of one operand in the type (role 1) or the
// property (role 2) column.
const char* operand_label(const request_operand& op, bool property) {
  const bool gradient = (op.kind & kKindGradient) != 0;
  if (op.kind & kKindLabel) return "  Grid op.  ";
  if (op.kind & (kKindDensity | kKindDensityVariant)) {
    if (op.spin_or_orbital == kSpinSetTotal) return gradient ? "  DensityG  " : "   Density  ";
    if (op.spin_or_orbital == kSpinSetSpin) return gradient ? " Spin Dens.G" : "Spin Density";
    return kBlank;
  }
  if (op.kind & kKindSurfaceFunction) {
    if (property) return kBlank;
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
    if (op.kind & kKindLipoVariant1) return "    Lipo1   ";
    if (op.kind & kKindLipoVariant2) return "    Lipo2   ";
    if (op.kind & kKindLipoVariant3) return "    Lipo3   ";
    if (op.kind & kKindLipoVariant4) return "    Lipo4   ";
    return kBlank;
  }
  if (is_orbital(op)) {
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
  if (is_orbital(*only) && !(only->kind & kKindLabel)) orbital = only->spin_or_orbital;
  return operand_label(*only, role == kRoleProperty);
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
  const int n = row + 1;
  const double res = r->resolution_x, value = r->value, size = r->size;
  if (s_mo && p_mo)
    output_printf("  %3d  %12s  %12s  %4d %4d   %6.3f   %6.3f %6.3f", n, type, property, s_mo, p_mo, res, value, size);
  else if (s_mo)
    output_printf("  %3d  %12s  %12s  %4d        %6.3f   %6.3f %6.3f", n, type, property, s_mo, res, value, size);
  else if (p_mo)
    output_printf("  %3d  %12s  %12s       %4d   %6.3f   %6.3f %6.3f", n, type, property, p_mo, res, value, size);
  else
    output_printf("  %3d  %12s  %12s              %6.3f   %6.3f %6.3f", n, type, property, res, value, size);
  if (seconds >= 0.00001f) {
    if (seconds >= 0.02f)
      output_printf(" %7.2f\n", static_cast<double>(seconds));
    else
      output_printf("   %8.1e\n", static_cast<double>(seconds));
  } else {
    output_printf(" %7.2f\n", 0.0);
  }
  std::fflush(stdout);
}

void flip_normals(graphical_object& surface) {
  for (auto* g : {&surface.gx, &surface.gy, &surface.gz})
    for (float& v : *g) v = -v;
}

namespace testing {
void reset_request_table() { g_header_printed = false; }
}  // namespace testing

}  // namespace ov::graphics
