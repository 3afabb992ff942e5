// The colour dialog in the real program on a real display (the test's own
// Xvfb): with nothing picked it edits the background, which the 3-D window
// shows at once, and Default puts the background's default back.  And the
// Object Properties dialog on a picked curve of a saved document.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <fstream>
#include <map>
#include <sstream>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/app/testing/script_rects.h"
#include "benchtop/display/testing/plot_fixture.h"
#include "platform/window/window_test_support.h"

namespace {

TEST(SetColorOnTheScreen, TheSlidersColourTheBackgroundAndDefaultRestoresIt) {
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  setenv("XDG_CONFIG_HOME", (T + "/config").c_str(), 1);
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string dir = keep ? std::string(keep) : T;
  const std::string red = dir + "/set_color_red.png", back = dir + "/set_color_default.png";
  // Red 100 %, green and blue 0 %: positions 0, 100, 100 (0 is the top).
  std::ofstream(T + "/script.txt") << "new\nrun 32902\nslide 303 1134 0\nslide 303 1142 100\nslide 303 1143 100\n"
                                   << "screenshot " << red << "\nclick 303 1145\nscreenshot " << back << "\nscreenshot " << back
                                   << "\nquit\n";
  const auto [status, out] =
      ov::testing::shell_output("timeout 120 " BENCHTOP_PATH " --script '" + T + "/script.txt' 2>/dev/null");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(status, 0) << out;
  auto rects = benchtop_test::script_rects(out);
  // The repaint after a button press can reach the screen after the first
  // picture's wait: the second picture is the one read.
  ASSERT_EQ(rects["view"].size(), 3u) << out;
  const benchtop_test::Rect view = rects["view"][0];

  // The 3-D window's corner in each picture.
  const auto corner = [&](const std::string& png) {
    const QImage image(QString::fromStdString(png));
    EXPECT_FALSE(image.isNull()) << png;
    return image.isNull() ? QRgb{} : image.pixel(view.x + 2, view.y + 2);
  };
  const auto expect_rgb = [](QRgb p, int r, int g, int b) {
    EXPECT_NEAR(qRed(p), r, 1);
    EXPECT_NEAR(qGreen(p), g, 1);
    EXPECT_NEAR(qBlue(p), b, 1);
  };
  expect_rgb(corner(red), 255, 0, 0);
  expect_rgb(corner(back), 0, 0, 0);  // the background's default is black
}

using PlotPanelOnTheScreen = benchtop_test::Application;

TEST_F(PlotPanelOnTheScreen, APickedCurveShowsTheCurvePanel) {
  ov::benchtop::CArborDoc* doc = NewDocWith(6);
  benchtop_test::MakePlotFixture(doc);
  const std::string path = D + "/plots.orvane";
  ASSERT_EQ(doc->OnSaveDocument(path), ov::benchtop::kDone);
  doc->OnCloseDocument();
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string png = (keep ? std::string(keep) : D) + "/curve_panel.png";
  std::ofstream(D + "/script.txt") << "open " << path << "\npick Curve1\nrun 32848\nprint properties\nscreenshot "
                                   << png << "\nquit\n";
  const auto [status, out] =
      ov::testing::shell_output("timeout 120 " BENCHTOP_PATH " --script '" + D + "/script.txt' 2>/dev/null");
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("properties 1 343 Curve Properties\n"), std::string::npos) << out;
  auto rects = benchtop_test::script_rects(out);
  ASSERT_EQ(rects["properties"].size(), 1u) << out;
  const benchtop_test::Rect r = rects["properties"][0];
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << png;
  // The panel's lists and boxes draw more than one colour over its top half.
  std::map<QRgb, int> colours;
  for (int y = r.y + 4; y < r.y + r.h / 2; ++y)
    for (int x = r.x + 4; x < r.x + r.w - 4; ++x)
      if (image.valid(x, y)) ++colours[image.pixel(x, y)];
  EXPECT_GT(colours.size(), 4u);
}

}  // namespace
