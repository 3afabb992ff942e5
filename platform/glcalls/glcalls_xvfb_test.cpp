// The libGL table on a real display (the test's own Xvfb with Mesa's
// software renderer): what goes through the table reaches GL, as pixels and
// as selection hits.
#include <gtest/gtest.h>

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <functional>
#include <vector>

#include "platform/glcalls/glcalls.h"
#include "platform/window/window_test_support.h"

namespace gc = ov::platform::glcalls;

namespace {

// A compatibility-profile widget that runs a drawing in its own context.
class Canvas : public QOpenGLWidget {
 public:
  Canvas() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    resize(100, 100);
  }
  std::function<void()> paint;

 protected:
  void paintGL() override {
    if (paint) paint();
  }
};

// One red point of 9 pixels at the centre, named 0x1234 under 0x77.
void draw_point() {
  const gc::GlTable& g = gc::gl();
  g.MatrixMode(GL_MODELVIEW);
  g.LoadIdentity();
  g.PointSize(9);
  g.Color3ub(255, 0, 0);
  g.PushName(0x77);
  g.PushName(0x1234);
  g.Begin(GL_POINTS);
  g.Vertex3d(0, 0, 0);
  g.End();
  g.PopName();
  g.PopName();
}

void projection(bool pick, int x, int y) {
  const gc::GlTable& g = gc::gl();
  GLint viewport[4];
  g.GetIntegerv(GL_VIEWPORT, viewport);
  g.MatrixMode(GL_PROJECTION);
  g.LoadIdentity();
  if (pick) g.PickMatrix(x, viewport[3] - y, 5, 5, viewport);
  g.Ortho(-1, 1, -1, 1, -1, 1);
}

}  // namespace

TEST(LibGL, DrawsAndPicksThroughTheTable) {
  ASSERT_EQ(&gc::gl(), &gc::libgl_table());
  Canvas canvas;
  canvas.show();
  ASSERT_TRUE(ov::testing::wait_until([&] { return canvas.isValid() && canvas.isVisible(); }, 10000));

  std::vector<GLubyte> centre(3, 0), corner(3, 0);
  GLenum error = 1;
  canvas.paint = [&] {
    const gc::GlTable& g = gc::gl();
    g.Viewport(0, 0, 100, 100);
    g.ClearColor(0, 0, 1, 1);
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    projection(false, 0, 0);
    draw_point();
    g.Finish();
    g.ReadPixels(50, 50, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, centre.data());
    g.ReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner.data());
    error = g.GetError();
  };
  canvas.update();
  ASSERT_TRUE(ov::testing::wait_until([&] { return error != 1; }, 10000));
  EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(centre, (std::vector<GLubyte>{255, 0, 0}));
  EXPECT_EQ(corner, (std::vector<GLubyte>{0, 0, 255}));

  // Picks: at the point one hit with both names, beside it none.
  canvas.makeCurrent();
  const auto pick = [&](int x, int y, std::vector<GLuint>& buffer) {
    const gc::GlTable& g = gc::gl();
    buffer.assign(64, 0);
    g.SelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    g.RenderMode(GL_SELECT);
    g.InitNames();
    projection(true, x, y);
    draw_point();
    return g.RenderMode(GL_RENDER);
  };
  std::vector<GLuint> buffer;
  EXPECT_EQ(pick(50, 50, buffer), 1);
  EXPECT_EQ(buffer[0], 2u);
  EXPECT_EQ(buffer[3], 0x77u);
  EXPECT_EQ(buffer[4], 0x1234u);
  EXPECT_EQ(pick(10, 10, buffer), 0);
  EXPECT_EQ(gc::gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
  canvas.doneCurrent();
}
