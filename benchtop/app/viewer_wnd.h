// Stand-in of the 3-D window: the OpenGL window that fills the main frame's
// client area, cleared to the background colour of the preferences (colour
// slot 18).  The 3-D window issue draws the documents here, with the
// projection, the mouse and the picking.
#pragma once

#include <QOpenGLWidget>

namespace ov::benchtop {

class CViewerWnd : public QOpenGLWidget {
 public:
  explicit CViewerWnd(QWidget* parent = nullptr);

  // Once, from the main frame's creation: the window is ready to draw.
  void InitGL();
  bool IsGLReady() const { return m_bGLReady; }
  // The application's idle step: FALSE, as nothing animates yet.
  bool IdleStep(long count);
  // Forgets the selection rectangle.
  void ClearSelection() { m_selection[0] = m_selection[1] = m_selection[2] = m_selection[3] = 0; }

 protected:
  void paintGL() override;

 private:
  bool m_bGLReady = false;
  int m_selection[4] = {0, 0, 0, 0};  // left, top, right, bottom; all 0 when none
};

}  // namespace ov::benchtop
