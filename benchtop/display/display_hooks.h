// What the colour editors and the property dialog ask of windows built
// elsewhere, through seams that do nothing by default and that tests
// record:
//   - the 3-D window's context reloads its material table after a colour
//     change (COpenGLContext::LoadMaterialLUT on pGLC, once that context
//     is the 3-D window's own);
//   - the previews of the model kit's fragment (kind 0x20000000) and of the
//     structure search's hit (0x2000000) are redrawn by their owners, who
//     register a redraw for their kind;
//   - the warning beep of a refused entry.
#pragma once

#include <cstdint>
#include <functional>

namespace ov::benchtop {

// Runs the registered material-table reload (nothing when none is).
void LoadMaterialLUT();
// Redraws the preview registered for the pseudo-kind, if any.
void RedrawPreview(uint64_t kindWord);
// QApplication::beep unless a test replaced it.
void WarningBeep();

namespace hooks {
void set_load_material_lut(std::function<void()> reload);
// A redraw for one of the two preview kinds; empty removes it.
void set_preview_redraw(uint64_t kindWord, std::function<void()> redraw);
void set_warning_beep(std::function<void()> beep);
}  // namespace hooks

}  // namespace ov::benchtop
