/*
 * Adds font files from the installation's fonts folder to the running process, one for each Arial
 * Narrow or Courier New face the system lacks. Install records in the object's flags which faces
 * were present, and the destructor reads those flags to take out what was added. Both go through
 * one process-wide FontSystem, which SetFontSystem can replace.
 */
#include "benchtop/app/font_installer.h"

#include <QFontDatabase>
#include <QStringList>
#include <filesystem>
#include <map>

#include "platform/paths/paths.h"

namespace ov::benchtop {

namespace {

constexpr const char* kArialNarrowFile = "arialn.ttf";
constexpr const char* kCourierNewFile = "cour.ttf";
constexpr const char* kCourierNewBoldFile = "courbd.ttf";

// The font files this process added, by file name.
std::map<std::string, int>& added_fonts() {
  // Qt removes a font by the id it returned on adding, so that id is kept here.
  static std::map<std::string, int> added;
  return added;
}

CFontInstaller::FontSystem system_fonts() {
  CFontInstaller::FontSystem fonts;
  fonts.present = [](const std::string& family, int weight) {
    const QString name = QString::fromStdString(family);
    // Exact family names only: the font system would otherwise answer with a
    // substitute.
    if (!QFontDatabase::families().contains(name, Qt::CaseSensitive)) return false;
    // A family with Regular 400 and only an italic 700 does not count as having 700.
    for (const QString& style : QFontDatabase::styles(name))
      if (QFontDatabase::weight(name, style) == weight && !QFontDatabase::italic(name, style)) return true;
    return false;
  };
  fonts.add = [](const std::string& file) {
    const std::string path = ov::platform::join_path(ov::platform::install_dir(), "fonts/" + file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    // Qt returns -1 for a font it cannot load; with no entry stored, a later remove does nothing.
    if (id >= 0) added_fonts()[file] = id;
  };
  fonts.remove = [](const std::string& file) {
    const auto it = added_fonts().find(file);
    if (it == added_fonts().end()) return;
    QFontDatabase::removeApplicationFont(it->second);
    added_fonts().erase(it);
  };
  return fonts;
}

CFontInstaller::FontSystem& font_system() {
  static CFontInstaller::FontSystem fonts = system_fonts();
  return fonts;
}

}  // namespace

void CFontInstaller::SetFontSystem(FontSystem system) {
  // A system whose present is empty brings back the Qt one.
  font_system() = system.present ? std::move(system) : system_fonts();
}

void CFontInstaller::Install() {
  const FontSystem& fonts = font_system();
  // All three questions come before the first add, so the flags describe the fonts without this
  // call's additions.
  m_bCourierNew = fonts.present("Courier New", 400);
  m_bCourierNewBold = fonts.present("Courier New", 700);
  m_bArialNarrow = fonts.present("Arial Narrow", 400);
  if (!m_bArialNarrow) fonts.add(kArialNarrowFile);
  if (!m_bCourierNew) fonts.add(kCourierNewFile);
  if (!m_bCourierNewBold) fonts.add(kCourierNewBoldFile);
  m_bInstalled = true;
}

CFontInstaller::~CFontInstaller() {
  if (!m_bInstalled) return;
  const FontSystem& fonts = font_system();
  if (!m_bArialNarrow) fonts.remove(kArialNarrowFile);
  if (!m_bCourierNew) fonts.remove(kCourierNewFile);
  if (!m_bCourierNewBold) fonts.remove(kCourierNewBoldFile);
}

}  // namespace ov::benchtop
