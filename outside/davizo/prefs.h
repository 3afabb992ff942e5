// The miscellaneous preferences of the main window (the global `miscPrefs`),
// kept under "Software\Calverin\<title>\Preferences" in the key store.
#pragma once

#include <cstdint>
#include <string>

namespace ov::davizo {

class CMiscPrefs {
 public:
  // Atomic charges a SYBYL mol2 export writes.
  enum ChargeKind { kChargeNone = 0, kChargeElectrostatic = 1, kChargeMulliken = 2, kChargeNatural = 3 };

  std::string m_productName;    // set by the program from its own texts, not stored
  std::string m_defaultFolder;  // where file dialogs start
  int32_t m_csdLink = 0;        // the structure-database link is enabled
  int32_t m_databaseFormats = 0;  // the reaction-database formats are offered
  int32_t m_toolbarStyle = 0;   // 0 text, 1 small, 2 medium, 3 large icons
  int32_t m_chargeChoice = kChargeNone;  // chosen for each export, not stored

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

}  // namespace ov::davizo
