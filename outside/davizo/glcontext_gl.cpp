// The parts of the OpenGL context that need Qt: the surface format and the
// label font's outlines, filled by GLU's tessellator into one display list
// per character code.
#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QSurfaceFormat>
#include <QTransform>
#include <deque>

#include "outside/davizo/glcontext.h"
#include "platform/glcalls/glcalls.h"

namespace ov::davizo {

namespace gc = ov::platform::glcalls;

QSurfaceFormat COpenGLContext::PixelFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(24);
  format.setSamples(0);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return format;
}

bool COpenGLContext::SetupPixelFormat(const QSurfaceFormat& made) {
  if (made.renderableType() != QSurfaceFormat::OpenGL) return false;
  if (made.redBufferSize() < 8 || made.greenBufferSize() < 8 || made.blueBufferSize() < 8) return false;
  if (made.depthBufferSize() < 16) return false;
  // A core profile has no fixed pipeline, no GLU drawing and no selection.
  return made.profile() != QSurfaceFormat::CoreProfile || made.majorVersion() < 3 ||
         (made.majorVersion() == 3 && made.minorVersion() == 0);
}

void COpenGLContext::Init(const QFont& font) {
  const gc::GlTable& gl = gc::gl();
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.ShadeModel(GL_SMOOTH);
  // One light along the view axis, set in eye coordinates so it stays there.
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  const float position[4] = {0, 0, 1, 0};
  const float none[4] = {0, 0, 0, 1};
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  gl.Lightfv(GL_LIGHT0, GL_POSITION, position);
  gl.Lightfv(GL_LIGHT0, GL_AMBIENT, none);
  gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  gl.Lightfv(GL_LIGHT0, GL_SPECULAR, none);
  gl.PopMatrix();
  gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  gl.Enable(GL_LIGHT0);
  gl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  gl.Enable(GL_COLOR_MATERIAL);
  // The zoom scales the model-view matrix, and with it the normals.
  gl.Enable(GL_NORMALIZE);
  LoadMaterialLUT();
  build_font(font);
  if (!m_activeSphereList) m_activeSphereList = gl.GenLists(1);
  if (m_activeSphereList) {
    gl.NewList(m_activeSphereList, GL_COMPILE);
    const float* mark = SlotMaterial(6);  // the highlight slot
    const unsigned char rgb[3] = {static_cast<unsigned char>(mark ? mark[0] * 255 + 0.5f : 255),
                                  static_cast<unsigned char>(mark ? mark[1] * 255 + 0.5f : 255),
                                  static_cast<unsigned char>(mark ? mark[2] * 255 + 0.5f : 0)};
    SetMaterial(rgb, nullptr);
    gl.EndList();
  }
  m_initialized = true;
}

void COpenGLContext::UpdateFont(const QFont& font) { build_font(font); }

void COpenGLContext::Delete() {
  const gc::GlTable& gl = gc::gl();
  if (m_fontBase) gl.DeleteLists(m_fontBase, kFontLists);
  if (m_activeSphereList) gl.DeleteLists(m_activeSphereList, 1);
  m_fontBase = 0;
  m_activeSphereList = 0;
  for (double& a : m_advance) a = 0.6;
  if (m_quadric) static_cast<const gc::GlTable*>(m_quadricTable)->DeleteQuadric(m_quadric);
  m_quadric = nullptr;
  m_initialized = false;
  if (pGLC == this) pGLC = DefaultGLContext();
}

namespace {

// The tessellator's callbacks draw through the call table; new vertices at
// crossings live until the character's polygon is done.
std::deque<std::array<GLdouble, 3>>* g_combined = nullptr;

void GLAPIENTRY tess_begin(GLenum mode) { gc::gl().Begin(mode); }
void GLAPIENTRY tess_end() { gc::gl().End(); }
void GLAPIENTRY tess_vertex(void* data) {
  const GLdouble* p = static_cast<const GLdouble*>(data);
  gc::gl().Vertex3d(p[0], p[1], p[2]);
}
void GLAPIENTRY tess_combine(GLdouble coords[3], void*[4], GLfloat[4], void** out) {
  g_combined->push_back({coords[0], coords[1], coords[2]});
  *out = g_combined->back().data();
}

}  // namespace

void COpenGLContext::build_font(const QFont& font) {
  const gc::GlTable& gl = gc::gl();
  if (!m_fontBase) m_fontBase = gl.GenLists(kFontLists);
  if (!m_fontBase) return;
  const QFontMetricsF metrics(font);
  const double unit = metrics.ascent() + metrics.descent();
  if (!(unit > 0)) return;
  // Qt's y runs down from the baseline; ours runs up, one unit the font's
  // height, the baseline at 0.
  const QTransform toUnits = QTransform::fromScale(1.0 / unit, -1.0 / unit);
  GLUtesselator* tess = gl.NewTess();
  if (tess) {
    gl.TessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<void (*)()>(tess_begin));
    gl.TessCallback(tess, GLU_TESS_END, reinterpret_cast<void (*)()>(tess_end));
    gl.TessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<void (*)()>(tess_vertex));
    gl.TessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<void (*)()>(tess_combine));
    gl.TessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gl.TessNormal(tess, 0, 0, 1);
  }
  for (int code = 0; code < kFontLists; ++code) {
    const QChar c(static_cast<char16_t>(code));  // Latin-1
    const bool printable = c.isPrint();
    m_advance[code] = printable ? metrics.horizontalAdvance(c) / unit : 0.0;
    gl.NewList(m_fontBase + static_cast<GLuint>(code), GL_COMPILE);
    if (printable && tess) {
      QPainterPath path;
      path.addText(0, 0, font, QString(c));
      const QList<QPolygonF> outlines = path.toSubpathPolygons(toUnits);
      if (!outlines.isEmpty()) {
        std::deque<std::array<GLdouble, 3>> points, combined;
        g_combined = &combined;
        gl.Normal3d(0, 0, 1);
        gl.TessBeginPolygon(tess, nullptr);
        for (const QPolygonF& outline : outlines) {
          gl.TessBeginContour(tess);
          // The polygon repeats its first point at the end: once is enough.
          qsizetype n = outline.size();
          if (n > 1 && outline.front() == outline.back()) --n;
          for (qsizetype i = 0; i < n; ++i) {
            const QPointF& p = outline[i];
            points.push_back({p.x(), p.y(), 0});
            gl.TessVertex(tess, points.back().data(), points.back().data());
          }
          gl.TessEndContour(tess);
        }
        gl.TessEndPolygon(tess);
        g_combined = nullptr;
      }
    }
    gl.Translated(m_advance[code], 0, 0);
    gl.EndList();
  }
  if (tess) gl.DeleteTess(tess);
}

}  // namespace ov::davizo
