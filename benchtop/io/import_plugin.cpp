/*
 * Finds three C functions in a shared library by name and calls them through stored pointers.
 * Every call first checks IsValid, since the pointers may be null, and gives 0 or does nothing
 * when it fails. One instance serves the whole program and is made on first use.
 */
#include "benchtop/io/import_plugin.h"

#include <cstring>
#include <memory>

#include "outside/davizo/services.h"

namespace ov::benchtop {

CImportPlugin::CImportPlugin(const std::string& path) : m_library(ov::platform::load_plugin(path)) {
  // An absent library does not set m_bError, so IsValid has to test loaded() as well.
  if (!m_library.loaded()) return;
  m_read = reinterpret_cast<ReadEntry>(m_library.symbol("GenericRead"));
  m_type = reinterpret_cast<TypeEntry>(m_library.symbol("GenericType"));
  m_close = reinterpret_cast<CloseEntry>(m_library.symbol("GenericClose"));
  if (!m_read || !m_type || !m_close) m_bError = true;
}

int CImportPlugin::GetType(const std::string& path) const { return IsValid() ? m_type(path.c_str()) : 0; }

int CImportPlugin::Read(const std::string& path, char* buffer, int size, char* name, int nameSize) const {
  if (!IsValid() || !buffer || !name || size <= 0 || nameSize <= 0) return 0;
  // The plug-in is outside code: what it leaves must still end as text.
  std::memset(buffer, 0, static_cast<size_t>(size));
  std::memset(name, 0, static_cast<size_t>(nameSize));
  const int result = m_read(path.c_str(), buffer, size, name, nameSize);
  buffer[size - 1] = '\0';
  name[nameSize - 1] = '\0';
  return result;
}

void CImportPlugin::Close() const {
  if (IsValid()) m_close();
}

namespace {
std::unique_ptr<CImportPlugin>& program_plugin() {
  static std::unique_ptr<CImportPlugin> plugin;
  return plugin;
}
}  // namespace

const CImportPlugin& GetImportPlugin() {
  auto& p = program_plugin();
  if (!p) p = std::make_unique<CImportPlugin>(ov::davizo::GETINSTALLPATH() + "/libqvext.so");
  return *p;
}

// Destroys the previous plug-in, so a reference taken earlier from GetImportPlugin must not be
// used after this.
void UseImportPlugin(const std::string& path) { program_plugin() = std::make_unique<CImportPlugin>(path); }

}  // namespace ov::benchtop
