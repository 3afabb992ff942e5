#include "outside/davizo/prefs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/registry/registry.h"

namespace ov::davizo {

namespace reg = ov::platform::registry;

CMiscPrefs miscPrefs;

namespace {
std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

void read_dword(const std::string& key, const char* name, int32_t& member) {
  if (const auto v = reg::read_dword(key, name)) member = static_cast<int32_t>(*v);
}
}  // namespace

std::string CMiscPrefs::RegistryKey(const std::string& title) { return "Software\\Calverin\\" + title + "\\Preferences"; }

void CMiscPrefs::GetFromRegistry(const std::string& title) {
  const std::string key = RegistryKey(title);
  if (const auto folder = reg::read_text(key, "DefaultFolder")) m_defaultFolder = *folder;
  if (m_defaultFolder.empty()) m_defaultFolder = home_folder();
  read_dword(key, "CSDLink", m_csdLink);
  read_dword(key, "DatabaseFormats", m_databaseFormats);
  read_dword(key, "ToolbarStyle", m_toolbarStyle);
}

bool CMiscPrefs::PutToRegistry(const std::string& title) const {
  const std::string key = RegistryKey(title);
  return reg::write_text(key, "DefaultFolder", m_defaultFolder) &&
         reg::write_dword(key, "CSDLink", static_cast<uint32_t>(m_csdLink)) &&
         reg::write_dword(key, "DatabaseFormats", static_cast<uint32_t>(m_databaseFormats)) &&
         reg::write_dword(key, "ToolbarStyle", static_cast<uint32_t>(m_toolbarStyle));
}

}  // namespace ov::davizo
