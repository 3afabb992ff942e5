// Stand-in of the 3-D window: the window that fills the main frame's client
// area, cleared to the background colour of the preferences (colour slot
// 18).  Where the platform has OpenGL (a display) it is drawn by an OpenGL
// surface; on one without (the offscreen platform) it paints the colour
// itself.  The 3-D window issue draws the documents here, with the
// projection, the mouse and the picking.
#pragma once

#include <QOpenGLWidget>
#include <QWidget>

namespace ov::benchtop {

// The OpenGL surface of the 3-D window.
class CViewerSurface : public QOpenGLWidget {
 public:
  explicit CViewerSurface(QWidget* parent) : QOpenGLWidget(parent) {}

 protected:
  void paintGL() override;
};

class CViewerWnd : public QWidget {
 public:
  explicit CViewerWnd(QWidget* parent = nullptr);

  // Once, from the main frame's creation: the OpenGL surface when the
  // platform can make contexts; the window is ready to draw.
  void InitGL();
  bool IsGLReady() const { return m_bGLReady; }
  // The OpenGL surface, or null on a platform without OpenGL.
  CViewerSurface* GetSurface() const { return m_pSurface; }
  // The application's idle step: FALSE, as nothing animates yet.
  bool IdleStep(long count);
  // Forgets the selection rectangle.
  void ClearSelection() { m_selection[0] = m_selection[1] = m_selection[2] = m_selection[3] = 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool m_bGLReady = false;
  CViewerSurface* m_pSurface = nullptr;
  int m_selection[4] = {0, 0, 0, 0};  // left, top, right, bottom; all 0 when none
};

}  // namespace ov::benchtop
