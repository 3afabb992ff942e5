// The preferences of the main window, kept under
// "Software\Calverin\<title>\Preferences" in the key store: the
// miscellaneous ones (the global `miscPrefs`), the colour slots
// (`colorPrefs`) and the van der Waals radii (`radiiPrefs`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/davizo/color.h"

namespace ov::davizo {

class CMiscPrefs {
 public:
  // Atomic charges a SYBYL mol2 export writes.
  enum ChargeKind { kChargeNone = 0, kChargeElectrostatic = 1, kChargeMulliken = 2, kChargeNatural = 3 };

  std::string m_productName;             // set by the program from its own texts, not stored
  std::string m_defaultFolder;           // where file dialogs start
  int32_t m_csdLink = 0;                 // the structure-database link is enabled
  int32_t m_databaseFormats = 0;         // the reaction-database formats are offered
  int32_t m_toolbarStyle = 0;            // 0 text, 1 small, 2 medium, 3 large icons
  int32_t m_chargeChoice = kChargeNone;  // chosen for each export, not stored
  // The 3-D window's view (the Preferences sheet writes them; not stored
  // yet): projection 1 perspective, 0 orthogonal; stereo passes; rotation
  // centre of a View-mode turn (0 the scene's, 1 each document's own, other
  // values the origin); full quality while the view moves.
  int32_t m_perspective = 1;
  int32_t m_stereo = 0;
  int32_t m_rotationCenter = 0;
  int32_t m_fullRedraw = 0;
  // The label font of the OpenGL windows: family and height in points.
  std::string m_fontFamily = "Sans";
  int32_t m_fontPoints = 24;

  // The key of the edition `title`.
  static std::string RegistryKey(const std::string& title);
  // Reads the stored values; a value that is missing (or of the wrong kind)
  // keeps what the member holds.  A default folder never stored is the
  // user's home folder.
  void GetFromRegistry(const std::string& title);
  // Stores the values; false when the key store could not be written.
  bool PutToRegistry(const std::string& title) const;
};

extern CMiscPrefs miscPrefs;

// The colour slots of the window program.  Slots by index: 6 highlight, 7-9
// surfaces by colour class, 11 bonds (ball and spoke), 12 planes, 13 points,
// 15 constraints, 16 dynamic constraints, 17 reactions, 18 the 3-D window's
// background, 20 and 21 the backgrounds of the hit and fragment previews, 22
// ribbons, 23 + strand, 50 + secondary structure (none, helix, sheet, turn),
// 54 + residue type (0 unknown, 1-20 as the model kit numbers them), 75 +
// nucleotide type (0 unknown, then A, G, T, C, U), 81 + atomic number (0 to
// 103).  Slots without a use have no name and no colour.
class CColorPrefs {
 public:
  static constexpr int kHighlight = 6;  // selected objects
  static constexpr int kBackground = 18;
  static constexpr int kFirstAtom = 81;
  static constexpr int kSlotCount = kFirstAtom + 104;

  // Every slot at its default.
  CColorPrefs();
  CRGBColor& operator[](int slot) { return m_entries.at(static_cast<size_t>(slot)); }
  const CRGBColor& operator[](int slot) const { return m_entries.at(static_cast<size_t>(slot)); }
  // Stored colours (dword values "Color<slot>" under the preferences' key)
  // replace the current ones; a slot without a stored value keeps its own.
  void GetFromRegistry(const std::string& title);
  // Every slot's current colour into its backup.
  void BackupColors() {
    for (CRGBColor& c : m_entries) c.m_backup = c.m_color;
  }

 private:
  std::vector<CRGBColor> m_entries;
};

extern CColorPrefs colorPrefs;

// The van der Waals radii of the elements 0 to 103, in Angstrom: the one in
// use and the default.
class CRadiiPrefs {
 public:
  static constexpr int kCount = 104;
  // Every radius at its default.
  CRadiiPrefs();
  double GetRadius(int z) const { return m_radius.at(static_cast<size_t>(z)); }
  double GetDefault(int z) const { return m_default.at(static_cast<size_t>(z)); }
  void SetRadius(int z, double radius_ang) { m_radius.at(static_cast<size_t>(z)) = radius_ang; }
  // Stored radii (text values "Radius<z>" under the preferences' key, numbers
  // in the "C" locale) replace the current ones; a value that is not wholly
  // a finite number is not used.
  void GetFromRegistry(const std::string& title);

 private:
  std::vector<double> m_radius, m_default;
};

extern CRadiiPrefs radiiPrefs;

}  // namespace ov::davizo
