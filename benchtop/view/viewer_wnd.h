// The 3-D window: the OpenGL window that fills the main frame's client area
// and draws every open 3-D document.  It sets up its OpenGL context through
// the core library (COpenGLContext), computes the projection, turns mouse
// drags into rotations, translations and scalings of the view, the
// molecules or the picked objects, picks with OpenGL's selection buffer,
// selects the objects inside a rectangle, opens dropped files and keeps
// animations to at most about 30 frames a second.
//
// The window itself is a plain widget; where the platform makes OpenGL
// contexts (a display) an OpenGL surface fills it and draws, and the mouse
// passes through the surface to the window.  On a platform without OpenGL
// (the offscreen one of the headless tests) the window paints the
// background colour itself and picks nothing; the mouse actions still run.
//
// Sizes, the pick point and the selection rectangle are in device pixels
// (logical pixels times the device pixel ratio), y from the top.
#pragma once

#include <QOpenGLWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/davizo/glcontext.h"
#include "outside/davizo/pick.h"

class QImage;

namespace ov::benchtop {

class CArborDoc;
class CMainFrame;
class CViewerWnd;

// The OpenGL surface of the 3-D window: its paint is the window's Redraw,
// the end of which is the buffer swap.
class CViewerSurface : public QOpenGLWidget {
 public:
  explicit CViewerSurface(CViewerWnd* owner);

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  CViewerWnd* m_owner;
};

// What one mouse move did, by the table of moves (the last one is kept for
// the tests and the script).
struct ViewerAction {
  enum Call {
    kNone,            // nothing matched (the window is still updated)
    kRotateBond,      // factor = angle
    kTranslateBond,   // factor = distance
    kRotateAllAbout,  // matrix, one centre per document
    kRotateSegment,   // matrix
    kRotateSlice,     // name, matrix
    kRotatePlot,      // matrix
    kRotate,          // matrix
    kScaleSlice,      // name, factor
    kScalePlot,       // factor
    kZoom,            // factor: the view's zoom only (View mode)
    kScale,           // factor: the zoom and the molecule (other modes)
    kTranslateAll,    // shift
    kTranslateSegment,
    kTranslateSlice,  // name, shift
    kTranslatePlot,   // shift, not divided by the zoom
    kTranslate,       // shift
    kRectangle,       // the selection rectangle grew
  };
  Call call = kNone;
  std::string name;
  double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double factor = 0;
  double shift[2] = {0, 0};
  std::vector<std::array<double, 3>> centres;
};

class CViewerWnd : public QWidget {
 public:
  // The window's constants.
  static constexpr double kEyeDistance = 28;      // the scene lies this far down -z
  static constexpr double kOrthoHalfSize = 7;     // of the shorter side
  static constexpr double kFieldOfView = 25;      // degrees, perspective
  static constexpr int kPickBox = 5;              // pixels
  static constexpr double kRotationPerPixel = 0.01;
  static constexpr double kScalePerPixel = 0.001;
  static constexpr double kTranslationExtent = 14;  // scene units per shorter side
  static constexpr double kStereoHalfAngle = 3;     // degrees
  static constexpr int64_t kFrameInterval = 32;     // ms, while animating

  // Key flags of the mouse handlers: the platform's buttons and keys, and
  // the window's own Alt, Delete and Insert bits.
  static constexpr unsigned kLeft = 0x1, kRight = 0x2, kShift = 0x4, kCtrl = 0x8;
  static constexpr unsigned kAlt = 0x20, kDelete = 0x100, kInsert = 0x200;

  explicit CViewerWnd(CMainFrame* main = nullptr);
  ~CViewerWnd() override;

  // Once, from the main frame's creation: the OpenGL surface where the
  // platform makes contexts; the window is ready.
  void InitGL();
  bool IsGLReady() const { return m_bGLReady; }
  // The OpenGL surface, or null on a platform without OpenGL (or before
  // InitGL).
  CViewerSurface* GetSurface() const { return m_pSurface; }
  // The surface's context is current and pGLC is the window's context;
  // false when there is no usable context.
  bool MakeCurrent();

  // The projection for a client of width x height device pixels (-1: the
  // client size); nothing when a side is not positive.  With `pick`, a pick
  // matrix of pickWidth x pickHeight at (x, y) in front of it.
  void SetProjection(bool pick, int x, int y, int pickWidth, int pickHeight, int width = -1, int height = -1);
  // One frame: with `pick` into the selection buffer only.
  void Render(bool pick, bool fullQuality);
  // The paint: MakeCurrent, SetProjection, Render.
  void Redraw();
  // The scene drawn at full quality into a width x height image, with the
  // same projection, in the window's context; a null image without OpenGL
  // or for a side that is not positive.
  QImage RenderOffscreen(int width, int height);
  // The application's idle step.
  bool IdleStep(long count);
  // Asks for a repaint (the surface covers the window, so it is the one
  // painted).
  void Invalidate();

  double GetSceneRadius() const;
  int GetSceneCentroid(double out[3]) const;
  double GetZoom() const { return m_zoom; }
  void SetZoom(double zoom) { m_zoom = zoom; }

  // The orthographic box for a client of width x height: (left, right,
  // bottom, top), half-size 7 on the shorter side.
  static void OrthoBox(int width, int height, double box[4]);
  // The projection matrix (column-major) of SetProjection for a scene of
  // radius r (at least 1 is the caller's business).
  static void ProjectionMatrix(bool perspective, int width, int height, double r, double m[16]);
  // Viewport (0, 0, width, height) and the projection m, with a pick matrix
  // of pickWidth x pickHeight at (x, y) in front of it when `pick`; back to
  // the model-view matrix.
  static void LoadProjection(const double m[16], bool pick, int x, int y, int pickWidth, int pickHeight, int width,
                             int height);

  // ---- the mouse, in device pixels with the key flags above (the Qt
  // events come here; the tests and the script call them directly).
  void OnLButtonDown(int x, int y, unsigned keys);
  void OnRButtonDown(int x, int y, unsigned keys);
  // `keys` holds the buttons still down after the release.
  void OnButtonUp(int x, int y, unsigned keys);
  void OnMouseMove(int x, int y, unsigned keys);
  // Each path, in order: the View command, then OpenFile.
  void OnDropFiles(const std::vector<std::string>& paths);
  // A Qt mouse event's key flags (buttons down, Shift, Ctrl, Alt) and its
  // point in device pixels; the preview window reads its events so too.
  static unsigned MouseKeys(const QMouseEvent& event);
  static QPoint DevicePoint(const QWidget& widget, const QMouseEvent& event);
  // Forgets the selection rectangle.
  void ClearSelection() { m_selection = {0, 0, 0, 0}; }

  // ---- state the tests and the script read
  const ViewerAction& GetLastAction() const { return m_lastAction; }
  const std::array<int, 4>& GetSelection() const { return m_selection; }
  bool IsAnimating() const { return m_bAnimating; }
  void SetAnimating(bool animating) { m_bAnimating = animating; }
  bool IsDragInactive() const { return m_bDragInactive; }
  int GetHitCount() const { return m_nHits; }
  const ov::davizo::CPickRecord& GetPickRecord() const { return *m_pick; }
  // Frames drawn into the screen (tests of the frame limit).
  int GetFrameCount() const { return m_nFrames; }
  // Repaints the idle step asked for.
  int GetUpdateRequests() const { return m_nUpdateRequests; }
  // The clock in milliseconds (steady by default; tests inject one).
  void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
  // The client size in device pixels.
  int ClientWidth() const;
  int ClientHeight() const;
  ov::davizo::COpenGLContext& GetContext() { return m_screen; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CViewerSurface;
  void initialize_context();
  void draw_frame(bool pick, bool fullQuality, bool screen);
  void draw_scene(bool fullQuality, bool pick);
  void draw_selection_rectangle();
  void pick_at(int x, int y, unsigned keys);
  void select_inside_rectangle();
  void apply(const ViewerAction& action, CArborDoc& doc);
  std::vector<CArborDoc*> documents() const;
  CArborDoc* active_document() const;
  int64_t now() const;

  CMainFrame* m_pMain;
  CViewerSurface* m_pSurface = nullptr;
  ov::davizo::COpenGLContext m_screen;
  bool m_bGLReady = false;
  bool m_bContextReady = false;
  std::array<int, 4> m_selection = {0, 0, 0, 0};  // left, top, right, bottom
  bool m_bAnimating = false;
  std::unique_ptr<ov::davizo::CPickRecord> m_pick;
  int m_nHits = 0;
  int m_lastX = -1, m_lastY = -1;
  double m_zoom = 1.0;
  double m_stereoAngle = 0;
  int64_t m_lastLeftPress = -1000000;
  int64_t m_lastFrame = -1000000;
  bool m_bInsertHeld = false, m_bDeleteHeld = false;
  bool m_bDragInactive = true;
  bool m_bMoving = false;
  int m_nFrames = 0;
  int m_nUpdateRequests = 0;
  ViewerAction m_lastAction;
  std::function<int64_t()> m_clock;
};

}  // namespace ov::benchtop
