// The document's scene drawn for real, through libGL, into an OpenGL
// widget on the test's own Xvfb (Mesa's software renderer): the plot's frame
// in its pixels, and a GL_SELECT pick on a curve's marker whose names map
// back to the objects.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <algorithm>
#include <functional>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "platform/glcalls/glcalls.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace gc = ov::platform::glcalls;

namespace {

constexpr int kSize = 700;

// A compatibility-profile widget as the 3-D window has, with the 3-D
// window's orthographic box of half-size 7 about the eye distance 28.
class SceneWidget : public QOpenGLWidget {
 public:
  explicit SceneWidget(bt::CArborDoc& doc) : m_doc(doc) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    setFixedSize(kSize, kSize);
  }
  // The projection, picking a 5 x 5 box at window pixel (x, y) (y down) or not.
  void Projection(bool pick, int x, int y) {
    const gc::GlTable& gl = gc::gl();
    GLint viewport[4] = {0, 0, kSize, kSize};
    gl.Viewport(0, 0, kSize, kSize);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    if (pick) gl.PickMatrix(x, viewport[3] - y, 5, 5, viewport);
    const double r = std::max(m_doc.GetRadius(), 1.0);
    gl.Ortho(-7, 7, -7, 7, 28 - r, 28 + r);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }
  int painted = 0;
  int drawn = -1;

 protected:
  void paintGL() override {
    const gc::GlTable& gl = gc::gl();
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Projection(false, 0, 0);
    drawn = m_doc.DrawScene(true, false);
    gl.Finish();
    ++painted;
  }

 private:
  bt::CArborDoc& m_doc;
};

class SceneOnTheScreen : public benchtop_test::Application {};

bool is(QRgb p, int r, int g, int b) { return qRed(p) == r && qGreen(p) == g && qBlue(p) == b; }

}  // namespace

TEST_F(SceneOnTheScreen, APlotIsDrawnAndItsMarkerPicked) {
  ASSERT_EQ(&gc::gl(), &gc::libgl_table());
  // Three molecules; an identity XY plot with an X axis 2.0 long (half width
  // 1: the frame's left side at x = -1 and its bottom at y = -1, 50 pixels
  // a unit); a curve of the values 1, 2, 3 on a range set to end at 5, so
  // that the second molecule's marker lies at (0, -0.4875), clear of the
  // frame.
  bt::CArborDoc* doc = NewDoc();
  doc->AddNewMolecule(-1);
  doc->AddNewMolecule(-1);
  doc->SetActiveMoleculeByIndex(0);
  doc->SetColumnDefinition(0, "Y=");
  for (int i = 0; i < 3; ++i) doc->SetCellEntry(i, 0, std::to_string(i + 1));
  doc->m_plots.push_back(std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY));
  bt::CPlot* plot = doc->m_plots.back().get();
  for (int i = 0; i < 16; ++i) plot->transform[i] = i % 5 == 0 ? 1 : 0;
  plot->xAxis.length = 2.0;
  doc->m_curves.push_back(std::make_unique<bt::CCurve>("Curve1", plot, "Y"));
  bt::CCurve* curve = doc->m_curves.back().get();
  curve->SetIndex(0);
  curve->axis.userMax = 5;
  curve->showCurrent = 0;

  SceneWidget widget(*doc);
  widget.show();
  ASSERT_TRUE(ov::testing::wait_until([&] { return widget.painted > 0; }, 20000));
  EXPECT_EQ(widget.drawn, 0);  // empty molecules: only the plot

  // The screen as X shows it (ORVANE_SHOT_DIR keeps the picture for a
  // person to look at): the widget's pixels at its place on the screen,
  // once its first frame has reached the window.
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string shot = (keep ? std::string(keep) : t.path) + "/scene_screen.png";
  const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
  QImage png;
  const auto at = [&](int x, int y) { return png.pixel(origin.x() + x, origin.y() + y); };
  ASSERT_TRUE(ov::testing::wait_until(
      [&] {
        if (!ov::testing::grab_screen_png(shot)) return false;
        png = QImage(QString::fromStdString(shot));
        return !png.isNull() && is(at(300, 350), 0x88, 0xFF, 0x88);
      },
      20000));
  // The frame: the curve's axis up the left side (x = -1), the X axis
  // along the bottom (y = -1), no right side (the third molecule's marker
  // sits on it at (0.975, 0); above it the side would show); the grid's
  // dotted lines lie at +-0.325 and +-0.975, clear of the centre.
  EXPECT_TRUE(is(at(300, 350), 0x88, 0xFF, 0x88)) << std::hex << at(300, 350);
  EXPECT_TRUE(is(at(350, 400), 0x88, 0xFF, 0x88)) << std::hex << at(350, 400);
  EXPECT_TRUE(is(at(400, 325), 0, 0, 0)) << std::hex << at(400, 325);
  EXPECT_TRUE(is(at(350, 350), 0, 0, 0)) << std::hex << at(350, 350);
  // The marker: a point of the curve's colour about (350, 374).
  bool marker = false;
  for (int y = 372; y <= 376; ++y)
    for (int x = 348; x <= 352; ++x) marker = marker || is(at(x, y), 0xFF, 0x88, 0x88);
  EXPECT_TRUE(marker);

  // Pick at the marker: one hit, its names the objects drawn.
  widget.makeCurrent();
  const gc::GlTable& gl = gc::gl();
  auto record = std::make_unique<dz::CPickRecord>();
  record->x = 350;
  record->y = 374;
  gl.SelectBuffer(dz::CPickRecord::kBufferSize, record->buffer);
  gl.RenderMode(GL_SELECT);
  gl.InitNames();
  widget.Projection(true, record->x, record->y);
  doc->DrawScene(false, true);
  const int hits = gl.RenderMode(GL_RENDER);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  widget.doneCurrent();
  ASSERT_EQ(hits, 1);
  dz::CPickFrame hit;
  ASSERT_EQ(dz::PickIndex(*record, hits, 0, hit), 0);
  EXPECT_EQ(record->buffer[0], 6u);
  EXPECT_EQ(hit.frame, static_cast<ov::platform::window::CChildFrame*>(doc->GetViewFrame()));
  EXPECT_NE(hit.frame, nullptr);
  EXPECT_EQ(hit.document, doc);
  EXPECT_EQ(hit.molecule, doc->GetMolecule());
  EXPECT_EQ(hit.kind, dz::kKindCurve);
  EXPECT_EQ(record->buffer[3 + 3], 0u);  // the kind's high half, then its low half
  EXPECT_EQ(record->buffer[3 + 4], 0x800u);
  EXPECT_EQ(hit.entity, curve);
  EXPECT_EQ(dz::PickFilter(*record, hits, dz::kKindPlot | dz::kKindCurve, hit), 0);
  // The document takes the pick as a delete pick: the curve goes.
  record->keys = dz::CPickRecord::kDeleteKey;
  EXPECT_EQ(doc->HandlePick(*record, hits), 1);
  EXPECT_TRUE(doc->m_curves.empty());
}
