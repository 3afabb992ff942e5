// The 3-D window's OpenGL context as the drawing code sees it through the
// global pGLC: the view scale (the window's zoom) and the metrics of the
// text it draws with its font lists.  The window sets the scale; the text
// metrics of this stand-in are those of a font one unit high whose
// characters are 0.6 units wide.
#pragma once

#include <string>

namespace ov::davizo {

class COpenGLContext {
 public:
  double m_viewScale = 1.0;
  double HeightGLString() const { return 1.0; }
  double WidthGLString(const std::string& text) const { return 0.6 * static_cast<double>(text.size()); }
};

// The current context; never null (a default one until a window sets its own).
extern COpenGLContext* pGLC;

}  // namespace ov::davizo
