/*
 * Maps the kind word of a picked entity to a caption and a panel, and to the colour slot an editor
 * works on. KindOf searches a fixed table and falls back to its last row. SetColorTarget chooses
 * from the kind, the entity's own data and the display mask, with the background as its fallback.
 * StyleTarget settles some kinds itself, passes the others to SetColorTarget and turns a
 * background answer into an empty target. Nothing here keeps state between calls.
 */
#include "benchtop/display/entity_kinds.h"

#include <array>

#include "benchtop/display/own_color.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/objects.h"

namespace ov::benchtop {

namespace dz = ov::davizo;

namespace {
// A row may hold several bits, as the constraint row does, so rows are matched by a bit test. The
// catch-all row must stay last, because kOtherRow is worked out from the table's size.
constexpr std::array<KindRow, 16> kKindTable{{
    {kind::kBond, "Bond ", IDD_BOND_PANEL},
    {kind::kAtom, "Atom ", IDD_ATOM_PANEL},
    {kind::kSurface, "Surface ", IDD_SURFACE_PANEL},
    {kind::kSlice, "Surface ", IDD_SURFACE_PANEL},
    {kind::kPoint, "Point ", IDD_INFO_PANEL},
    {kind::kConstraints, "Constraint ", IDD_CONSTRAINT_PANEL},
    {kind::kCurve, "Curve ", IDD_CURVE_PANEL},
    {kind::kPlot, "Plot ", IDD_PLOT_PANEL},
    {kind::kPlane, "Plane ", IDD_INFO_PANEL},
    {kind::kReaction, "Reaction ", IDD_INFO_PANEL},
    {kind::kGroup, "Group ", IDD_GROUP_PANEL},
    {kind::kRing, "Ring ", IDD_RING_PANEL},
    {kind::kPeptide, "Peptide ", IDD_PEPTIDE_PANEL},
    {kind::kNucleotide, "Nucleotide ", IDD_NUCLEOTIDE_PANEL},
    {kind::kRegression, "Regression ", IDD_REGRESSION_PANEL},
    // Everything else, the colour-only kinds among them.
    {0, "Entity ", IDD_EMPTY_PANEL},
}};
constexpr size_t kOtherRow = kKindTable.size() - 1;

// Clearing the lowest set bit leaves zero only for a single bit: 0x80 & 0x7F is 0, but 0x180 &
// 0x17F is 0x100.
bool one_bit(uint64_t w) { return w != 0 && (w & (w - 1)) == 0; }

// The ribbon colouring of a residue or nucleotide by the display mask.
int residue_slot(const dz::CResidue* r, bool nucleotide, uint64_t mask) {
  // Also reached when the cast to CResidue in SetColorTarget fails.
  if (!r) return slot::kMonochrome;
  // The order decides when several bits are set: residue, then secondary structure, then strand.
  // An m_type of 2 gives 54 + 2 = 56 for a residue and 75 + 2 = 77 for a nucleotide.
  if (mask & show::kByResidue) return (nucleotide ? slot::kFirstNucleotide : slot::kFirstResidue) + r->m_type;
  if (mask & show::kBySecondaryStructure) return slot::kFirstSecondary + r->m_secondary;
  if (mask & show::kByStrand) return slot::kFirstStrand + r->m_strand;
  return slot::kMonochrome;
}

int atom_slot(const dz::CEntity* e) {
  const auto* c = dynamic_cast<const dz::CCenter*>(e);
  // The index must be in range before GetAtom is called; an entity that fails a check gets no
  // slot.
  if (!c || !c->m_molecule || c->m_index < 0 || c->m_index >= c->m_molecule->NumberOfAtoms()) return slot::kNone;
  // A z of 6 gives slot 81 + 6 = 87.
  return slot::kFirstElement + c->m_molecule->GetAtom(c->m_index).z;
}

int constraint_slot(const dz::CEntity* e) {
  const auto* c = dynamic_cast<const dz::CConstraint*>(e);
  return c && c->m_steps != 0 ? slot::kDynamicConstraint : slot::kConstraint;
}
}  // namespace

const KindRow& KindOf(uint64_t w) {
  // Without this test a word with several bits would take the first row it touches.
  if (one_bit(w))
    for (size_t i = 0; i < kOtherRow; ++i)
      if (kKindTable[i].kinds & w) return kKindTable[i];
  return kKindTable[kOtherRow];
}

ColorTarget SetColorTarget(uint64_t w, dz::CEntity* e, uint64_t mask) {
  const ColorTarget background{slot::kBackground, false, nullptr};
  // The three colour-only kinds have slots that stand alone, so they need no entity.
  if (!e && w != kind::kHighlight && w != kind::kHitPreview && w != kind::kFragmentPreview) return background;
  switch (w) {
    case kind::kAtom: return {atom_slot(e), false, e};
    case kind::kBond: return mask & show::kBallAndSpoke ? ColorTarget{slot::kBond, false, e} : background;
    case kind::kSurface:
    case kind::kSlice: {
      const int c = SurfaceClass(e);
      // The class is added to the first surface slot, so class 2 gives 7 + 2 = 9.
      return c >= 0 && c <= 2 ? ColorTarget{slot::kSurfaceClass0 + c, false, e} : background;
    }
    case kind::kPoint: return {slot::kPoint, false, e};
    case kind::kPlane: return {slot::kPlane, false, e};
    case 0x80:
    case 0x100:
    case 0x200: return {constraint_slot(e), false, e};
    case kind::kReaction: return {slot::kReaction, false, e};
    case kind::kPeptide: return {residue_slot(dynamic_cast<dz::CResidue*>(e), false, mask), false, e};
    case kind::kNucleotide: return {residue_slot(dynamic_cast<dz::CResidue*>(e), true, mask), false, e};
    case kind::kCurve:
    case kind::kPlot: return {slot::kNone, true, e};
    case kind::kHighlight: return {slot::kHighlight, false, nullptr};
    case kind::kHitPreview: return {slot::kHitPreview, false, nullptr};
    case kind::kFragmentPreview: return {slot::kFragmentPreview, false, nullptr};
    default: return background;
  }
}

ColorTarget StyleTarget(dz::CEntity* e, uint64_t mask) {
  if (!e) return {};
  const uint64_t w = e->GetKind();
  switch (w) {
    // Unlike SetColorTarget, this gives the bond slot whatever the display mask says.
    case kind::kBond: return {slot::kBond, false, e};
    case kind::kSurface:
    case kind::kSlice: {
      const int c = SurfaceClass(e);
      // Any class other than 0 or 1 takes the third slot here, where SetColorTarget would answer
      // with the background.
      return {c == 0 ? slot::kSurfaceClass0 : c == 1 ? slot::kSurfaceClass1 : slot::kSurfaceClass2, false, e};
    }
    case kind::kCurve:
    case kind::kPlot: return {slot::kNone, true, e};
    case kind::kHighlight:
    case kind::kHitPreview:
    case kind::kFragmentPreview: return {};
    default: {
      const ColorTarget t = SetColorTarget(w, e, mask);
      // Kinds the Set Color dialog sends to the background have no slot here.
      if (t.slot == slot::kBackground) return {};
      return t;
    }
  }
}

}  // namespace ov::benchtop
