// A small OpenGL window that owns one molecule and shows it turnable,
// movable and zoomable with the mouse: the model kit's fragment about to be
// added, the structure search's hit.  It draws like the 3-D window on its
// one molecule, without documents, picking or selection.  Its users fill
// the molecule, then call FitToWindow and Redraw.
#pragma once

#include <QOpenGLWidget>
#include <cstdint>
#include <functional>

#include "benchtop/view/viewer_wnd.h"
#include "outside/davizo/glcontext.h"
#include "outside/davizo/molecule.h"

namespace ov::benchtop {

class CMoleculePreviewWnd : public QOpenGLWidget {
  Q_OBJECT

 public:
  static constexpr int kPickBox = 10;  // pixels
  // Key flags of the mouse handlers: the 3-D window's.
  static constexpr unsigned kLeft = CViewerWnd::kLeft, kRight = CViewerWnd::kRight, kShift = CViewerWnd::kShift,
                            kCtrl = CViewerWnd::kCtrl;

  explicit CMoleculePreviewWnd(QWidget* parent = nullptr);
  ~CMoleculePreviewWnd() override;

  // The label font and the colour word behind `background` (owned by the
  // user, read at every frame); the zoom starts at 1.  The context itself
  // is made when the window is first shown.
  void InitGL(const QFont& font, const uint32_t* background);
  bool MakeCurrent();
  void SetProjection(bool pick, int x, int y, int width = -1, int height = -1);
  void Render(bool pick, bool quality);
  // MakeCurrent, the projection of the whole client, Render at quality.
  void Redraw();
  // The zoom that makes the molecule fill the window; nothing without atoms.
  void FitToWindow();

  ov::davizo::CMolecule& GetMolecule() { return m_molecule; }
  double GetZoom() const { return m_zoom; }
  void SetZoom(double zoom) { m_zoom = zoom; }
  bool IsIdle() const { return m_bIdle; }
  ov::davizo::COpenGLContext& GetContext() { return m_context; }
  int ClientWidth() const;
  int ClientHeight() const;

  // The mouse in device pixels with the key flags above (the Qt events
  // come here; tests call them directly).  `keys` of a release holds the
  // buttons still down.
  void OnLButtonDown(int x, int y, unsigned keys);
  void OnRButtonDown(int x, int y, unsigned keys);
  void OnButtonUp(int x, int y, unsigned keys);
  void OnMouseMove(int x, int y, unsigned keys);

 signals:
  // A left press (or double click): the key flags and the point.
  void pressed(int flags, int x, int y);

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  ov::davizo::CMolecule m_molecule{""};
  ov::davizo::COpenGLContext m_context;
  QFont* m_font = nullptr;
  bool m_bContextReady = false;
  const uint32_t* m_pBackground = nullptr;
  double m_zoom = 1.0;
  int m_lastX = -1, m_lastY = -1;
  bool m_bIdle = true;
};

}  // namespace ov::benchtop
