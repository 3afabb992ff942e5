// The recorder's lines, call by call, and the table switch.
#include "platform/glcalls/glcalls.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>

#include "platform/window/window_test_support.h"

namespace gc = ov::platform::glcalls;

namespace {

// Pairs a deferred call with the exact line it must record. The call is held as a function, so
// building the table of cases runs nothing; gl() is looked up only when the case is run.
struct Case {
  std::function<void()> call;
  const char* line;
};

}  // namespace

// Builds the cases first, then runs them one at a time under a single Recording and compares the
// record's only line with the expected text. Lambdas with [&] read the arrays declared above them,
// which outlive the loop.
TEST(GlRecorder, WritesEachCallAsOneLine) {
  // The last four elements mix forms of real: 0.5, a negative whole number that prints without a
  // decimal point, and 1e-7, which "%.6g" writes with a two-digit exponent as 1e-07.
  const GLdouble m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, -2, 1e-7, 1};
  const GLubyte rgb[3] = {136, 255, 136};
  GLint viewport[4] = {0, 0, 700, 700};
  GLuint buffer[4];
  // Starts at 7 so that a zero read back can only come from the call having written it.
  GLint got[4] = {7, 7, 7, 7};
  const GLfloat light[4] = {0, 0, 1, 0}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  const Case cases[] = {
      {[] { gc::gl().Begin(GL_LINE_LOOP); }, "glBegin GL_LINE_LOOP"},
      {[] { gc::gl().End(); }, "glEnd"},
      {[] { gc::gl().Vertex3d(-1.25, 1.0 / 3, 1234567.0); }, "glVertex3d -1.25 0.333333 1.23457e+06"},
      {[&] { gc::gl().Color3ubv(rgb); }, "glColor3ubv 136 255 136"},
      {[] { gc::gl().Color3ub(1, 2, 3); }, "glColor3ub 1 2 3"},
      {[] { gc::gl().LineWidth(2); }, "glLineWidth 2"},
      {[] { gc::gl().LineStipple(2, 0xCCCC); }, "glLineStipple 2 0xCCCC"},
      {[] { gc::gl().Enable(GL_LINE_SMOOTH); }, "glEnable GL_LINE_SMOOTH"},
      {[] { gc::gl().Disable(GL_LIGHTING); }, "glDisable GL_LIGHTING"},
      {[] { gc::gl().Enable(0x8037); }, "glEnable 0x8037"},  // a capability it has no name for
      {[] { gc::gl().BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
       "glBlendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA"},
      {[] { gc::gl().ColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE); }, "glColorMask 0 1 1 1"},
      {[] { gc::gl().PushMatrix(); }, "glPushMatrix"},
      {[] { gc::gl().PopMatrix(); }, "glPopMatrix"},
      {[] { gc::gl().LoadIdentity(); }, "glLoadIdentity"},
      {[&] { gc::gl().MultMatrixd(m); }, "glMultMatrixd 1 0 0 0 0 1 0 0 0 0 1 0 0.5 -2 1e-07 1"},
      {[] { gc::gl().Translated(0, 0, -28); }, "glTranslated 0 0 -28"},
      {[] { gc::gl().Rotated(-90, 0, 1, 0); }, "glRotated -90 0 1 0"},
      {[] { gc::gl().Scaled(2, 2, 2); }, "glScaled 2 2 2"},
      {[] { gc::gl().Ortho(-7, 7, -7, 7, 26, 30); }, "glOrtho -7 7 -7 7 26 30"},
      {[] { gc::gl().Viewport(0, 0, 700, 700); }, "glViewport 0 0 700 700"},
      {[] { gc::gl().PushName(0x8000); }, "glPushName 0x8000"},
      {[] { gc::gl().PopName(); }, "glPopName"},
      {[&] { gc::gl().SelectBuffer(4, buffer); }, "glSelectBuffer 4"},
      {[] { EXPECT_EQ(gc::gl().RenderMode(GL_SELECT), 0); }, "glRenderMode GL_SELECT"},
      {[] { gc::gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); },
       "glClear GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT"},
      {[] { EXPECT_EQ(gc::gl().GetError(), static_cast<GLenum>(GL_NO_ERROR)); }, "glGetError"},
      {[&] {
         // The recorder has no viewport to report, so it must fill in zeros; the last of the four
         // values is the one checked, which shows the write goes as far as index 3.
         gc::gl().GetIntegerv(GL_VIEWPORT, got);
         EXPECT_EQ(got[3], 0);
       },
       "glGetIntegerv GL_VIEWPORT"},
      {[] { gc::gl().CallLists(5, GL_UNSIGNED_BYTE, "Plot1"); }, "glCallLists 5 GL_UNSIGNED_BYTE 80 108 111 116 49"},
      {[] { gc::gl().LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); }, "glLightModeli GL_LIGHT_MODEL_TWO_SIDE 1"},
      {[] { gc::gl().CallList(7); }, "glCallList 7"},
      // A 2 x 2 map of strides 3 and 6: its points in v-major order.
      {[] {
         // Point (u, v) starts at index 3u + 6v, so the four points start at 0, 3, 6 and 9 and the
         // line repeats the array in its stored order.
         const double points[12] = {0, 0, 1, 0.5, 0, 1, 0, 0.5, 1, 0.5, 0.5, 1};
         gc::gl().Map2d(GL_MAP2_NORMAL, 0, 1, 3, 2, 0, 1, 6, 2, points);
       },
       "glMap2d GL_MAP2_NORMAL 0 1 3 2 0 1 6 2 0 0 1 0.5 0 1 0 0.5 1 0.5 0.5 1"},
      // Strides wider than a point skip what lies between.
      {[] {
         // With a u stride of 4 the two points start at 0 and 4. The 9s at indexes 3 and 7 are
         // padding and must not show up in the line; the v order of 1 leaves the v stride of 8
         // unused.
         const double points[8] = {1, 2, 3, 9, 4, 5, 6, 9};
         gc::gl().Map2d(GL_MAP2_VERTEX_3, 0, 1, 4, 2, 0, 1, 8, 1, points);
       },
       "glMap2d GL_MAP2_VERTEX_3 0 1 4 2 0 1 8 1 1 2 3 4 5 6"},
      {[] { gc::gl().MapGrid2d(10, 0, 1, 10, 0, 1); }, "glMapGrid2d 10 0 1 10 0 1"},
      {[] { gc::gl().EvalMesh2(GL_FILL, 0, 10, 0, 10); }, "glEvalMesh2 GL_FILL 0 10 0 10"},
      {[] { gc::gl().Begin(GL_TRIANGLE_STRIP); }, "glBegin GL_TRIANGLE_STRIP"},
      {[&] { gc::gl().PickMatrix(350, 325.5, 5, 5, viewport); }, "gluPickMatrix 350 325.5 5 5 0 0 700 700"},
      {[] { gc::gl().Perspective(25, 1.5, 0.1, 30); }, "gluPerspective 25 1.5 0.1 30"},
      {[&] { gc::gl().Lightfv(GL_LIGHT0, GL_POSITION, light); }, "glLightfv GL_LIGHT0 GL_POSITION 0 0 1 0"},
      {[&] { gc::gl().LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient); },
       "glLightModelfv GL_LIGHT_MODEL_AMBIENT 0.2 0.2 0.2 1"},
      {[&] { gc::gl().Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, ambient); },
       "glMaterialfv GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE 0.2 0.2 0.2 1"},
      {[] { gc::gl().ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE); },
       "glColorMaterial GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE"},
      {[] { gc::gl().NewList(7, GL_COMPILE); }, "glNewList 7 GL_COMPILE"},
      {[] { gc::gl().CallList(7); }, "glCallList 7"},
      {[] { EXPECT_NE(gc::gl().NewQuadric(), nullptr); }, "gluNewQuadric"},
      {[] { gc::gl().Sphere(nullptr, 0.375, 24, 16); }, "gluSphere 0.375 24 16"},
      {[] { gc::gl().Cylinder(nullptr, 0.1, 0.1, 1.5, 16, 1); }, "gluCylinder 0.1 0.1 1.5 16 1"},
      {[] { gc::gl().Disk(nullptr, 0, 0.5, 24, 1); }, "gluDisk 0 0.5 24 1"},
  };
  // Must exist before the loop: until then gl() is the libGL table, and the calls would go to
  // OpenGL without a context.
  gc::Recording recording;
  for (const Case& c : cases) {
    // Emptying the record per case makes the size check below mean exactly one line for this call,
    // so a call that writes nothing or two lines is caught.
    gc::clear_recording();
    c.call();
    // Stops the test on a wrong count, since reading element 0 of an empty record would be
    // undefined. The expected line is printed to tell which case failed.
    ASSERT_EQ(recording.lines().size(), 1u) << c.line;
    EXPECT_EQ(recording.lines()[0], c.line);
  }
}

// Follows the table through two nested Recordings and back, checking at each level which table is
// in force and what the record holds.
TEST(GlRecorder, NotesOnlyWhileRecordingAndTheTableComesBack) {
  ASSERT_FALSE(gc::recording());
  EXPECT_EQ(&gc::gl(), &gc::libgl_table());
  // Lines recorded by an earlier test in the same process could still be there, and the emptiness
  // check below is meant to judge note() alone.
  gc::clear_recording();
  gc::note("not kept");
  EXPECT_TRUE(gc::recorded_lines().empty());
  {
    gc::Recording recording;
    EXPECT_TRUE(gc::recording());
    gc::note("CCurve::Draw n=3");
    gc::gl().Translated(0, -1, -0.01);
    // Notes and calls share one record in the order they were made. This has to be checked before
    // the inner Recording opens, because both objects read that same record and the inner one
    // empties it.
    EXPECT_EQ(recording.lines(), (std::vector<std::string>{"CCurve::Draw n=3", "glTranslated 0 -1 -0.01"}));
    {
      gc::Recording inner;  // starts empty, hands back the recorder
      EXPECT_TRUE(inner.lines().empty());
    }
    // Each Recording remembers the table it found, so closing the inner one leads back to the
    // recorder and not straight to libGL.
    EXPECT_TRUE(gc::recording());
  }
  EXPECT_EQ(&gc::gl(), &gc::libgl_table());
}

// A decimal comma in the process locale does not reach the lines.
TEST(GlRecorder, RealsStayInTheCLocale) {
  ov::testing::TempFolder folder;
  std::string why;
  ASSERT_TRUE(ov::testing::compile_german_locale(folder.path, &why)) << why;
  // Tells the C library where to look for the freshly compiled locale, so it must be set before
  // setlocale() asks for it by name.
  setenv("LOCPATH", folder.path.c_str(), 1);
  // Copied into a string because the buffer setlocale() returns may be overwritten by the next
  // call to it.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, ov::testing::kGermanLocale), nullptr);
  char probe[16];
  // snprintf follows the process locale, so a comma here proves the switch took effect; without
  // this check the test could pass while still in the C locale.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is in force
  std::vector<std::string> lines;
  {
    gc::Recording recording;
    gc::gl().Translated(-1.28, 0.5, -0.01);
    // Takes a copy, as lines() refers to the shared record and the comparison comes after the
    // Recording has ended and the locale is restored.
    lines = recording.lines();
  }
  std::setlocale(LC_ALL, saved.c_str());
  unsetenv("LOCPATH");
  EXPECT_EQ(lines, (std::vector<std::string>{"glTranslated -1.28 0.5 -0.01"}));
  EXPECT_EQ(gc::format_real(-0.6), "-0.6");
}
