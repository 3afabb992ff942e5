// The label fonts of the 3-D window: Arial Narrow, Courier New and Courier
// New bold.  At start each one the system lacks is added to the program from
// <install>/fonts/<file> when that file exists, and it is taken away again
// when the installer goes (with the main frame).
#pragma once

#include <functional>
#include <string>

namespace ov::benchtop {

class CFontInstaller {
 public:
  // The font system's three operations, replaceable by tests: whether a
  // family (exact name) has a face of the weight (400 or 700) that is not
  // italic; add a font file (by its file name) to the program; take it away.
  struct FontSystem {
    std::function<bool(const std::string& family, int weight)> present;
    std::function<void(const std::string& file)> add;
    std::function<void(const std::string& file)> remove;
  };
  // The system's own (QFontDatabase), or what a test puts in its place;
  // empty restores the system's.
  static void SetFontSystem(FontSystem system);

  CFontInstaller() = default;
  ~CFontInstaller();
  CFontInstaller(const CFontInstaller&) = delete;
  CFontInstaller& operator=(const CFontInstaller&) = delete;

  // Finds which fonts are present and adds the others.
  void Install();

  // Presence flags, all false until Install finds the font.
  bool m_bArialNarrow = false;
  bool m_bCourierNew = false;
  bool m_bCourierNewBold = false;

 private:
  bool m_bInstalled = false;
};

}  // namespace ov::benchtop
