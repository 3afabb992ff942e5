// The shared vocabulary of the display and property dialogs: what a kind
// word of a picked object is called and which Object Properties panel shows
// it, the display-mask bits they set or read, and the colour slots of
// `colorPrefs` by role, with the slot the Set Color dialog and the Style
// panel edit for a target.
#pragma once

#include <cstdint>

#include "outside/davizo/entity.h"

namespace ov::davizo {
class CEntity;
}

namespace ov::benchtop {

// ---- panels of the Object Properties dialog, by dialog resource
inline constexpr int IDD_EMPTY_PANEL = 416;
inline constexpr int IDD_INFO_PANEL = 315;
inline constexpr int IDD_SURFACE_PANEL = 316;
inline constexpr int IDD_ATOM_PANEL = 318;
inline constexpr int IDD_MOLECULE_PANEL = 319;
inline constexpr int IDD_CONSTRAINT_PANEL = 337;
inline constexpr int IDD_PLOT_PANEL = 345;
inline constexpr int IDD_CURVE_PANEL = 343;
inline constexpr int IDD_SCALE_PANEL = 430;
inline constexpr int IDD_RING_PANEL = 384;
inline constexpr int IDD_GROUP_PANEL = 387;
inline constexpr int IDD_BOND_PANEL = 386;
inline constexpr int IDD_PEPTIDE_PANEL = 437;
inline constexpr int IDD_NUCLEOTIDE_PANEL = 417;
inline constexpr int IDD_STYLE_PANEL = 439;
inline constexpr int IDD_REGRESSION_PANEL = 444;
inline constexpr int IDD_MOLECULE_UTILITIES_PANEL = 448;

// ---- kind words (one bit set; the high half holds the sub-kinds)
namespace kind {
using namespace ov::davizo;
inline constexpr uint64_t kBond = kKindBond;
inline constexpr uint64_t kAtom = kKindAtom;
inline constexpr uint64_t kSurface = kKindSurface;
inline constexpr uint64_t kSlice = kKindSlice;
inline constexpr uint64_t kPoint = kKindPoint;
inline constexpr uint64_t kConstraints = 0x80 | 0x100 | 0x200;
inline constexpr uint64_t kCurve = kKindCurve;
inline constexpr uint64_t kPlot = kKindPlot;
inline constexpr uint64_t kPlane = kKindPlane;
inline constexpr uint64_t kReaction = kKindReaction;
inline constexpr uint64_t kGroup = kKindGroup;
inline constexpr uint64_t kHighlight = 0x1000000;           // colour only
inline constexpr uint64_t kHitPreview = 0x2000000;          // the structure search's hit preview background
inline constexpr uint64_t kRing = kKindRing;
inline constexpr uint64_t kPeptide = kKindPeptide;
inline constexpr uint64_t kFragmentPreview = 0x20000000;    // the model kit's fragment preview background
inline constexpr uint64_t kNucleotide = kKindNucleotide;    // high 32
inline constexpr uint64_t kRegression = kKindRegression;    // high 64
}  // namespace kind

// One row of the kind table: the word (or words) it stands for, the caption
// word ("Atom "), and the panel that shows it (0: none).
struct KindRow {
  uint64_t kinds;
  const char* caption;
  int panel;
};

// The row of a kind word; a word that is not exactly one of the table's
// bits (none, several, or another) gives the last row: "Entity " and the
// empty panel.
const KindRow& KindOf(uint64_t kindWord);
inline const char* CaptionWord(uint64_t kindWord) { return KindOf(kindWord).caption; }
inline int PanelOf(uint64_t kindWord) { return KindOf(kindWord).panel; }

// ---- display-mask bits (CMolecule::GetShow and the document's Set/Clear/Toggle)
namespace show {
inline constexpr uint64_t kWire = 0x1, kBallAndWire = 0x2, kTube = 0x4, kBallAndSpoke = 0x8, kSpaceFilling = 0x10;
inline constexpr uint64_t kHide = 0x20;
inline constexpr uint64_t kModelStyleGroup = 0x0F40003F;  // a new model style clears all of these first
inline constexpr uint64_t kHydrogens = 0x40;
inline constexpr uint64_t kLabels = 0x80;
inline constexpr uint64_t kDipole = 0x100;
inline constexpr uint64_t kLabelElement = 0x200, kLabelMulliken = 0x400, kLabelElectrostatic = 0x800,
                          kLabelNatural = 0x1000, kLabelMassNumber = 0x2000, kLabelAtomLabel = 0x8000;
inline constexpr uint64_t kBondLabels = 0x10000, kConstraintLabels = 0x20000, kPointLabels = 0x40000,
                          kPlaneLabels = 0x80000, kReactionLabels = 0x100000;
inline constexpr uint64_t kLabelChirality = 0x200000, kLabelAtomType = 0x800000;
inline constexpr uint64_t kRibbons = 0x10000000, kBeads = 0x20000000, kMonochrome = 0x40000000,
                          kByResidue = 0x80000000;
inline constexpr uint64_t kBySecondaryStructure = uint64_t{0x1} << 32, kByStrand = uint64_t{0x2} << 32,
                          kRibbonsShown = uint64_t{0x4} << 32, kConstraintsShown = uint64_t{0x8} << 32,
                          kFrozenShown = uint64_t{0x10} << 32, kPointsShown = uint64_t{0x20} << 32,
                          kPlanesShown = uint64_t{0x40} << 32, kReactionsShown = uint64_t{0x80} << 32,
                          kRibbonLines = uint64_t{0x200} << 32, kResidueLabels = uint64_t{0x400} << 32,
                          kLabelStrandResidue = uint64_t{0x800} << 32, kLabelGroupExtra = uint64_t{0x2000} << 32;
// At most one of these is set.
inline constexpr uint64_t kAtomLabelGroup = kLabelElement | kLabelMulliken | kLabelElectrostatic | kLabelNatural |
                                            kLabelMassNumber | kLabelAtomLabel | kLabelChirality | kLabelAtomType |
                                            kLabelStrandResidue | kLabelGroupExtra;
inline constexpr uint64_t kAll = ~uint64_t{0};
}  // namespace show

// ---- colour slots of colorPrefs
namespace slot {
inline constexpr int kHighlight = 6;
inline constexpr int kSurfaceClass0 = 7, kSurfaceClass1 = 8, kSurfaceClass2 = 9;
inline constexpr int kBond = 11, kPlane = 12, kPoint = 13, kConstraint = 15, kDynamicConstraint = 16,
                     kReaction = 17, kBackground = 18, kHitPreview = 20, kFragmentPreview = 21, kMonochrome = 22;
inline constexpr int kFirstStrand = 23, kFirstSecondary = 50, kFirstResidue = 54, kFirstNucleotide = 75,
                     kFirstElement = 81;
inline constexpr int kNone = -1;
}  // namespace slot

// What a colour editor edits for a target: a slot of colorPrefs (or none),
// whether the entity is edited itself (the own colour of a curve or plot),
// and the entity (null when the slot stands alone).
struct ColorTarget {
  int slot = slot::kNone;
  bool ownColor = false;
  ov::davizo::CEntity* entity = nullptr;
};

// The Set Color dialog's choice for kind word `kindWord` (0 or an unknown
// kind: the background) with the molecule's display mask `mask`.
ColorTarget SetColorTarget(uint64_t kindWord, ov::davizo::CEntity* entity, uint64_t mask);
// The Style panel's choice for the picked entity (null: nothing).
ColorTarget StyleTarget(ov::davizo::CEntity* entity, uint64_t mask);

}  // namespace ov::benchtop
