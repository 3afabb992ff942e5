#include "outside/davizo/glcontext.h"

#include <cmath>

#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/glcalls/glcalls.h"

namespace ov::davizo {

namespace gc = ov::platform::glcalls;

namespace {
constexpr double kPlainAdvance = 0.6;  // a character's width without a font
}  // namespace

COpenGLContext::COpenGLContext() {
  for (int i = 0; i < 16; ++i) m_projection[i] = i % 5 == 0 ? 1.0 : 0.0;
  for (double& a : m_advance) a = kPlainAdvance;
}

COpenGLContext::~COpenGLContext() {
  // GLU's quadric is plain memory: it goes without a current context.  The
  // recorder's stand-in is nothing to free (and its record may be gone
  // already when the default context dies at the process's end).
  if (m_quadric && m_quadricTable == &gc::libgl_table()) gc::libgl_table().DeleteQuadric(m_quadric);
  if (pGLC == this) pGLC = DefaultGLContext();
}

void COpenGLContext::SetView(const double projection[16], double zoom) {
  for (int i = 0; i < 16; ++i) m_projection[i] = projection[i];
  m_viewScale = zoom;
}

double COpenGLContext::WidthGLString(const std::string& text) const {
  double width = 0;
  for (const char c : text) width += m_advance[static_cast<unsigned char>(c)];
  return width;
}

void COpenGLContext::DrawGLString(const std::string& text) const {
  if (!m_fontBase || text.empty()) return;
  const gc::GlTable& gl = gc::gl();
  gl.ListBase(m_fontBase);
  gl.CallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
}

void COpenGLContext::SetMaterial(const unsigned char rgb[3], const float* material) const {
  const gc::GlTable& gl = gc::gl();
  const float own[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
  static const float kNoSpecular[4] = {0, 0, 0, 1};
  gl.Color3ubv(rgb);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material ? material : own);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kNoSpecular);
}

void COpenGLContext::LoadMaterialLUT() {
  m_materials.assign(CColorPrefs::kSlotCount, {0, 0, 0, 1});
  for (int slot = 0; slot < CColorPrefs::kSlotCount; ++slot) {
    float set = 0;
    std::array<float, 4>& m = m_materials[static_cast<size_t>(slot)];
    UnpackColor(colorPrefs[slot].m_color, m[0], m[1], m[2], set);
    m[3] = 1.0f;
  }
}

const float* COpenGLContext::SlotMaterial(int slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= m_materials.size()) return nullptr;
  return m_materials[static_cast<size_t>(slot)].data();
}

GLUquadric* COpenGLContext::quadric() {
  // A quadric belongs to the table that made it: the recorder's stand-in must
  // never reach GLU, nor GLU's be lost when a test swaps the recorder in.
  if (m_quadric && m_quadricTable != &gc::gl()) {
    if (m_quadricTable == &gc::libgl_table()) gc::libgl_table().DeleteQuadric(m_quadric);
    m_quadric = nullptr;
  }
  if (!m_quadric) {
    m_quadric = gc::gl().NewQuadric();
    m_quadricTable = &gc::gl();
    if (m_quadric) gc::gl().QuadricNormals(m_quadric, GLU_SMOOTH);
  }
  return m_quadric;
}

void COpenGLContext::DrawSphere(int detail, const double centre[3], double radius) {
  GLUquadric* q = quadric();
  if (!q) return;
  const gc::GlTable& gl = gc::gl();
  gl.PushMatrix();
  gl.Translated(centre[0], centre[1], centre[2]);
  gl.Sphere(q, radius, detail ? 24 : 12, detail ? 16 : 8);
  gl.PopMatrix();
}

void COpenGLContext::DrawFilledCircle(double radius) {
  GLUquadric* q = quadric();
  if (!q) return;
  gc::gl().Normal3d(0, 0, 1);
  gc::gl().Disk(q, 0, radius, 24, 1);
}

void COpenGLContext::DrawCylinder(const double a[3], const double b[3], double radius, int slices) {
  GLUquadric* q = quadric();
  if (!q) return;
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length <= 0) return;
  const gc::GlTable& gl = gc::gl();
  gl.PushMatrix();
  gl.Translated(a[0], a[1], a[2]);
  // GLU's cylinder runs along +z: turn +z onto the bond, about z x d.
  const double c = d[2] / length;
  const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * 180.0 / M_PI;
  if (std::fabs(d[0]) + std::fabs(d[1]) > 1e-12 * length)
    gl.Rotated(angle, -d[1], d[0], 0);
  else if (c < 0)
    gl.Rotated(180, 1, 0, 0);
  gl.Cylinder(q, radius, radius, length, slices, 1);
  gl.PopMatrix();
}

namespace {
COpenGLContext& default_context() {
  static COpenGLContext context;
  return context;
}
}  // namespace

COpenGLContext* DefaultGLContext() { return &default_context(); }

COpenGLContext* pGLC = DefaultGLContext();

}  // namespace ov::davizo
