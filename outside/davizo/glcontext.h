// The OpenGL context of a window that draws molecules, as the drawing code
// sees it through the global pGLC: the window's projection and zoom (the
// view scale), the label font as one display list per character code, the
// materials of the colour slots and the sphere and disk helpers.
//
// The drawing helpers here use the GL call table only, so this library
// stays free of Qt.  What needs Qt (the surface format check, the font's
// outlines) is the second library outside_davizo_gl: SetupPixelFormat,
// Init, UpdateFont and Delete are defined there (glcontext_gl.cpp).
//
// Text units: a font list draws its character one unit high (the font's
// ascent plus descent) from the baseline along +x; HeightGLString is 1 and
// WidthGLString the sum of the characters' advances in the same unit.  A
// context without a font (never Init-ed) measures every character 0.6
// units wide and draws no text.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QFont;
class QSurfaceFormat;

namespace ov::davizo {

class COpenGLContext {
 public:
  static constexpr int kFontLists = 256;  // one per character code

  COpenGLContext();
  ~COpenGLContext();
  COpenGLContext(const COpenGLContext&) = delete;
  COpenGLContext& operator=(const COpenGLContext&) = delete;

  // ---- outside_davizo_gl.  The format a window asks for: compatibility
  // profile (OpenGL 1.1, GLU and the selection buffer), 24-bit colour,
  // alpha, depth, no multisampling.
  static QSurfaceFormat PixelFormat();
  // Whether a context made has that format (colour, depth, alpha and a
  // profile with the fixed pipeline); false when it cannot draw our way.
  static bool SetupPixelFormat(const QSurfaceFormat& made);
  // In the current GL context: depth test; one directional light along the
  // view axis, global ambient 0.2, diffuse 0.8, no specular; colour
  // material; the font lists of `font`; the active-sphere list.
  void Init(const QFont& font);
  // The font lists again, for another font.
  void UpdateFont(const QFont& font);
  // Frees the lists and the quadric, in the current GL context.
  void Delete();

  // ---- the view.  The window copies its projection matrix (column-major,
  // as OpenGL keeps it) and its zoom here after each projection.
  double m_projection[16];
  double m_viewScale = 1.0;
  void SetView(const double projection[16], double zoom);
  bool IsInitialized() const { return m_initialized; }

  // ---- text.
  double HeightGLString() const { return 1.0; }
  double WidthGLString(const std::string& text) const;
  // The first of the font's lists (list base + character code), 0 without.
  GLuint GetFontBase() const { return m_fontBase; }
  // Draws the text from the current origin with the font lists (nothing
  // without them); the list base stays the font's.  The windows set the
  // list base to GetFontBase before they draw a frame, so that any
  // glCallLists of a text's bytes draws it in this font.
  void DrawGLString(const std::string& text) const;

  // ---- materials.  SetMaterial: the current colour and the front and back
  // ambient and diffuse material become `rgb` (`material`, when given, is
  // four floats of ambient-diffuse that replace it), no specular.
  // LoadMaterialLUT: the table of the colour slots' materials read again
  // from colorPrefs (after a colour edit); SlotMaterial gives slot's entry.
  void SetMaterial(const unsigned char rgb[3], const float* material) const;
  void LoadMaterialLUT();
  const float* SlotMaterial(int slot) const;

  // ---- shapes, lit, with normals.  DrawSphere: detail flag 1 draws finely
  // (24 slices), 0 coarsely (12); DrawFilledCircle: a disk of `radius` in
  // the xy plane about the origin; DrawCylinder: a tube from a to b.
  void DrawSphere(int detail, const double centre[3], double radius);
  void DrawFilledCircle(double radius);
  void DrawCylinder(const double a[3], const double b[3], double radius, int slices);
  // The display list of the active-molecule mark (its highlight material);
  // 0 before Init.
  GLuint m_activeSphereList = 0;

 private:
  GLUquadric* quadric();
  void build_font(const QFont& font);

  bool m_initialized = false;
  GLUquadric* m_quadric = nullptr;
  const void* m_quadricTable = nullptr;  // the call table that made it
  GLuint m_fontBase = 0;
  double m_advance[kFontLists];
  std::vector<std::array<float, 4>> m_materials;  // one per colour slot
};

// The current context; never null (a default one until a window makes its
// own current).
extern COpenGLContext* pGLC;
// The default context, which pGLC is before any window and again after the
// current one is deleted.
COpenGLContext* DefaultGLContext();

}  // namespace ov::davizo
