// The text panes of the window programs (the job monitor's output pane, the
// main window's output view): their font, and printing their text on pages.
#pragma once

#include <vector>

class QFont;
class QPrinter;
class QTextDocument;

namespace ov::platform::window {

// The font of a text pane: the system's fixed font, 18 pixels, weight 500.
QFont text_pane_font();

// Prints `text` in `font` (its pixel size read on the screen's 96 dpi and
// scaled to the printer's): each page is the printable area cut to whole
// inches, the text inset by `margin_inches` on every side.  Pages break
// between lines, so a page starts at the first block whose top lies on it.
// Returns the character offset each page starts at; nothing is printed when
// the margins leave no room.
std::vector<int> print_text_pages(const QTextDocument& text, const QFont& font, QPrinter& printer,
                                  double margin_inches);

}  // namespace ov::platform::window
