/*
 * Keeps three replaceable callbacks in function-local statics, which the setters fill and the
 * three public calls run. An unset reload or redraw does nothing, while an unset beep falls back
 * to Qt's own.
 */
#include "benchtop/display/display_hooks.h"

#include <QApplication>
#include <map>

namespace ov::benchtop {

namespace {
// A function-local static is built on first use, so a hook can be set even from another file's
// static initialiser.
std::function<void()>& material_lut() {
  static std::function<void()> reload;
  return reload;
}
std::map<uint64_t, std::function<void()>>& previews() {
  static std::map<uint64_t, std::function<void()>> redraws;
  return redraws;
}
std::function<void()>& beep() {
  static std::function<void()> b;
  return b;
}
}  // namespace

void LoadMaterialLUT() {
  if (material_lut()) material_lut()();
}

void RedrawPreview(uint64_t kindWord) {
  const auto it = previews().find(kindWord);
  if (it != previews().end() && it->second) it->second();
}

void WarningBeep() {
  if (beep())
    beep()();
  else
    QApplication::beep();
}

namespace hooks {
void set_load_material_lut(std::function<void()> reload) { material_lut() = std::move(reload); }
void set_preview_redraw(uint64_t kindWord, std::function<void()> redraw) {
  if (redraw)
    previews()[kindWord] = std::move(redraw);
  else
    previews().erase(kindWord);
}
void set_warning_beep(std::function<void()> b) { beep() = std::move(b); }
}  // namespace hooks

}  // namespace ov::benchtop
