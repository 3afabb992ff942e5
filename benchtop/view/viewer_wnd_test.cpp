// The 3-D window without a display: its projection against the closed
// form, the table of mouse moves as action records, the frame limit on an
// injected clock, the idle step, the scene's centre and radius, drops and
// the rectangle's growth.  What needs OpenGL's pixels and picks runs on the
// test's own Xvfb (viewer_xvfb_test.cpp).
#include "benchtop/view/viewer_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <fstream>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/view/preview_wnd.h"
#include "outside/davizo/glcontext.h"
#include "platform/glcalls/glcalls.h"
#include "platform/window/message_box.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace gc = ov::platform::glcalls;

namespace {

// 12.5 degrees is half of kFieldOfView (25). In perspective this is the scale of the shorter side;
// the longer side gets it times shorter / longer, so 400 x 300 gives m0 = 4.5107085 x 300 / 400 =
// 3.383.
constexpr double kF = 4.5107085;  // 1 / tan 12.5 degrees

// The preferences in dz::miscPrefs are global and the tests below change the perspective flag and
// the rotation centre, so the fixture copies them before a test and puts them back afterwards.
// Without that, one test's choice would reach the next.
class Viewer : public benchtop_test::Application {
 protected:
  void SetUp() override {
    benchtop_test::Application::SetUp();
    // Saved after the base set-up, so the copy includes whatever that set-up left in the
    // preferences; TearDown restores it before the base class takes the application down.
    saved = dz::miscPrefs;
  }
  void TearDown() override {
    dz::miscPrefs = saved;
    benchtop_test::Application::TearDown();
  }
  bt::CViewerWnd& view() { return *main().m_pViewer; }
  // The 3-D window's client becomes width x height.
  void Size(int width, int height) {
    // The viewer's size follows from the main frame's, so the frame is resized by the difference
    // between the wanted and the present viewer size. The layout may settle later, hence the wait
    // of up to 5 seconds.
    main().resize(main().size() + QSize(width, height) - view().size());
    ASSERT_TRUE(ov::testing::wait_until([&] { return view().size() == QSize(width, height); }, 5000));
  }
  // A new document whose one molecule holds these atoms (carbon).
  bt::CArborDoc* DocWithAtoms(const std::vector<std::array<double, 3>>& atoms) {
    bt::CArborDoc* doc = NewDocWith(1);
    for (const auto& p : atoms) doc->GetMolecule()->AddAtom(dz::CAtom{6, {p[0], p[1], p[2]}, "C"});
    return doc;
  }
  // The recorded projection of the window's client.
  std::vector<double> Projection(int width = -1, int height = -1) {
    // The GL calls go into the recording while it lives; the matrix itself is read from the
    // context's own copy, m_projection. The result is a separate vector, so a later SetProjection
    // does not alter it. Sizes of -1 stand for the client's.
    gc::Recording recording;
    view().SetProjection(false, 0, 0, 0, 0, width, height);
    return std::vector<double>(dz::pGLC->m_projection, dz::pGLC->m_projection + 16);
  }
  dz::CMiscPrefs saved;
};

// The tolerance is absolute (5e-7) for values up to 1 and relative above: -783 may be off by about
// 3.9e-4. The expected numbers are written with only about eight digits, so a tighter bound would
// fail on their rounding.
void expect_near(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, 5e-7 * std::fmax(1, std::fabs(want))) << what;
}

}  // namespace

// With the scene 28 down the axis and radius R = r x zoom, the depth range runs from max(0.1, 28 -
// R) to 28 + R. R = 30 gives 0.1 to 58, so m10 = -58.1 / 57.9 and m14 = -2 x 58 x 0.1 / 57.9.
TEST_F(Viewer, ProjectionFollowsTheClosedForm) {
  Size(400, 300);
  dz::miscPrefs.m_perspective = 1;
  // r x zoom = 30: the near plane stops at 0.1.
  bt::CArborDoc* doc = DocWithAtoms({{15, 0, 0}});
  view().SetZoom(2);
  std::vector<double> m = Projection();
  expect_near(m[0], kF * 300 / 400, "m0");
  expect_near(m[0], 3.3830314, "m0");
  expect_near(m[5], kF, "m5");
  expect_near(m[10], -1.0034542, "m10");
  expect_near(m[11], -1, "m11");
  expect_near(m[14], -0.2003454, "m14");
  EXPECT_EQ(dz::pGLC->m_viewScale, 2);
  // r = 5 and the empty scene (r at least 1).
  view().SetZoom(1);
  // The radius now drops to 5, so the planes are 23 and 33: m10 = -56 / 10 and m14 = -2 x 33 x 23
  // / 10. With no atoms the radius counts as 1 and the planes are 27 and 29, which gives -56 / 2
  // and -783.
  doc->GetMolecule()->DeleteContents();
  doc->GetMolecule()->AddAtom(dz::CAtom{6, {0, 5, 0}, "C"});
  m = Projection();
  expect_near(m[10], -5.6, "m10, r 5");
  expect_near(m[14], -151.8, "m14, r 5");
  doc->GetMolecule()->DeleteContents();
  m = Projection();
  expect_near(m[10], -28, "m10, empty");
  expect_near(m[14], -783, "m14, empty");
  // Orthographic: x from -9.333 to 9.333 on the longer side.
  dz::miscPrefs.m_perspective = 0;
  doc->GetMolecule()->AddAtom(dz::CAtom{6, {0, 5, 0}, "C"});
  m = Projection();
  expect_near(m[0], 2 / (2 * 7 * 400.0 / 300), "ortho m0");
  expect_near(m[0], 0.1071429, "ortho m0");
  expect_near(m[5], 0.1428571, "ortho m5");
  expect_near(m[10], -1.0 / 5, "ortho m10");
  expect_near(m[14], -28.0 / 5, "ortho m14");
  // The half-size 7 belongs to the shorter side, so turning the client from 400 x 300 to 300 x 400
  // swaps the x and y scales. This is also the last projection set before the zero-width call,
  // which must leave it in place.
  const std::vector<double> tall = Projection(300, 400);
  expect_near(tall[0], m[5], "300 x 400 m0");
  expect_near(tall[5], m[0], "300 x 400 m5");
  double box[4];
  bt::CViewerWnd::OrthoBox(400, 300, box);
  EXPECT_NEAR(box[0], -28.0 / 3, 1e-12);
  EXPECT_NEAR(box[3], 7, 1e-12);
  // Width 0: the copy stays and nothing reaches GL.
  gc::Recording recording;
  // A side that is not positive makes SetProjection return before any GL call, so a collapsed
  // window neither divides by zero nor loses its last good matrix.
  view().SetProjection(false, 0, 0, 0, 0, 0, 300);
  EXPECT_TRUE(recording.lines().empty());
  EXPECT_EQ(std::vector<double>(dz::pGLC->m_projection, dz::pGLC->m_projection + 16), tall);
}

// The pick point is given from the top, while gluPickMatrix counts from the bottom: y 102 in a
// height of 300 becomes 198. The projection has to be the very next call, since it is multiplied
// onto the pick matrix.
TEST_F(Viewer, APickPutsThePickMatrixBeforeTheProjection) {
  Size(400, 300);
  DocWithAtoms({{1, 0, 0}});
  gc::Recording recording;
  view().SetProjection(true, 272, 102, 5, 5);
  const std::vector<std::string>& lines = recording.lines();
  const auto pick = std::find(lines.begin(), lines.end(), "gluPickMatrix 272 198 5 5 0 0 400 300");
  ASSERT_NE(pick, lines.end());
  ASSERT_NE(pick + 1, lines.end());
  // rfind with position 0 is a prefix test. The prefix holds the first ten of the sixteen entries
  // and stops before m10, because m10 and m14 depend on the scene's radius.
  EXPECT_EQ((pick + 1)->rfind("glMultMatrixd 3.38303 0 0 0 0 4.51071 0 0 0 0 ", 0), 0u) << *(pick + 1);
}

namespace {

// One row of the table of moves: the input drag and the action expected from it. dy counts
// upwards, against the window's y. The zoom starts at 2, so a zoomAfter of 2 means the move left
// it alone.
struct MoveCase {
  const char* what;
  unsigned keys;
  int dx, dy;
  int32_t mode;
  uint64_t topKind;  // 0: no picked entity
  bt::ViewerAction::Call call;
  double factor;
  double shift[2];
  double zoomAfter;
};

}  // namespace

TEST_F(Viewer, MovesFollowTheTable) {
  Size(400, 300);  // S = 300
  using A = bt::ViewerAction;
  constexpr unsigned L = bt::CViewerWnd::kLeft, R = bt::CViewerWnd::kRight, Sh = bt::CViewerWnd::kShift,
                     Alt = bt::CViewerWnd::kAlt;
  // The numbers follow from S = 300 and zoom 2. A 150 pixel drag is 14 x 150 / 300 = 7 units,
  // divided by the zoom to 3.5 except on a plot. Bond translation is not divided either: 14 x 30 /
  // 300 = 1.4. Scaling by 100 pixels is 1 + 100 x 0.001 = 1.1, which takes the zoom to 2.2, or
  // leaves it at 2 on a plot or curve.
  const MoveCase cases[] = {
      {"R", R, 150, 0, bt::kViewMode, 0, A::kTranslate, 0, {3.5, 0}, 2},
      {"R on a plot", R, 150, 0, bt::kViewMode, dz::kKindPlot, A::kTranslatePlot, 0, {7, 0}, 2},
      {"R+Shift, Add Fragment", R | Sh, 0, 100, bt::kAddFragmentMode, 0, A::kScale, 1.1, {0, 0}, 2.2},
      {"R+Shift, View", R | Sh, 0, 100, bt::kViewMode, 0, A::kZoom, 1.1, {0, 0}, 2.2},
      {"R+Shift on a plot", R | Sh, 0, 100, bt::kViewMode, dz::kKindPlot, A::kScalePlot, 1.1, {0, 0}, 2},
      {"R+Shift on a curve", R | Sh, 0, 100, bt::kViewMode, dz::kKindCurve, A::kScalePlot, 1.1, {0, 0}, 2},
      {"L+Alt", L | Alt, 0, 10, bt::kViewMode, 0, A::kRotateBond, 10, {0, 0}, 2},
      {"R+Alt", R | Alt, 0, 30, bt::kViewMode, 0, A::kTranslateBond, 1.4, {0, 0}, 2},
      {"L+Alt+Shift", L | Alt | Sh, 5, 5, bt::kViewMode, 0, A::kNone, 0, {0, 0}, 2},
      {"R+Ctrl, View", R | bt::CViewerWnd::kCtrl, 150, 0, bt::kViewMode, 0, A::kTranslateAll, 0, {3.5, 0}, 2},
      {"R+Ctrl, Add Fragment", R | bt::CViewerWnd::kCtrl, 150, 0, bt::kAddFragmentMode, 0, A::kTranslateSegment, 0,
       {3.5, 0}, 2},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    bt::CArborDoc* doc = DocWithAtoms({{1, 0, 0}});
    doc->GetMolecule()->SetState(c.mode);
    std::unique_ptr<dz::CEntity> top;
    if (c.topKind) {
      // The pick stack is handed a bare pointer and the test keeps ownership, so the stack is
      // cleared at the end of the round, before top is destroyed.
      top = std::make_unique<dz::CEntity>("P", c.topKind);
      doc->GetMolecule()->PushStackEntities({top.get()});
    }
    view().SetZoom(2);
    view().OnMouseMove(100, 100, 0);  // before the press: only the position
    // The press is what makes later moves count as a drag. The row is chosen by the flags passed
    // to the move, not by the button pressed here, so a right press serves the left-button rows
    // too.
    view().OnRButtonDown(100, 100, R);
    view().OnMouseMove(100 + c.dx, 100 - c.dy, c.keys);
    const A& a = view().GetLastAction();
    EXPECT_EQ(a.call, c.call);
    EXPECT_NEAR(a.factor, c.factor, 1e-12);
    EXPECT_NEAR(a.shift[0], c.shift[0], 1e-12);
    EXPECT_NEAR(a.shift[1], c.shift[1], 1e-12);
    EXPECT_NEAR(view().GetZoom(), c.zoomAfter, 1e-12);
    view().OnButtonUp(100 + c.dx, 100 - c.dy, 0);
    doc->GetMolecule()->ClearPickStack();
    doc->OnCloseDocument();
  }
}

TEST_F(Viewer, LeftDragsRotateByTheMatrixOfTheirAngle) {
  Size(400, 300);
  constexpr unsigned L = bt::CViewerWnd::kLeft;
  bt::CArborDoc* doc = DocWithAtoms({{1, 0, 0}});
  // Each drag starts from a recorded position of (100, 100), so the difference seen by the second
  // move is exactly (dx, dy). The action is returned by value, so a later drag does not change an
  // earlier result.
  const auto drag = [&](unsigned keys, int dx, int dy) {
    view().OnMouseMove(100, 100, 0);
    view().OnRButtonDown(100, 100, bt::CViewerWnd::kRight);
    view().OnMouseMove(100 + dx, 100 - dy, keys);
    view().OnButtonUp(100 + dx, 100 - dy, 0);
    return view().GetLastAction();
  };
  // L + Shift, dy 50: 0.5 rad about z (the textbook matrix, row by row).
  bt::ViewerAction a = drag(L | bt::CViewerWnd::kShift, 0, 50);
  EXPECT_EQ(a.call, bt::ViewerAction::kRotate);
  EXPECT_NEAR(a.matrix[0], std::cos(0.5), 1e-12);
  EXPECT_NEAR(a.matrix[1], -std::sin(0.5), 1e-12);
  EXPECT_NEAR(a.matrix[4], std::sin(0.5), 1e-12);
  EXPECT_NEAR(a.matrix[10], 1, 1e-12);
  // L, dx 30, dy 40: 0.5 rad about (0.8, -0.6, 0); the axis is the matrix's
  // fixed vector and the angle its trace.
  a = drag(L, 30, 40);
  // The drag is 50 pixels long (30, 40), and at 0.01 rad per pixel that is 0.5 rad. The axis lies
  // in the screen plane at right angles to the drag: (40, -30) / 50. A rotation's trace is 1 + 2
  // cos of its angle, hence the formula.
  const double* m = a.matrix;
  EXPECT_NEAR((m[0] + m[5] + m[10] - 1) / 2, std::cos(0.5), 1e-12);
  const double axis[3] = {0.8, -0.6, 0};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(axis[0] * m[i] + axis[1] * m[4 + i] + axis[2] * m[8 + i], axis[i], 1e-12);
  // On a slice: RotateSlice with its name.
  dz::CEntity slice("Slice1", 16);
  doc->GetMolecule()->PushStackEntities({&slice});
  a = drag(L, 30, 40);
  EXPECT_EQ(a.call, bt::ViewerAction::kRotateSlice);
  EXPECT_EQ(a.name, "Slice1");
  // slice is a local of this test while the document lives on until the fixture's teardown, so its
  // pointer is taken off the stack here.
  doc->GetMolecule()->ClearPickStack();
}

TEST_F(Viewer, ViewModeTurnsAboutTheRotationCentreOfThePreference) {
  Size(400, 300);
  constexpr unsigned LC = bt::CViewerWnd::kLeft | bt::CViewerWnd::kCtrl;
  // One row per preference value, one centre per document in creation order: 0 turns both about
  // the scene's centre, 1 turns each about its own centroid, 2 turns both about the origin.
  const std::vector<std::array<double, 3>> expected[] = {
      {{1, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {4, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};
  for (int pref = 0; pref < 3; ++pref) {
    SCOPED_TRACE(pref);
    // Weights 3 and 1: the scene's centre is (1, 0, 0).
    bt::CArborDoc* one = DocWithAtoms({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    bt::CArborDoc* two = DocWithAtoms({{4, 0, 0}});
    two->GetMolecule()->SetState(bt::kViewMode);
    dz::miscPrefs.m_rotationCenter = pref;
    view().OnMouseMove(100, 100, 0);
    view().OnRButtonDown(100, 100, bt::CViewerWnd::kRight);
    view().OnMouseMove(103, 96, LC);
    view().OnButtonUp(103, 96, 0);
    EXPECT_EQ(view().GetLastAction().call, bt::ViewerAction::kRotateAllAbout);
    EXPECT_EQ(view().GetLastAction().centres, expected[pref]);
    one->OnCloseDocument();
    two->OnCloseDocument();
    // Closed documents may leave the list later. The next round must start with none, or their
    // atoms would shift the weighted centre and their centres would lengthen the list.
    ASSERT_TRUE(ov::testing::wait_until([&] { return app->GetDocuments().empty(); }, 5000));
  }
}

TEST_F(Viewer, AMoveWithoutAPressChangesNothing) {
  Size(400, 300);
  bt::CArborDoc* doc = DocWithAtoms({{1, 2, 3}});
  ASSERT_TRUE(view().IsDragInactive());
  // The first move records a position, so the second has a real difference of 190 pixels. It is
  // still ignored, because no press has ended the inactive state.
  view().OnMouseMove(10, 10, bt::CViewerWnd::kRight);
  view().OnMouseMove(200, 10, bt::CViewerWnd::kRight);
  EXPECT_EQ(view().GetLastAction().call, bt::ViewerAction::kNone);
  EXPECT_EQ(doc->GetMolecule()->GetAtom(0).xyz[0], 1);
}

TEST_F(Viewer, ABothButtonDragOnlyGrowsTheRectangleWithinTheClient) {
  Size(400, 300);
  constexpr unsigned LR = bt::CViewerWnd::kLeft | bt::CViewerWnd::kRight;
  bt::CArborDoc* doc = DocWithAtoms({{1, 2, 3}});
  view().OnRButtonDown(100, 100, bt::CViewerWnd::kRight);
  view().OnMouseMove(100, 100, LR);
  view().OnMouseMove(500, -40, LR);
  EXPECT_EQ(view().GetLastAction().call, bt::ViewerAction::kRectangle);
  // The point is clamped to the 400 x 300 client: (500, -40) becomes (400, 0). The corners are not
  // sorted; the first pair stays where the drag began and the second follows the mouse, so
  // "bottom" can be less than "top".
  EXPECT_EQ(view().GetSelection(), (std::array<int, 4>{100, 100, 400, 0}));
  EXPECT_EQ(doc->GetMolecule()->GetAtom(0).xyz[0], 1);
  EXPECT_EQ(view().GetZoom(), 1);
  // A release at width 0 selects nothing.
  view().OnMouseMove(100, 200, LR);
  view().OnButtonUp(100, 200, 0);
  EXPECT_TRUE(doc->GetMolecule()->GetPickStack().empty());
  EXPECT_TRUE(view().IsDragInactive());
}

// The limit is 32 ms since the last frame drawn, not since the last attempt. So 20 is skipped, 40
// draws, 60 is only 20 ms later and is skipped, and 73 draws at 33 ms. The first call draws
// because the last frame time starts far in the past.
TEST_F(Viewer, AnimatedFramesKeepTheFrameLimitAndPicksDoNot) {
  Size(400, 300);
  DocWithAtoms({{1, 0, 0}});
  int64_t t = 0;
  // The clock reads t by reference, so assigning to t is all it takes to move time on.
  view().SetClock([&] { return t; });
  std::vector<int64_t> drawn;
  {
    gc::Recording recording;
    for (const int64_t at : {0, 20, 40, 60, 73}) {
      t = at;
      view().SetAnimating(true);
      const int before = view().GetFrameCount();
      view().Render(false, false);
      if (view().GetFrameCount() > before) drawn.push_back(at);
    }
  }
  EXPECT_EQ(drawn, (std::vector<int64_t>{0, 40, 73}));
  // A pick 1 ms after a frame still draws (into the selection buffer).
  t = 74;
  // Only 1 ms has passed since the frame at 73, so an ordinary frame would be dropped here. A pick
  // has to run at once, as its caller needs the hits; the recorded glClear shows that it did.
  view().SetAnimating(true);
  gc::Recording recording;
  view().Render(true, false);
  EXPECT_NE(std::find(recording.lines().begin(), recording.lines().end(), "glClear GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT"),
            recording.lines().end());
}

// The return value follows the animating flag, while the repaint also depends on the count: a
// count of 3 returns true but asks for nothing, and 4 asks for one repaint.
TEST_F(Viewer, TheIdleStepAsksForFramesOnlyWhileAnimating) {
  view().SetAnimating(false);
  EXPECT_FALSE(view().IdleStep(4));
  EXPECT_EQ(view().GetUpdateRequests(), 0);
  view().SetAnimating(true);
  EXPECT_TRUE(view().IdleStep(3));
  EXPECT_EQ(view().GetUpdateRequests(), 0);
  EXPECT_TRUE(view().IdleStep(4));
  EXPECT_EQ(view().GetUpdateRequests(), 1);
}

TEST_F(Viewer, TheSceneCentroidIsWeightedByTheAtomsTaken) {
  // Filled with 9 so that the zeros checked below prove that an empty scene writes the output as
  // well as returning a count of 0.
  double c[3] = {9, 9, 9};
  EXPECT_EQ(view().GetSceneCentroid(c), 0);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(view().GetSceneRadius(), 0);
  DocWithAtoms({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  DocWithAtoms({{4, 0, 0}});
  // The return value is the number of atoms taken, 3 + 1. The centre is (3 x 0 + 1 x 4) / 4 = 1; a
  // plain mean of the two documents' centroids would give 2.
  EXPECT_EQ(view().GetSceneCentroid(c), 4);
  EXPECT_DOUBLE_EQ(c[0], 1);
  EXPECT_EQ(c[1], 0);
  view().SetZoom(1.5);
  // The radius is measured from the origin and includes the zoom: 4 x 1.5 = 6. Measured from the
  // centroid at x = 1 it would be 4.5.
  EXPECT_DOUBLE_EQ(view().GetSceneRadius(), 6);
}

TEST_F(Viewer, DroppedFilesOpenInDropOrder) {
  std::vector<std::string> boxes;
  // The hook answers in place of a real message box, which would otherwise wait for a user, and
  // keeps the texts for the check on the junk file.
  ov::platform::window::hooks::set_message_box([&](const std::string& text, unsigned) {
    boxes.push_back(text);
    return 1;
  });
  const std::string a = D + "/a.orvane", b = D + "/b.orvane", c = D + "/c.orvane", junk = D + "/junk.orvane";
  for (const std::string& path : {a, b, c}) {
    bt::CArborDoc* doc = DocWithAtoms({{1, 0, 0}});
    ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
    doc->OnCloseDocument();
  }
  ASSERT_TRUE(ov::testing::wait_until([&] { return app->GetDocuments().empty(); }, 5000));
  // The extension is the right one, so it is the content that has to be refused: no document is
  // added and a message is shown.
  std::ofstream(junk) << "\x01\x02 not a document at all";
  view().OnDropFiles({a, b, c});
  std::vector<std::string> names;
  for (const bt::CArborDoc* doc : app->GetDocuments()) names.push_back(doc->GetName());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NE(names[0].find("a"), std::string::npos);
  EXPECT_NE(names[1].find("b"), std::string::npos);
  EXPECT_NE(names[2].find("c"), std::string::npos);
  view().OnDropFiles({junk});
  EXPECT_EQ(app->GetDocuments().size(), 3u);
  EXPECT_FALSE(boxes.empty());
  // The hook holds a reference to boxes, so it is removed before that vector goes out of scope.
  ov::platform::window::hooks::set_message_box({});
}

TEST_F(Viewer, APressOnNothingPicksNothingWithoutADisplay) {
  Size(400, 300);
  bt::CArborDoc* doc = DocWithAtoms({});
  view().OnLButtonDown(10, 10, bt::CViewerWnd::kLeft);
  EXPECT_EQ(view().GetHitCount(), 0);
  EXPECT_TRUE(doc->GetMolecule()->GetPickStack().empty());
  view().OnButtonUp(10, 10, 0);
}

// ---- the preview's arithmetic (its drawing is on the Xvfb)

TEST(Preview, FitToWindowTakesTheTightestLimit) {
  bt::CMoleculePreviewWnd preview;
  preview.resize(200, 100);
  dz::CMolecule& m = preview.GetMolecule();
  preview.FitToWindow();
  EXPECT_EQ(preview.GetZoom(), 1);  // no atoms: unchanged
  // x from 1 to 3, y from -1 to 1: the box is x +-14, y +-7; xmin > 0 gives
  // the candidate 1e6, lowered by x to 14 / 3.5 = 4, then y 7 / 1.5 = 4.67
  // does not lower it; times 0.95.
  m.AddAtom(dz::CAtom{6, {1, -1, 0}, "C1"});
  // The divisors 3.5 and 1.5 are the largest extents, 3 and 1, plus half a unit of margin. The
  // smaller candidate, 4, wins, and 4 x 0.95 = 3.8.
  m.AddAtom(dz::CAtom{6, {3, 1, 0}, "C2"});
  preview.FitToWindow();
  EXPECT_NEAR(preview.GetZoom(), 3.8, 1e-12);
}

TEST(Preview, TheMouseMovesTheMoleculeAfterThePressAndTheFirstMove) {
  bt::CMoleculePreviewWnd preview;
  preview.resize(200, 100);  // S = 100
  constexpr unsigned L = bt::CMoleculePreviewWnd::kLeft, R = bt::CMoleculePreviewWnd::kRight;
  std::vector<std::array<int, 3>> presses;
  QObject::connect(&preview, &bt::CMoleculePreviewWnd::pressed,
                   [&](int flags, int x, int y) { presses.push_back({flags, x, y}); });
  // Empty: moves are ignored.
  preview.OnRButtonDown(10, 10, R);
  preview.OnMouseMove(10, 10, R);
  preview.OnMouseMove(110, 10, R);
  EXPECT_EQ(preview.GetZoom(), 1);
  preview.OnButtonUp(110, 10, 0);

  dz::CMolecule& m = preview.GetMolecule();
  m.AddAtom(dz::CAtom{6, {1, 0, 0}, "C1"});
  m.AddAtom(dz::CAtom{6, {-1, 0, 0}, "C2"});
  preview.SetZoom(2);
  // R, dx 100: DeltaTranslate by (14 x 100 / 100 / 2, 0).
  preview.OnRButtonDown(10, 10, R);
  preview.OnMouseMove(10, 10, R);  // records the position only
  EXPECT_EQ(m.GetAtom(0).xyz[0], 1);
  preview.OnMouseMove(110, 10, R);
  EXPECT_NEAR(m.GetAtom(0).xyz[0], 1 + 7, 1e-12);
  EXPECT_NEAR(m.GetAtom(1).xyz[0], -1 + 7, 1e-12);
  preview.OnButtonUp(110, 10, 0);
  EXPECT_TRUE(preview.IsIdle());
  // L + Shift, dy 50: 0.5 rad about z through the centroid (7, 0, 0).
  preview.OnLButtonDown(-5, 300000, L);
  // The signal carries the press point as given, even outside the widget. The next move only
  // records its position, so this far-off point does not turn into a huge rotation.
  EXPECT_EQ(presses, (std::vector<std::array<int, 3>>{{int(L), -5, 300000}}));
  preview.OnMouseMove(10, 60, L | bt::CMoleculePreviewWnd::kShift);
  preview.OnMouseMove(10, 10, L | bt::CMoleculePreviewWnd::kShift);
  // The atoms now lie at x = 8 and 6, so atom 0 is one unit from the centroid. The rotation must
  // keep that distance, and its angle is 50 x 0.01; fabs leaves the direction of the turn open.
  const double dx = m.GetAtom(0).xyz[0] - 7, dy = m.GetAtom(0).xyz[1];
  EXPECT_NEAR(std::hypot(dx, dy), 1, 1e-12);
  EXPECT_NEAR(std::fabs(std::atan2(dy, dx)), 0.5, 1e-12);
  // R + Shift, dy 100: the zoom only.
  preview.OnButtonUp(10, 10, 0);
  preview.OnRButtonDown(0, 0, R);
  // From y = 100 up to y = 0 is a dy of 100, a factor of 1.1 on the zoom of 2, which the
  // translation and the rotation above left unchanged.
  preview.OnMouseMove(0, 100, R | bt::CMoleculePreviewWnd::kShift);
  preview.OnMouseMove(0, 0, R | bt::CMoleculePreviewWnd::kShift);
  EXPECT_NEAR(preview.GetZoom(), 2.2, 1e-12);
}
