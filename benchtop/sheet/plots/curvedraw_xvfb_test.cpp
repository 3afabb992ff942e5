// A curve's drawing through libGL on the test's own Xvfb (Mesa's software
// renderer): a compatibility-profile context on an offscreen surface with a
// 400 x 400 framebuffer object, an orthographic box of plot units (-2..2 on
// x and y, 100 pixels a unit), lit as the 3-D window lights its scene.  The
// smooth surfaces are captured in GL_FEEDBACK mode and their vertices mapped
// back to plot units; the markers, the fitted line and a lit surface are
// read back as pixels (ORVANE_SHOT_DIR keeps the pictures to look at).
#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/curve.h"
#include "platform/glcalls/glcalls.h"
#include "platform/window/window_test_support.h"

namespace bt = ov::benchtop;
namespace gc = ov::platform::glcalls;

namespace {

constexpr int kSize = 400;
constexpr double kHalf = 2;    // the box's half size in plot units
constexpr double kDepth = 10;  // near and far at -10 and 10

double plane(double x, double y) { return 0.5 * x - 0.25 * y + 1; }

struct Cloud {
  std::vector<double> x, y, z;
  int n() const { return static_cast<int>(x.size()); }
};

// A 3 x 4 lattice on the plane, inside the box.
Cloud lattice() {
  Cloud c;
  for (double y : {-1.5, -0.5, 0.0, 1.0})
    for (double x : {-1.0, 0.0, 1.5}) {
      c.x.push_back(x);
      c.y.push_back(y);
      c.z.push_back(plane(x, y));
    }
  return c;
}

class CurveOnGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(&gc::gl(), &gc::libgl_table());
    // llvmpipe without rasterizer threads (read when the first context is
    // made): with them, LeakSanitizer's tracer crashed (signal 11) stopping
    // the threads at the end of the run in 4 of 8 parallel runs of the
    // sanitizer build; the pixels are the same either way.
    setenv("LP_NUM_THREADS", "0", 0);
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    m_context.setFormat(format);
    ASSERT_TRUE(m_context.create());
    m_surface.setFormat(m_context.format());
    m_surface.create();
    ASSERT_TRUE(m_context.makeCurrent(&m_surface));
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, QOpenGLFramebufferObject::Depth);
    ASSERT_TRUE(m_fbo->bind());
    const gc::GlTable& gl = gc::gl();
    gl.Viewport(0, 0, kSize, kSize);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-kHalf, kHalf, -kHalf, kHalf, -kDepth, kDepth);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // The window's lighting: one directional light along the view axis,
    // ambient 0.2, diffuse 0.8, the colour as the material.
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1}, diffuse[] = {0.8f, 0.8f, 0.8f, 1}, none[] = {0, 0, 0, 1};
    const GLfloat towardsViewer[] = {0, 0, 1, 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    gl.Enable(GL_DEPTH_TEST);
    gl.ClearColor(10 / 255.f, 20 / 255.f, 30 / 255.f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override {
    if (m_fbo) m_fbo->release();
    m_fbo.reset();
    m_context.doneCurrent();
  }

  // The pixel at (x, y) counted from the bottom left, as GL reads it.
  std::vector<int> pixel(int x, int y) {
    GLubyte rgb[3] = {0, 0, 0};
    gc::gl().Finish();
    gc::gl().ReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }
  static int pixel_of(double plotUnits) { return static_cast<int>(std::floor((plotUnits + kHalf) / (2 * kHalf) * kSize)); }

  // The picture for a person to look at.
  void keep(const std::string& name) {
    const char* dir = std::getenv("ORVANE_SHOT_DIR");
    const std::string path = (dir ? std::string(dir) : m_dir.path) + "/" + name;
    const QImage image = m_fbo->toImage();
    EXPECT_EQ(image.width(), kSize);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
  }

  // The triangles of a drawing in GL_FEEDBACK mode, their vertices mapped
  // back from window coordinates to plot units.
  std::vector<std::vector<std::array<double, 3>>> feedback(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(400000);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    gc::gl().RenderMode(GL_FEEDBACK);
    draw();
    const GLint used = gc::gl().RenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    std::vector<std::vector<std::array<double, 3>>> polygons;
    for (GLint i = 0; i < used;) {
      const auto token = static_cast<GLint>(buffer[i++]);
      if (token == GL_POLYGON_TOKEN) {
        const auto n = static_cast<GLint>(buffer[i++]);
        std::vector<std::array<double, 3>> polygon;
        for (GLint k = 0; k < n; ++k, i += 3) {
          const double px = buffer[i] / kSize * 2 * kHalf - kHalf;
          const double py = buffer[i + 1] / kSize * 2 * kHalf - kHalf;
          const double pz = -kDepth * (2 * buffer[i + 2] - 1);  // the box's depth back to eye z, which is plot z
          polygon.push_back({px, py, pz});
        }
        polygons.push_back(std::move(polygon));
      } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                 token == GL_COPY_PIXEL_TOKEN) {
        i += 3;
      } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        i += 6;
      } else if (token == GL_PASS_THROUGH_TOKEN) {
        i += 1;
      } else {
        ADD_FAILURE() << "feedback token " << token;
        break;
      }
    }
    return polygons;
  }

  QOpenGLContext m_context;
  QOffscreenSurface m_surface;
  std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
  ov::testing::TempFolder m_dir;
};

bt::CPlotAxis unit_axis() {
  bt::CPlotAxis a;
  a.scale = 1;
  a.offset = 0;
  return a;
}

}  // namespace

// 10 x 10 quadrilaterals a patch give 200 triangles (Mesa 22.3.6); every
// vertex lies on the plane; GL is left without an error and with its maps
// off.
TEST_F(CurveOnGL, SurfacesOfAPlaneLieOnIt) {
  const Cloud c = lattice();
  for (const auto& [type, patches] : {std::pair{10, 9}, std::pair{9, 6}}) {
    bt::CCurve curve("Surface", nullptr, "z");
    curve.SetIndex(1);
    curve.fitType = type;
    curve.axis.scale = 1;
  curve.axis.offset = 0;
    const auto triangles = feedback([&] {
      curve.Draw3D(c.n(), c.x.data(), c.y.data(), c.z.data(), c.z.data(), unit_axis(), unit_axis());
    });
    EXPECT_EQ(gc::gl().GetError(), static_cast<GLenum>(GL_NO_ERROR)) << type;
    EXPECT_FALSE(glIsEnabled(GL_MAP2_VERTEX_3));
    EXPECT_FALSE(glIsEnabled(GL_MAP2_NORMAL));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(triangles.size(), static_cast<size_t>(patches * 200)) << type;
    double worst = 0;
    for (const auto& t : triangles) {
      EXPECT_EQ(t.size(), 3u);
      for (const auto& v : t) worst = std::max(worst, std::fabs(v[2] - plane(v[0], v[1])));
    }
    EXPECT_LT(worst, 1e-5) << type;
    std::printf("fit type %d: %zu triangles, farthest vertex %.3g plot units off the plane\n", type, triangles.size(),
                worst);
  }
  // All x equal: no surface and no error.
  const double x[] = {1, 1, 1, 1}, y[] = {0, 1, 2, 3}, z[] = {0, 1, 0, 1};
  bt::CCurve flat("Flat", nullptr, "z");
  flat.fitType = 9;
  const auto none = feedback([&] { flat.Draw3D(4, x, y, z, z, unit_axis(), unit_axis()); });
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(gc::gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An XY curve of three points with Square markers and the linear fit, in
// palette colour 0 and unlit: the marker's centre exactly the colour, the
// fitted line's midpoint the colour, the background elsewhere.
TEST_F(CurveOnGL, MarkersAndTheFittedLineInPixels) {
  bt::CCurve curve("Curve1", nullptr, "y");
  curve.SetIndex(0);
  curve.fitType = 4;
  curve.axis.scale = 1;
  curve.axis.offset = 0;
  const double x[] = {-1, 0, 1}, y[] = {-1, 0.6, 1}, e[] = {1, 1, 1};
  unsigned char rgb[3];
  curve.GetColor(rgb);
  const gc::GlTable& gl = gc::gl();
  gl.Disable(GL_LIGHTING);
  gl.LineWidth(static_cast<GLfloat>(curve.lineWidth));
  gl.Color3ubv(rgb);
  curve.Draw(3, x, y, e, unit_axis());
  curve.DrawMarkers(3, x, y, e, unit_axis());
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  keep("curve_markers_fit.png");
  EXPECT_EQ(curve.equation, "y = +1x +0.2");
  // The first marker about plot (-1, -1): pixel (100, 100), 7.5 pixels across.
  EXPECT_EQ(pixel(100, 100), (std::vector<int>{255, 136, 136}));
  EXPECT_EQ(pixel(pixel_of(1), pixel_of(1)), (std::vector<int>{255, 136, 136}));
  // The line y = 0.2 + x at its midpoint x = 0: y = 0.2, pixel row 220
  // (the second marker sits 40 pixels higher).
  bool line = false;
  for (int row = 219; row <= 221; ++row) {
    const auto p = pixel(200, row);
    line = line || (std::abs(p[0] - 255) <= 3 && std::abs(p[1] - 136) <= 3 && std::abs(p[2] - 136) <= 3);
  }
  EXPECT_TRUE(line);
  EXPECT_EQ(pixel(200, 260), (std::vector<int>{255, 136, 136}));  // the second marker, at (0, 0.6)
  EXPECT_EQ(pixel(300, 100), (std::vector<int>{10, 20, 30}));     // away from the plot
}

// A lit surface of palette colour 1 (136, 255, 136): not the background at
// its centre, and green over red and blue.
TEST_F(CurveOnGL, ALitSurfaceIsDrawnInItsColour) {
  const Cloud c = lattice();
  bt::CCurve curve("Surface", nullptr, "z");
  curve.SetIndex(1);
  curve.fitType = 10;
  curve.axis.scale = 1;
  curve.axis.offset = 0;
  curve.Draw3D(c.n(), c.x.data(), c.y.data(), c.z.data(), c.z.data(), unit_axis(), unit_axis());
  EXPECT_EQ(gc::gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
  keep("smooth_surface.png");
  // The lattice spans x -1..1.5 and y -1.5..1: its centre (0.25, -0.25).
  const auto p = pixel(pixel_of(0.25), pixel_of(-0.25));
  EXPECT_NE(p, (std::vector<int>{10, 20, 30}));
  EXPECT_GT(p[1], p[0]);
  EXPECT_GT(p[1], p[2]);
  EXPECT_EQ(pixel(pixel_of(-1.8), pixel_of(1.8)), (std::vector<int>{10, 20, 30}));

  // A bump z = 1 - (x^2 + y^2)/4 over a 5 x 5 lattice, tilted 60 degrees
  // about x: its shading changes across the surface.
  Cloud bump;
  for (double y = -1.5; y <= 1.5; y += 0.75)
    for (double x = -1.5; x <= 1.5; x += 0.75) {
      bump.x.push_back(x);
      bump.y.push_back(y);
      bump.z.push_back(1 - (x * x + y * y) / 4);
    }
  curve.fitType = 9;
  const gc::GlTable& gl = gc::gl();
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl.PushMatrix();
  gl.Rotated(-60, 1, 0, 0);
  curve.Draw3D(bump.n(), bump.x.data(), bump.y.data(), bump.z.data(), bump.z.data(), unit_axis(), unit_axis());
  gl.PopMatrix();
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  keep("smooth_bump.png");
  const auto top = pixel(200, 200);
  EXPECT_GT(top[1], top[0]);
  // Brighter where the surface faces the light than at its edge.
  const auto edge = pixel(200, pixel_of(1.0));
  EXPECT_NE(edge, (std::vector<int>{10, 20, 30}));
  EXPECT_GT(top[1], edge[1]);
}
