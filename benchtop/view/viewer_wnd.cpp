/*
 * Draws the scene of the open documents into an OpenGL child widget and turns mouse and key input
 * into picks, selections and changes to documents or zoom. A repaint request reaches Redraw, which
 * makes the context current, loads the projection and passes through Render and draw_frame to
 * draw_scene; picks run the same drawing in GL_SELECT mode, so what can be hit is what gets drawn.
 * A drag is first described as a ViewerAction and then carried out by apply. InitGL must have
 * created the surface, and Qt must have initialised its context, before MakeCurrent succeeds;
 * until then GL drawing and picking are skipped.
 */
#include "benchtop/view/viewer_wnd.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QUrl>
#include <chrono>
#include <cmath>

#include "benchtop/app/arbor_app.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/document/vecmat.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace gc = ov::platform::glcalls;

namespace {

// Kinds a rectangle never selects: surfaces (0x8), slices (0x10), curves,
// plots and the kinds 0x80000 and 0x1000000.
constexpr uint64_t kNotInRectangle = 0x1088818;
// Compared with the low half of an entity's kind when a drag decides whether it acts on a slice;
// the same bit is part of kNotInRectangle.
constexpr uint64_t kKindSlice = 0x10;

// The unpacked fourth component is dropped; callers use the colour as opaque.
void background(float& r, float& g, float& b) {
  float set = 0;
  dz::UnpackColor(dz::colorPrefs[dz::CColorPrefs::kBackground].m_color, r, g, b, set);
}

// Whether the platform makes OpenGL contexts (the offscreen one does not,
// and an OpenGL widget there cannot even be flushed).
bool opengl_available() {
  // The probe uses the same pixel format as the surface, so its success speaks for the context the
  // surface will ask for. It is destroyed on return.
  QOpenGLContext probe;
  probe.setFormat(dz::COpenGLContext::PixelFormat());
  if (!probe.create()) return false;
  gc::keep_loaded_libraries();
  return true;
}

// A size of zero or less falls back to 24 points, because QFont accepts only positive point sizes.
QFont label_font() {
  QFont font(QString::fromStdString(dz::miscPrefs.m_fontFamily));
  font.setPointSize(dz::miscPrefs.m_fontPoints > 0 ? dz::miscPrefs.m_fontPoints : 24);
  return font;
}

}  // namespace

// ---- the surface

CViewerSurface::CViewerSurface(CViewerWnd* owner) : QOpenGLWidget(owner), m_owner(owner) {
  // The format has to be set before Qt initialises the widget; a later change would not reach the
  // context.
  setFormat(dz::COpenGLContext::PixelFormat());
  // The mouse belongs to the window under it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Qt calls this with the new context current, ahead of the first paintGL.
void CViewerSurface::initializeGL() { m_owner->initialize_context(); }

void CViewerSurface::paintGL() { m_owner->Redraw(); }

// ---- the window

CViewerWnd::CViewerWnd(CMainFrame* main)
    : QWidget(main), m_pMain(main), m_pick(std::make_unique<dz::CPickRecord>()) {
  // With tracking on, moves arrive without a button held too, which keeps m_lastX and m_lastY
  // current between drags.
  setMouseTracking(true);
  // A steady clock, since its times are only subtracted from each other, for the frame limit and
  // the double-click test; a change of the system time must not disturb either.
  m_clock = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
}

CViewerWnd::~CViewerWnd() {
  // Destroy: the context's lists go with the surface's context.
  if (m_pSurface && m_bContextReady && m_pSurface->context()) {
    // Deleting the lists acts on the current context, so the surface's own one has to be current
    // around it.
    m_pSurface->makeCurrent();
    m_screen.Delete();
    m_pSurface->doneCurrent();
  }
  // m_screen is a member and dies with the window, so the global pointer must be moved off it or
  // it would dangle.
  if (dz::pGLC == &m_screen) dz::pGLC = dz::DefaultGLContext();
  qApp->removeEventFilter(this);
}

int64_t CViewerWnd::now() const { return m_clock(); }

// Where no context can be made, m_pSurface stays null and the window lives on with paintEvent
// filling the background. The filter sits on the application, so that key events reach eventFilter
// whichever widget has the focus.
void CViewerWnd::InitGL() {
  m_bGLReady = true;
  setAcceptDrops(true);
  qApp->installEventFilter(this);
  if (!m_pSurface && opengl_available()) {
    m_pSurface = new CViewerSurface(this);
    m_pSurface->setGeometry(rect());
    m_pSurface->show();
  }
}

// m_bContextReady is set last, so MakeCurrent refuses until the font and the rest of m_screen are
// initialised. A rejected format leaves it unset and nothing is drawn through GL.
void CViewerWnd::initialize_context() {
  if (!m_pSurface || !m_pSurface->context()) return;
  if (!dz::COpenGLContext::SetupPixelFormat(m_pSurface->context()->format())) return;
  dz::pGLC = &m_screen;
  m_screen.Init(label_font());
  m_bContextReady = true;
}

// The gate before GL work in this class. It also points dz::pGLC back at this window's context,
// which SetProjection and draw_scene read; on false a caller must make no GL calls.
bool CViewerWnd::MakeCurrent() {
  if (!m_pSurface || !m_bContextReady || !m_pSurface->isValid()) return false;
  m_pSurface->makeCurrent();
  dz::pGLC = &m_screen;
  return true;
}

// Sizes are in device pixels, the unit of the viewport and of the mouse points. A width of 701 at
// a ratio of 1.5 is 1051.5 and rounds to 1052.
int CViewerWnd::ClientWidth() const { return static_cast<int>(std::lround(width() * devicePixelRatioF())); }
int CViewerWnd::ClientHeight() const { return static_cast<int>(std::lround(height() * devicePixelRatioF())); }

std::vector<CArborDoc*> CViewerWnd::documents() const {
  CArborApp* app = GetArborApp();
  return app ? app->GetDocuments() : std::vector<CArborDoc*>{};
}

CArborDoc* CViewerWnd::active_document() const { return m_pMain ? m_pMain->GetActiveChildDoc() : nullptr; }

// The largest document radius as seen after zooming, 0 without documents. fmax passes over a NaN
// radius instead of spreading it.
double CViewerWnd::GetSceneRadius() const {
  double r = 0;
  for (const CArborDoc* doc : documents()) r = std::fmax(r, doc->GetRadius());
  return r * m_zoom;
}

// The mean of the documents' centroids, each weighted by the count GetCentroid returns. Counts 1
// at x = 0 and 3 at x = 4 give 12 / 4 = 3. Documents with no count are left out; if none remains,
// the result is the origin and the return value 0.
int CViewerWnd::GetSceneCentroid(double out[3]) const {
  double sum[3] = {0, 0, 0};
  int total = 0;
  for (const CArborDoc* doc : documents()) {
    double c[3] = {0, 0, 0};
    const int n = doc->GetCentroid(c);
    if (n <= 0) continue;
    for (int k = 0; k < 3; ++k) sum[k] += c[k] * n;
    total += n;
  }
  for (int k = 0; k < 3; ++k) out[k] = total > 0 ? sum[k] / total : 0.0;
  return total;
}

// ---- projection

void CViewerWnd::OrthoBox(int width, int height, double box[4]) {
  // The shorter side of the window spans -kOrthoHalfSize to kOrthoHalfSize and the longer side
  // grows in proportion, so shapes keep their aspect. For 800 x 400, a is 0.5 and the half width
  // becomes twice kOrthoHalfSize. Both sizes must be positive; SetProjection checks that.
  const double a = static_cast<double>(height) / width;
  if (a >= 1) {
    box[0] = -kOrthoHalfSize, box[1] = kOrthoHalfSize;
    box[2] = -kOrthoHalfSize * a, box[3] = kOrthoHalfSize * a;
  } else {
    box[0] = -kOrthoHalfSize / a, box[1] = kOrthoHalfSize / a;
    box[2] = -kOrthoHalfSize, box[3] = kOrthoHalfSize;
  }
}

// Fills m column by column, as glMultMatrixd reads it, so m[12] to m[14] are the translation. The
// clipping planes lie r in front of and behind kEyeDistance, so r must be above zero;
// SetProjection passes at least 1.
void CViewerWnd::ProjectionMatrix(bool perspective, int width, int height, double r, double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = 0;
  // A radius reaching the eye would put the near plane at or behind it, which a perspective divide
  // cannot take, hence the floor of 0.1. The orthographic branch needs no such floor.
  if (perspective) {
    // gluPerspective's matrix.
    const double zNear = std::fmax(kEyeDistance - r, 0.1), zFar = kEyeDistance + r;
    // Dividing by 360 instead of 180 halves the angle while converting it to radians. A field of
    // 90 degrees gives tan 45 = 1 and f = 1.
    const double f = 1.0 / std::tan(kFieldOfView * M_PI / 360.0);
    m[0] = f / (static_cast<double>(width) / height);
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    // Puts -z into w, so that the divide shrinks distant things; m[15] must stay 0 for this.
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
  } else {
    // glOrtho's matrix.
    double box[4];
    OrthoBox(width, height, box);
    const double zNear = kEyeDistance - r, zFar = kEyeDistance + r;
    m[0] = 2 / (box[1] - box[0]);
    m[5] = 2 / (box[3] - box[2]);
    // With the planes r either side of the eye distance, m[10] is -1 / r and m[14] is
    // -kEyeDistance / r, so a point at z = -kEyeDistance lands at depth 0, the middle of the
    // range.
    m[10] = -2 / (zFar - zNear);
    m[12] = -(box[1] + box[0]) / (box[1] - box[0]);
    m[13] = -(box[3] + box[2]) / (box[3] - box[2]);
    m[14] = -(zFar + zNear) / (zFar - zNear);
    m[15] = 1;
  }
}

void CViewerWnd::LoadProjection(const double m[16], bool pick, int x, int y, int pickWidth, int pickHeight, int width,
                                int height) {
  const gc::GlTable& gl = gc::gl();
  gl.Viewport(0, 0, width, height);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  // The pick matrix has to be multiplied in before the projection, so that it acts on projected
  // points and enlarges the picked box to the whole view. Mouse y runs down and GL's window y runs
  // up, hence height - y.
  if (pick) {
    GLint viewport[4] = {0, 0, width, height};
    gl.PickMatrix(x, height - y, pickWidth, pickHeight, viewport);
  }
  gl.MultMatrixd(m);
  gl.MatrixMode(GL_MODELVIEW);
}

// A size of -1 stands for the window's own client size. A size of zero or less returns early and
// leaves the previous projection loaded, which also keeps OrthoBox from dividing by zero.
void CViewerWnd::SetProjection(bool pick, int x, int y, int pickWidth, int pickHeight, int width, int height) {
  if (width == -1) width = ClientWidth();
  if (height == -1) height = ClientHeight();
  if (width <= 0 || height <= 0) return;
  double m[16];
  ProjectionMatrix(dz::miscPrefs.m_perspective != 0, width, height, std::fmax(GetSceneRadius(), 1.0), m);
  // The view is handed over without the pick matrix, which LoadProjection adds only on the GL
  // side.
  dz::pGLC->SetView(m, m_zoom);
  LoadProjection(m, pick, x, y, pickWidth, pickHeight, width, height);
}

// ---- drawing

void CViewerWnd::Render(bool pick, bool fullQuality) {
  CArborApp* app = GetArborApp();
  if (!app || !app->Get3DTemplate()) return;
  if (!pick) {
    // A frame closer than the interval to the last is dropped before its
    // time counts.
    const int64_t t = now();
    // Only animation is limited; other redraws always go through. A frame exactly kFrameInterval
    // after the last one is still dropped. Picks skip the test and leave m_lastFrame alone.
    if (m_bAnimating && t - m_lastFrame <= kFrameInterval) return;
    m_lastFrame = t;
  }
  draw_frame(pick, fullQuality, !pick);
}

// Shared by Render and RenderOffscreen. With screen false, the selection rectangle is left out and
// m_nFrames does not count the frame.
void CViewerWnd::draw_frame(bool pick, bool fullQuality, bool screen) {
  const gc::GlTable& gl = gc::gl();
  float r = 0, g = 0, b = 0;
  background(r, g, b);
  gl.ClearColor(r, g, b, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (dz::miscPrefs.m_stereo) {
    // Left eye in green and blue, right eye in red.
    m_stereoAngle = -kStereoHalfAngle;
    gl.ColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    draw_scene(fullQuality, pick);
    m_stereoAngle = kStereoHalfAngle;
    gl.ColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    // Both eyes share one depth buffer, and the left eye's depths would hide parts of the right
    // eye's view. The colours stay, as the mask keeps the two images in separate channels.
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    draw_scene(fullQuality, pick);
    m_stereoAngle = 0;
    // The mask also governs glClear, so it must be open again before the rectangle is drawn and
    // the next frame is cleared.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  } else {
    draw_scene(fullQuality, pick);
  }
  if (screen) {
    draw_selection_rectangle();
    ++m_nFrames;
  }
  gl.Finish();
}

void CViewerWnd::draw_scene(bool fullQuality, bool pick) {
  const gc::GlTable& gl = gc::gl();
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  // Vertices go through these in reverse: scaled by the zoom, turned by the stereo angle about the
  // scene's origin, then moved away from the eye. The angle is 0 outside stereo.
  gl.Translated(0, 0, -kEyeDistance);
  gl.Rotated(m_stereoAngle, 0, 1, 0);
  gl.Scaled(m_zoom, m_zoom, m_zoom);
  // Texts (plot labels) are glCallLists of their bytes in the label font.
  if (dz::pGLC->GetFontBase()) gl.ListBase(dz::pGLC->GetFontBase());
  CArborDoc* active = active_document();
  std::vector<CArborDoc*> drawn;
  // In a mode other than view mode or 0, the active document alone is drawn, and so it alone can
  // be picked.
  const int32_t mode = active ? active->GetActiveMoleculeState() : 0;
  if (active && mode != kViewMode && mode != 0)
    drawn = {active};
  else
    drawn = documents();
  // A document's drawing is non-zero whenever it drew something; it wants
  // the next frame only while it animates or its molecule minimises, and
  // only then does the window keep drawing at the frame limit.
  bool again = false;
  for (CArborDoc* doc : drawn) {
    // The push and pop keep one document's transforms from reaching the next.
    gl.PushMatrix();
    const bool wants = doc->DrawScene(fullQuality, pick) != 0;
    gl.PopMatrix();
    // Fetched after DrawScene, because an animating document may have stepped to another molecule
    // while drawing.
    const dz::CMolecule* m = doc->GetMolecule();
    if (wants && (doc->m_bAnimate || (m && m->MinimizeActive()))) again = true;
  }
  // Written by every pass, so in stereo the right eye's result stands. Redraw reads it to choose
  // the quality, Render for the frame limit and IdleStep to decide whether to go on.
  m_bAnimating = again;
  if (again && m_pMain) m_pMain->m_wndActionBar.Refresh();
}

void CViewerWnd::draw_selection_rectangle() {
  const auto& [left, top, right, bottom] = m_selection;
  // A press sets both corners to the same point, so a click without a rectangle drag draws
  // nothing.
  if (left == right && top == bottom) return;
  const gc::GlTable& gl = gc::gl();
  unsigned char bg[3];
  dz::ColorBytes(dz::colorPrefs[dz::CColorPrefs::kBackground].m_color, bg);
  gl.Disable(GL_LIGHTING);
  // The inverted background with the top bit set, so each channel is at least 128. A plain inverse
  // of mid-grey 128 would be 127 and hardly show; with the bit it becomes 255. A value of 200
  // gives 55, then 183.
  gl.Color3ub(static_cast<GLubyte>((255 - bg[0]) | 0x80), static_cast<GLubyte>((255 - bg[1]) | 0x80),
              static_cast<GLubyte>((255 - bg[2]) | 0x80));
  const int w = ClientWidth(), h = ClientHeight();
  gl.Viewport(0, 0, w, h);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  // Bottom is h and top is 0, so the corners can be used as mouse coordinates, one unit per device
  // pixel with y running down.
  gl.Ortho(0, w, h, 0, 1, -1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_DEPTH_TEST);
  gl.Enable(GL_LINE_STIPPLE);
  // Each pattern bit covers two pixels: three bits on and one off make dashes of six pixels with
  // gaps of two.
  gl.LineStipple(2, 0x7777);
  // Inside the pixels (the classic 0.375), so that each edge lies on one
  // row or column and no stipple step falls on a rasteriser tie.
  const auto at = [](int v) { return v + 0.375; };
  gl.Begin(GL_LINE_STRIP);
  gl.Vertex3d(at(left), at(top), 0);
  gl.Vertex3d(at(left), at(bottom), 0);
  gl.Vertex3d(at(right), at(bottom), 0);
  gl.Vertex3d(at(right), at(top), 0);
  gl.Vertex3d(at(left), at(top), 0);
  gl.End();
  // Depth test, stipple and lighting are put back because draw_frame does not set them for the
  // next frame. The projection stays changed; Redraw loads it afresh each time.
  gl.Enable(GL_DEPTH_TEST);
  gl.LineStipple(1, 0xFFFF);
  gl.Disable(GL_LINE_STIPPLE);
  gl.Enable(GL_LIGHTING);
}

void CViewerWnd::Redraw() {
  if (!MakeCurrent()) return;
  // m_bAnimating still holds the previous frame's answer here. m_bMoving is used up by this
  // redraw, so after a drag stops, the next redraw is at full quality unless something animates.
  const bool fullQuality = dz::miscPrefs.m_fullRedraw || (!m_bMoving && !m_bAnimating);
  m_bMoving = false;
  SetProjection(false, 0, 0, 0, 0);
  Render(false, fullQuality);
}

QImage CViewerWnd::RenderOffscreen(int width, int height) {
  // The context must be current before the framebuffer object is created. Each failure returns a
  // null image.
  if (width <= 0 || height <= 0 || !MakeCurrent()) return {};
  QOpenGLFramebufferObjectFormat format;
  // A framebuffer object has no depth buffer by default, and the scene would then be drawn without
  // hiding what lies behind.
  format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  QOpenGLFramebufferObject target(width, height, format);
  if (!target.isValid() || !target.bind()) return {};
  SetProjection(false, 0, 0, 0, 0, width, height);
  // Goes around Render, so the frame limit can neither drop this image nor be shifted by it. It is
  // still a real draw and steps an animating document.
  draw_frame(false, true, false);
  QImage image = target.toImage(true);  // rows from the top
  target.release();
  // Back to the window's own projection and frame buffer.
  QOpenGLFramebufferObject::bindDefault();
  m_pSurface->update();
  return image.convertToFormat(QImage::Format_RGB32);
}

// True as long as the scene animates. Counts up to 3 request no frame; from 4 on each call asks
// for one, and Render drops those that come too early.
bool CViewerWnd::IdleStep(long count) {
  if (!m_bAnimating) return false;
  if (count > 3) {
    ++m_nUpdateRequests;
    Invalidate();
  }
  return true;
}

void CViewerWnd::Invalidate() {
  update();
  if (m_pSurface) m_pSurface->update();
}

// With a surface, the picture comes from its own paintGL and this only passes the request on.
// Without one, the background colour is all there is to show.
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
  ClearSelection();
  // The surface is in no layout, so its size has to follow the window by hand.
  if (m_pSurface) m_pSurface->setGeometry(rect());
}

// ---- picking

void CViewerWnd::pick_at(int x, int y, unsigned keys) {
  // Hits and record are cleared first, so that without a context the callers see zero hits rather
  // than those of an earlier pick. Position, size and keys are filled in even then.
  m_nHits = 0;
  *m_pick = dz::CPickRecord{};
  m_pick->x = x, m_pick->y = y, m_pick->width = ClientWidth(), m_pick->height = ClientHeight();
  m_pick->keys = static_cast<int32_t>(keys);
  if (!MakeCurrent()) return;
  const gc::GlTable& gl = gc::gl();
  // GL wants the buffer before it enters select mode, and ignores InitNames outside that mode.
  gl.SelectBuffer(dz::CPickRecord::kBufferSize, m_pick->buffer);
  gl.RenderMode(GL_SELECT);
  gl.InitNames();
  SetProjection(true, x, y, kPickBox, kPickBox);
  Render(true, false);
  // Leaving select mode returns the number of hits, or -1 if the buffer overflowed.
  m_nHits = gl.RenderMode(GL_RENDER);
}

void CViewerWnd::OnLButtonDown(int x, int y, unsigned keys) {
  if (m_pMain) m_pMain->setFocus();
  CArborDoc* doc = active_document();
  if (doc)
    if (CDummyFrame* frame = doc->GetViewFrame()) frame->ActivateFrame();
  const int64_t t = now();
  // Judged by time alone, not by position; the press time is stored whether or not it completed a
  // double click.
  const bool doubleClick = t - m_lastLeftPress < QApplication::doubleClickInterval();
  m_lastLeftPress = t;
  m_bDragInactive = false;
  // Insert wins when both keys are held.
  if (m_bInsertHeld)
    keys |= kInsert;
  else if (m_bDeleteHeld)
    keys |= kDelete;
  pick_at(x, y, keys);
  dz::CPickFrame hit;
  const int h = dz::PickFilter(*m_pick, m_nHits, dz::kAllKinds, hit);
  m_lastX = x, m_lastY = y;
  m_selection = {x, y, x, y};
  doc = active_document();
  // Remembered to tell below whether this click changed the active molecule.
  dz::CMolecule* before = doc ? doc->GetMolecule() : nullptr;
  if (h != -1) {
    auto* frame = static_cast<ov::platform::window::CChildFrame*>(hit.frame);
    if (frame && m_pMain && frame != m_pMain->MDIGetActive()) {
      frame->ActivateFrame();
      doc = active_document();
    }
    // The document check keeps a molecule from being made active in a document it does not belong
    // to.
    if (doc && hit.molecule && doc == static_cast<CArborDoc*>(hit.document)) doc->SetActiveMolecule(hit.molecule);
  }
  // A click that switched molecules does no more than that. A miss leaves the molecule as it was,
  // so the document still receives the pick, with its hit count of 0.
  if (doc && doc->GetMolecule() == before) {
    const int changed = doubleClick ? doc->HandleDoublePick(*m_pick, m_nHits) : doc->HandlePick(*m_pick, m_nHits);
    if (changed) Invalidate();
  }
  Invalidate();
}

// Starts a new rectangle without picking, so the last pick record stays.
void CViewerWnd::OnRButtonDown(int x, int y, unsigned) {
  if (m_pMain) m_pMain->setFocus();
  m_bDragInactive = false;
  m_selection = {x, y, x, y};
}

void CViewerWnd::OnButtonUp(int, int, unsigned keys) {
  // While the other button is still down the gesture goes on; only the last release ends it.
  if (keys & (kLeft | kRight)) return;
  m_bDragInactive = true;
  m_bMoving = false;
  Invalidate();
  auto& [left, top, right, bottom] = m_selection;
  // Dragging left or up leaves the corners reversed. They are sorted in place, as
  // select_inside_rectangle needs positive sizes: 90 to 40 becomes 40 to 90.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left > 0) {
    select_inside_rectangle();
    dz::CPickFrame hit;
    dz::PickFilter(*m_pick, m_nHits, dz::kAllKinds, hit);
  }
  if (CArborDoc* doc = active_document()) {
    doc->RefreshFrame();
    doc->UpdateAllViews(nullptr);
  }
}

void CViewerWnd::select_inside_rectangle() {
  CArborDoc* doc = active_document();
  dz::CMolecule* m = doc ? doc->GetMolecule() : nullptr;
  const auto& [left, top, right, bottom] = m_selection;
  // The pick box takes a whole-pixel centre, so an odd width shifts it by half a pixel: 10 to 15
  // is centred on 12, not 12.5.
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  m_nHits = 0;
  *m_pick = dz::CPickRecord{};
  m_pick->x = cx, m_pick->y = cy, m_pick->width = ClientWidth(), m_pick->height = ClientHeight();
  if (!MakeCurrent()) return;
  const gc::GlTable& gl = gc::gl();
  gl.SelectBuffer(dz::CPickRecord::kBufferSize, m_pick->buffer);
  gl.RenderMode(GL_SELECT);
  gl.InitNames();
  SetProjection(true, cx, cy, right - left, bottom - top);
  Render(true, false);
  m_nHits = gl.RenderMode(GL_RENDER);
  // Tested only after GL is back in render mode, so that returning here cannot leave it selecting.
  if (!m) return;
  // An overflowed buffer (-1) holds no hit that can be trusted: none.
  std::vector<dz::CEntity*> list;
  for (int i = 0; i < m_nHits; ++i) {
    dz::CPickFrame hit;
    if (dz::PickIndex(*m_pick, m_nHits, i, hit) != 0) break;
    if (!(hit.kind & kNotInRectangle) && hit.molecule == m && hit.entity) list.push_back(hit.entity);
  }
  m->PushStackEntities(list);
}

// ---- moves

void CViewerWnd::OnMouseMove(int x, int y, unsigned keys) {
  // The first move only gives a starting point, since there is no earlier position to measure
  // from.
  if (m_lastX == -1) {
    m_lastX = x, m_lastY = y;
    return;
  }
  // Besides saving work, this keeps len above zero for the division in the rotation below.
  if (x == m_lastX && y == m_lastY) return;
  // dy is positive when the mouse moves up, against the window's y. The position is stored before
  // the inactive test, so a later drag does not start with a jump.
  const int dx = x - m_lastX, dy = m_lastY - y;
  m_lastX = x, m_lastY = y;
  if (m_bDragInactive) return;
  m_bMoving = true;
  CArborDoc* doc = active_document();
  if (!doc) return;
  const bool left = (keys & (kLeft | kRight)) == kLeft, right = (keys & (kLeft | kRight)) == kRight;
  const bool both = (keys & (kLeft | kRight)) == (kLeft | kRight);
  const bool alt = keys & kAlt, shift = keys & kShift, ctrl = keys & kCtrl;
  const int w = ClientWidth(), h = ClientHeight();
  // Translations are measured against the shorter side: a move across all of it gives
  // kTranslationExtent. The floor of 1 avoids dividing by zero.
  const double S = std::fmax(1, std::min(w, h));
  const double z = m_zoom;
  const int32_t mode = doc->GetActiveMoleculeState();
  const dz::CEntity* top = doc->GetMolecule() ? doc->GetMolecule()->GetTop() : nullptr;
  const uint64_t kind = top ? top->GetKind() : 0;
  // The entity on top of the molecule's stack decides what a drag acts on. The high half must be 0
  // as well, because a matching low half alone does not identify the kind.
  const bool slice = top && dz::KindLow(kind) == kKindSlice && dz::KindHigh(kind) == 0;
  const bool plot = top && (dz::KindLow(kind) == dz::kKindPlot || dz::KindLow(kind) == dz::kKindCurve) &&
                    dz::KindHigh(kind) == 0;
  ViewerAction a;
  // The branches are tried in order, and combinations that fit none, such as Alt with Shift, leave
  // the call at its initial value.
  if (left && alt && !shift && !ctrl) {
    a.call = ViewerAction::kRotateBond;
    a.factor = dy;
  } else if (right && alt && !shift && !ctrl) {
    a.call = ViewerAction::kTranslateBond;
    a.factor = dy * kTranslationExtent / S;
  } else if (left && !alt) {
    // With Shift the turn is about the viewing axis, by dy alone. Otherwise the axis lies in the
    // screen plane at right angles to the drag: dx = 3, dy = 4 gives len 5, axis (0.8, -0.6, 0)
    // and an angle of 5 times kRotationPerPixel.
    double axis[3] = {0, 0, 1}, angle = dy * kRotationPerPixel;
    if (!shift) {
      const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
      axis[0] = dy / len, axis[1] = -dx / len, axis[2] = 0;
      angle = len * kRotationPerPixel;
    }
    MatRotation(a.matrix, angle, axis[0], axis[1], axis[2]);
    if (ctrl) {
      a.call = mode == kViewMode ? ViewerAction::kRotateAllAbout : ViewerAction::kRotateSegment;
      if (a.call == ViewerAction::kRotateAllAbout) {
        // One centre per document, in the order of documents(), which apply relies on. Setting 0
        // uses the common centroid, 1 each document's own, and other values leave the origin.
        for (CArborDoc* d : documents()) {
          std::array<double, 3> c = {0, 0, 0};
          if (dz::miscPrefs.m_rotationCenter == 0)
            GetSceneCentroid(c.data());
          else if (dz::miscPrefs.m_rotationCenter == 1)
            d->GetCentroid(c.data());
          a.centres.push_back(c);
        }
      }
    } else if (slice) {
      a.call = ViewerAction::kRotateSlice;
      a.name = top->GetName();
    } else {
      a.call = plot ? ViewerAction::kRotatePlot : ViewerAction::kRotate;
    }
  } else if (right && !alt && shift) {
    // A factor around 1, so no vertical movement changes nothing.
    a.factor = dy * kScalePerPixel + 1;
    if (slice) {
      a.call = ViewerAction::kScaleSlice;
      a.name = top->GetName();
    } else {
      a.call = plot ? ViewerAction::kScalePlot : mode == kViewMode ? ViewerAction::kZoom : ViewerAction::kScale;
    }
  } else if (right && !alt && !shift) {
    const double tx = dx * kTranslationExtent / S, ty = dy * kTranslationExtent / S;
    // The scene is drawn scaled by the zoom, so the shift is divided by it to match the mouse: at
    // zoom 2 a tx of 1 becomes 0.5, which shows as 1. Plots take the undivided shift below.
    a.shift[0] = tx / z, a.shift[1] = ty / z;
    if (ctrl) {
      a.call = mode == kViewMode ? ViewerAction::kTranslateAll : ViewerAction::kTranslateSegment;
    } else if (slice) {
      a.call = ViewerAction::kTranslateSlice;
      a.name = top->GetName();
    } else if (plot) {
      a.call = ViewerAction::kTranslatePlot;
      a.shift[0] = tx, a.shift[1] = ty;
    } else {
      a.call = ViewerAction::kTranslate;
    }
  } else if (both && !alt && !ctrl) {
    a.call = ViewerAction::kRectangle;
    // Only the second corner moves, held inside the window when the mouse leaves it.
    m_selection[2] = std::clamp(x, 0, w);
    m_selection[3] = std::clamp(y, 0, h);
  }
  m_lastAction = a;
  apply(a, *doc);
  // Moves without a left or right button cause no redraw.
  if (left || right || both) {
    Invalidate();
  }
}

void CViewerWnd::apply(const ViewerAction& a, CArborDoc& doc) {
  // Used for changes to bonds, segments and all documents at once; the other actions leave the
  // action bar alone.
  const auto refresh = [&] {
    if (m_pMain) m_pMain->m_wndActionBar.Refresh();
  };
  switch (a.call) {
    case ViewerAction::kNone:
    case ViewerAction::kRectangle: break;
    case ViewerAction::kRotateBond:
      doc.RotateBond(a.factor);
      refresh();
      break;
    case ViewerAction::kTranslateBond:
      doc.TranslateBond(a.factor);
      refresh();
      break;
    case ViewerAction::kRotateAllAbout: {
      const std::vector<CArborDoc*> docs = documents();
      // Pairs documents with centres by index, and stops at the shorter list.
      for (size_t i = 0; i < docs.size() && i < a.centres.size(); ++i) docs[i]->RotateAllAbout(a.matrix, a.centres[i].data());
      refresh();
      break;
    }
    case ViewerAction::kRotateSegment:
      doc.RotateSegment(a.matrix);
      refresh();
      break;
    case ViewerAction::kRotateSlice: doc.RotateSlice(a.name, a.matrix); break;
    case ViewerAction::kRotatePlot: doc.RotatePlot(a.matrix); break;
    case ViewerAction::kRotate: doc.Rotate(a.matrix); break;
    case ViewerAction::kScaleSlice: doc.ScaleSlice(a.name, a.factor); break;
    case ViewerAction::kScalePlot: doc.ScalePlot(a.factor); break;
    // Zoom changes the view alone, while kScale below changes both the view and the document.
    case ViewerAction::kZoom: m_zoom *= a.factor; break;
    case ViewerAction::kScale:
      m_zoom *= a.factor;
      doc.Scale(a.factor);
      break;
    case ViewerAction::kTranslateAll:
      for (CArborDoc* d : documents()) d->TranslateAll(a.shift[0], a.shift[1]);
      refresh();
      break;
    case ViewerAction::kTranslateSegment:
      doc.TranslateSegment(a.shift[0], a.shift[1]);
      refresh();
      break;
    case ViewerAction::kTranslateSlice: doc.TranslateSlice(a.name, a.shift[0], a.shift[1]); break;
    case ViewerAction::kTranslatePlot: doc.TranslatePlot(a.shift[0], a.shift[1]); break;
    case ViewerAction::kTranslate: doc.Translate(a.shift[0], a.shift[1]); break;
  }
}

// ---- drops

void CViewerWnd::OnDropFiles(const std::vector<std::string>& paths) {
  CArborApp* app = GetArborApp();
  if (!app) return;
  for (const std::string& path : paths) {
    // The view mode command runs before each file, not just once for the drop.
    if (m_pMain) m_pMain->GetCommands().run(ID_VIEW_MODE);
    app->OpenFile(path);
  }
}

void CViewerWnd::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CViewerWnd::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  // URLs that are not local files are skipped, so a drop accepted on entry may still open nothing.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  OnDropFiles(paths);
}

// ---- the Qt events

unsigned CViewerWnd::MouseKeys(const QMouseEvent& event) {
  // Qt's buttons() is the state after the event: a release no longer contains the released button,
  // which OnButtonUp relies on to see whether another is still held.
  unsigned keys = 0;
  if (event.buttons() & Qt::LeftButton) keys |= kLeft;
  if (event.buttons() & Qt::RightButton) keys |= kRight;
  if (event.modifiers() & Qt::ShiftModifier) keys |= kShift;
  if (event.modifiers() & Qt::ControlModifier) keys |= kCtrl;
  if (event.modifiers() & Qt::AltModifier) keys |= kAlt;
  return keys;
}

QPoint CViewerWnd::DevicePoint(const QWidget& widget, const QMouseEvent& event) {
  // Floor picks the device pixel that contains the point, left of or above the window as well: 3
  // at a ratio of 1.5 is 4.5 and gives 4, while -0.5 gives -1.
  const QPointF p = event.position() * widget.devicePixelRatioF();
  return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

void CViewerWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint p = DevicePoint(*this, *event);
  const unsigned keys = MouseKeys(*event);
  if (event->button() == Qt::LeftButton)
    OnLButtonDown(p.x(), p.y(), keys);
  else if (event->button() == Qt::RightButton)
    OnRButtonDown(p.x(), p.y(), keys);
}

// Qt sends this in place of the second press, so without forwarding it OnLButtonDown would miss
// that press.
void CViewerWnd::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CViewerWnd::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = DevicePoint(*this, *event);
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) OnButtonUp(p.x(), p.y(), MouseKeys(*event));
}

void CViewerWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = DevicePoint(*this, *event);
  OnMouseMove(p.x(), p.y(), MouseKeys(*event));
}

bool CViewerWnd::eventFilter(QObject* watched, QEvent* event) {
  // Insert and Delete held, from the key events of any window.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool down = event->type() == QEvent::KeyPress;
    // Auto-repeat can deliver releases while the key is still down, which would clear the held
    // flags too early.
    if (!key->isAutoRepeat()) {
      if (key->key() == Qt::Key_Insert) m_bInsertHeld = down;
      if (key->key() == Qt::Key_Delete) m_bDeleteHeld = down;
    }
  }
  // The event is not consumed, so the focused widget still gets its Insert and Delete keys.
  return QWidget::eventFilter(watched, event);
}

}  // namespace ov::benchtop
