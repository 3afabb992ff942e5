#include "benchtop/view/viewer_wnd.h"

#include <QOpenGLContext>
#include <QPainter>

#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace {
// The background colour slot, as red, green and blue from 0 to 1.
void background(float& r, float& g, float& b) {
  float set = 0;
  ov::davizo::UnpackColor(ov::davizo::colorPrefs[ov::davizo::CColorPrefs::kBackground].m_color, r, g, b, set);
}

// Whether the platform makes OpenGL contexts (the offscreen one does not,
// and an OpenGL widget there cannot even be flushed).
bool opengl_available() {
  QOpenGLContext probe;
  if (!probe.create()) return false;
  ov::platform::glcalls::keep_loaded_libraries();
  return true;
}
}  // namespace

void CViewerSurface::paintGL() {
  float r = 0, g = 0, b = 0;
  background(r, g, b);
  const ov::platform::glcalls::GlTable& gl = ov::platform::glcalls::gl();
  gl.ClearColor(r, g, b, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

CViewerWnd::CViewerWnd(QWidget* parent) : QWidget(parent) {}

void CViewerWnd::InitGL() {
  if (!m_pSurface && opengl_available()) {
    m_pSurface = new CViewerSurface(this);
    m_pSurface->setGeometry(rect());
    m_pSurface->show();
  }
  m_bGLReady = true;
}

bool CViewerWnd::IdleStep(long) { return false; }

void CViewerWnd::paintEvent(QPaintEvent*) {
  if (m_pSurface) {
    m_pSurface->update();
    return;
  }
  float r = 0, g = 0, b = 0;
  background(r, g, b);
  QPainter(this).fillRect(rect(), QColor::fromRgbF(r, g, b));
}

void CViewerWnd::resizeEvent(QResizeEvent*) {
  if (m_pSurface) m_pSurface->setGeometry(rect());
}

}  // namespace ov::benchtop
