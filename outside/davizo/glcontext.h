// The 3-D window's OpenGL context as the drawing code sees it through the
// global pGLC: the view scale (the window's zoom), the metrics of the text
// it draws with its font lists, its material, its spheres and filled
// circles, and the display list it runs before the active-molecule sphere.
// The window sets the scale; the text metrics of this stand-in are those of
// a font one unit high whose characters are 0.6 units wide.
//
// This build has no window context yet: SetMaterial, DrawSphere and
// DrawFilledCircle write a note to the GL recorder and draw nothing, and
// the sphere list is 0 (an empty list to GL).
#pragma once

#include <string>

namespace ov::davizo {

class COpenGLContext {
 public:
  double m_viewScale = 1.0;
  unsigned int m_sphereList = 0;  // run before the active-molecule sphere
  double HeightGLString() const { return 1.0; }
  double WidthGLString(const std::string& text) const { return 0.6 * static_cast<double>(text.size()); }

  // The material of lit drawing in the colour rgb; `material` is the
  // material record (null: the colour alone).
  void SetMaterial(const unsigned char rgb[3], const void* material = nullptr);
  // A sphere at (x, y, z); detail 1 draws it finer than 0.
  void DrawSphere(int detail, double x, double y, double z, double radius);
  // A filled circle of the radius about the origin in the z = 0 plane.
  void DrawFilledCircle(double radius);
};

// The current context; never null (a default one until a window sets its own).
extern COpenGLContext* pGLC;

}  // namespace ov::davizo
