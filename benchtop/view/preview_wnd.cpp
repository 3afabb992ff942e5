/*
 * Draws one molecule in its own OpenGL widget and turns mouse drags into view changes. Rotation
 * and translation are applied to the molecule itself, while the zoom stays in the widget and
 * enters both the projection and the model matrix. The OpenGL set-up waits until Qt calls
 * initializeGL, and Redraw does nothing before then. Qt's mouse events are converted to device
 * pixels and key flags, then passed to handlers that share the last point and the idle flag.
 */
#include "benchtop/view/preview_wnd.h"

#include <QFont>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <cmath>

#include "benchtop/document/vecmat.h"
#include "benchtop/view/viewer_wnd.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace gc = ov::platform::glcalls;

CMoleculePreviewWnd::CMoleculePreviewWnd(QWidget* parent) : QOpenGLWidget(parent) {
  // QOpenGLWidget needs its format before it is first shown, since the context is created from it.
  setFormat(dz::COpenGLContext::PixelFormat());
  m_molecule.DeleteContents();
}

CMoleculePreviewWnd::~CMoleculePreviewWnd() {
  // Must happen here, with the context current, because the base class destructor takes the
  // context away. A window that was never shown has nothing to release.
  if (m_bContextReady && context()) {
    makeCurrent();
    m_context.Delete();
    doneCurrent();
  }
  delete m_font;
}

void CMoleculePreviewWnd::InitGL(const QFont& font, const uint32_t* background) {
  // Only the pointer is kept, so the colour word must outlive its use here, whereas the font is
  // copied. initializeGL reads that copy, so call this before the window is first shown.
  m_pBackground = background;
  delete m_font;
  m_font = new QFont(font);
  m_zoom = 1.0;
}

void CMoleculePreviewWnd::initializeGL() {
  // On a rejected format m_bContextReady stays false, so MakeCurrent keeps failing and Redraw
  // draws nothing.
  if (!dz::COpenGLContext::SetupPixelFormat(context()->format())) return;
  gc::keep_loaded_libraries();
  dz::pGLC = &m_context;
  m_context.Init(m_font ? *m_font : QFont());
  m_bContextReady = true;
}

bool CMoleculePreviewWnd::MakeCurrent() {
  if (!m_bContextReady || !isValid()) return false;
  makeCurrent();
  // pGLC is one pointer shared by the windows while each preview has its own m_context, so it must
  // be switched together with Qt's current context.
  dz::pGLC = &m_context;
  return true;
}

// Rounded to the nearest device pixel: a width of 101 at a ratio of 1.5 is 151.5 and gives 152.
int CMoleculePreviewWnd::ClientWidth() const { return static_cast<int>(std::lround(width() * devicePixelRatioF())); }
int CMoleculePreviewWnd::ClientHeight() const {
  return static_cast<int>(std::lround(height() * devicePixelRatioF()));
}

void CMoleculePreviewWnd::SetProjection(bool pick, int x, int y, int width, int height) {
  if (width == -1) width = ClientWidth();
  if (height == -1) height = ClientHeight();
  if (width <= 0 || height <= 0) return;
  // The radius is multiplied by the zoom because Render scales the model by it: radius 6 at zoom 2
  // passes 12. The floor of 1 covers an empty molecule or one tiny atom.
  double m[16];
  CViewerWnd::ProjectionMatrix(dz::miscPrefs.m_perspective != 0, width, height,
                               std::fmax(m_molecule.GetRadius() * m_zoom, 1.0), m);
  m_context.SetView(m, m_zoom);
  CViewerWnd::LoadProjection(m, pick, x, y, kPickBox, kPickBox, width, height);
}

void CMoleculePreviewWnd::Render(bool pick, bool quality) {
  const gc::GlTable& gl = gc::gl();
  float r = 0, g = 0, b = 0, set = 0;
  dz::UnpackColor(m_pBackground ? *m_pBackground : 0, r, g, b, set);
  gl.ClearColor(r, g, b, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // These two zeros fill the levels that the document's scene uses for its frame and document, so
  // the molecule's own names land on the same levels as there. Both are popped below.
  gl.PushName(0);
  gl.PushName(0);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  // OpenGL applies the last call first: points are scaled about the origin, then moved away from
  // the eye. At zoom 2, (3, 2, 0) becomes (6, 4, -kEyeDistance).
  gl.Translated(0, 0, -CViewerWnd::kEyeDistance);
  gl.Rotated(0, 0, 0, 1);
  gl.Scaled(m_zoom, m_zoom, m_zoom);
  if (m_context.GetFontBase()) gl.ListBase(m_context.GetFontBase());
  m_molecule.DrawScene(quality, pick, "");
  gl.PopName();
  gl.PopName();
  gl.Finish();
}

void CMoleculePreviewWnd::Redraw() {
  if (!MakeCurrent()) return;
  SetProjection(false, 0, 0);
  Render(false, true);
}

void CMoleculePreviewWnd::paintGL() { Redraw(); }

void CMoleculePreviewWnd::FitToWindow() {
  double x[2], y[2], z[2];
  if (m_molecule.NumberOfAtoms() == 0 || m_molecule.GetBounds(x, y, z) != 0) return;
  x[0] -= 0.5, x[1] += 0.5, y[0] -= 0.5, y[1] += 0.5;
  double box[4];  // left, right, bottom, top
  CViewerWnd::OrthoBox(std::max(ClientWidth(), 1), std::max(ClientHeight(), 1), box);
  // If the left edge is not clearly negative, the quotient would be negative or infinite, so the
  // search starts at 1e6 and the tests below reduce it. With a box of -8, 8, -6, 6 and bounds x -4
  // to 2, y -1.5 to 4, this gives 2; the top edge then lowers it to 1.5, and the margin to 1.425.
  double zoom = x[0] * 1e6 >= box[0] ? 1e6 : box[0] / x[0];
  if (zoom * x[1] > box[1]) zoom = box[1] / x[1];
  if (zoom * y[0] < box[2]) zoom = box[2] / y[0];
  if (zoom * y[1] > box[3]) zoom = box[3] / y[1];
  m_zoom = zoom * 0.95;
}

// ---- the mouse

void CMoleculePreviewWnd::OnLButtonDown(int x, int y, unsigned keys) {
  // -1 means no previous point, so the first move after a press only records where the drag
  // starts.
  m_lastX = -1;
  m_bIdle = false;
  emit pressed(static_cast<int>(keys), x, y);
}

void CMoleculePreviewWnd::OnRButtonDown(int, int, unsigned) {
  m_lastX = -1;
  m_bIdle = false;
}

void CMoleculePreviewWnd::OnButtonUp(int, int, unsigned keys) {
  // While the other button is still down the drag goes on from the last point.
  if (keys & (kLeft | kRight)) return;
  m_lastX = -1;
  m_bIdle = true;
}

void CMoleculePreviewWnd::OnMouseMove(int x, int y, unsigned keys) {
  if (m_bIdle) return;
  if (m_lastX == -1) {
    m_lastX = x, m_lastY = y;
    return;
  }
  if (x == m_lastX && y == m_lastY) return;
  // Window y grows downwards, so dy is reversed to make an upward drag positive.
  const int dx = x - m_lastX, dy = m_lastY - y;
  m_lastX = x, m_lastY = y;
  if (m_molecule.NumberOfAtoms() == 0) return;
  const unsigned buttons = keys & (kLeft | kRight);
  const bool shift = keys & kShift;
  if (buttons == kLeft) {
    double m[16];
    if (shift) {
      MatRotation(m, dy * CViewerWnd::kRotationPerPixel, 0, 0, 1);
    } else {
      const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
      // The axis lies in the screen plane at right angles to the drag: dx 3, dy 4 gives length 5
      // and axis (0.8, -0.6, 0). The length cannot be zero, as an unmoved point returned earlier.
      MatRotation(m, len * CViewerWnd::kRotationPerPixel, dy / len, -dx / len, 0);
    }
    m_molecule.DeltaRotate(m);
  } else if (buttons == kRight) {
    if (shift) {
      m_zoom *= dy * CViewerWnd::kScalePerPixel + 1;
    } else {
      // The shift is divided by the zoom because Render scales the molecule afterwards; a drag
      // thus moves the image equally far at any zoom. The minimum of 1 avoids dividing by zero in
      // an empty window.
      const double S = std::fmax(1, std::min(ClientWidth(), ClientHeight()));
      m_molecule.DeltaTranslate(dx * CViewerWnd::kTranslationExtent / S / m_zoom,
                                dy * CViewerWnd::kTranslationExtent / S / m_zoom);
    }
  } else {
    // With both buttons or neither down nothing has changed, so no repaint is requested.
    return;
  }
  if (isVisible()) update();
}

void CMoleculePreviewWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint p = CViewerWnd::DevicePoint(*this, *event);
  if (event->button() == Qt::LeftButton)
    OnLButtonDown(p.x(), p.y(), CViewerWnd::MouseKeys(*event));
  else if (event->button() == Qt::RightButton)
    OnRButtonDown(p.x(), p.y(), CViewerWnd::MouseKeys(*event));
}
// Qt sends a double click in place of the second press, so without this the second click would
// neither start a drag nor emit pressed.
void CMoleculePreviewWnd::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
void CMoleculePreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = CViewerWnd::DevicePoint(*this, *event);
  OnButtonUp(p.x(), p.y(), CViewerWnd::MouseKeys(*event));
}
void CMoleculePreviewWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = CViewerWnd::DevicePoint(*this, *event);
  OnMouseMove(p.x(), p.y(), CViewerWnd::MouseKeys(*event));
}

}  // namespace ov::benchtop
