/*
 * Supplies the default colours, radii and general settings of the window program and lays values
 * from the key store over them. The constructors fill in the defaults; the store is read only when
 * GetFromRegistry is called with a title. The three classes share the one key that RegistryKey
 * builds, and tell their values apart by name. A value that is missing or of the wrong kind leaves
 * the member as it was, so a load is an overlay and not a reset. Only the general settings are
 * written back here.
 */
#include "outside/davizo/prefs.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "outside/davizo/element_table.h"
#include "platform/registry/registry.h"

namespace ov::davizo {

namespace reg = ov::platform::registry;

// Built during static initialisation, whose order between source files is not fixed, so another
// file's static objects must not rely on them in their constructors.
CMiscPrefs miscPrefs;
CColorPrefs colorPrefs;
CRadiiPrefs radiiPrefs;

namespace {
std::string home_folder() {
  // HOME counts only as an absolute path; when it is unset, empty or relative, the user database
  // is asked.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

void read_dword(const std::string& key, const char* name, int32_t& member) {
  // Stored words are unsigned. The cast undoes the one in PutToRegistry, so -1 is stored as
  // 0xFFFFFFFF and comes back as -1.
  if (const auto v = reg::read_dword(key, name)) member = static_cast<int32_t>(*v);
}

constexpr uint32_t rgb(int r, int g, int b) {
  // Red sits in the lowest byte and 0xFF on top marks a set colour: rgb(255, 128, 0) gives
  // 0xFF0080FF.
  return 0xFF000000u | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r);
}

// A palette for the numbered groups of slots (strands, residues, nucleotides).
constexpr uint32_t kPalette[] = {rgb(255, 80, 80),   rgb(80, 160, 255), rgb(80, 220, 80),  rgb(255, 200, 60),
                                 rgb(200, 100, 255), rgb(60, 220, 220), rgb(255, 140, 40), rgb(180, 180, 180)};
constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// A whole text that is a finite number in the "C" locale.
bool parse_number(const std::string& text, double& value) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  // from_chars stops at the first character it cannot use, so "1,2" and "1.6 " fail on the end
  // check. "nan" parses and is caught by isfinite.
  if (ec != std::errc() || at != end || !std::isfinite(v)) return false;
  value = v;
  return true;
}
}  // namespace

std::string CMiscPrefs::RegistryKey(const std::string& title) {
  return "Software\\Calverin\\" + title + "\\Preferences";
}

void CMiscPrefs::GetFromRegistry(const std::string& title) {
  const std::string key = RegistryKey(title);
  if (const auto folder = reg::read_text(key, "DefaultFolder")) m_defaultFolder = *folder;
  // Checked after the read, so a folder stored as empty text also falls back to the home folder.
  if (m_defaultFolder.empty()) m_defaultFolder = home_folder();
  read_dword(key, "CSDLink", m_csdLink);
  read_dword(key, "DatabaseFormats", m_databaseFormats);
  read_dword(key, "ToolbarStyle", m_toolbarStyle);
}

bool CMiscPrefs::PutToRegistry(const std::string& title) const {
  const std::string key = RegistryKey(title);
  // The chain stops at the first write that fails; values written before it stay stored.
  return reg::write_text(key, "DefaultFolder", m_defaultFolder) &&
         reg::write_dword(key, "CSDLink", static_cast<uint32_t>(m_csdLink)) &&
         reg::write_dword(key, "DatabaseFormats", static_cast<uint32_t>(m_databaseFormats)) &&
         reg::write_dword(key, "ToolbarStyle", static_cast<uint32_t>(m_toolbarStyle));
}

// ---- colour slots

CColorPrefs::CColorPrefs() : m_entries(kSlotCount) {
  const auto set = [this](int slot, const std::string& name, uint32_t color) {
    // Gives the current and the default colour the same value. Slots never passed to `set` (0 to
    // 5, 10, 14, 19) stay empty.
    m_entries[static_cast<size_t>(slot)] = CRGBColor{color, color, name};
  };
  set(6, "Highlight", rgb(255, 255, 0));
  set(7, "Surface", rgb(0, 128, 255));
  set(8, "Surface 2", rgb(255, 64, 64));
  set(9, "Surface 3", rgb(64, 255, 64));
  set(11, "Bond", rgb(160, 160, 160));
  set(12, "Plane", rgb(128, 128, 255));
  set(13, "Point", rgb(255, 0, 255));
  set(15, "Constraint", rgb(0, 255, 255));
  set(16, "Dynamic Constraint", rgb(255, 128, 0));
  set(17, "Reaction", rgb(255, 255, 255));
  set(kBackground, "Background", rgb(0, 0, 0));
  set(20, "Hit Background", rgb(0, 0, 0));
  set(21, "Fragment Background", rgb(0, 0, 0));
  set(22, "Ribbon", rgb(255, 255, 255));
  // 27 strands fill slots 23 to 49, right up to the structures at 50. The palette has eight
  // colours, so strand 9 repeats the first.
  for (int i = 0; i < 27; ++i)
    set(23 + i, "Strand " + std::to_string(i + 1), kPalette[static_cast<size_t>(i) % kPaletteSize]);
  const char* structures[] = {"Coil", "Helix", "Sheet", "Turn"};
  const uint32_t structureColors[] = {rgb(255, 255, 255), rgb(255, 64, 64), rgb(255, 255, 0), rgb(64, 128, 255)};
  for (int i = 0; i < 4; ++i) set(50 + i, structures[i], structureColors[i]);
  const char* residues[] = {"Unknown",    "Glycine",       "Alanine",    "Valine",        "Leucine",       "Isoleucine",
                            "Serine",     "Threonine",     "Cysteine",   "Methionine",    "Phenylalanine", "Tyrosine",
                            "Tryptophan", "Aspartic Acid", "Asparagine", "Glutamic Acid", "Glutamine",     "Arginine",
                            "Histidine",  "Lysine",        "Proline"};
  // Slot 54 is grey for unknown; i - 1 gives residue 1 the first palette colour.
  for (int i = 0; i < 21; ++i)
    set(54 + i, residues[i], i == 0 ? rgb(180, 180, 180) : kPalette[static_cast<size_t>(i - 1) % kPaletteSize]);
  const char* nucleotides[] = {"Unknown", "Adenine", "Guanine", "Thymine", "Cytosine", "Uracil"};
  // Five named nucleotides fit into the eight palette colours, so no wrap is needed.
  for (int i = 0; i < 6; ++i)
    set(75 + i, nucleotides[i], i == 0 ? rgb(180, 180, 180) : kPalette[static_cast<size_t>(i - 1)]);
  // The element count must not go beyond the 104 slots kept from 81 on, since `set` does not check
  // its index.
  for (int z = 0; z < kElementCount; ++z) set(kFirstAtom + z, kElementTable[z].name, kElementTable[z].color);
}

void CColorPrefs::GetFromRegistry(const std::string& title) {
  const std::string key = CMiscPrefs::RegistryKey(title);
  // Replaces only the current colour; the default stays as built.
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (const auto v = reg::read_dword(key, "Color" + std::to_string(slot)))
      m_entries[static_cast<size_t>(slot)].m_color = *v;
}

// ---- van der Waals radii

CRadiiPrefs::CRadiiPrefs() : m_radius(kCount), m_default(kCount) {
  for (int z = 0; z < kCount; ++z)
    m_radius[static_cast<size_t>(z)] = m_default[static_cast<size_t>(z)] = kElementTable[z].vdw_radius_ang;
}

void CRadiiPrefs::GetFromRegistry(const std::string& title) {
  const std::string key = CMiscPrefs::RegistryKey(title);
  for (int z = 0; z < kCount; ++z) {
    double v = 0;
    if (const auto text = reg::read_text(key, "Radius" + std::to_string(z)); text && parse_number(*text, v))
      m_radius[static_cast<size_t>(z)] = v;
  }
}

}  // namespace ov::davizo
