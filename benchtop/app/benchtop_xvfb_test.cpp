// The benchtop program on a real display (the test's own Xvfb): its window
// read back from the screen, with the background colour and the toolbar
// style of the stored preferences.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "benchtop/app/testing/script_rects.h"
#include "platform/registry/registry.h"
#include "platform/window/window_test_support.h"

namespace {

using benchtop_test::Rect;

TEST(OnTheScreen, TheMainFrameShowsTheBackgroundToolbarsAndStatusBar) {
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  // The preferences of the edition: background (32, 64, 96), small icons.
  setenv("XDG_CONFIG_HOME", (T + "/config").c_str(), 1);
  const std::string key = "Software\\Calverin\\Orvane Lumen\\Preferences";
  ASSERT_TRUE(ov::platform::registry::write_dword(key, "Color18", 0xFF604020u));
  ASSERT_TRUE(ov::platform::registry::write_dword(key, "ToolbarStyle", 1));

  // ORVANE_SHOT_DIR keeps the picture for a person to look at.
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string shot = (keep ? std::string(keep) : T) + "/benchtop_frame.png";
  std::ofstream(T + "/shot.txt") << "screenshot " << shot << "\nquit\n";
  const auto [status, out] =
      ov::testing::shell_output("timeout 120 " BENCHTOP_PATH " --script '" + T + "/shot.txt' 2>/dev/null");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(status, 0) << out;

  auto rects = benchtop_test::script_rects(out);
  ASSERT_EQ(rects["frame"].size(), 1u) << out;
  ASSERT_EQ(rects["view"].size(), 1u) << out;
  ASSERT_EQ(rects["toolbar"].size(), 4u) << out;
  ASSERT_EQ(rects["status"].size(), 1u) << out;
  const Rect frame = rects["frame"][0], view = rects["view"][0], bar = rects["status"][0];
  EXPECT_EQ(frame.w, 1025);
  EXPECT_EQ(frame.h, 725);

  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  // The 3-D window's centre has the background colour, drawn by OpenGL.
  const QRgb centre = image.pixel(view.x + view.w / 2, view.y + view.h / 2);
  EXPECT_NEAR(qRed(centre), 32, 2);
  EXPECT_NEAR(qGreen(centre), 64, 2);
  EXPECT_NEAR(qBlue(centre), 96, 2);
  // The toolbars stand in one row at the top, and their buttons are drawn.
  std::set<QRgb> seen;
  for (const Rect& t : rects["toolbar"]) {
    EXPECT_EQ(t.y, rects["toolbar"][0].y);
    EXPECT_LT(t.y, view.y);
    for (int y = t.y; y < t.y + t.h; ++y)
      for (int x = t.x; x < t.x + t.w; ++x) seen.insert(image.pixel(x, y));
  }
  EXPECT_GT(seen.size(), 2u);
  // The status bar at the bottom of the frame.
  EXPECT_EQ(bar.y + bar.h, frame.y + frame.h);
  EXPECT_EQ(bar.w, frame.w);
}

}  // namespace
