// The molecule preview window and its OpenGL context on the test's own
// Xvfb: the context's set-up (light, font lists), the drawing of its own
// molecule, and the projection it keeps cross-checked with Mesa's
// gluProject.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QFont>
#include <QImage>
#include <cmath>

#include "benchtop/view/preview_wnd.h"
#include "outside/davizo/prefs.h"
#include "platform/window/window_test_support.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;

namespace {

std::array<int, 3> rgb(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

}  // namespace

TEST(PreviewOnTheScreen, DrawsItsMoleculeAndKeepsTheProjectionGLUses) {
  const uint32_t background = 0xFF1E140Au;  // (10, 20, 30)
  const uint32_t oxygen = dz::colorPrefs[dz::CColorPrefs::kFirstAtom + 8].m_color;
  dz::colorPrefs[dz::CColorPrefs::kFirstAtom + 8].m_color = 0xFF2828C8u;  // (200, 40, 40)
  dz::miscPrefs.m_perspective = 1;
  bt::CMoleculePreviewWnd preview;
  preview.InitGL(QFont("Sans", 24), &background);
  preview.resize(400, 300);
  preview.GetMolecule().AddAtom(dz::CAtom{8, {3, 2, 0}, "O1"});
  preview.show();
  ASSERT_TRUE(ov::testing::wait_until([&] { return preview.isValid() && preview.isVisible(); }, 10000));

  const QImage image = preview.grabFramebuffer();
  ASSERT_EQ(image.size(), QSize(400, 300));
  EXPECT_EQ(rgb(image, 2, 2), (std::array<int, 3>{10, 20, 30}));
  // (3, 2, 0) at zoom 1: (272.5, 101.7) from the top left.
  const std::array<int, 3> atom = rgb(image, 272, 102);
  EXPECT_NEAR(atom[0], 200, 6);
  EXPECT_NEAR(atom[1], 40, 6);
  EXPECT_NEAR(atom[2], 40, 6);

  // The context's copy is the matrix GL uses; gluProject agrees with the
  // closed form.
  ASSERT_TRUE(preview.MakeCurrent());
  preview.SetProjection(false, 0, 0);
  GLdouble projection[16], model[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], preview.GetContext().m_projection[i], 1e-6 * std::fmax(1, std::fabs(projection[i]))) << i;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -28);
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  GLdouble wx = 0, wy = 0, wz = 0;
  ASSERT_EQ(gluProject(3, 2, 0, model, projection, viewport, &wx, &wy, &wz), GL_TRUE);
  const double f = 1 / std::tan(12.5 * M_PI / 180);  // 4.5107085
  EXPECT_NEAR(wx, 200 * (1 + f * 0.75 * 3 / 28), 1e-3);  // 272.494
  EXPECT_NEAR(300 - wy, 150 * (1 - f * 2 / 28), 1e-3);  // 101.671

  // The font lists: one per character code, widths from the font.
  const dz::COpenGLContext& glc = preview.GetContext();
  EXPECT_TRUE(glc.IsInitialized());
  EXPECT_NE(glc.GetFontBase(), 0u);
  EXPECT_TRUE(glIsList(glc.GetFontBase() + 'W'));
  EXPECT_EQ(glc.HeightGLString(), 1);
  EXPECT_GT(glc.WidthGLString("W"), glc.WidthGLString("i"));
  EXPECT_GT(glc.WidthGLString("i"), 0);
  EXPECT_NEAR(glc.WidthGLString("WiW"), 2 * glc.WidthGLString("W") + glc.WidthGLString("i"), 1e-12);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  preview.doneCurrent();
  dz::colorPrefs[dz::CColorPrefs::kFirstAtom + 8].m_color = oxygen;
}
