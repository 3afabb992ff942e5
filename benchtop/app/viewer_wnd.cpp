/*
 * Paints by clearing to the background preference, unpacked anew at each repaint, so a changed
 * colour shows at the widget's next update.
 */
#include "benchtop/app/viewer_wnd.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"

namespace ov::benchtop {

CViewerWnd::CViewerWnd(QWidget* parent) : QOpenGLWidget(parent) {}

void CViewerWnd::InitGL() { m_bGLReady = true; }

bool CViewerWnd::IdleStep(long) { return false; }

void CViewerWnd::paintGL() {
  float r = 0, g = 0, b = 0, set = 0;
  ov::davizo::UnpackColor(ov::davizo::colorPrefs[ov::davizo::CColorPrefs::kBackground].m_color, r, g, b, set);
  QOpenGLFunctions* gl = context()->functions();
  // glClear fills with the colour current when it runs, so this comes first.
  gl->glClearColor(r, g, b, 1.0f);
  gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace ov::benchtop
